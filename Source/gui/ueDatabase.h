#pragma once

#include "udProgress.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class TcbClock;
class TcbPrompt;
class TcbSettings;
class Tdm;

struct TDatabaseContext
{
    Tdm& Dm;
    TcbSettings& Settings;
    TcbPrompt& Prompt;
    const TcbClock& Clock;
    QString PhotoFolder;
    // Shows the records again after a tool changed them or the connection.
    std::function<void()> Refresh;
};

// "Database Configuration": where the database is, and the tools that move, compact and repair or empty it.
class TfeDatabase final : public QDialog
{
    Q_OBJECT

public:
    TfeDatabase(const TDatabaseContext& context, QWidget* parent);

    // True when the user chose to end Tollanby so that a new database location takes effect.
    bool ExitRequested() const { return FExitRequested; }
    bool Save();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* Button(const char* name, const QString& caption);
    // A warning with Yes and No; true for Yes.
    bool Agreed(const QString& question);
    void AskToExit();
    void DisableFileTools(QVBoxLayout* layout);
    void Explore();
    void Move();
    void Repair();
    void DeleteAll();
    // While a tool works, the window repaints and shows its progress, but takes no other command.
    void SetWorking(bool working);

    TDatabaseContext FContext;
    bool FExitRequested = false;
    bool FWorking = false;
    QLineEdit* feDB = nullptr;
    QPushButton* btnSave = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* pbProgress = nullptr;
    TfdProgress FProgress;
    std::vector<QPointer<QWidget>> FDisabledWhileWorking;
};
