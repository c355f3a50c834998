#pragma once

#include "config/cbInstallSettings.h"
#include "config/cbStartup.h"
#include "database/cbSettings.h"
#include "database/dmMain.h"
#include "users/cbUsers.h"
#include "LibEncrypt.h"

#include <QString>

#include <memory>
#include <optional>

class TcbClock;
class TcbConfig;
class TcbPrompt;

// How a session is put together.
struct TSessionOptions
{
    // The folder that holds Settings.ini.
    QString DataFolder = {};
    // The installation's settings: the bureau's addresses, the pass phrases, the network root.
    TcbInstallSettings Install = {};
    // Whether a missing database at the data folder's default place is offered as a new one (the window offers it).
    bool OfferNewDatabase = false;
    // What the users' password hashes cost.
    TPasswordCost PasswordCost = TPasswordCost::Interactive;
};

// What one run of the program works with, put together in one place and one order for the window, tollanby-admin and
// the tests alike: the installation settings and the cipher made from them, the settings file that locates the
// database, the database connection, the users, the clock, the configuration of an edition, and the user logged in.
// Opening the database is left to the caller: the window asks for it, tollanby-admin takes it from its command line.
class TcbSession
{
public:
    TcbSession(TcbPrompt& prompt, const TcbClock& clock, TSessionOptions options);
    ~TcbSession();
    TcbSession(const TcbSession&) = delete;
    TcbSession& operator=(const TcbSession&) = delete;

    TcbPrompt& Prompt() const { return FPrompt; }
    const TcbClock& Clock() const { return FClock; }
    // Tests adjust the installation settings; everything made by the session reads them from here.
    TcbInstallSettings& Install() { return FInstall; }
    const TcbInstallSettings& Install() const { return FInstall; }
    const TcbCipher& Cipher() const { return FCipher; }
    TcbSettings& Settings() { return FSettings; }
    Tdm& Dm() { return FDm; }
    TcbUsers& Users() { return FUsers; }

    // A configuration object of the edition on this session's database, with the edition's defaults; made once the
    // database is open, since some defaults follow its folder.
    std::unique_ptr<TcbConfig> CreateConfig(TEdition edition);

    // The user logged in; nothing before the first login.
    const std::optional<TLoggedInUser>& User() const { return FUser; }
    void SetUser(const TLoggedInUser& user) { FUser = user; }
    // The logged-in user's stored password after a change.
    void SetUserPassword(const QString& stored);

private:
    // What makes a missing database at the default place: nothing unless the options offer it.
    TcbSettings::TDatabaseCreator DatabaseCreator(const TSessionOptions& options);

    TcbPrompt& FPrompt;
    const TcbClock& FClock;
    TcbInstallSettings FInstall;
    const TcbCipher FCipher;
    TcbSettings FSettings;
    Tdm FDm;
    TcbUsers FUsers;
    std::optional<TLoggedInUser> FUser;
};
