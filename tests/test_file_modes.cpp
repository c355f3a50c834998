/*
 * Checks the permission bits and groups of files and folders the programs create, and the warning
 * and repair for folders left open to other users. MakeEveryFile drives tollanby-admin through
 * TAdmin, makes the remaining files in the test's own process and returns a list whose entries are
 * then compared through ModeOf. It runs once as root in a plain folder and once as a clerk in a
 * setgid folder, where a second clerk must then go on with the same files. The FolderPrivacy tests
 * instead set modes on folders of their own and read what a scripted prompt was told. Changing
 * owners and identities needs root.
 */
#include "ScratchDatabase.h"
#include "ScriptedPrompt.h"
#include "TestFolder.h"
#include "database/cbFolderPrivacy.h"
#include "database/cbSettings.h"
#include "import/cbSISSync.h"
#include "maintenance/cbMaintenance.h"
#include "LibFileModes.h"
#include "LibLog.h"
#include "LibPhoto.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>

// Who may read what the programs make. Tests run as root; the office accounts are bare numbers without an account.

namespace {

// Both clerks run with this as their primary and only supplementary group, so they get into the
// shared office folder through its group bits and nothing else.
constexpr gid_t kOfficeGroup = 4711;
constexpr uid_t kFirstClerk = 4701;
constexpr uid_t kSecondClerk = 4702;

// What a finished run leaves to check. Only the error stream is kept, to be printed beside an exit
// code that was not expected.
struct TAdminRun
{
    int ExitCode;
    QString Err;
};

// tollanby-admin as root, or as a clerk of the office group with a data folder of the clerk's own.
class TAdmin
{
public:
    TAdmin(const TTestFolder& folder, std::optional<uid_t> clerk) : FClerk(clerk)
    {
        // The uid in the name keeps the runs of different users apart: data-0 for root, data-4701
        // for the first clerk.
        FDataFolder = folder.FilePath(QStringLiteral("data-%1").arg(clerk.value_or(0)));
        QDir().mkpath(FDataFolder);
        // mkpath runs as root, so the new folder belongs to root and a clerk could not write to
        // it. It has to change hands before the first Run.
        if (clerk) {
            EXPECT_EQ(::chown(QFile::encodeName(FDataFolder).constData(), *clerk, kOfficeGroup), 0);
        }
    }

