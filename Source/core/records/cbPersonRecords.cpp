/*
 * Keeps the list of people a search finds together with the one record being shown or edited, and
 * carries out its saving, deletion, photo naming and card queueing. Open replaces the list and
 * LoadRow brings one of its rows into FQuery, which the editing methods then change. FIndex is the
 * loaded row, or -1 for none, while FInsertMode marks a new row that is not stored yet. After a
 * save or a deletion the list is read again, because the change may have moved, added or removed
 * rows.
 */
#include "cbPersonRecords.h"

#include "config/cbConfig.h"
#include "database/cbQuery.h"
#include "database/dmMain.h"
#include "orders/cbCardSample.h"
#include "orders/cbOrders.h"
#include "person/cbPerson.h"
#include "photos/cbPhotoFiles.h"
#include "LibError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <algorithm>

namespace {

const QString kRecordNo = QStringLiteral("RecordNo");

// Tells the list's views before and after the query changes under them, also when the change fails.
class TReloadNotice
{
public:
    explicit TReloadNotice(TcbPersonRecords& records) : FRecords(records) { emit FRecords.AboutToReload(); }
    ~TReloadNotice() { emit FRecords.Reloaded(); }

private:
    TcbPersonRecords& FRecords;
};

} // namespace

// Loading row -1 creates FQuery at once; later methods use it without checking that it exists.
TcbPersonRecords::TcbPersonRecords(Tdm& dm, TcbConfig& config, const TcbClock& clock)
    : FDm(dm), FConfig(config), FClock(clock), FSortKeys(dm.dbcMain(), dm.BusyTimeoutMs())
{
    LoadRow(-1);
}

TcbPersonRecords::~TcbPersonRecords()
{
    Tdm::FreeQuery(FQuery);
}

void TcbPersonRecords::Open(const TPersonSearch& search)
{
    // Read before anything changes: a list the database cannot give leaves the one on screen as it was.
    auto list = std::make_unique<TcbPersonList>(FDm.dbcMain(), search, FClock, &FSortKeys);
    // Made only after the new list is there, and destroyed after LoadRow has run, so the views
    // hear that the reload is over once list and current row agree again.
    const TReloadNotice notice(*this);
    FEdited.reset();
    FInsertMode = false;
    // The cached values were read for the old list; kept, they would hide what has changed in the
    // database since.
    FListValues.clear();
    FSearch = search;
    FList = std::move(list);
    FOpen = true;
    LoadRow(RowCount() == 0 ? -1 : 0);
}

void TcbPersonRecords::LoadRow(int row)
{
    // Nothing is current until the row is read.
    FIndex = -1;
    // A row whose person is known to be gone has the key -1 as well, and goes the same way as no
    // row: the query is opened, and nothing becomes current if it is empty.
    const QVariant key = row >= 0 ? QVariant(KeyAt(row)) : QVariant(-1);
    if (!FQuery)
        FQuery = FDm.CreateQuery(QStringLiteral("SELECT * FROM Details WHERE RecordNo = ?"), false);
    FDm.OpenQuery(*FQuery, FQuery->SQL(), {key});
    // The record went meanwhile (another workstation deleted it): nothing is current.
    if (FQuery->IsEmpty())
        return;
    FIndex = row;
    // The list shows the record as just read, not as its page was read before another workstation changed it.
    TPersonValues& listed = FListValues[KeyAt(row)];
    for (const TPersonColumn* column : ListColumns())
        SetStoredValue(listed, *column, FQuery->Value(QLatin1String(column->Name)));
    emit ListRowRead(row);
}

void TcbPersonRecords::ApplySearch(const TPersonSearch& search)
{
    Open(search);
}

// Ends on the first row, so a caller that wants to stay with a person calls MoveToRecord
// afterwards, as Save does.
void TcbPersonRecords::Reopen()
{
    Open(FSearch);
}

