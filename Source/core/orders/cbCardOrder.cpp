/*
 * Turns queued person records into encrypted order packages and delivers them in batches through a
 * transport, keeping a journal so that a broken run does not order a card twice. ProcessOrders
 * takes the run lock, lets Recover settle what an earlier run left, passes the queued rows through
 * Package and hands full batches to SendBatch. SendBatch notes a batch in the journal, delivers it
 * and then settles the notes; this order must stay, because Recover relies on it. FOrderDate,
 * FPreviousOrderDates and FStamped are kept across batches so that RequeueStamped can take stamps
 * back.
 */
#include "cbCardOrder.h"

#include "cbCardSample.h"
#include "cbOrders.h"
#include "config/cbConfig.h"
#include "database/cbQuery.h"
#include "database/cbTransaction.h"
#include "database/dmMain.h"
#include "interfaces/cbProgress.h"
#include "interfaces/cbPrompt.h"
#include "photos/cbPhotoFiles.h"
#include "LibClock.h"
#include "LibDate.h"
#include "LibEncrypt.h"
#include "LibEnvironment.h"
#include "LibError.h"
#include "LibPhoto.h"
#include "LibString.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace {

// The count and the run share this condition, so both speak of the same records.
const QString kQueued = QStringLiteral("select * from details where queued <> 0");

// The person's own columns at the start of an order line, in the bureau's order.
constexpr const char* kLineColumns[] = {"Field1", "Field2", "Field3", "Field4", "Field5", "Field6",
                                        "State",  "Field7", "Field8", "Field9", "Field10"};

// The column must exist, as the result of the search is used unchecked: kLineColumns holds fixed
// names, and Configured tests a configured name before it comes here.
QString Text(const TPersonValues& values, const QString& column)
{
    return StoredValue(values, *FindPersonColumn(column)).toString();
}

// The text of the column a configuration field names; none when it names none. A name that is no column of a person
// stops the run: no card could be made right.
QString Configured(const TPersonValues& values, const QString& column)
{
    if (column.isEmpty())
        return QString();
    if (!FindPersonColumn(column))
        throw ETollanbyError(QStringLiteral("The configuration names \"%1\", which is no field of a person. Please "
                                            "choose the field in the configuration screen.")
                                 .arg(column));
    return Text(values, column);
}

// A record's date of birth must be a real day written as the program writes it (day first, with "/"), unless it was
// never entered.
bool DateOfBirthValid(const QString& stored, const TcbClock& clock)
{
    // A date field left blank, "  /  /    ", becomes "/  /" when trimmed and counts as never
    // entered.
    if (stored.isEmpty() || stored.trimmed() == QLatin1String("/  /"))
        return true;
    const std::optional<TTextDate> date = ReadTextDate(stored, TDateUse::Birth, clock);
    // "03/04/1990" can pass; "1990/04/03" is refused for its year in front and "03-04-1990" for
    // its separator, even though both can be read as dates.
    return date && date->Date().isValid() && !date->YearFirst && date->Separator == QLatin1Char('/');
}

TOrderRejection Person(const TPersonValues& values, TOrderRejection::TCause cause, const QString& reason)
{
    return {cause, values.GivenNames, values.Surname, values.StuNo, reason};
}

QString ContinueNote()
{
    return QStringLiteral(
        "\rClick OK to continue processing any remaining orders; invalid orders will remain queued so "
        "you can investigate why they could not be delivered after completing this batch.");
}

} // namespace

// Appends one quoted item to the line. Commas part the items and semicolons stand for line breaks,
// so both are first taken out of the value: "a,b;c", a line break and "d" become 'a b c;d'. The
// prefix is added afterwards and goes in as it is.
void AddField(QString& line, QString value, const QString& prefix, bool addComma)
{
    value.replace(QLatin1Char(','), QLatin1Char(' '));
    value.replace(QLatin1Char(';'), QLatin1Char(' '));
    value.remove(QLatin1Char('\r'));
    // Must come after the semicolons are blanked, or the marks for the line breaks would be lost
    // with them.
    value.replace(QLatin1Char('\n'), QLatin1Char(';'));
    line += QLatin1Char('\'') + prefix + value + QLatin1Char('\'');
    if (addComma)
        line += QLatin1Char(',');
}

