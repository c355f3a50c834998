// The program block: one copy per executable, then the main window on its database.

#include "cbInstallSettings.h"
#include "cbSchema.h"
#include "cbSettings.h"
#include "cbUsers.h"
#include "dmMain.h"
#include "udMain.h"
#include "udPrompt.h"
#include "LibClock.h"
#include "LibEncrypt.h"
#include "LibEnvironment.h"
#include "LibError.h"
#include "LibRunOnce.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

namespace {

// A failure that no command caught ends that command with its message, never the program.
class TTollanbyApplication final : public QApplication
{
public:
    TTollanbyApplication(int& argc, char** argv, TcbPrompt& prompt) : QApplication(argc, argv), FPrompt(prompt) {}

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const ETollanbyError& error) {
            FPrompt.ShowError(error.Message());
        } catch (const std::exception& error) {
            FPrompt.ShowError(QString::fromLocal8Bit(error.what()));
        }
        return false;
    }

private:
    TcbPrompt& FPrompt;
};

} // namespace

int main(int argc, char* argv[])
{
    // Without a session's runtime folder, Qt would warn and fall back to one of its own: use the program's.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(GetRuntimeFolderPath()));
    TfdPrompt prompt;
    TTollanbyApplication application(argc, argv, prompt);
    QApplication::setApplicationName(QStringLiteral("Tollanby"));
    QApplication::setApplicationVersion(GetAppVersion());
    // One icon theme everywhere, whatever the desktop prefers.
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    // The program's own icon, and the desktop entry that names it, for the desktop's task list.
    QIcon icon;
    for (int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/tollanby/icons/tollanby-%1.png").arg(size));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("example.quorrel.Tollanby"));
    try {
        TRunOnce runOnce(QCoreApplication::applicationFilePath());
        if (runOnce.AlreadyRunning())
            return 0;

        const TcbInstallSettings install = TcbInstallSettings::Installed();
        TcbSettings settings(GetDataFolderPath(), prompt, [&install](const QString& path) {
            CreateTollanbyDatabase(path, install.DefaultLoginPassword);
        });
        const TcbCipher cipher(install.StringPassPhrase, install.FilePassPhrase);
        TcbSystemClock clock;
        Tdm dm(settings, prompt, clock);
        TcbUsers users(dm);
        TfdMain fdMain(settings, dm, prompt, install, cipher, clock, users);
        QObject::connect(&runOnce, &TRunOnce::ActivationRequested, &fdMain, &TfdMain::BringToFront);
        if (!fdMain.FormCreate(QApplication::arguments().mid(1)))
            return 0;
        fdMain.show();
        return QApplication::exec();
    } catch (const ETollanbyError& error) {
        prompt.ShowError(error.Message());
        return 1;
    }
}
