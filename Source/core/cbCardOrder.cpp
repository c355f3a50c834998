/*
 * Runs the queued card orders one row at a time: ProcessRow checks the row, writes its enciphered
 * line to data1.txt, prepares the photo, hands both to the transport and then stamps the row. The
 * transport's Prepare has to succeed before the first Deliver, since it settles the folder that
 * Deliver writes to. FDataFile is shared by these steps and may move to the temporary folder
 * during a run. A rejected or skipped row lets the run go on, while Halt ends it with the rows
 * delivered earlier already stamped.
 */
#include "cbCardOrder.h"

#include "cbConfig.h"
#include "cbOrders.h"
#include "cbPhotoFiles.h"
#include "cbProgress.h"
#include "cbPrompt.h"
#include "cbQuery.h"
#include "cbTransaction.h"
#include "dmMain.h"
#include "LibClock.h"
#include "LibEncrypt.h"
#include "LibEnvironment.h"
#include "LibError.h"
#include "LibLog.h"
#include "LibPhoto.h"
#include "LibString.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Shared by QueuedCount and ProcessOrders, so the count shown and the rows processed follow the
// same condition.
const QString kQueued = QStringLiteral("select * from details where queued = true");

QString Text(const TcbQuery& row, const QString& column)
{
    // A configuration that names no column gives an empty item.
    return column.isEmpty() ? QString() : row.Value(column).toString();
}

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Empties a file that already exists. ChooseOrderFolder relies on this to overwrite, and
// WriteDataFile to start each record with a blank file.
bool CreateEmptyFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && QFileInfo::exists(path);
}

// A record's date of birth must be a real day, unless it was never entered.
bool DateOfBirthValid(const QString& stored)
{
    // A date mask left blank, such as "  /  /    ", trims to "/  /" and so counts as never
    // entered.
    const QString trimmed = stored.trimmed();
    return stored.isEmpty() || trimmed == QLatin1String("/  /") || ShortStrToDate(stored).has_value();
}

} // namespace

void AddField(QString& line, QString value, const QString& prefix, bool addComma)
{
    // Semicolons in the text have to go before line feeds turn into semicolons; afterwards a ";"
    // can only mean a line break. For example, "a;b,c\r\nd" becomes 'a b c;d'.
    value.replace(QLatin1Char(','), QLatin1Char(' '));
    value.replace(QLatin1Char(';'), QLatin1Char(' '));
    value.remove(QLatin1Char('\r'));
    value.replace(QLatin1Char('\n'), QLatin1Char(';'));
    line += QLatin1Char('\'') + prefix + value + QLatin1Char('\'');
    if (addComma)
        line += QLatin1Char(',');
}

// Builds eighteen quoted items whose position is their only label, apart from the "M:" before the
// memo. A column the configuration leaves unnamed therefore still takes its place as ''. Adding,
// dropping or moving an item shifts the meaning of the ones after it.
QString OrderLine(const TcbQuery& row, const TcbConfig& config)
{
    const auto column = [&row](const char* name) { return row.Value(QLatin1String(name)).toString(); };
    // With prefix "P", value "123" and suffix ".jpg" the item reads "P123.jpg"; without a value
    // the prefix and suffix still appear.
    const QString photoName = config.sPhotoNamePrefix + Text(row, config.sPhotoNameField) + config.sPhotoNameSuffix;
    const QStringList items = {
        column("Field1"), column("Field2"), column("Field3"), column("Field4"), column("Field5"),
        column("Field6"), column("State"), column("Field7"), column("Field8"), column("Field9"),
        column("Field10"),
        row.Value(QStringLiteral("Concession")).toBool() ? QStringLiteral("True") : QStringLiteral("False"),
        Text(row, config.sPrintedIDField), Text(row, config.sBarcodeField), photoName,
    };
    QString line;
    for (const QString& item : items)
        AddField(line, item, QString(), true);
    AddField(line, column("DetailsMemo"), QStringLiteral("M:"), true);
    AddField(line, column("Field11"), QString(), true);
    // The last item takes no comma, so the line does not end in an empty item.
    AddField(line, Text(row, config.sLoginField), QString(), false);
    return line;
}

