/*
 * Takes a delimited text file into the program's records through a dialog of five pages that share
 * one importer, cImport. The static entry points build the dialog, adjust its starting values and
 * wait in exec. Page changes go through GoTo, which ends in RefreshPreview; that method redraws
 * the grid and also copies the delimiter and title option into cImport, so the importer follows
 * the controls. Leaving the Format page fills the mapping boxes, and leaving the Fields page turns
 * them into a TImportMapping and imports. The Farrowby sync bypasses the dialog and calls its own
 * import function.
 */
#include "udImportWizard.h"

#include "config/cbConfig.h"
#include "interfaces/cbPrompt.h"
#include "udElidedLabel.h"
#include "udHelp.h"
#include "LibEnvironment.h"
#include "LibError.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// ShowWizardQuick reads this file and Finish writes it, both under DataFolder, so the two must go
// on using the same name.
const QString kIniName = QStringLiteral("ImportWizard.ini");
constexpr int kMinimumPageHeight = 300;

QLabel* Heading(QWidget* page, const QString& text)
{
    auto* heading = new QLabel(text, page);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    heading->setWordWrap(true);
    return heading;
}

QLabel* NamedLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

bool TfdImportWizard::ShowWizard(const TImportWizardContext& context, QWidget* parent)
{
    TfdImportWizard wizard(context, parent);
    return wizard.exec() == QDialog::Accepted;
}

// Setting Defaults after construction is early enough, because FillMappingBoxes first reads them
// when the user leaves the Format page.
bool TfdImportWizard::ShowWizardMaze(const TImportWizardContext& context, QWidget* parent)
{
    TfdImportWizard wizard(context, parent);
    wizard.setWindowTitle(QStringLiteral("Maze Import Wizard"));
    // The numbers are column positions counted from 0: surname 2 is the third column of the file.
    // The eight entries use 0 to 7 once each. Designated initializers must keep the order in which
    // TImportMapping declares its members, which is why the numbers do not run in sequence.
    wizard.Defaults = {.iStuNo = 0,
                       .iSurname = 2,
                       .iGivenNames = 3,
                       .iStreet = 5,
                       .iSuburb = 6,
                       .iPostCode = 7,
                       .iDOB = 4,
                       .iCustom1 = 1};
    return wizard.exec() == QDialog::Accepted;
}

// Ends in one of three ways: without a settings file it reports that and runs the plain wizard;
// with one that cannot be read it reports the error and returns false, the same result as a
// cancelled wizard; otherwise the dialog opens preset.
bool TfdImportWizard::ShowWizardQuick(const TImportWizardContext& context, QWidget* parent)
{
    const QString ini = IncludeTrailingSeparator(context.DataFolder) + kIniName;
    if (!QFileInfo(ini).isFile()) {
        context.Prompt.ShowError(
            QStringLiteral("Quick import settings cannot be found. Default values are being used."));
        return ShowWizard(context, parent);
    }
    TImportWizardSettings settings;
    try {
        settings = ReadImportWizardSettings(ini);
    } catch (const ETollanbyError& error) {
        context.Prompt.ShowError(error.Message());
        return false;
    }
    TfdImportWizard wizard(context, parent);
    wizard.setWindowTitle(QStringLiteral("Quick Import Wizard"));
    wizard.Preset(settings);
    return wizard.exec() == QDialog::Accepted;
}

// Blocks until the sync returns and passes its result on. No mapping is involved, so neither
// DataFolder nor the saved settings play a part.
bool TfdImportWizard::RunWizardFarrowby(const TImportWizardContext& context, const QString& networkRoot)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TcbNoProgress progress;
    const bool imported = ImportFarrowbyStudents(context.Dm, context.Config, context.Prompt, context.DatabaseDir,
                                                 context.Clock, networkRoot, progress);
    QApplication::restoreOverrideCursor();
    return imported;
}