// The receiver can tell the items apart only by position, so an empty value still takes its place:
// 11 person columns, 4 items for concession, printed ID, barcode and photo name, then memo,
// Custom3 and login, 18 in all. AddField keeps commas out of the values, which leaves exactly the
// 17 that part them.
QString OrderLine(const TPersonValues& values, const TcbConfig& config)
{
    QStringList items;
    for (const char* column : kLineColumns)
        items << Text(values, QLatin1String(column));
    // The photo name is built even when its field is empty; it is then just the prefix and the
    // suffix.
    items << (values.Concession ? QStringLiteral("True") : QStringLiteral("False"))
          << Configured(values, config.sPrintedIDField) << Configured(values, config.sBarcodeField)
          << config.sPhotoNamePrefix + Configured(values, config.sPhotoNameField) + config.sPhotoNameSuffix;
    QString line;
    for (const QString& item : items)
        AddField(line, item, QString(), true);
    AddField(line, values.Memo, QStringLiteral("M:"), true);
    AddField(line, values.Custom3, QString(), true);
    // The last item takes no comma after it.
    AddField(line, Configured(values, config.sLoginField), QString(), false);
    return line;
}

// Returns the first reason against ordering, or nothing when the card may be ordered. The printed
// ID is tested first, and that decides how the record is treated: one that lacks the ID and also
// has a bad date of birth counts as NoPrintedId, for which RejectionMessage has no text.
std::optional<TOrderRejection> OrderRefusal(const TcbConfig& config, const TcbClock& clock, const TPersonValues& values)
{
    using TCause = TOrderRejection::TCause;
    if (Configured(values, config.sPrintedIDField).isEmpty())
        return Person(
            values, TCause::NoPrintedId,
            QStringLiteral("the %1 printed on the card is empty").arg(PrintedId(config, QString(), QString()).Title));
    if (!DateOfBirthValid(values.DateOfBirth, clock))
        return Person(values, TCause::InvalidDateOfBirth,
                      QStringLiteral("the date of birth \"%1\" is not a valid date").arg(values.DateOfBirth));
    // A name field that is no column of a person makes Configured throw; this ends the run instead
    // of rejecting the one record.
    const QString photo = GetPhotoFileName(config, Configured(values, config.sPhotoNameField));
    if (const std::optional<QString> refusal = CanOrder(config, values, photo))
        return Person(values, TCause::MissingData, *refusal);
    return std::nullopt;
}

QByteArray PhotoToSend(const TcbConfig& config, const TPersonValues& values)
{
    // Consent matters only where the configuration asks for it.
    const bool sendPhoto = !config.bPhotoPermissionRequired || values.PhotoConsent;
    const QString photo = GetPhotoFileName(config, Configured(values, config.sPhotoNameField));
    // An empty result means that the order goes without a photo and is not an error. Whether a
    // missing photo forbids the order has been decided before, in OrderRefusal.
    if (!sendPhoto || photo.isEmpty() || !QFileInfo(photo).isFile())
        return QByteArray();
    return ResizePhotoFile(photo, PhotoBox.width(), PhotoBox.height(), 100);
}

QString RejectionMessage(const TOrderRejection& r)
{
    // The three texts go in with one arg call, so a "%" in a name is not taken for a place to
    // fill.
    const QString person = QStringLiteral("The card order for %1 %2 (ID: %3) ").arg(r.GivenNames, r.Surname, r.Id);
    switch (r.Cause) {
    // An empty text means there is nothing to show. Records without a printed ID are counted in
    // the summary of ProcessOrders instead.
    case TOrderRejection::TCause::NoPrintedId:
    case TOrderRejection::TCause::Unconfirmed: // the user has just decided to keep it queued
        return QString();
    case TOrderRejection::TCause::InvalidDateOfBirth:
        return person + QStringLiteral("has an invalid date of birth, so the card will not be ordered.") +
               ContinueNote();
    case TOrderRejection::TCause::MissingData:
        return person + QStringLiteral("is missing required data so the card will not be ordered.\r") + r.Reason +
               ContinueNote();
    case TOrderRejection::TCause::PhotoFailed:
        return person + QStringLiteral("was not sent because its photo could not be prepared.\r") + r.Reason +
               ContinueNote();
    }
    // Reached only for a value outside the enumeration, as the switch covers each cause.
    return QString();
}

TcbCardOrder::TcbCardOrder(Tdm& dm, const TcbConfig& config, const QString& databaseDir, const TcbCipher& cipher,
                           TcbPrompt& prompt, const TcbClock& clock)
    : FDm(dm), FConfig(config), FDatabaseDir(IncludeTrailingSeparator(databaseDir)), FCipher(cipher), FPrompt(prompt),
      FClock(clock), FJournal(dm), FWorkstation(ThisWorkstation())
{
}

