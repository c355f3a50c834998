#pragma once

#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <functional>
#include <optional>

class TcbPrompt;

// What an update check needs from the program around it.
struct TUpdateContext
{
    TcbPrompt& Prompt;
    // Hands an address to the desktop's default handler; false when the desktop cannot open it.
    std::function<bool(const QUrl&)> OpenUrl;
    // Ends the program once the download has been handed over.
    std::function<void()> EndProgram;
    // Trusted besides the system's certificates (a PEM file); empty for none.
    QString CAFile;
    // For the whole request: the window waits for it.
    int TimeoutSeconds = 8;
};

// The installer of an edition ("Setup_Tollanby_Farrowby_DET" for "Farrowby D.E.T."). Any other brand is an error.
QString InstallerNameOfBrand(const QString& brand);

// A four-part version such as 2.12.7.45 with nothing around it but white space; nothing for any other text.
std::optional<QVersionNumber> ParseFileVersion(const QByteArray& text);

// Asks the update location whether a newer version than the running one exists and offers to leave the program
// and fetch it. The location is an https address or a folder; plain http is refused.
class TcbUpdate
{
public:
    TcbUpdate(const TUpdateContext& context, const QString& runningVersion);

    // Checks, and when there is a newer version asks whether to leave and download it. True when an update was
    // found, whatever the answer; false when the running version is the newest. Failures are thrown.
    static bool CheckForUpdate(const QString& base, const QString& installer, const QString& updateFile,
                               const TUpdateContext& context);

    void SetLocations(const QString& base, const QString& installer, const QString& updateFile);
    bool IsUpdateAvailable() const;
    // Opens the download with the desktop's handler, then ends the program.
    void StartInstall() const;

    const QString& UpdateCheck() const { return FUpdateCheck; }
    const QString& InstallProgram() const { return FInstallProgram; }

private:
    // Nothing when the folder holds no information file.
    std::optional<QByteArray> ReadFromFolder(const QString& path) const;
    QByteArray ReadFromWeb() const;

    const TUpdateContext& FContext;
    QString FRunningVersion;
    QString FUpdateCheck;
    QString FInstallProgram;
};
