/*
 * Builds a session's objects in the order the class declares them, so that each is handed ones
 * that already exist: the cipher gets its pass phrases from the stored installation settings, the
 * connection gets the settings file and the users get the connection.
 */
#include "cbSession.h"

#include "config/cbConfig.h"
#include "maintenance/cbNewDatabase.h"

// The installation settings are moved out of options first, so the later initializers read them
// from FInstall.
TcbSession::TcbSession(TcbPrompt& prompt, const TcbClock& clock, TSessionOptions options)
    : FPrompt(prompt), FClock(clock), FInstall(std::move(options.Install)),
      FCipher(FInstall.StringPassPhrase, FInstall.FilePassPhrase),
      FSettings(options.DataFolder, prompt, DatabaseCreator(options)), FDm(FSettings, prompt, clock),
      FUsers(FDm, options.PasswordCost)
{
}

TcbSettings::TDatabaseCreator TcbSession::DatabaseCreator(const TSessionOptions& options)
{
    if (!options.OfferNewDatabase)
        return nullptr;
    // The installation's default password for "admin", read when the database is made.
    return [this, cost = options.PasswordCost](const QString& path) {
        CreateTollanbyDatabase(path, FInstall.DefaultLoginPassword, cost);
    };
}

TcbSession::~TcbSession() = default;

std::unique_ptr<TcbConfig> TcbSession::CreateConfig(TEdition edition)
{
    return ::CreateConfig(edition, TcbConfigContext{FDm, FPrompt, FSettings, FInstall, FCipher});
}

void TcbSession::SetUserPassword(const QString& stored)
{
    if (FUser)
        FUser->StoredPassword = stored;
}