int TcbCardOrder::QueuedCount()
{
    return FDm.CreateQuery(kQueued, true)->RecordCount();
}

// Runs one whole ordering pass. Every early return leaves without setting Outcome to Finished or
// writing a summary, but what was ordered, recovered or held back until then stays in the result.
TcbCardOrder::TResult TcbCardOrder::ProcessOrders(TcbOrderTransport& transport, TcbProgress& progress)
{
    const bool toFile = transport.Kind() == static_cast<int>(TTransport::File);
    const QString status = toFile ? QStringLiteral("Exporting card orders to file\rPlease Wait...")
                                  : QStringLiteral("Sending card information to Bureau now.\rPlease Wait...");
    progress.SetStatus(status);
    // One ordering date for the whole run, even past midnight.
    FOrderDate = FClock.Today().toString(ShortDateFormat);
    TResult result;
    if (!QFileInfo(FDatabaseDir).isDir()) {
        FPrompt.ShowError(
            QStringLiteral("ERROR - the folder to store temporary files does not exist.\rUnable to locate "
                           "folder named \"%1\"\rUnable to export data procedure halted.")
                .arg(QDir::toNativeSeparators(FDatabaseDir)));
        return result;
    }
    // Without the folder every photo would look missing: refused or, where photos are optional, sent without one.
    if (const std::optional<QString> missing = MissingPhotoFolder(FConfig)) {
        FPrompt.ShowError(*missing);
        return result;
    }
    // Held until the function returns, through recovery and all batches. Otherwise a second run
    // could take this run's open journal notes for leftovers and settle them. An exception means
    // that the lock could not be tried, an empty pointer that another run holds it.
    std::unique_ptr<TOrderRunLock> runLock;
    try {
        runLock = FDm.TryLockOrderRun();
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(error.Message());
        return result;
    }
    if (!runLock) {
        FPrompt.ShowInformation(QStringLiteral("Card orders are being sent from another workstation or window right "
                                               "now.\rPlease send again once that has finished; no card is ordered "
                                               "twice."));
        return result;
    }
    // Read only under the lock: before that, the notes could belong to a run still at work.
    const std::vector<TOrderJournalEntry> unsettled = FJournal.Unsettled();
    QStringList earlier;
    for (const TOrderJournalEntry& entry : unsettled)
        earlier << entry.Destination;
    // The transport must hear of these destinations before Prepare is called.
    transport.KeepEarlierDestinations(earlier);
    std::vector<int> keptQueued;
    // Recover comes first, and Prepare is not called when it fails. Orders kept queued do not
    // count as a failure; their numbers come back in keptQueued.
    if (!Recover(unsettled, result, keptQueued) || !transport.Prepare())
        return result;

    // Queried after Recover, so that records it has stamped are no longer found and those it put
    // back are.
    auto queued = FDm.CreateQuery(kQueued, true);
    progress.Start(status, queued->RecordCount());
    int position = 0;
    TBatch batch;
    QElapsedTimer clock;
    clock.start();
    for (queued->First(); !queued->IsEmpty() && !queued->Eof(); queued->Next()) {
        const int recordNo = queued->Value(QStringLiteral("RecordNo")).toInt();
        // These records still match the query, but their earlier order may have arrived, so
        // sending them now could order the card twice. Recover has already put them among the held
        // back.
        if (std::find(keptQueued.begin(), keptQueued.end(), recordNo) != keptQueued.end())
            continue;
        // Gives either a package or a rejection; a rejected record stays queued and the run goes
        // on with the next.
        auto package = Package(*queued);
        if (auto* rejection = std::get_if<TOrderRejection>(&package)) {
            HoldBack(result, *rejection);
            // A record without printed ID is passed over without a step.
            if (rejection->Cause != TOrderRejection::TCause::NoPrintedId)
                progress.SetPosition(++position);
            continue;
        }
        // The age of a batch counts from its first package, not from the end of the previous
        // batch.
        if (batch.Packages.empty())
            batch.Started = clock.elapsed();
        batch.Packages.push_back(std::move(std::get<TOrderPackage>(package)));
        progress.SetPosition(++position);
        // A batch goes out when it is full or old enough, so slow photo work does not hold
        // finished orders back for long. With a batch size of 1 each order is sent at once. The
        // age is looked at only after a package is added.
        if (static_cast<int>(batch.Packages.size()) >= transport.BatchSize() ||
            clock.elapsed() - batch.Started >= BatchMilliseconds) {
            if (!SendBatch(batch, transport, result))
                return result;
        }
    }
    // Sends the last, partly filled batch; when nothing is left, SendBatch returns true at once.
    if (!SendBatch(batch, transport, result))
        return result;

    result.Outcome = TOutcome::Finished;
    const auto heldBack = [&result](TOrderRejection::TCause cause) {
        return std::count_if(result.HeldBack.begin(), result.HeldBack.end(),
                             [cause](const TOrderRejection& held) { return held.Cause == cause; });
    };
    const auto unconfirmed = heldBack(TOrderRejection::TCause::Unconfirmed);
    // The warning is about records that lack something; orders only waiting for an answer, or settled from an
    // earlier run, are not that.
    const bool onlyUnanswered = unconfirmed > 0 && static_cast<std::size_t>(unconfirmed) == result.HeldBack.size();
    // With nothing ordered or recovered and two records held back, both unconfirmed, the plain
    // summary with 0 cards is shown. A third one held back for a missing printed ID makes it 2
    // against 3, and the warning appears. An empty queue gives the warning as well.
    if (result.Ordered == 0 && result.Recovered == 0 && !onlyUnanswered)
        result.Summary = QStringLiteral("WARNING! No card orders were processed!\rPlease confirm all required fields "
                                        "have been completed.");
    else
        result.Summary =
            (result.Ordered == 1 ? QStringLiteral("The card order process has finished. %1 card ordered.")
                                 : QStringLiteral("The card order process has finished. %1 cards ordered."))
                .arg(result.Ordered);
    if (result.Recovered > 0)
        result.Summary += QStringLiteral("\r%1 card order(s) that an earlier run had sent were marked as ordered.")
                              .arg(result.Recovered);
    if (result.Ordered > 0 && !transport.DeliveryNote().isEmpty())
        result.Summary += QLatin1Char('\r') + transport.DeliveryNote();
    if (unconfirmed > 0)
        result.Summary += QStringLiteral("\r%1 card order(s) that an earlier run may have sent stayed queued until it "
                                         "is known whether they arrived.")
                              .arg(unconfirmed);
    // Passed over without a word each, so they are counted here with the setting that decides it.
    const auto withoutId = heldBack(TOrderRejection::TCause::NoPrintedId);
    if (withoutId > 0)
        result.Summary += QStringLiteral("\r%1 queued record(s) stayed queued because the field printed on the card "
                                         "(%2) is empty; it is chosen under \"ID Field to Print on Card\" in the "
                                         "configuration.")
                              .arg(withoutId)
                              .arg(PrintedId(FConfig, QString(), QString()).Title);
    progress.SetStatus(result.Summary);
    progress.Finish();
    return result;
}