    // Starts the tool, waits for it to end and hands back its result. The child inherits this
    // process's umask, so the 022 that the FileModes fixture sets also applies to what the tool
    // creates.
    TAdminRun Run(const QStringList& arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TOLLANBY_DATA_DIR"), FDataFolder);
        process.setProcessEnvironment(environment);
        if (FClerk) {
            // setpriv takes on the clerk's ids and then replaces itself with the tool, so the exit
            // code and error text are the tool's own. Giving --groups drops root's other groups,
            // which might otherwise grant access that a clerk would not have.
            process.start(QStringLiteral("setpriv"),
                          QStringList{QStringLiteral("--reuid=%1").arg(*FClerk),
                                      QStringLiteral("--regid=%1").arg(kOfficeGroup),
                                      QStringLiteral("--groups=%1").arg(kOfficeGroup), QStringLiteral(TOLLANBY_ADMIN)} +
                              arguments);
        } else {
            process.start(QStringLiteral(TOLLANBY_ADMIN), arguments);
        }
        // Also fails when the program could not be started at all, not only when it runs longer
        // than 30 seconds.
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

private:
    // Empty stands for root, in which case the tool is started directly without setpriv.
    std::optional<uid_t> FClerk;
    QString FDataFolder;
};

// Runs one statement from the test's own process, so as root whichever clerk the test is about,
// over a connection separate from those of the programs.
void ExecuteOn(const QString& database, const QString& statement)
{
    {
        // The inner block destroys the connection object and the query before removeDatabase is
        // called. Qt warns about a connection still in use if one of them is alive at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside"));
        db.setDatabaseName(database);
        EXPECT_TRUE(db.open());
        EXPECT_TRUE(QSqlQuery(db).exec(statement)) << statement.toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("outside"));
}

struct TMode
{
    unsigned Mode;
    gid_t Group;
};

// Reads the mode and group of what the path leads to. The mask 07777 keeps the setgid bit along
// with the nine permission bits, so a shared folder reads as 02770 and not as 0770.
TMode ModeOf(const QString& path)
{
    // The word struct is needed here because the function stat has the same name and hides the
    // type.
    struct stat info
    {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return {static_cast<unsigned>(info.st_mode & 07777), info.st_gid};
}

// Every kind of file and folder the programs make, made in the office folder: the database, photos, an order run
// (its lock, folders, order file and photo), the import's error log, an enciphered file, exported SIS rows, the
// program's log, a database moved there and Settings.ini. The admin tool makes what it can, the rest is made here.
// Each name, and whether it is a folder.
std::map<QString, bool> MakeEveryFile(const QString& office, const TAdmin& admin)
{
    // The office path must end in a slash, since names are simply appended to it here and by the
    // callers. The database comes first because ordering and importing below work on it.
    const QString database = office + QStringLiteral("school.db");
    TAdminRun run = admin.Run({QStringLiteral("init-db"), database, QStringLiteral("--edition"),
                               QStringLiteral("Tessaly"), QStringLiteral("--school-code"), QStringLiteral("S1"),
                               QStringLiteral("--organisation"), QStringLiteral("Hillside")});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // Photos are named by Field1 with nothing around it, so record 7 has photos/7.jpg. No photo is
    // required, which matters later: record 8 is ordered without one being stored for it.
    ExecuteOn(database, QStringLiteral("UPDATE tblSettings SET sPhotoDir = '%1photos/', sPhotoNameField = 'Field1', "
                                       "sPhotoNamePrefix = '', sPhotoNameSuffix = '', bPhotoRequired = 0")
                            .arg(office));
    ExecuteOn(database, QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Field9, Queued) VALUES "
                                       "('7', 'Able', 'Ann', '7', 1)"));
    // StorePhoto runs in the test's own process, so as root even when the admin tool runs as a
    // clerk. In the shared folder the expected group must then come from the folder's setgid bit,
    // not from the process.
    QImage picture(40, 50, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    StorePhoto(picture, office + QStringLiteral("photos/7.jpg"), QStringLiteral("jpg"));

    // Nothing here makes orders or orders/run beforehand, so the tool has to create both levels,
    // and the list below expects each with a folder's mode.
    run = admin.Run({QStringLiteral("send-orders"), QStringLiteral("--folder"), office + QStringLiteral("orders/run"),
                     QStringLiteral("--database"), database});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The test does not assume what name a photo gets in the order run. It looks up the single one
    // there and adds it to the list at the end.
    const QStringList sentPhotos =
        QDir(office + QStringLiteral("orders/run")).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    EXPECT_EQ(sentPhotos.size(), 1);

    // The first row becomes record 8, which the tests queue later. The second has no key, so it is
    // refused and brings ImportErrors.txt into being. The file itself is written by the test, so
    // it is not in the returned list.
    const QString people = office + QStringLiteral("people.csv");
    QFile csv(people);
    EXPECT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("8,Baker,Bob\n,No,Key\n");
    csv.close();
    run = admin.Run({QStringLiteral("import"), people, QStringLiteral("--database"), database, QStringLiteral("--map"),
                     QStringLiteral("Field1=0"), QStringLiteral("--map"), QStringLiteral("Field2=1")});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    run = admin.Run({QStringLiteral("encrypt-file"), people, office + QStringLiteral("people.enc")});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();

    SaveSISRows({{QStringLiteral("ID")}, {{QStringLiteral("7")}}}, office + QStringLiteral("rows.sis"));
    // The log file is set for the whole process, so it is reset straight after the one line,
    // before the steps that follow.
    SetLogFile(office + QStringLiteral("tollanby.log"));
    LogLine(QStringLiteral("a line"));
    SetLogFile(QString());
    // A scratch database with a manager and settings of its own is moved, so school.db is left
    // alone. It arrives as Tollanby.db, the name the list below expects.
    TScratchDatabase<TScriptedPrompt> moving;
    MoveDatabase(moving.Dm, moving.Settings, office, false);
    TScriptedPrompt prompt;
    TcbSettings settings(office, prompt, {});
    settings.SetDatabaseFile(database);
    EXPECT_TRUE(settings.SaveSettings());

    std::map<QString, bool> made = {{QStringLiteral("school.db"), false},
                                    {QStringLiteral(".school.db.orders.lock"), false},
                                    {QStringLiteral("photos"), true},
                                    {QStringLiteral("photos/7.jpg"), false},
                                    {QStringLiteral("orders"), true},
                                    {QStringLiteral("orders/run"), true},
                                    {QStringLiteral("orders/run/data.txt"), false},
                                    {QStringLiteral("ImportErrors.txt"), false},
                                    {QStringLiteral("people.enc"), false},
                                    {QStringLiteral("rows.sis"), false},
                                    {QStringLiteral("tollanby.log"), false},
                                    {QStringLiteral("Tollanby.db"), false},
                                    {QStringLiteral("Settings.ini"), false}};
    for (const QString& photo : sentPhotos)
        made[QStringLiteral("orders/run/") + photo] = false;
    return made;
}

// Pins the umask, so that the expected modes do not depend on the shell that started the tests,
// and puts the old one back afterwards because it belongs to the whole process.
class FileModes : public ::testing::Test
{
protected:
    void SetUp() override { FOldMask = ::umask(022); }
    void TearDown() override { ::umask(FOldMask); }