// The members are built in the order the header declares them: cImport comes before FContext and
// so takes its arguments from the parameter, and the bar and label must exist before FProgress,
// which is given both. FContext copies the struct, but its references still point at the caller's
// objects, which must outlive the dialog.
TfdImportWizard::TfdImportWizard(const TImportWizardContext& context, QWidget* parent)
    : QDialog(parent), cImport(context.Dm, context.Config, context.Prompt, context.DatabaseDir, context.Clock),
      FContext(context), pbImport(new QProgressBar(this)), lblImportStatus(new QLabel(this)),
      FProgress(lblImportStatus, pbImport)
{
    setObjectName(QStringLiteral("fdImportWizard"));
    setWindowTitle(QStringLiteral("Import Wizard"));
    BindHelpKey(this, QStringLiteral("Import"));
    auto* layout = new QVBoxLayout(this);
    pcPages = new QStackedWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    pcPages->setMinimumHeight(kMinimumPageHeight);
    // The pages must be added in the order of TPage, since GoTo uses the enum value as the index
    // into this stack.
    pcPages->addWidget(NewFilePage());
    pcPages->addWidget(NewFormatPage());
    pcPages->addWidget(NewFieldsPage());
    pcPages->addWidget(NewImportPage());
    pcPages->addWidget(NewDonePage());
    layout->addWidget(pcPages);

    gbPreview = new QGroupBox(QStringLiteral("File Preview"), this);
    gbPreview->setObjectName(QStringLiteral("gbPreview"));
    auto* preview = new QVBoxLayout(gbPreview);
    sgPreview = new QTableWidget(2, 1, gbPreview);
    sgPreview->setObjectName(QStringLiteral("sgPreview"));
    sgPreview->horizontalHeader()->hide();
    sgPreview->verticalHeader()->hide();
    sgPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview->addWidget(sgPreview);
    layout->addWidget(gbPreview, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    btnLeft = new QPushButton(this);
    btnLeft->setObjectName(QStringLiteral("btnLeft"));
    btnRight = new QPushButton(this);
    btnRight->setObjectName(QStringLiteral("btnRight"));
    // Enter presses this button unless another button has the focus or eventFilter takes the key
    // first.
    btnRight->setDefault(true);
    buttons->addWidget(btnLeft);
    buttons->addWidget(btnRight);
    layout->addLayout(buttons);
    connect(btnLeft, &QPushButton::clicked, this, &TfdImportWizard::LeftClicked);
    connect(btnRight, &QPushButton::clicked, this, &TfdImportWizard::RightClicked);
    resize(640, 620);
    // Must stay last: GoTo sets the captions of both buttons, shows the preview box and fills the
    // grid, so all of them have to exist by now.
    GoTo(TPage::File);
}

QWidget* TfdImportWizard::NewFilePage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(page, QStringLiteral("Select the file containing the data to import.")));
    auto* row = new QHBoxLayout();
    // Typing here loads nothing by itself. The path reaches LoadFile when eventFilter sees Enter,
    // and RightClicked looks at cImport.sImportFile, not at this text.
    edFileName = new QLineEdit(page);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    edFileName->setPlaceholderText(QStringLiteral("Type the file's path and press Enter, or browse for it"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."), page);
    browse->setObjectName(QStringLiteral("btnBrowse"));
    row->addWidget(edFileName, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addStretch();
    edFileName->installEventFilter(this);
    connect(browse, &QPushButton::clicked, this, &TfdImportWizard::BrowseClicked);
    return page;
}

QWidget* TfdImportWizard::NewFormatPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(page, QStringLiteral("Specify the format used in the import file.")));
    auto* delimiters = new QGroupBox(QStringLiteral("Delimiter"), page);
    auto* choices = new QGridLayout(delimiters);
    rbComma = new QRadioButton(QStringLiteral("Comma"), delimiters);
    rbComma->setObjectName(QStringLiteral("rbComma"));
    // Checked before the signals below are connected. A toggle that reached RefreshPreview at this
    // point would use sgPreview, which the constructor creates only after all the pages.
    rbComma->setChecked(true);
    rbTab = new QRadioButton(QStringLiteral("Tab"), delimiters);
    rbTab->setObjectName(QStringLiteral("rbTab"));
    rbOther = new QRadioButton(QStringLiteral("Other Character"), delimiters);
    rbOther->setObjectName(QStringLiteral("rbOther"));
    edOther = new QLineEdit(QStringLiteral(";"), delimiters);
    edOther->setObjectName(QStringLiteral("edOther"));
    edOther->setMaxLength(1);
    edOther->setMaximumWidth(40);
    edOther->installEventFilter(this);
    choices->addWidget(rbComma, 0, 0);
    choices->addWidget(rbTab, 1, 0);
    choices->addWidget(rbOther, 2, 0);
    choices->addWidget(edOther, 2, 1, Qt::AlignLeft);
    layout->addWidget(delimiters);
    chbTitles = new QCheckBox(QStringLiteral("The first line of the import file contains field titles."), page);
    chbTitles->setObjectName(QStringLiteral("chbTitles"));
    layout->addWidget(chbTitles);
    layout->addStretch();
    // Switching from one choice to another makes two buttons emit toggled, one going off and one
    // going on. Reacting only to the one going on redraws the preview once, when the new choice is
    // already in place.
    for (QRadioButton* choice : {rbComma, rbTab, rbOther})
        connect(choice, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RefreshPreview();
        });
    connect(edOther, &QLineEdit::textChanged, this, &TfdImportWizard::RefreshPreview);
    connect(chbTitles, &QCheckBox::toggled, this, &TfdImportWizard::RefreshPreview);
    return page;
}

