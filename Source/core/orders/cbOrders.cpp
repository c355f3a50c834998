/*
 * Decides whether a card may be ordered for a person and marks rows of Details as queued when it
 * may. Both ways of queueing, one record after a photo and the bulk pass, skip rows already
 * queued, build the values from the stored row and ask CanOrder, where an empty result means yes.
 * The bulk pass can count consents as given, and then writes them together with the queue flag.
 * Clearing the queue works on the whole table without these checks.
 */
#include "cbOrders.h"

#include "config/cbConfig.h"
#include "database/cbQuery.h"
#include "database/cbTransaction.h"
#include "database/dmMain.h"
#include "photos/cbPhotoFiles.h"
#include "LibError.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString Missing(const QString& what)
{
    return QStringLiteral("The %1 has not been entered.").arg(what);
}

// Tests the parts in a fixed order and gives the first problem; nullopt means the address passes.
std::optional<QString> AddressProblem(const TPersonValues& v)
{
    if (v.Street.isEmpty())
        return QStringLiteral("The street address has not been entered.");
    if (v.Suburb.isEmpty())
        return QStringLiteral("The suburb has not been entered.");
    if (v.State.isEmpty())
        return QStringLiteral("The state has not been entered.");
    // Four digits as text: 0800 and 0872 are real postcodes.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // Spaces around the code are ignored by the tests, but the message quotes it as entered. An
    // empty code fails the digit test, which needs at least one digit; 800 passes that test and
    // fails on length.
    const QString postCode = v.PostCode.trimmed();
    if (!digits.match(postCode).hasMatch())
        return QStringLiteral("'%1' is not a valid integer value").arg(v.PostCode);
    if (postCode.size() != 4)
        return QStringLiteral("The post code must be 4 digits long.");
    return std::nullopt;
}

} // namespace

std::optional<QString> CanOrder(const TcbConfig& c, const TPersonValues& v, const QString& photoFile)
{
    // A number made only of spaces counts as missing.
    if (v.StuNo.trimmed().isEmpty())
        return Missing(c.sIDCaption);
    if (v.Surname.isEmpty())
        return QStringLiteral("The surname has not been entered.");
    if (v.GivenNames.isEmpty())
        return QStringLiteral("The given names have not been entered.");
    // A date made only of separators is no date.
    const QString dob = v.DateOfBirth.trimmed() == QLatin1String("//") ? QString() : v.DateOfBirth;
    // An optional field is demanded only when it is both enabled and required, so a required flag
    // on a disabled field blocks nobody.
    if (c.bDOBEnabled && c.bDOBRequired && dob.isEmpty())
        return QStringLiteral("The date of birth has not been entered.");
    if (c.bAddressEnabled && c.bAddressRequired) {
        if (const auto problem = AddressProblem(v))
            return problem;
    }
    // Only the pair is refused: student number 0 with another Custom1 value passes here. The test
    // runs whether or not Custom1 is enabled.
    if (v.StuNo == QLatin1String("0") && v.Custom1 == QLatin1String("0"))
        return QStringLiteral("The student number and %1 are both 0.").arg(c.sCustom1Caption);
    if (c.bCustom1Enabled && c.bCustom1Required && v.Custom1.isEmpty())
        return Missing(c.sCustom1Caption);
    if (c.bCustom2Enabled && c.bCustom2Required && v.Custom2.isEmpty())
        return Missing(c.sCustom2Caption);
    if (c.bCustom3Enabled && c.bCustom3Required && v.Custom3.isEmpty())
        return Missing(c.sCustom3Caption);
    if (c.bMemoEnabled && c.bMemoRequired && v.Memo.isEmpty())
        return Missing(c.sMemoCaption);
    // A name is not enough: it must lead to an existing file, so a folder or a stale name is
    // refused.
    if (c.bPhotoEnabled && c.bPhotoRequired && (photoFile.isEmpty() || !QFileInfo(photoFile).isFile()))
        return QStringLiteral("The patron does not have a photo.");
    if (c.bParentPermissionRequired && !v.ParentConsent)
        return QStringLiteral("Parental consent has not been given.");
    if (c.bPhotoPermissionRequired && c.bPhotoEnabled && !v.PhotoConsent)
        return QStringLiteral("Photo consent has not been given.");
    return std::nullopt;
}

bool QueueAfterPhoto(Tdm& dm, const TcbConfig& config, const QVariant& recordNo)
{
    if (!config.bAutoOrderCards)
        return false;
    // The stored row is judged, so changes must be saved before this call to count.
    auto stored = dm.CreateQuery(QStringLiteral("SELECT * FROM Details WHERE RecordNo = ?"), true, {recordNo});
    // IsEmpty comes first so that no value is read from a missing row. CanOrder's result tests as
    // true when it holds a reason, so a refusal also ends here.
    if (stored->IsEmpty() || stored->Value(QStringLiteral("Queued")).toBool() ||
        CanOrder(config, PersonValuesOfRow(*stored), GetPhotoFileName(config, PhotoKey(config, *stored))))
        return false;
    stored->UpdateRow(0, QStringLiteral("Queued"), true);
    return true;
}

TcbBulkOrder::TcbBulkOrder(Tdm& dm, const TcbConfig& config) : FDm(dm), FConfig(config)
{
}

bool TcbBulkOrder::CanQueueRow(const TcbQuery& row, TAction action, bool autoParent, bool autoPhoto) const
{
    if (row.Value(QStringLiteral("Queued")).toBool())
        return false;
    if (action == TAction::PeopleWithoutCards && !row.Value(QStringLiteral("DateOrdered")).toString().isEmpty())
        return false;
    // The consents are raised in a copy, so the row is judged as it would stand after QueueOrders
    // writes them, and a refused row keeps its own.
    TPersonValues values = PersonValuesOfRow(row);
    values.ParentConsent = values.ParentConsent || autoParent;
    values.PhotoConsent = values.PhotoConsent || autoPhoto;
    return !CanOrder(FConfig, values, GetPhotoFileName(FConfig, PhotoKey(FConfig, row)));
}

TcbBulkOrder::TCounts TcbBulkOrder::QueueOrders(TAction action, bool autoParent, bool autoPhoto,
                                                const TProgress& progress)
{
    auto query = FDm.CreateQuery(QStringLiteral("SELECT * from Details"), true);
    TCounts counts;
    // One transaction for the pass: a commit per row would take a minute on a large school.
    TcbTransaction transaction(FDm.dbcMain());
    try {
        for (query->First(); !query->IsEmpty() && !query->Eof(); query->Next()) {
            if (CanQueueRow(*query, action, autoParent, autoPhoto)) {
                query->Edit();
                query->SetValue(QStringLiteral("Queued"), true);
                // Written only when chosen: a consent already stored is never cleared by passing
                // false.
                if (autoParent)
                    query->SetValue(QStringLiteral("ParentConsent"), true);
                if (autoPhoto)
                    query->SetValue(QStringLiteral("PhotoConsent"), true);
                query->Post();
                ++counts.Queued;
            }
            // Skipped rows count as checked too. The callback runs inside the open transaction, so
            // a slow one holds it open longer.
            ++counts.Checked;
            progress(counts);
        }
    } catch (const ETollanbyError&) {
        // The rows queued before the failure stay queued.
        transaction.Commit();
        // The caller gets no return value on this path; the last counts passed to progress are
        // what it has.
        throw;
    }
    transaction.Commit();
    return counts;
}

void TcbBulkOrder::ClearQueue()
{
    FDm.ExecuteSQL(QStringLiteral("UPDATE Details SET Queued = 0"));
}