// Refuses every transport but File before anything is built. When the folder is to be asked for,
// folder.Existing is ignored, because the user answers that question too.
std::unique_ptr<TcbOrderTransport> CreateOrderTransport(int transport, TcbPrompt& prompt, const TOrderFolder& folder)
{
    if (transport != static_cast<int>(TTransport::File))
        throw ETollanbyError(QStringLiteral("Sending card orders by e-mail is not available in this version.\rPlease "
                                            "choose the File transport in the configuration screen."));
    if (folder.Ask)
        return std::make_unique<TcbFileTransport>(prompt, folder.Folder);
    return std::make_unique<TcbFileTransport>(prompt, folder.Folder, folder.Existing);
}

TcbFileTransport::TcbFileTransport(TcbPrompt& prompt, const QString& startFolder)
    : FPrompt(prompt), FStartFolder(startFolder), FAsk(true), FExisting(TExisting::Ask)
{
}

TcbFileTransport::TcbFileTransport(TcbPrompt& prompt, const QString& folder, TExisting existing)
    : FPrompt(prompt), FStartFolder(folder), FAsk(false), FExisting(existing)
{
}

// An empty folder is the sign for a cancelled or unusable choice. Deliver writes into FFolder, so
// it must not be called after a false result.
bool TcbFileTransport::Prepare()
{
    FFolder = ChooseOrderFolder();
    return !FFolder.isEmpty();
}

bool TcbFileTransport::Deliver(const QString& dataFile, const QString& encryptedPhoto)
{
    return AppendToOrderFolder(dataFile, encryptedPhoto);
}

// A dismissed prompt gives no choice, which equals neither 0 nor 1 and so ends as Refuse, just
// like Cancel.
TcbFileTransport::TExisting TcbFileTransport::AskOverwriteAppend(const QString& message)
{
    const std::optional<int> choice = FPrompt.Choose(TMessageKind::Confirmation, QString(), message,
                                                     {QStringLiteral("Overwrite"), QStringLiteral("Append"),
                                                      QStringLiteral("Cancel")});
    if (choice == 0)
        return TExisting::Overwrite;
    return choice == 1 ? TExisting::Append : TExisting::Refuse;
}

// Returns the cleaned folder, or an empty string when the run must not start. It already acts on
// the disk: the folder is made when missing, and Overwrite empties data.txt here, before any order
// is delivered. A run that then delivers nothing leaves an empty file behind.
QString TcbFileTransport::ChooseOrderFolder()
{
    QString folder = FStartFolder;
    if (FAsk) {
        folder = FPrompt.ChooseFolder(QStringLiteral("Data Folder"), FStartFolder);
        if (folder.isEmpty())
            return QString();
    }
    if (!QDir().mkpath(folder)) {
        FPrompt.ShowError(QStringLiteral("ERROR - unable to write to output folder location.\r\"%1\"\rUnable to "
                                         "export data, procedure halted.")
                              .arg(Native(folder)));
        return QString();
    }
    folder = QDir::cleanPath(folder);
    const QString orderFile = folder + QStringLiteral("/data.txt");
    if (QFileInfo::exists(orderFile)) {
        const QDateTime dated = QFileInfo(orderFile).lastModified();
        const TExisting answer = FAsk ? AskOverwriteAppend(QStringLiteral("Card order file already exists\r\rDated: ") +
                                                          dated.toString(ShortDateFormat + QStringLiteral(" hh:mm:ss")))
                                      : FExisting;
        // A fixed answer of Ask has nobody to ask and counts as a refusal. The message is shown
        // only for a fixed answer; a user who was asked has just cancelled and needs no
        // explanation.
        if (answer == TExisting::Refuse || answer == TExisting::Ask) {
            if (!FAsk)
                FPrompt.ShowError(QStringLiteral("The card order file \"%1\" already exists. Choose to append to it "
                                                 "or to overwrite it.")
                                      .arg(Native(orderFile)));
            return QString();
        }
        // Leaves before the file is created below, as that would wipe the lines to be kept.
        if (answer == TExisting::Append)
            return folder;
    }
    // Covers both a missing data.txt and one to be overwritten, and shows before the first record
    // that the file can be written.
    if (!CreateEmptyFile(orderFile)) {
        FPrompt.ShowError(QStringLiteral("ERROR - unable to write to output folder location.\r\"%1\"\rUnable to export "
                                         "data, procedure halted.")
                              .arg(Native(orderFile)));
        return QString();
    }
    return folder;
}