QWidget* TfdImportWizard::NewFieldsPage()
{
    const TcbConfig& c = FContext.Config;
    auto* page = new QWidget(this);
    auto* layout = new QGridLayout(page);
    layout->addWidget(
        Heading(page, QStringLiteral("Specify the fields contained in the import file then click Import to "
                                     "begin the process.")),
        0, 0, 1, 3);
    using M = TImportMapping;
    // The two flags at the end of a row are whether it is shown and whether it holds a yes/no
    // consent. Rows for fields the configuration has switched off are still created, but hidden,
    // and ChosenMapping later reports those as -1.
    AddMappingRow(page, "StuNo", c.sIDCaption, &M::iStuNo, true);
    AddMappingRow(page, "Surname", QStringLiteral("Surname"), &M::iSurname, true);
    AddMappingRow(page, "GivenNames", QStringLiteral("Given Names"), &M::iGivenNames, true);
    AddMappingRow(page, "Street", QStringLiteral("Street Address"), &M::iStreet, c.bAddressEnabled);
    AddMappingRow(page, "Suburb", QStringLiteral("Suburb"), &M::iSuburb, c.bAddressEnabled);
    AddMappingRow(page, "State", QStringLiteral("State"), &M::iState, c.bAddressEnabled);
    AddMappingRow(page, "PostCode", QStringLiteral("Postcode"), &M::iPostCode, c.bAddressEnabled);
    AddMappingRow(page, "DOB", QStringLiteral("Date of Birth"), &M::iDOB, c.bDOBEnabled);
    AddMappingRow(page, "Custom1", c.sCustom1Caption, &M::iCustom1, c.bCustom1Enabled);
    AddMappingRow(page, "Custom2", c.sCustom2Caption, &M::iCustom2, c.bCustom2Enabled);
    AddMappingRow(page, "Custom3", c.sCustom3Caption, &M::iCustom3, c.bCustom3Enabled);
    AddMappingRow(page, "Parent", QStringLiteral("Parent Consent"), &M::iParent, c.bParentPermissionRequired, true);
    AddMappingRow(page, "Photo", QStringLiteral("Photo Consent"), &M::iPhoto, c.bPhotoPermissionRequired, true);
    AddMappingRow(page, "Expiry", c.sExpiryCaption, &M::iExpiry, c.bExpiryEnabled);
    // Gives the spare height to an empty row after the last one, which keeps the mapping rows
    // together at the top. The heading is row 0 and the 14 mappings are rows 1 to 14, so the
    // stretch goes to row 15.
    layout->setRowStretch(layout->rowCount(), 1);
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(2, 1);
    return page;
}