// Settles what an earlier run left in the journal: delivered records are stamped, the others go back to the queue
// (or, when the transport cannot tell, as the user decides).
bool TcbCardOrder::Recover(const std::vector<TOrderJournalEntry>& unsettled, TResult& result,
                           std::vector<int>& keptQueued)
{
    std::vector<TOrderJournalEntry> delivered;
    std::vector<TOrderJournalEntry> notDelivered;
    for (const TOrderJournalEntry& entry : unsettled) {
        // There are three answers: delivered, not delivered, or no value when it cannot be told.
        std::optional<bool> known = DeliveredBefore(entry, FWorkstation);
        if (!known) {
            TOrderRejection person = PersonOf(entry.RecordNo);
            person.Reason = QDir::toNativeSeparators(entry.Destination);
            // Without anyone to ask, the order stays queued, which neither sends it again nor
            // marks it as sent.
            const TUnconfirmed choice = FUnconfirmedChoice ? FUnconfirmedChoice(person) : TUnconfirmed::KeepQueued;
            if (choice == TUnconfirmed::KeepQueued) {
                keptQueued.push_back(entry.RecordNo);
                HoldBack(result, person);
                // The entry joins neither list, so its note stays in the journal and the question
                // comes up again in the next run.
                continue;
            }
            // MarkSent gives true and the record is stamped; the remaining choice gives false and
            // the record is sent again in this run.
            known = choice == TUnconfirmed::MarkSent;
        }
        (*known ? delivered : notDelivered).push_back(entry);
    }
    // Nothing to write; the run may go on even if some orders were kept queued.
    if (delivered.empty() && notDelivered.empty())
        return true;
    try {
        FJournal.Settle(delivered, notDelivered);
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(
            QStringLiteral("The card orders of an earlier run could not be settled, so no orders were sent "
                           "(%1).")
                .arg(error.Message()));
        // Stops the run: with the old notes unsettled, orders that had already arrived could be
        // sent a second time.
        return false;
    }
    // Set only after Settle has succeeded, so the summary does not count stamps that were not
    // written.
    result.Recovered = static_cast<int>(delivered.size());
    return true;
}