    mode_t FOldMask = 0;
};

} // namespace

// Under umask 022 an ordinary create gives 0644 for a file and 0755 for a folder. Finding 0600 and
// 0700 therefore shows that the programs choose the modes themselves.
TEST_F(FileModes, WhatTheProgramsMakeIsTheirMakersAloneUnderTheUsualUmask)
{
    TTestFolder folder;
    // A folder as mkdir makes it, readable by everyone: its new files must not be.
    const QString office = folder.FilePath(QStringLiteral("office/"));
    ASSERT_TRUE(QDir().mkpath(office));
    ASSERT_EQ(ModeOf(office).Mode, 0755u);
    const TAdmin root(folder, std::nullopt);
    for (const auto& [name, isFolder] : MakeEveryFile(office, root))
        EXPECT_EQ(ModeOf(office + name).Mode, isFolder ? 0700u : 0600u) << name.toStdString();

    // An order file an earlier version left open to all is closed to others once orders are added to it.
    const QString orders = office + QStringLiteral("orders/run/data.txt");
    ASSERT_EQ(::chmod(QFile::encodeName(orders).constData(), 0644), 0);
    const QString database = office + QStringLiteral("school.db");
    // Record 8 came in through the import. Queued now, it gives the run with --append something to
    // add to the order file.
    ExecuteOn(database,
              QStringLiteral("UPDATE Details SET Queued = 1, Field3 = 'Bob', Field9 = '8' WHERE Field1 = '8'"));
    const TAdminRun run =
        root.Run({QStringLiteral("send-orders"), QStringLiteral("--folder"), office + QStringLiteral("orders/run"),
                  QStringLiteral("--append"), QStringLiteral("--database"), database});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // From 0644 only the others' read bit is gone. The group's read bit stays, so an existing file
    // is not put back to the 0600 of a new one.
    EXPECT_EQ(ModeOf(orders).Mode, 0640u);
}

// The setgid bit hands the office group down to new entries, but umask 022 would still take away
// the group's write bit, giving 0644 and 02755. The expected 0660 and 02770 need the programs to
// grant it themselves.
TEST_F(FileModes, AGroupsSharedFolderKeepsWhatOneClerkMakesUsableByTheNext)
{
    TTestFolder folder;
    // The clerks pass through the test's own folder into the office's: 2770, the office group's.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.Path()).constData(), 0711), 0);
    const QString office = folder.FilePath(QStringLiteral("office/"));
    ASSERT_TRUE(QDir().mkpath(office));
    // Root stays the owner, so neither clerk gets in as the folder's owner.
    ASSERT_EQ(::chown(QFile::encodeName(office).constData(), 0, kOfficeGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(office).constData(), 02770), 0);

    const TAdmin first(folder, kFirstClerk);
    for (const auto& [name, isFolder] : MakeEveryFile(office, first)) {
        const TMode mode = ModeOf(office + name);
        EXPECT_EQ(mode.Mode, isFolder ? 02770u : 0660u) << name.toStdString();
        EXPECT_EQ(mode.Group, kOfficeGroup) << name.toStdString();
    }
    ASSERT_EQ(ModeOf(office + QStringLiteral("school.db")).Group, kOfficeGroup);

    // The second clerk writes to the first one's database and error log, takes the run lock the first one made and
    // adds to the first one's order file.
    const TAdmin second(folder, kSecondClerk);
    const QString database = office + QStringLiteral("school.db");
    // The sizes are taken before the second clerk starts: growth is what shows that this clerk
    // could write to files the first run left behind.
    const qint64 errorsSize = QFileInfo(office + QStringLiteral("ImportErrors.txt")).size();
    ASSERT_GT(errorsSize, 0);
    // The same file again: row 8 now meets an existing record, and the row without a key is
    // refused once more, which is what makes the error log grow.
    TAdminRun run = second.Run({QStringLiteral("import"), office + QStringLiteral("people.csv"),
                                QStringLiteral("--database"), database, QStringLiteral("--map"),
                                QStringLiteral("Field1=0"), QStringLiteral("--map"), QStringLiteral("Field2=1")});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_GT(QFileInfo(office + QStringLiteral("ImportErrors.txt")).size(), errorsSize);
    ExecuteOn(database,
              QStringLiteral("UPDATE Details SET Queued = 1, Field3 = 'Bob', Field9 = '8' WHERE Field1 = '8'"));
    const qint64 ordersSize = QFileInfo(office + QStringLiteral("orders/run/data.txt")).size();
    run = second.Run({QStringLiteral("send-orders"), QStringLiteral("--folder"), office + QStringLiteral("orders/run"),
                      QStringLiteral("--append"), QStringLiteral("--database"), database});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_GT(QFileInfo(office + QStringLiteral("orders/run/data.txt")).size(), ordersSize);
}

// Access depends on the whole way down. With 0701 others cannot list the folder but can open a
// file whose name they know, so it counts as open. With 0755 below a 0700 parent they do not get
// as far as the folder, so it counts as closed.
TEST(FolderPrivacy, AFolderIsOpenWhenOthersMayReachAndEnterIt)
{
    struct TCase
    {
        const char* Name;
        // The mode of the parent folder, where the execute bit for others decides whether they can
        // pass through.
        unsigned Above;
        unsigned Folder;
        TFolderAccess Access;
    };
    const TCase cases[] = {
        {"readable by all", 0711, 0755, TFolderAccess::OpenToEveryone},
        {"enterable by all, by known names", 0711, 0701, TFolderAccess::OpenToEveryone},
        {"the group's alone", 0711, 02770, TFolderAccess::Closed},
        {"readable, below a private folder", 0700, 0755, TFolderAccess::Closed},
    };
    for (const TCase& c : cases) {
        TTestFolder folder;
        const QString inside = folder.FilePath(QStringLiteral("inside"));
        ASSERT_TRUE(QDir().mkpath(inside));
        // chmod sets exactly these bits whatever the umask is, which this test, unlike the
        // FileModes ones, does not fix.
        ASSERT_EQ(::chmod(QFile::encodeName(folder.Path()).constData(), c.Above), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(inside).constData(), c.Folder), 0);
        EXPECT_EQ(FolderAccessOf(inside), c.Access) << c.Name;
    }
}