// Adds one line to the grid and one entry to FRows. The member pointer ties the box to its field,
// so FillMappingBoxes and ChosenMapping can treat the rows in one loop without knowing the fields
// by name.
void TfdImportWizard::AddMappingRow(QWidget* page, const char* name, const QString& caption, int TImportMapping::*index,
                                    bool shown, bool consent)
{
    // The page must already have its QGridLayout, because the cast does not check the type. Taking
    // rowCount as the new row appends below whatever is there, so the order of the calls is the
    // order on the screen.
    auto* layout = static_cast<QGridLayout*>(page->layout());
    const int row = layout->rowCount();
    auto* label = new QLabel(caption, page);
    auto* box = new QComboBox(page);
    box->setObjectName(QStringLiteral("cb") + QLatin1String(name));
    // A long column title must not widen the dialog.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(16);
    box->installEventFilter(this);
    auto* sample = new TElidedLabel(page);
    sample->setObjectName(QStringLiteral("lbl%1Sample").arg(QLatin1String(name)));
    label->setBuddy(box);
    layout->addWidget(label, row, 0);
    layout->addWidget(box, row, 1);
    layout->addWidget(sample, row, 2);
    for (QWidget* widget : std::initializer_list<QWidget*>{label, box, sample})
        widget->setVisible(shown);
    FRows.push_back({label, box, sample, index, consent});
    // The slot looks its row up by the box instead of keeping a pointer to the entry, because
    // later push_back calls may move the entries of FRows in memory. A choice by the user and a
    // box cleared with Delete both arrive here.
    connect(box, &QComboBox::currentIndexChanged, this, [this, box] {
        for (const TMappingRow& mapping : FRows)
            if (mapping.Box == box)
                ShowSample(mapping);
    });
}

QWidget* TfdImportWizard::NewImportPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(page, QStringLiteral("Importing data.")));
    // The constructor made the label and the bar as children of the dialog, before this page
    // existed. Here they move to the page, while FProgress goes on using the same two widgets.
    lblImportStatus->setParent(page);
    lblImportStatus->setObjectName(QStringLiteral("lblImportStatus"));
    pbImport->setParent(page);
    pbImport->setObjectName(QStringLiteral("pbImport"));
    layout->addWidget(lblImportStatus);
    layout->addWidget(pbImport);
    layout->addStretch();
    return page;
}

QWidget* TfdImportWizard::NewDonePage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    // This text assumes a complete run; RunImport replaces it when the import stops with an error.
    lblDone = Heading(page, QStringLiteral("Done! All records have now been imported."));
    lblDone->setObjectName(QStringLiteral("lblDone"));
    layout->addWidget(lblDone);
    lblInserted = NamedLabel(page, "lblInserted");
    lblUpdated = NamedLabel(page, "lblUpdated");
    lblErrors = NamedLabel(page, "lblErrors");
    lblEncoding = NamedLabel(page, "lblEncoding");
    lblEncoding->setWordWrap(true);
    for (QLabel* label : {lblInserted, lblUpdated, lblErrors, lblEncoding})
        layout->addWidget(label);
    layout->addStretch();
    chbSaveSettings =
        new QCheckBox(QStringLiteral("Save these import settings as the default for future imports"), page);
    chbSaveSettings->setObjectName(QStringLiteral("chbSaveSettings"));
    layout->addWidget(chbSaveSettings);
    return page;
}

// Call this before the user reaches the Fields page, as the default columns take effect only when
// the mapping boxes are filled.
void TfdImportWizard::Preset(const TImportWizardSettings& settings)
{
    Defaults = settings.Mapping;
    // A saved delimiter goes through the "Other Character" box even if it is a comma: with ','
    // saved, rbOther is checked, edOther holds "," and Delimiter returns the same character. With
    // no saved delimiter the Comma choice stays.
    if (settings.Delimiter) {
        rbOther->setChecked(true);
        edOther->setText(QString(*settings.Delimiter));
    }
    chbTitles->setChecked(settings.IgnoreFirstLine);
    // When the saved file is gone the wizard still opens with the other settings, and the user has
    // to pick a file before Next goes on.
    if (QFileInfo(settings.Filename).isFile())
        LoadFile(settings.Filename);
}

// The only place that changes FPage. It is set first because RefreshPreview, called at the end,
// decides by it whether to show raw lines or split columns.
void TfdImportWizard::GoTo(TPage page)
{
    FPage = page;
    pcPages->setCurrentIndex(static_cast<int>(page));
    struct TCaptions
    {
        QString Left;
        QString Right;
    };
    // One entry for each TPage value, in the same order; an empty caption hides that button. The
    // Import entry has neither, so no button can be pressed while the import runs.
    static const TCaptions captions[] = {{QStringLiteral("Cancel"), QStringLiteral("Next")},
                                         {QStringLiteral("Back"), QStringLiteral("Next")},
                                         {QStringLiteral("Back"), QStringLiteral("Import")},
                                         {QString(), QString()},
                                         {QString(), QStringLiteral("Done")}};
    const TCaptions& shown = captions[static_cast<int>(page)];
    btnLeft->setText(shown.Left);
    btnLeft->setVisible(!shown.Left.isEmpty());
    btnRight->setText(shown.Right);
    btnRight->setVisible(!shown.Right.isEmpty());
    gbPreview->setVisible(page == TPage::File || page == TPage::Format || page == TPage::Fields);
    // Also runs for the pages that hide the grid, so cImport holds the current delimiter and title
    // option when the Import page comes up, before RunImport starts.
    RefreshPreview();
}