// Moves the photo first and appends the line last, so a photo that cannot be placed leaves no line
// in data.txt for its record. An empty or missing photo path is no error; the line then goes
// alone.
bool TcbFileTransport::AppendToOrderFolder(const QString& dataFile, const QString& encryptedPhoto)
{
    const auto fail = [this](const QString& where) {
        FPrompt.ShowError(QStringLiteral("ERROR - unable to write to output folder location.\r\"%1\"\rUnable to export "
                                         "data, procedure halted.")
                              .arg(Native(where)));
        return false;
    };
    // The folder first, so the photo has somewhere to go.
    if (!QDir().mkpath(FFolder))
        return fail(FFolder);
    if (!encryptedPhoto.isEmpty() && QFileInfo::exists(encryptedPhoto)) {
        // The newest photo goes with the newest line.
        const QString target = FFolder + QLatin1Char('/') + QFileInfo(encryptedPhoto).fileName();
        // QFile::rename does not replace an existing file, so an older photo of the same name has
        // to go first.
        QFile::remove(target);
        // When the move fails, copying and deleting does the same job. A copy whose source cannot
        // be deleted counts as a failure, although the photo has then reached the folder.
        if (!QFile::rename(encryptedPhoto, target) && !(QFile::copy(encryptedPhoto, target) && QFile::remove(encryptedPhoto)))
            return fail(target);
    }
    const QString orderFile = FFolder + QStringLiteral("/data.txt");
    QFile source(dataFile);
    QFile output(orderFile);
    if (!source.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly | QIODevice::Append))
        return fail(orderFile);
    // Takes the first line only and trims its own line end, so the write below adds exactly one
    // "\r\n".
    const QByteArray line = source.readLine().trimmed();
    // Flushing here brings a write error to light before the caller stamps the record as ordered.
    if (output.write(line + "\r\n") < 0 || !output.flush())
        return fail(orderFile);
    return true;
}

TcbCardOrder::TcbCardOrder(Tdm& dm, const TcbConfig& config, const TOrderFolders& folders, const TcbCipher& cipher,
                           TcbPrompt& prompt, const TcbClock& clock)
    : FDm(dm), FConfig(config), FDatabaseDir(IncludeTrailingSeparator(folders.DatabaseDir)),
      FTempFolder(IncludeTrailingSeparator(folders.TempFolder)), FCipher(cipher), FPrompt(prompt), FClock(clock)
{
}

int TcbCardOrder::QueuedCount()
{
    return FDm.CreateQuery(kQueued, true)->RecordCount();
}