// Walks one folder through open, closed, open again and open by its mount. What was already told
// has to survive in the data folder, because each start builds its settings anew from there.
TEST(FolderPrivacy, AnOpenFolderIsNamedOnceWithTheCommandThatClosesIt)
{
    TTestFolder folder;
    ASSERT_EQ(::chmod(QFile::encodeName(folder.Path()).constData(), 0711), 0);
    const QString photos = folder.FilePath(QStringLiteral("photos"));
    ASSERT_TRUE(QDir().mkpath(photos));
    ASSERT_EQ(::chmod(QFile::encodeName(photos).constData(), 0755), 0);
    const QString data = folder.FilePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    // Each start of the program checks with a settings object of its own.
    const auto start = [&data](TScriptedPrompt& prompt, const QString& folder,
                               TcbFolderPrivacy::TProbe probe = FolderAccessOf) {
        TcbSettings settings(data, prompt, {});
        TcbFolderPrivacy(settings, prompt, std::move(probe)).Check(QStringLiteral("photo folder"), folder);
    };

    TScriptedPrompt first;
    // An answer is queued only where a message is expected; the starts that should stay silent get
    // none.
    first.AnswerMessage(TAnswer::Ok);
    start(first, photos);
    ASSERT_EQ(first.Records().size(), 1u);
    const QString told = first.Records()[0].Text;
    EXPECT_EQ(first.Records()[0].Kind, TMessageKind::Warning);
    EXPECT_TRUE(told.contains(QStringLiteral("photo folder \"%1\" can be read by every user").arg(photos)))
        << told.toStdString();
    const QString command = QStringLiteral("tollanby-admin folders --mend '%1'").arg(photos);
    EXPECT_TRUE(told.contains(command)) << told.toStdString();
    TScriptedPrompt second;
    start(second, photos);
    EXPECT_TRUE(second.Records().empty());

    // The command it names closes the folder to others and keeps the owner's and the group's access.
    QProcess mend;
    // The arguments go to the program without a shell, so the path is passed bare, without the
    // quotes shown in the message.
    mend.start(QStringLiteral(TOLLANBY_ADMIN), {QStringLiteral("folders"), QStringLiteral("--mend"), photos});
    ASSERT_TRUE(mend.waitForFinished(30000));
    EXPECT_EQ(mend.exitCode(), 0) << mend.readAllStandardError().toStdString();
    EXPECT_EQ(ModeOf(photos).Mode, 0750u);
    QProcess check;
    check.start(QStringLiteral(TOLLANBY_ADMIN), {QStringLiteral("folders"), photos});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0);
    EXPECT_TRUE(check.readAllStandardOutput().contains("closed to other users"));

    TScriptedPrompt closed;
    start(closed, photos);
    EXPECT_TRUE(closed.Records().empty());

    // Opened again later, it is news again; a share whose modes are the mount's is named once, as such.
    ASSERT_EQ(::chmod(QFile::encodeName(photos).constData(), 0755), 0);
    TScriptedPrompt reopened;
    reopened.AnswerMessage(TAnswer::Ok);
    start(reopened, photos);
    EXPECT_EQ(reopened.Records().size(), 1u);
    // Stands in for the real probe, so no mounted share is needed. The folder has just been named
    // as open to everyone, yet the first pass still expects a message, so the new kind of access
    // counts as news.
    const auto mounted = [](const QString&) { return TFolderAccess::OpenByMount; };
    for (int run = 0; run < 2; ++run) {
        TScriptedPrompt prompt;
        if (run == 0)
            prompt.AnswerMessage(TAnswer::Ok);
        start(prompt, photos, mounted);
        ASSERT_EQ(prompt.Records().size(), run == 0 ? 1u : 0u) << run;
        if (run == 0) {
            // A mode set by the mount is not something the folder command can mend, so the message
            // must not offer it.
            EXPECT_TRUE(prompt.Records()[0].Text.contains(QStringLiteral("set by how the share or disk is mounted")));
            EXPECT_FALSE(prompt.Records()[0].Text.contains(QStringLiteral("tollanby-admin")));
        }
    }
}