void TfdImportWizard::LeftClicked()
{
    switch (FPage) {
    case TPage::File: reject(); break;
    case TPage::Format: GoTo(TPage::File); break;
    case TPage::Fields: GoTo(TPage::Format); break;
    case TPage::Import:
    case TPage::Done: break;
    }
}

// Moves on only when the page is complete: a file must be loaded to leave the File page, and a key
// column mapped to leave Fields. A refusal shows a message and stays on the page.
void TfdImportWizard::RightClicked()
{
    switch (FPage) {
    case TPage::File:
        if (cImport.sImportFile.isEmpty()) {
            FContext.Prompt.ShowError(QStringLiteral("Please select a file to import"));
            return;
        }
        GoTo(TPage::Format);
        break;
    case TPage::Format:
        // The order matters: RefreshPreview puts the chosen delimiter and title option into
        // cImport and picks the sample row, SetupFieldList comes next, and FillMappingBoxes then
        // reads slFields and slDataRow.
        RefreshPreview();
        cImport.SetupFieldList();
        FillMappingBoxes();
        GoTo(TPage::Fields);
        break;
    case TPage::Fields:
        if (KeyColumnMapped())
            RunImport();
        break;
    case TPage::Import: break;
    case TPage::Done: Finish(); break;
    }
}

void TfdImportWizard::BrowseClicked()
{
    TFileDialogOptions options;
    options.Title = QStringLiteral("Select the file to import");
    // Starts in the folder of the loaded file, or in the home folder when there is none. An empty
    // path coming back leaves the loaded file as it is.
    options.StartFolder = cImport.sImportFile.isEmpty() ? QDir::homePath() : QFileInfo(cImport.sImportFile).path();
    options.Filters = {QStringLiteral("Text files (*.csv *.txt *.tab)"), QStringLiteral("All files (*)")};
    const QString path = FContext.Prompt.OpenFile(options);
    if (!path.isEmpty())
        LoadFile(path);
}

void TfdImportWizard::LoadFile(const QString& path)
{
    if (path.isEmpty())
        return;
    // Kept so that a failed load can put the name back. The box then shows the earlier file again,
    // or nothing when none had been loaded, in which case Next still refuses.
    const QString loaded = cImport.sImportFile;
    // Choosing the loaded file again reads it again: it may have changed since.
    cImport.sImportFile.clear();
    if (!cImport.LoadFile(path))
        cImport.sImportFile = loaded;
    // The box names the file whose lines are shown and imported.
    edFileName->setText(QDir::toNativeSeparators(cImport.sImportFile));
    RefreshPreview();
}

// Falls back to a comma when "Other Character" is chosen but its box is empty, so there is a
// delimiter even while the user is replacing the character.
QChar TfdImportWizard::Delimiter() const
{
    if (rbTab->isChecked())
        return QLatin1Char('\t');
    if (rbOther->isChecked() && edOther->text().size() == 1)
        return edOther->text().front();
    return QLatin1Char(',');
}