// The order matters to ReadListPage, which selects these columns after RecordNo and reads column i
// from value i + 1. The pointers are used unchecked, so each name must be one that
// FindPersonColumn knows.
const std::vector<const TPersonColumn*>& TcbPersonRecords::ListColumns()
{
    static const std::vector<const TPersonColumn*> columns = {FindPersonColumn(QStringLiteral("Field1")),
                                                              FindPersonColumn(QStringLiteral("Field2")),
                                                              FindPersonColumn(QStringLiteral("Field3"))};
    return columns;
}

// The result refers into FListValues, which Open clears, so it must not be kept across a reload.
const TPersonValues& TcbPersonRecords::ListValuesAt(int row) const
{
    static const TPersonValues none;
    if (row < 0 || row >= RowCount())
        return none;
    const qint64 key = KeyAt(row);
    auto found = FListValues.constFind(key);
    if (found == FListValues.constEnd()) {
        // The page includes the row itself and gets an entry for each of its keys, so the second
        // lookup finds one even when the person has been deleted.
        ReadListPage(row);
        found = FListValues.constFind(key);
    }
    return *found;
}

// The list columns of a page of rows around the one asked for, in one statement: a view asks row by row as it paints.
void TcbPersonRecords::ReadListPage(int row) const
{
    constexpr int kPage = 100;
    // A quarter of the page lies before the row, so that scrolling up a little needs no new
    // statement. Row 60 of 1000 reads rows 35 to 134; row 10 reads rows 0 to 99.
    const int first = std::max(0, row - kPage / 4);
    const int last = std::min(RowCount(), first + kPage);
    QStringList marks;
    QVariantList keys;
    for (int i = first; i < last; ++i) {
        marks << QStringLiteral("?");
        keys << KeyAt(i);
        // A record deleted meanwhile shows empty rather than being asked for again.
        FListValues.insert(KeyAt(i), TPersonValues());
    }
    QStringList names;
    for (const TPersonColumn* column : ListColumns())
        names << QLatin1String(column->Name);
    QSqlQuery rows = RunStatement(FDm.dbcMain(),
                                  QStringLiteral("SELECT RecordNo, %1 FROM Details WHERE RecordNo IN (%2)")
                                      .arg(names.join(QStringLiteral(", ")), marks.join(QLatin1Char(','))),
                                  keys);
    while (rows.next()) {
        TPersonValues& values = FListValues[rows.value(0).toLongLong()];
        for (int i = 0; i < static_cast<int>(ListColumns().size()); ++i)
            SetStoredValue(values, *ListColumns()[i], rows.value(i + 1));
    }
}

TRecordCounts TcbPersonRecords::Counts()
{
    // All people were counted with the list; the queued ones through their index: a flag is 0 or not, and "<>" would
    // read every row.
    QSqlQuery queued =
        RunStatement(FDm.dbcMain(), QStringLiteral("SELECT count(*) FROM details WHERE queued > 0 OR queued < 0"));
    return {RowCount(), FList ? FList->Total() : 0, queued.next() ? queued.value(0).toInt() : 0};
}

// A new row counts as well, although it has no place in the list: Add leaves FIndex on the row
// that was loaded before.
bool TcbPersonRecords::HasRow() const
{
    return FInsertMode || FIndex >= 0;
}

QVariant TcbPersonRecords::RecordNoAt(int row) const
{
    return row >= 0 && row < RowCount() ? QVariant(KeyAt(row)) : QVariant();
}

QVariant TcbPersonRecords::CurrentRecordNo() const
{
    return FIndex >= 0 ? QVariant(KeyAt(FIndex)) : QVariant();
}

// Goes to the person's row, else to the fallback row, else to the first, and to none in an empty
// list. With 10 rows and the person not found, fallback 7 gives row 7 and fallback 12 gives row 0.
// Looking for the person may read the list further.
void TcbPersonRecords::MoveToRecord(const QVariant& recordNo, int fallbackRow)
{
    FEdited.reset();
    const int found = FList && recordNo.isValid() ? FList->RowOf(recordNo.toLongLong()) : -1;
    const int row = found >= 0 ? found : fallbackRow;
    LoadRow(row >= 0 && row < RowCount() ? row : (RowCount() == 0 ? -1 : 0));
}