TcbCardOrder::TResult TcbCardOrder::ProcessOrders(TcbOrderTransport& transport, TcbProgress& progress)
{
    auto queued = FDm.CreateQuery(kQueued, true);
    const bool toFile = FConfig.iTransport == static_cast<int>(TTransport::File);
    progress.Start(toFile ? QStringLiteral("Exporting card orders to file\rPlease Wait...")
                          : QStringLiteral("Sending card information to Bureau now.\rPlease Wait..."),
                   queued->RecordCount());
    // Set anew for each run, since WriteDataFile may have switched an earlier one to the temporary
    // folder.
    FDataFile = FDatabaseDir + QStringLiteral("data1.txt");
    // One ordering date for the whole run, even past midnight.
    const QString orderDate = FClock.Today().toString(ShortDateFormat);
    // Starts as Halted with no summary, so each early return below reports a halted run; Ordered
    // still tells how many records were delivered before it.
    TResult result;
    if (!QFileInfo(FDatabaseDir).isDir()) {
        FPrompt.ShowError(QStringLiteral("ERROR - the folder to store temporary files does not exist.\rUnable to locate "
                                         "folder named \"%1\"\rUnable to export data procedure halted.")
                              .arg(Native(FDatabaseDir)));
        return result;
    }
    if (!transport.Prepare())
        return result;
    int position = 0;
    for (queued->First(); !queued->IsEmpty() && !queued->Eof(); queued->Next()) {
        const TStep step = ProcessRow(*queued, transport, orderDate);
        if (step == TStep::Halt)
            return result;
        if (step == TStep::Delivered)
            ++result.Ordered;
        // A rejected row has been dealt with and moves the bar on; a skipped one does not.
        if (step != TStep::Skipped)
            progress.SetPosition(++position);
    }
    result.Outcome = TOutcome::Finished;
    // Rejected rows are not counted as ordered, so a run with nothing but rejections still
    // finishes, with this warning as its summary.
    if (result.Ordered == 0)
        result.Summary = QStringLiteral("WARNING! No cards orders were processed!\rPlease confirm all required fields "
                                        "have been completed.");
    else
        result.Summary = (result.Ordered == 1 ? QStringLiteral("The card order processs has finished. %1 card ordered.")
                                              : QStringLiteral("The card order processs has finished. %1 cards ordered."))
                             .arg(result.Ordered);
    progress.SetStatus(result.Summary);
    progress.Finish();
    return result;
}

// The reason continues the sentence after the ID, so it has to start with a verb, as in "(ID: 12)
// has an ...". The row itself is not touched and thus stays queued.
void TcbCardOrder::RejectRow(const TcbQuery& row, const char* reason)
{
    const auto text = [&row](const char* column) { return row.Value(QLatin1String(column)).toString(); };
    FPrompt.ShowError(QStringLiteral("The card order for %1 %2 (ID: %3) %4\rClick OK to continue processing any "
                                     "remaining orders; invalid orders will remain queued so you can investigate why "
                                     "they could not be delivered after completing this batch.")
                          .arg(text("Field3"), text("Field2"), text("Field1"), QLatin1String(reason)));
}

// Takes one row through checks, data file, photo, delivery and stamp, in that order. Rejected and
// Skipped leave the row queued and let the next one proceed; Halt is for troubles with files or
// transport, which the next row would probably meet as well.
TcbCardOrder::TStep TcbCardOrder::ProcessRow(TcbQuery& row, TcbOrderTransport& transport, const QString& orderDate)
{
    // A row without a printed ID is passed over with no message, unlike a rejected one.
    if (Text(row, FConfig.sPrintedIDField).isEmpty())
        return TStep::Skipped;
    const QString key = Text(row, FConfig.sPhotoNameField);
    if (!DateOfBirthValid(row.Value(QStringLiteral("Field4")).toString())) {
        RejectRow(row, "has an invlaid date of birth, so the card will not be ordered.");
        return TStep::Rejected;
    }
    if (CanOrder(FConfig, PersonValuesOfRow(row), GetPhotoFileName(FConfig, key))) {
        RejectRow(row, "is missing required data so the card will not be ordered.");
        return TStep::Rejected;
    }
    if (!WriteDataFile(FCipher.EncryptString(OrderLine(row, FConfig))))
        return TStep::Halt;

    // Consent matters only when the configuration demands it; otherwise the photo goes along
    // whatever the row says.
    const bool sendPhoto = !FConfig.bPhotoPermissionRequired || row.Value(QStringLiteral("PhotoConsent")).toBool();
    const QString shrunk = GetEncryptedPhotoFileName(FConfig, FDatabaseDir, key, QStringLiteral("__"));
    const QString encrypted = GetEncryptedPhotoFileName(FConfig, FDatabaseDir, key, QString());
    if (sendPhoto)
        MakePhotoPackage(row, shrunk, encrypted);
    // An empty photo name tells the transport to send the line alone. On failure the row is not
    // stamped, so it remains queued for another run.
    if (!transport.Deliver(FDataFile, sendPhoto ? encrypted : QString())) {
        FPrompt.ShowInformation(QStringLiteral("Transfer of card information has been halted.\rPlease correct transport "
                                               "error before attempting again."));
        return TStep::Halt;
    }
    // Has to follow the delivery: stamping takes the row out of the queue, and a failed delivery
    // would then never be tried again.
    Stamp(row, orderDate);
    RemoveTemporary(FDataFile);
    // The File transport has normally moved the enciphered photo away by now; RemoveTemporary
    // accepts a file that is gone.
    if (sendPhoto) {
        RemoveTemporary(shrunk);
        RemoveTemporary(encrypted);
    }
    return TStep::Delivered;
}