// Does more than draw: it sets bHasHeaders, chDelimiter and slDataRow in cImport, and the mapping
// samples and the import rely on these. The first two must be set before the file's rows are split
// below.
void TfdImportWizard::RefreshPreview()
{
    cImport.bHasHeaders = chbTitles->isChecked();
    cImport.chDelimiter = Delimiter();
    const int width = sgPreview->viewport()->width() - 30;
    // The grid is reused, so cells left from another file or delimiter have to go before the new
    // ones are filled in.
    sgPreview->clearContents();
    if (FPage == TPage::File) {
        const QStringList lines = cImport.PreviewLines();
        sgPreview->setColumnCount(1);
        // One row for the title and one for each line, but at least two: 3 lines give 4 rows, and
        // no file gives 2 with the second empty.
        sgPreview->setRowCount(std::max(2, static_cast<int>(lines.size()) + 1));
        sgPreview->setColumnWidth(0, width);
        FillPreviewRow(0, {QStringLiteral("Field 1")});
        for (int line = 0; line < lines.size(); ++line)
            FillPreviewRow(line + 1, {lines[line]});
        cImport.slDataRow = cImport.GetFileDataAsList(0);
        return;
    }
    // Counts the rows to show, stopping at PreviewLength or at the first row that comes back
    // empty.
    int lines = 0;
    while (lines < TcbImport::PreviewLength && !cImport.GetFileDataAsList(lines).isEmpty())
        ++lines;
    // At least one column, since the width is divided by this number below. A width of 600 with 4
    // columns gives 150 each.
    const int columns = std::max(1, cImport.GetFileColCount());
    sgPreview->setColumnCount(columns);
    for (int column = 0; column < columns; ++column)
        sgPreview->setColumnWidth(column, width / columns);
    if (cImport.bHasHeaders) {
        sgPreview->setRowCount(std::max(2, lines));
        for (int line = 0; line < lines; ++line)
            FillPreviewRow(line, cImport.GetFileDataAsList(line));
        // Row 0 holds the titles here, so the samples beside the mapping boxes come from row 1.
        // Without titles, row 0 is already data and is used instead, and the grid gets a made-up
        // title row: 5 lines then take 6 rows.
        cImport.slDataRow = cImport.GetFileDataAsList(1);
    } else {
        sgPreview->setRowCount(std::max(2, lines + 1));
        QStringList titles;
        for (int column = 0; column < columns; ++column)
            titles << QStringLiteral("Field %1").arg(column + 1);
        FillPreviewRow(0, titles);
        for (int line = 0; line < lines; ++line)
            FillPreviewRow(line + 1, cImport.GetFileDataAsList(line));
        cImport.slDataRow = cImport.GetFileDataAsList(0);
    }
}

// Cells beyond the column count are left out: a line of 5 cells in a grid of 3 columns shows its
// first 3. The row must exist already, and the grid takes ownership of the items.
void TfdImportWizard::FillPreviewRow(int row, const QStringList& cells)
{
    for (int column = 0; column < std::min<int>(static_cast<int>(cells.size()), sgPreview->columnCount()); ++column)
        sgPreview->setItem(row, column, new QTableWidgetItem(cells[column]));
}

// Runs each time the user goes from Format to Fields, so a choice made earlier is offered to
// AssignFieldList together with the default column.
void TfdImportWizard::FillMappingBoxes()
{
    for (const TMappingRow& row : FRows) {
        // Read before clear, which resets the index to -1 and would lose the user's choice.
        const int selected = row.Box->currentIndex();
        // Clearing and filling would otherwise emit currentIndexChanged for passing states. As the
        // signal stays silent, the sample has to be updated by hand at the end of the loop.
        const QSignalBlocker quiet(row.Box);
        row.Box->clear();
        row.Box->addItems(cImport.slFields);
        row.Box->setCurrentIndex(cImport.AssignFieldList(selected, Defaults.*row.Index));
        ShowSample(row);
    }
}

// The index in the box is also the column in the file, and -1 means not mapped, which empties the
// sample. Consent fields show the value as StrToBoolText reads it, with "INVALID" in place of its
// "-1", so a wrongly chosen column can be seen before importing.
void TfdImportWizard::ShowSample(const TMappingRow& row)
{
    const int column = row.Box->currentIndex();
    if (column < 0) {
        row.Sample->SetFullText(QString());
        return;
    }
    const QString value = TcbImport::GetFileFieldValue(cImport.slDataRow, column);
    if (!row.Consent) {
        row.Sample->SetFullText(value);
        return;
    }
    const QString normal = TcbImport::StrToBoolText(value.trimmed());
    row.Sample->SetFullText(normal == QLatin1String("-1") ? QStringLiteral("INVALID") : normal);
}

// Asks isHidden, not isVisible: Finish calls this from the Done page, where the Fields page is not
// showing and every box would count as invisible, which would save a mapping of -1 throughout.
TImportMapping TfdImportWizard::ChosenMapping() const
{
    TImportMapping mapping;
    // A hidden box maps nothing: its field is not in use here.
    for (const TMappingRow& row : FRows)
        mapping.*row.Index = row.Box->isHidden() ? -1 : row.Box->currentIndex();
    return mapping;
}