// The photos inside an open database folder are closed with it: one warning, not two.
TEST(FolderPrivacy, AFolderInsideAnOpenOneIsNotNamedAgain)
{
    TTestFolder folder;
    const QString database = folder.FilePath(QStringLiteral("db"));
    const QString photos = database + QStringLiteral("/Photos");
    const QString data = folder.FilePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(photos));
    ASSERT_TRUE(QDir().mkpath(data));
    TScriptedPrompt prompt;
    prompt.AnswerMessage(TAnswer::Ok);
    TcbSettings settings(data, prompt, {});
    // The probe calls every folder open, so the real modes play no part. The outer folder is
    // checked first, by the same object that is then asked about the inner one.
    TcbFolderPrivacy privacy(settings, prompt, [](const QString&) { return TFolderAccess::OpenToEveryone; });
    privacy.Check(QStringLiteral("database folder"), database);
    privacy.Check(QStringLiteral("photo folder"), photos);
    ASSERT_EQ(prompt.Records().size(), 1u);
    EXPECT_TRUE(prompt.Records()[0].Text.startsWith(QStringLiteral("The database folder")));
}

// The folder to close comes from settings any database login may change: never a link, another user's folder or
// the system's own.
TEST(FolderPrivacy, OnlyTheUsersOwnFoldersAreClosedOnRequest)
{
    TTestFolder folder;
    const QString own = folder.FilePath(QStringLiteral("own"));
    const QString others = folder.FilePath(QStringLiteral("others"));
    const QString link = folder.FilePath(QStringLiteral("link"));
    QDir().mkpath(own);
    QDir().mkpath(others);
    // Any uid but the caller's own will do; it needs no account.
    ASSERT_EQ(::chown(QFile::encodeName(others).constData(), ::geteuid() + 1, ::getegid()), 0);
    ASSERT_TRUE(QFile::link(own, link));
    // An empty reason means the folder may be closed. The link leads to the folder that passes on
    // the line above it, so it is refused for being a link and not for its target.
    for (const auto& [path, reason] : std::vector<std::pair<QString, QString>>{
             {own, QString()},
             {link, QStringLiteral("it is a link or no folder")},
             {others, QStringLiteral("it belongs to another user, who may close it")},
             {QStringLiteral("/"),
              QStringLiteral("it is one of the system's own folders, which no program should close")},
             {QStringLiteral("/usr/share"),
              QStringLiteral("it is one of the system's own folders, which no program should close")},
         })
        EXPECT_EQ(WhyFolderCannotBeClosed(path), reason) << path.toStdString();
    // The closing function has to refuse by itself too, not only the one that gives the reason.
    EXPECT_FALSE(CloseFolderToOthers(link));
    // Within single quotes the shell leaves $(x) as plain text. An apostrophe cannot stand there,
    // so it is written as a closing quote, an escaped apostrophe and an opening quote.
    EXPECT_EQ(CloseFolderCommand(QStringLiteral("/srv/o'neil $(x)")),
              QStringLiteral("tollanby-admin folders --mend '/srv/o'\\''neil $(x)'"));
}
