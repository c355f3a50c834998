#pragma once

#include "import/cbImport.h"
#include "udProgress.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class TcbClock;
class TcbConfig;
class TcbPrompt;
class TElidedLabel;
class Tdm;

// What every wizard run needs from the program.
struct TImportWizardContext
{
    Tdm& Dm;
    TcbConfig& Config;
    TcbPrompt& Prompt;
    const TcbClock& Clock;
    QString DatabaseDir;
    // Where "ImportWizard.ini" is kept.
    QString DataFolder;
};

// The import wizard: choose a file, say how it is delimited, map its columns onto a person's fields, import, see the
// counts. The mapping can be saved for the Quick Import Wizard.
class TfdImportWizard : public QDialog
{
    Q_OBJECT

public:
    enum class TPage { File, Format, Fields, Import, Done };

    static bool ShowWizard(const TImportWizardContext& context, QWidget* parent);
    // Starts with the columns of the Maze school system's export.
    static bool ShowWizardMaze(const TImportWizardContext& context, QWidget* parent);
    // Starts from the saved "ImportWizard.ini", or says it has none and runs the plain wizard.
    static bool ShowWizardQuick(const TImportWizardContext& context, QWidget* parent);
    // The Farrowby D.E.T. sync, without a dialog.
    static bool RunWizardFarrowby(const TImportWizardContext& context, const QString& networkRoot);

    TfdImportWizard(const TImportWizardContext& context, QWidget* parent);

    // The default column of each mapping box, used while the box has no choice (-1: none).
    TImportMapping Defaults;

    // Presets the wizard from saved settings: the file when it exists, the delimiter as "Other Character", the title
    // option and the default columns.
    void Preset(const TImportWizardSettings& settings);
    TPage Page() const { return FPage; }
    TcbImport& Import() { return cImport; }

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TMappingRow
    {
        QLabel* Caption;
        QComboBox* Box;
        TElidedLabel* Sample;
        int TImportMapping::*Index;
        bool Consent;
    };

    QWidget* NewFilePage();
    QWidget* NewFormatPage();
    QWidget* NewFieldsPage();
    QWidget* NewImportPage();
    QWidget* NewDonePage();
    void AddMappingRow(QWidget* page, const char* name, const QString& caption, int TImportMapping::*index, bool shown,
                       bool consent = false);

    void GoTo(TPage page);
    void LeftClicked();
    void RightClicked();
    void BrowseClicked();
    void LoadFile(const QString& path);
    QChar Delimiter() const;
    void RefreshPreview();
    void FillPreviewRow(int row, const QStringList& cells);
    void FillMappingBoxes();
    void ShowSample(const TMappingRow& row);
    TImportMapping ChosenMapping() const;
    bool KeyColumnMapped();
    void RunImport();
    void Finish();

    TcbImport cImport;
    const TImportWizardContext FContext;
    TPage FPage = TPage::File;
    bool FImporting = false;
    std::vector<TMappingRow> FRows;

    QStackedWidget* pcPages = nullptr;
    QLineEdit* edFileName = nullptr;
    QRadioButton* rbComma = nullptr;
    QRadioButton* rbTab = nullptr;
    QRadioButton* rbOther = nullptr;
    QLineEdit* edOther = nullptr;
    QCheckBox* chbTitles = nullptr;
    QProgressBar* pbImport = nullptr;
    QLabel* lblImportStatus = nullptr;
    TfdProgress FProgress;
    QLabel* lblDone = nullptr;
    QLabel* lblInserted = nullptr;
    QLabel* lblUpdated = nullptr;
    QLabel* lblErrors = nullptr;
    QLabel* lblEncoding = nullptr;
    QCheckBox* chbSaveSettings = nullptr;
    QGroupBox* gbPreview = nullptr;
    QTableWidget* sgPreview = nullptr;
    QPushButton* btnLeft = nullptr;
    QPushButton* btnRight = nullptr;
};