TOrderRejection TcbCardOrder::PersonOf(int recordNo)
{
    auto row = FDm.CreateQuery(QStringLiteral("SELECT * FROM Details WHERE RecordNo = ?"), true, {recordNo});
    // The record may have been deleted since the earlier run; its number then stands in for the
    // ID, and the names stay empty.
    if (row->IsEmpty())
        return {TOrderRejection::TCause::Unconfirmed, QString(), QString(), QString::number(recordNo), QString()};
    return Person(PersonValuesOfRow(*row), TOrderRejection::TCause::Unconfirmed, QString());
}

// Adds the record to the result and, if a listener is set, reports it at once.
void TcbCardOrder::HoldBack(TResult& result, const TOrderRejection& rejection)
{
    result.HeldBack.push_back(rejection);
    if (FReport)
        FReport(rejection);
}

// Puts the records stamped in this run back in the queue with the order date they had before. The
// condition on DateOrdered finds only rows that still carry this run's date. All rows change in
// one transaction.
int TcbCardOrder::RequeueStamped()
{
    TcbTransaction transaction(FDm.dbcMain());
    for (const int recordNo : FStamped)
        // A record a clerk has changed meanwhile keeps what the clerk wrote.
        RunStatement(FDm.dbcMain(),
                     QStringLiteral("UPDATE Details SET Queued = 1, DateOrdered = ? WHERE RecordNo = ? AND "
                                    "DateOrdered = ?"),
                     {FPreviousOrderDates[recordNo], recordNo, FOrderDate});
    transaction.Commit();
    // The list is emptied only after the commit. If an update throws, it stays whole, and
    // SendBatch can still name its size in the message.
    return static_cast<int>(std::exchange(FStamped, {}).size());
}

// Builds what is sent for one row, or says why it cannot be sent. Nothing is written to the
// database here.
std::variant<TOrderPackage, TOrderRejection> TcbCardOrder::Package(const TcbQuery& row)
{
    const TPersonValues values = PersonValuesOfRow(row);
    if (std::optional<TOrderRejection> refusal = OrderRefusal(FConfig, FClock, values))
        return *refusal;

    TOrderPackage package;
    package.RecordNo = row.Value(QStringLiteral("RecordNo")).toInt();
    // Noted while the row still has its old date; once SendBatch has settled the batch,
    // RequeueStamped could not learn it from the record.
    FPreviousOrderDates[package.RecordNo] = values.DateOrdered;
    package.OrderLine = FCipher.EncryptString(OrderLine(values, FConfig));
    QByteArray photo;
    try {
        photo = PhotoToSend(FConfig, values);
    } catch (const ETollanbyError& error) {
        // A photo that cannot be prepared holds back this one record, not the whole run.
        return Person(values, TOrderRejection::TCause::PhotoFailed, error.Message());
    }
    // Photo and name are set together or not at all, so an empty Photo marks an order without one.
    if (!photo.isEmpty()) {
        package.Photo = FCipher.EncryptBytes(photo);
        package.PhotoName =
            GetEncryptedPhotoFileName(FConfig, QString(), Configured(values, FConfig.sPhotoNameField), QString());
    }
    return package;
}

