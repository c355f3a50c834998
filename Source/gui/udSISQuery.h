#pragma once

#include "import/cbSISSync.h"
#include "interfaces/cbProgress.h"

#include <QDialog>
#include <QElapsedTimer>

#include <memory>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

struct TSISQueryContext
{
    Tdm& Dm;
    TcbConfig& Config;
    TcbPrompt& Prompt;
    const TcbClock& Clock;
    QString DatabaseDir;
};

// "SIS Sync": runs the synchronisation a moment after it shows, with its status lines, counters and progress; the
// support buttons (Ctrl and a click on the Status caption) save the SIS rows, load them back and process them.
class TfdSISQuery final : public QDialog, private TcbProgress
{
    Q_OBJECT

public:
    // Asks the user to accept the terms, then shows the dialog; false when they did not.
    static bool ShowData(const TSISQueryContext& context, QWidget* parent);

    TfdSISQuery(const TSISQueryContext& context, QWidget* parent);
    ~TfdSISQuery() override;

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Start(const QString& status, int total) override;
    void SetPosition(int position) override;
    void SetStatus(const QString& status) override;
    void Finish() override;

    // Lets the window repaint and answer, a few times a second.
    void Pump();
    void ShowCounts(const TSISCounts& counts);
    // Runs a step with the wait cursor, the close box held; its error goes to an error box.
    void RunStep(const std::function<void()>& step);
    void ShowRows();
    void ExportToFile();
    void ImportFromFile();

    TSISQueryContext FContext;
    std::unique_ptr<TcbSISSync> FSync;
    bool FRunning = false;
    QElapsedTimer FLastPump;
    QLabel* lblStatusCaption = nullptr;
    QLabel* lblRecordsSelected = nullptr;
    QLabel* lblRecordsAdded = nullptr;
    QLabel* lblRecordsUpdated = nullptr;
    QLabel* lblRecordsUnchanged = nullptr;
    QListWidget* lbStatus = nullptr;
    QProgressBar* pbProgress = nullptr;
    QTableWidget* grdSIS = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnProcess = nullptr;
};