TPersonValues TcbPersonRecords::Current() const
{
    return HasRow() ? PersonValuesOfRow(*FQuery) : TPersonValues();
}

QString TcbPersonRecords::PhotoFile() const
{
    return HasRow() ? GetPhotoFileName(FConfig, PhotoKey(FConfig, *FQuery)) : QString();
}

bool TcbPersonRecords::Queued() const
{
    return Current().Queued;
}

QString TcbPersonRecords::DateOrdered() const
{
    return Current().DateOrdered;
}

// Noting values does not yet make them a change: HasUnsavedChanges compares them with the row in
// FQuery each time it is asked.
void TcbPersonRecords::NoteEdits(const TPersonValues& shown)
{
    FEdited = shown;
}

bool TcbPersonRecords::HasUnsavedChanges() const
{
    return FEdited && Differs(*FEdited);
}

bool TcbPersonRecords::Differs(const TPersonValues& values) const
{
    return HasRow() && HasDataChanged(values, *FQuery, FClock);
}

void TcbPersonRecords::Add()
{
    // Comes before the mode is set, so that a failure here does not leave insert mode on without a
    // new row.
    StartNewRow();
    FInsertMode = true;
    FEdited.reset();
}

// The defaults go into the row itself, so Save compares the entry with them, and a new record left
// as it was offered is not taken for one worth storing.
void TcbPersonRecords::StartNewRow()
{
    FQuery->Insert();
    FQuery->SetValue(QStringLiteral("State"), FConfig.sState);
    FQuery->SetValue(QStringLiteral("Field7"), NewPostCode);
    FQuery->SetValue(QStringLiteral("Concession"), FConfig.bConcessionDefault);
}

// Takes back what a failed save put into the row but leaves FEdited alone, so the user's entries
// still count as unsaved. A new record needs a fresh row, because Cancel has just dropped its own.
void TcbPersonRecords::KeepEditsUnsaved()
{
    FQuery->Cancel();
    if (FInsertMode)
        StartNewRow();
}

QString TcbPersonRecords::AssignNextBarcode()
{
    // Stored at once, so a later failure cannot hand out the number twice.
    return NextBarcode(FConfig);
}