// Sends one batch and returns true when the run may go on. False ends it, either because the
// journal could not be written or because the transport stopped.
bool TcbCardOrder::SendBatch(TBatch& batch, TcbOrderTransport& transport, TResult& result)
{
    if (batch.Packages.empty())
        return true;
    // Takes the packages out at once, so the caller's batch is empty again whichever way this
    // function ends.
    const std::vector<TOrderPackage> packages = std::exchange(batch.Packages, {});
    // Taken before the first delivery, so all entries of the batch note where the destination
    // stood without them.
    const TDeliveryMark mark = transport.Mark();
    std::vector<TOrderJournalEntry> entries;
    for (const TOrderPackage& package : packages)
        entries.push_back({package.RecordNo, transport.Kind(), mark.Destination, mark.Offset, package.OrderLine,
                           FOrderDate, FWorkstation, mark.File});
    // The notes must be in the database before anything leaves. If the run dies during delivery,
    // they are what the next one finds; if they cannot be written, nothing has been sent.
    try {
        FJournal.Open(entries);
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(QStringLiteral("The card orders could not be noted in the database, so they were not sent "
                                         "(%1).\rPlease check that the database can be written, then send again.")
                              .arg(error.Message()));
        return false;
    }
    std::size_t delivered = 0;
    TDelivery last = TDelivery::Delivered;
    // Stops at the first package that is not delivered, so the count is also that package's index.
    // With five packages and an uncertain third, delivered and uncertain are both 2.
    while (delivered < packages.size() && (last = transport.Deliver(packages[delivered])) == TDelivery::Delivered)
        ++delivered;
    // An order that may have left keeps its note in the journal, as after a crash (past the end: there is none).
    const std::size_t uncertain = last == TDelivery::Uncertain ? delivered : packages.size();
    bool halted = delivered < packages.size();
    // Deliveries count only once Flush has confirmed them. If it fails, the whole batch is treated
    // as not sent, even the packages Deliver had accepted.
    if (delivered > 0 && !transport.Flush()) {
        delivered = 0;
        halted = true;
    }
    // Runs in the gap where orders have left but are not yet marked, the state a crash would leave
    // to Recover.
    if (FBeforeStamp)
        FBeforeStamp();
    try {
        std::vector<TOrderJournalEntry> notSent;
        // In the example of five, entries 0 and 1 are stamped, 3 and 4 go back as not sent, and 2
        // is in neither list, so its note stays open for the next run.
        for (std::size_t index = delivered; index < entries.size(); ++index)
            if (index != uncertain)
                notSent.push_back(entries[index]);
        FJournal.Settle({entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(delivered)}, notSent);
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(
            QStringLiteral("%1 card order(s) were delivered but could not be marked as ordered (%2).\rThey "
                           "will be marked the next time card orders are sent; they will not be sent "
                           "twice.")
                .arg(delivered)
                .arg(error.Message()));
        // Ordered is not raised, since no stamp was written; the open notes are left for Recover
        // in the next run.
        return false;
    }
    result.Ordered += static_cast<int>(delivered);
    // Only settled records are listed, because RequeueStamped may take back nothing but stamps
    // that were really written.
    for (std::size_t index = 0; index < delivered; ++index)
        FStamped.push_back(packages[index].RecordNo);
    // The loss reaches back over earlier batches, so the whole list is put back. If 20 orders were
    // stamped before and this batch failed to flush, Ordered falls from 20 to 0. If putting them
    // back fails, Ordered keeps its number, as the records still carry their stamps.
    if (transport.EarlierDeliveriesLost()) {
        try {
            const int requeued = RequeueStamped();
            result.Ordered -= requeued;
            FPrompt.ShowError(QStringLiteral("The %1 card order(s) this run had written before went into that same "
                                             "file, which is gone, so they are lost with it: they were put back in "
                                             "the queue and will be sent again.")
                                  .arg(requeued));
        } catch (const ETollanbyError& error) {
            FPrompt.ShowError(QStringLiteral("The %1 card order(s) this run had written before went into that same "
                                             "file, which is gone, but they could not be put back in the queue "
                                             "(%2).\rThey are marked as ordered today: please queue them again "
                                             "(Bulk Order, or Order Card for each).")
                                  .arg(FStamped.size())
                                  .arg(error.Message()));
        }
    }
    if (halted) {
        QString mayHaveArrived;
        // True only when there is an uncertain package; otherwise the index lies past the end and
        // must not be used.
        if (uncertain < packages.size()) {
            const TOrderRejection person = PersonOf(packages[uncertain].RecordNo);
            mayHaveArrived =
                QStringLiteral("The card order for %1 %2 (ID: %3) may have reached the bureau before "
                               "sending failed. It stays queued; the next time card orders are sent you "
                               "will be asked whether it arrived (tollanby-admin send-orders names it and sends it "
                               "again only with --resend-unconfirmed).\r")
                    .arg(person.GivenNames, person.Surname, person.Id);
        }
        FPrompt.ShowInformation(mayHaveArrived + QStringLiteral("Transfer of card information has been halted.\r"
                                                                "Please correct transport error before attempting "
                                                                "again."));
    }
    // A halt ends the run in ProcessOrders without a summary, so this message is the last the user
    // sees of it.
    return !halted;
}
