#pragma once

#include "cbMailMessage.h"
#include "orders/cbOrderTransport.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class TcbConfig;
class TcbInstallSettings;
struct TSmtpOutcome;

// What the e-mail transports share: the bureau's addresses and the subject of the run, one message per record, and
// nothing to flush, so each record is settled as soon as its message has gone.
class TcbMailTransport : public TcbOrderTransport
{
public:
    TDeliveryMark Mark() const override { return {Destination(), 0, QString()}; }
    bool Flush() override { return true; }
    int BatchSize() const override { return 1; }

    const QStringList& Recipients() const { return FRecipients; }
    const QString& Subject() const { return FSubject; }

protected:
    TcbMailTransport(const TcbConfig& config, TcbPrompt& prompt);

    // Sets the recipients and the subject; false (the user told why) when the bureau's address is unusable.
    bool PrepareRunValues();
    // Loads the mail writer, and the mail sender when it is to be used, before anything is asked or sent; false (the
    // user told why) when one cannot be loaded.
    bool LoadMailModules(bool sender);
    // False (the user told why) for text that cannot be an e-mail address.
    bool CheckAddress(const QString& address, const QString& what);
    // The record's message: the data file "data1.txt" and, when the record has one, the enciphered photo.
    TMailMessage Message(const TOrderPackage& package, const QString& sender, const QString& body) const;
    virtual QString Destination() const = 0;

    const TcbConfig& FRunConfig;
    TcbPrompt& FPrompt;
    QStringList FRecipients;
    QString FSubject;
};

// Through an SMTP server, one connection per record, with STARTTLS and a login as the configuration says.
class TcbSmtpTransport final : public TcbMailTransport
{
public:
    // Interactive: a missing host, user name, password or sender is asked for (and saved at once); otherwise it is
    // an error.
    TcbSmtpTransport(TcbConfig& config, const TcbInstallSettings& install, TcbPrompt& prompt, bool interactive);

    int Kind() const override;
    bool Prepare() override { return PrepareSmtp(); }
    TDelivery Deliver(const TOrderPackage& package) override { return SendSmtp(package); }

    bool PrepareSmtp();
    TDelivery SendSmtp(const TOrderPackage& package);

    // Where the prepared transport connects, for example "smtp://mail.example.com:25".
    QString Url() const { return FUrl; }
    // Whether the session must be encrypted: TLS is on, or a password would otherwise cross the network in the
    // clear (a server on this machine excepted).
    static bool RequiresTls(bool tlsSetting, const QString& user, const QString& host);
    void SetTimeoutSeconds(int seconds) { FTimeoutSeconds = seconds; }

private:
    QString Destination() const override { return FUrl; }
    bool AskUntilGiven(QString& field, const QString& question, const QString& missing);
    void AskOnce(const QString& question, bool masked, const std::function<void(const QString&)>& store);
    bool AskSessionPassword(const QString& why);
    bool PrepareUrl();
    QString ErrorMessage(const TSmtpOutcome& outcome) const;

    TcbConfig& FConfig;
    const TcbInstallSettings& FInstall;
    bool FInteractive;
    QString FHost;
    QString FUrl;
    QString FUser;
    QString FPassword;
    QString FSender;
    bool FRequireTls = false;
    int FTimeoutSeconds = 60;
};

// The desktop's own mail system: the message handed to its sendmail program.
class TcbSendmailTransport final : public TcbMailTransport
{
public:
    TcbSendmailTransport(const TcbConfig& config, const TcbInstallSettings& install, TcbPrompt& prompt);

    int Kind() const override;
    bool Prepare() override;
    TDelivery Deliver(const TOrderPackage& package) override;
    QString DeliveryNote() const override { return FNote; }

private:
    QString Destination() const override { return FProgram; }
    // Asks the mail system whether it can deliver to the bureau, where it can say; false when it said no (said why).
    bool MailSystemCanDeliver();

    QString FProgram;
    QString FSender;
    QString FNote;
};

// The send utility installed beside the program, run once per record with the files it sends.
class TcbSendUtilityTransport final : public TcbMailTransport
{
public:
#ifdef Q_OS_WIN
    static constexpr const char* UtilityName = "OutlookSendMail.Exe";
#else
    static constexpr const char* UtilityName = "OutlookSendMail";
#endif

    TcbSendUtilityTransport(const TcbConfig& config, TcbPrompt& prompt, const QString& programFolder);

    int Kind() const override;
    bool Prepare() override
    {
        return PrepareOutlook64();
    }
    TDelivery Deliver(const TOrderPackage& package) override
    {
        return SendOutlook64(package);
    }

    bool PrepareOutlook64();
    TDelivery SendOutlook64(const TOrderPackage& package);

private:
    QString Destination() const override
    {
        return sOutlookExe;
    }
    // Writes the file for the utility; false (the user told why) when it cannot.
    bool WriteFile(const QString& path, const QByteArray& content);

    QString FProgramFolder;
    QString sOutlookExe;
    std::unique_ptr<QTemporaryDir> FFiles;
};