// Checks first, then writes, then reads the list again and returns to the saved person. The values
// are taken by copy because a generated barcode may be added to them. Each early return sets its
// own outcome, and a barcode assigned before a failure is still in the result.
TSaveResult TcbPersonRecords::Save(TPersonValues values, const TDetailPanels& panels)
{
    TSaveResult result;
    try {
        if (FInsertMode && !HasDataChanged(values, *FQuery, FClock)) {
            Delete();
            result.Outcome = TSaveResult::TOutcome::NothingToSave;
            return result;
        }
        // Taken before the write: afterwards the row may give a different photo name, and the old
        // path is needed for the rename.
        const QString oldPhoto = PhotoFile();
        const QString newKey = ColumnValue(values, FConfig.sPhotoNameField);
        // An unusable key is refused only when a photo file exists, since that file would have to
        // take its name from it. An empty key passes here.
        if (!newKey.isEmpty() && !PhotoKeyUsable(newKey) && QFileInfo(oldPhoto).isFile()) {
            result.Outcome = TSaveResult::TOutcome::Refused;
            result.Message = QStringLiteral("The record was not saved: its photo is named after it, and \"%1\" cannot "
                                            "name a photo file.\rPlease leave out path separators (/ and \\) and "
                                            "control characters.")
                                 .arg(newKey);
            return result;
        }
        if (FConfig.bBarcodeGenerate && ColumnValue(values, FConfig.sBarcodeField).isEmpty()) {
            result.AssignedBarcode = AssignNextBarcode();
            SetColumnValue(values, FConfig.sBarcodeField, result.AssignedBarcode);
        }
        FQuery->Edit();
        const TDetailWrite written =
            WriteDetails(*FQuery, values, panels, FConfig, QFileInfo(oldPhoto).isFile(), FClock);
        if (!written.InvalidDateMessage.isEmpty()) {
            KeepEditsUnsaved();
            result.Outcome = TSaveResult::TOutcome::InvalidDate;
            result.Message = written.InvalidDateMessage;
            return result;
        }
        // Saving also takes out of the queue a record that no longer passes.
        if (FConfig.bAutoOrderCards)
            FQuery->SetValue(QStringLiteral("Queued"), !CanOrder(FConfig, values, oldPhoto));
        FQuery->Post();
        // Read before Reopen, which loads the first row of the list into FQuery.
        const QVariant recordNo = FQuery->Value(kRecordNo);
        Reopen();
        MoveToRecord(recordNo, 0);
        if (written.RenamePhoto) {
            const QString newPhoto = PhotoFile();
            // The rename is only proposed here, and not when a file already has the new name;
            // RenamePhoto carries it out.
            if (!newPhoto.isEmpty() && !QFileInfo::exists(newPhoto))
                result.PhotoRename = TPhotoRename{oldPhoto, newPhoto};
        }
    } catch (const EStaleRecord& stale) {
        // The key has to be read first, as AbandonEdits and Reopen both change what FQuery holds.
        const QVariant recordNo = FQuery->Value(kRecordNo);
        AbandonEdits();
        Reopen();
        MoveToRecord(recordNo, std::max(FIndex, 0));
        result.Outcome = TSaveResult::TOutcome::Reloaded;
        result.Message = stale.Message();
        return result;
    } catch (const ETollanbyError& error) {
        KeepEditsUnsaved();
        result.Outcome = TSaveResult::TOutcome::Failed;
        result.Message = error.Message();
        return result;
    }
    result.Outcome = TSaveResult::TOutcome::Saved;
    return result;
}

// A new row was never stored, so cancelling it is enough. Reopen then ends insert mode and loads
// the first row.
void TcbPersonRecords::Delete()
{
    if (FInsertMode)
        FQuery->Cancel();
    else
        FQuery->Delete();
    Reopen();
}

// In insert mode the new row stays, with its defaults, and only the noted entries go; AbandonEdits
// gives up the new row as well.
void TcbPersonRecords::UndoEdits()
{
    // Drops what an interrupted save left in the row.
    if (!FInsertMode && FQuery->State() == TcbQuery::TState::Edit)
        FQuery->Cancel();
    FEdited.reset();
}

void TcbPersonRecords::AbandonEdits()
{
    if (FQuery->State() == TcbQuery::TState::Edit || FQuery->State() == TcbQuery::TState::Insert)
        FQuery->Cancel();
    FInsertMode = false;
    FEdited.reset();
}

void TcbPersonRecords::RenamePhoto(const TPhotoRename& rename)
{
    QFile photo(rename.From);
    // QFile does not rename onto an existing file, so a photo that has appeared under the new name
    // since the save is kept and the error is thrown.
    if (!photo.rename(rename.To))
        throw ETollanbyError(QStringLiteral("The photo could not be renamed (%1).").arg(photo.errorString()));
}

