#pragma once

#include <QString>

// The values that belong to an installation rather than to a database: the bureau's order addresses and
// contact details, the maker's, the update server, the cipher pass phrases and a few local paths. They are
// read once at start-up from "Installation.ini" beside the executable (a portable copy, the build tree) or else from
// the system's configuration folder (/etc/tollanby/); a key that is missing keeps its built-in default.
class TcbInstallSettings
{
public:
    static constexpr const char* FileName = "Installation.ini";

    // Only the built-in defaults.
    TcbInstallSettings();
    // The defaults overridden by the keys present in the INI file at the path (a missing file changes nothing). Throws
    // ETollanbyError when the file is there but cannot be read.
    static TcbInstallSettings FromFile(const QString& iniPath);
    // The file this installation reads: beside the executable when there is one, else the system's.
    static QString InstalledFilePath();
    static TcbInstallSettings Installed();

    QString OrderAddressTessaly;
    QString OrderAddressFarrowby;
    QString OrderAddressQuintrel;
    QString SupportTelephone;
    QString MakerName;
    QString MakerWebAddress;
    QString MakerEmail;
    QString MakerTelephone;
    QString UpdateBaseURL;
    QString StringPassPhrase;
    QString FilePassPhrase;
    QString DefaultLoginPassword;
    QString NetworkRoot;
    QString SendmailProgram;
    // A CA certificate (PEM) trusted for the school's own mail server besides the system's; empty for none.
    QString SmtpCAFile;
    // The same for an update server of the school's own, or one behind an inspecting proxy.
    QString UpdateCAFile;
};
