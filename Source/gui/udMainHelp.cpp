// The main window's help, About box and update check.
#include "udMain.h"

#include "config/cbInstallSettings.h"
#include "interfaces/cbPrompt.h"
#include "session/cbSession.h"
#include "update/cbUpdate.h"
#include "udAbout.h"
#include "udHelp.h"
#include "LibEnvironment.h"

#include <QApplication>
#include <QScopeGuard>

void TfdMain::actAboutExecute()
{
    TfdAbout::ShowData(this, FcConfig->sBrand, FSession.Install(), FSession.Prompt(), OpenUrl);
}

void TfdMain::actHelpExecute()
{
    OpenHelpTopic(QStringLiteral("Introduction"));
}

void TfdMain::OpenHelpTopic(const QString& topic)
{
    ShowHelpTopic(this, topic);
}

void TfdMain::actUpdateExecute()
{
    Attempt([this] {
        const QString installer = InstallerNameOfBrand(FcConfig->sBrand);
        // The check waits for the server for a few seconds at most; the question it may ask shows the usual pointer.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // Unsaved edits are asked about as the window closes.
        const TUpdateContext context{FSession.Prompt(), OpenUrl, [this] { close(); }, FSession.Install().UpdateCAFile};
        if (!TcbUpdate::CheckForUpdate(FSession.Install().UpdateBaseURL, installer, QStringLiteral("Setup_Tollanby"),
                                       context))
            FSession.Prompt().ShowInformation(QStringLiteral("You are running the latest version of Tollanby."));
    });
}