// Gives the command to offer, whether it is enabled, and a message. The queue flag and the order
// date come from the row in FQuery, the other checks from the values shown. An empty printed ID
// only warns: a record never ordered, with no refusal, still gets Order enabled, with that text as
// its message.
TOrderState TcbPersonRecords::OrderState(const TPersonValues& shown) const
{
    if (!HasRow())
        return {};
    // The order run passes over a record without the ID the card prints: say so before it happens.
    const QString noPrintedId =
        ColumnValue(shown, FConfig.sPrintedIDField).trimmed().isEmpty()
            ? QStringLiteral("The %1 printed on the card is empty, so the card order will wait for it (the field is "
                             "chosen under \"ID Field to Print on Card\" in the configuration).")
                  .arg(PrintedId(FConfig, QString(), QString()).Title)
            : QString();
    // Decided before CanOrder is asked, so a queued card can be cancelled even if the record would
    // now be refused.
    if (Queued())
        return {TOrderCommand::Cancel, true, noPrintedId};
    const std::optional<QString> refusal = CanOrder(FConfig, shown, PhotoFile());
    return {DateOrdered().isEmpty() ? TOrderCommand::Order : TOrderCommand::ReOrder, !refusal,
            refusal.value_or(noPrintedId)};
}

// Returns the first obstacle found, in the order of name, usable name and consent; an empty text
// means that a photo may be taken.
QString TcbPersonRecords::PhotoBlocked(const TPersonValues& shown) const
{
    const QString key = ColumnValue(shown, FConfig.sPhotoNameField);
    const TPersonColumn* column = FindPersonColumn(FConfig.sPhotoNameField);
    const QString field = column ? PersonFieldLabel(FConfig, *column) : FConfig.sPhotoNameField;
    if (key.isEmpty())
        return QStringLiteral("Enter the %1 first: it names the photo file.").arg(field);
    if (!PhotoKeyUsable(key))
        return QStringLiteral("Correct the %1 first: \"%2\" cannot name a photo file.").arg(field, key);
    if (FConfig.bPhotoPermissionRequired && !shown.PhotoConsent)
        return QStringLiteral("Tick Photo Consent first: a photo is taken only with consent.");
    return QString();
}

// Unlike PhotoBlocked, an empty key is no problem here: only characters that cannot stand in a
// file name are reported.
QString TcbPersonRecords::PhotoKeyProblem(const TPersonValues& shown) const
{
    const QString key = ColumnValue(shown, FConfig.sPhotoNameField);
    if (key.isEmpty() || PhotoKeyUsable(key))
        return QString();
    return QStringLiteral("\"%1\" cannot name a photo file: it holds a path separator or a control character.")
        .arg(key);
}

void TcbPersonRecords::SetQueued(bool queued)
{
    if (FInsertMode || FQuery->IsEmpty())
        throw ETollanbyError(QStringLiteral("Please save the new record before ordering its card."));
    // FQuery holds just the current person, selected by key, so row 0 is that record.
    FQuery->UpdateRow(0, QStringLiteral("Queued"), queued);
}

// CanOrder returns the reason for a refusal, so no value means that the card can be ordered. This
// only ever puts a record into the queue; taking one out is left to Save and SetQueued.
void TcbPersonRecords::CheckAutoOrder(const TPersonValues& shown)
{
    // A new record not saved yet is queued by its save.
    if (FConfig.bAutoOrderCards && !FInsertMode && !FQuery->IsEmpty() && !CanOrder(FConfig, shown, PhotoFile()))
        SetQueued(true);
}

void TcbPersonRecords::CheckAutoOrderOf(const QVariant& recordNo, const TPersonValues& shown)
{
    if (!FConfig.bAutoOrderCards)
        return;
    // The values shown belong to the current record, so they are used only when the photo is that
    // record's.
    if (recordNo == CurrentRecordNo()) {
        CheckAutoOrder(shown);
        return;
    }
    // The user moved on while the editor was open: the photo's record is checked as stored.
    auto stored = FDm.CreateQuery(QStringLiteral("SELECT * FROM Details WHERE RecordNo = ?"), true, {recordNo});
    // Works on a query of its own, so the record on screen stays loaded, and leaves a record alone
    // that is queued already.
    if (!stored->IsEmpty() && !stored->Value(QStringLiteral("Queued")).toBool() &&
        !CanOrder(FConfig, PersonValuesOfRow(*stored), GetPhotoFileName(FConfig, PhotoKey(FConfig, *stored))))
        stored->UpdateRow(0, QStringLiteral("Queued"), true);
}