bool TfdImportWizard::KeyColumnMapped()
{
    const TImportMapping mapping = ChosenMapping();
    // Either column will do, and 0 is a valid one. A hidden Custom1 box gives -1, so when that
    // field is switched off only the ID column counts, which is what the second message asks for.
    if (mapping.iStuNo >= 0 || mapping.iCustom1 >= 0)
        return true;
    const TcbConfig& c = FContext.Config;
    FContext.Prompt.ShowError(c.bCustom1Enabled
                                  ? QStringLiteral("Please map %1 or %2 to a key field in the data file.")
                                        .arg(c.sIDCaption, c.sCustom1Caption)
                                  : QStringLiteral("Please map %1 to a key field in the data file.").arg(c.sIDCaption));
    return false;
}

// Runs once in a dialog, as neither the Import page nor the Done page has a way back. An
// ETollanbyError does not end the wizard: the counts reached so far are still shown on the Done
// page under a changed heading.
void TfdImportWizard::RunImport()
{
    const TImportMapping mapping = ChosenMapping();
    GoTo(TPage::Import);
    // While this is set reject does nothing, so the dialog stays open until ImportData has
    // returned.
    FImporting = true;
    try {
        cImport.ImportData(mapping, FProgress);
    } catch (const ETollanbyError& error) {
        FContext.Prompt.ShowError(error.Message());
        lblDone->setText(QStringLiteral("The import stopped before the end of the file; the counts below are what "
                                        "was stored."));
    }
    FImporting = false;
    lblInserted->setText(QStringLiteral("%1 new records were inserted.").arg(cImport.iInsertCount));
    lblUpdated->setText(QStringLiteral("%1 existing records were updated.").arg(cImport.iUpdateCount));
    lblErrors->setText(
        QStringLiteral("%1 records were not imported because they contain errors.").arg(cImport.iErrorCount));
    lblErrors->setStyleSheet(cImport.iErrorCount > 0 ? QStringLiteral("color: red; font-weight: bold;") : QString());
    lblEncoding->setText(cImport.SummaryNotes().join(QLatin1Char('\n')));
    // The notes take no space on the page when the importer has none to give.
    lblEncoding->setVisible(!lblEncoding->text().isEmpty());
    GoTo(TPage::Done);
}

void TfdImportWizard::Finish()
{
    if (chbSaveSettings->isChecked()) {
        try {
            // The delimiter is stored as the character itself, not as the button chosen, and
            // Preset puts it back through the "Other Character" box. A failed write is reported,
            // but the wizard still closes as accepted because the records are already imported.
            WriteImportWizardSettings(IncludeTrailingSeparator(FContext.DataFolder) + kIniName,
                                      {cImport.sImportFile, cImport.chDelimiter, cImport.bHasHeaders, ChosenMapping()});
        } catch (const ETollanbyError& error) {
            FContext.Prompt.ShowError(error.Message());
        }
    }
    accept();
}

// Cancel on the File page comes through here too, by way of LeftClicked.
void TfdImportWizard::reject()
{
    // Escape and the close box wait for a running import to end.
    if (!FImporting)
        QDialog::reject();
}

bool TfdImportWizard::eventFilter(QObject* watched, QEvent* event)
{
    // Clicking or tabbing into the character box selects its radio button, which also refreshes
    // the preview. The event is not consumed, so the box still takes the focus and the cursor.
    if (watched == edOther && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn))
        rbOther->setChecked(true);
    // The cast is valid only for key events; for others the key is 0, which matches none of the
    // tests below.
    const int key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
    // Enter in the file name loads the file; it does not also press Next.
    if (watched == edFileName && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        LoadFile(edFileName->text().trimmed());
        return true;
    }
    // Delete on a mapping box unmaps the field, and the index change makes ShowSample blank the
    // sample. In the two text boxes, which share this filter, the key matches no row and goes on
    // to edit the text as usual.
    if (key == Qt::Key_Delete) {
        for (const TMappingRow& row : FRows) {
            if (row.Box == watched) {
                row.Box->setCurrentIndex(-1);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
