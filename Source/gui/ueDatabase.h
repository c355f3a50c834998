#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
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

    TDatabaseContext FContext;
    bool FExitRequested = false;
    QLineEdit* feDB = nullptr;
    QPushButton* btnSave = nullptr;
};