// Leaves FDataFile holding just this record's line, in the database folder or, failing that, in
// the temporary folder. The switch lasts for the rest of the run, and Deliver reads FDataFile
// afterwards, so both use the same path.
bool TcbCardOrder::WriteDataFile(const QString& line)
{
    if (!CreateEmptyFile(FDataFile)) {
        FDataFile = FTempFolder + QStringLiteral("data1.txt");
        if (!CreateEmptyFile(FDataFile)) {
            FPrompt.ShowError(QStringLiteral("ERROR - unable to create temporary file named.\r\"%1\"\rUnable to export "
                                             "data procedure halted.")
                                  .arg(Native(FDataFile)));
            return false;
        }
    }
    QFile file(FDataFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line.toLatin1() + "\r\n") < 0 ||
        !file.flush()) {
        FPrompt.ShowError(QStringLiteral("ERROR - unable to write to temporary file named.\r\"%1\"\rUnable to export "
                                         "data procedure halted.")
                              .arg(Native(FDataFile)));
        return false;
    }
    return true;
}

// Shrinks the photo to PhotoBox first and enciphers the smaller file. A person without a photo
// file is passed over silently and a failure is only reported; in both cases the order itself goes
// on.
void TcbCardOrder::MakePhotoPackage(const TcbQuery& row, const QString& shrunk, const QString& encrypted)
{
    const QString photo = GetPhotoFileName(FConfig, Text(row, FConfig.sPhotoNameField));
    if (photo.isEmpty() || !QFileInfo(photo).isFile())
        return;
    try {
        ResizePhotoFile(photo, shrunk, PhotoBox.width(), PhotoBox.height(), 100);
        FCipher.EncryptFile(shrunk, encrypted);
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(QStringLiteral("The photo file could not be encrypted (%1)").arg(error.Message()));
    }
}

// Only a delivered record is stamped, in a transaction of its own.
void TcbCardOrder::Stamp(TcbQuery& row, const QString& orderDate)
{
    TcbTransaction transaction(FDm.dbcMain());
    try {
        row.Edit();
        row.SetValue(QStringLiteral("Queued"), false);
        row.SetValue(QStringLiteral("DateOrdered"), orderDate);
        row.Post();
    } catch (...) {
        // Drops the unfinished edit and passes the error on, so Commit is reached only after Post
        // has succeeded.
        row.Cancel();
        throw;
    }
    transaction.Commit();
}

void TcbCardOrder::RemoveTemporary(const QString& path)
{
    // The deletion happens inside this condition: an empty path, a missing file and a successful
    // removal all end here, and only a failed removal is logged.
    if (path.isEmpty() || !QFileInfo::exists(path) || QFile::remove(path))
        return;
    try {
        AppendLineToFile(FDatabaseDir + QStringLiteral("tollanby.log"),
                         QStringLiteral("Err: deleting temporary file \"") + Native(path) + QLatin1Char('"'));
    } catch (const ETollanbyError&) {
        // The log is the last resort; a file left behind is overwritten by the next run.
    }
}
