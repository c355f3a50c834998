#pragma once

#include "cbConfig.h"
#include "cbQuery.h"
#include "cbStartup.h"

#include <QMainWindow>

#include <memory>

class QComboBox;
class QLabel;
class TcbCipher;
class TcbClock;
class TcbInstallSettings;
class TcbPrompt;
class TcbSettings;
class Tdm;

// The main window: starts the program on its database and shows the person records.
class TfdMain : public QMainWindow
{
    Q_OBJECT

public:
    TfdMain(TcbSettings& settings, Tdm& dm, TcbPrompt& prompt, const TcbInstallSettings& install,
            const TcbCipher& cipher, const TcbClock& clock, QWidget* parent = nullptr);
    ~TfdMain() override;

    // Runs start-up with the command-line arguments (without the program name). False when the program must
    // end without showing the window.
    bool FormCreate(const QStringList& arguments);

    TEdition Edition() const { return FEdition; }
    TcbQuery* qryDetails() const { return FqryDetails.get(); }
    TcbConfig* cConfig() const { return FcConfig.get(); }
    // The colour theme in use, "Golden (internal)" or "NextAlpha (internal)".
    QString SkinName() const { return FSkinName; }

public slots:
    // Another start of the program asked this copy to come forward.
    void BringToFront();

private:
    void BuildWindow();
    bool LoadConfiguration(bool switchGiven);
    void ApplySkin(const QString& skinName);

    TcbSettings& FSettings;
    Tdm& Fdm;
    TcbPrompt& FPrompt;
    const TcbInstallSettings& FInstall;
    const TcbCipher& FCipher;
    const TcbClock& FClock;

    bool bLoadingData = false;
    bool bControlsDisabled = false;
    TEdition FEdition = TEdition::Quintrel;
    std::unique_ptr<TcbQuery> FqryDetails;
    std::unique_ptr<TcbQuery> qryPeopleTotal;
    std::unique_ptr<TcbQuery> qryPeopleQueued;
    std::unique_ptr<TcbConfig> FcConfig;
    QString FSkinName;

    QComboBox* cbDOBYear = nullptr;
    QLabel* lblDatabase = nullptr;
};
