#pragma once

#include "capture/cbTwain.h"
#include "config/cbConfig.h"
#include "config/cbStartup.h"
#include "database/cbQuery.h"
#include "records/cbDetails.h"
#include "records/cbPersonRecords.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabBar;
class QTableView;
class QToolBar;
class QToolButton;
class QUrl;
class QVBoxLayout;
class QPrinter;
class TCardPreview;
class TPeopleModel;
class TPendingLogin;
class TfdLasso;
class TcbSession;

// The main window: starts the program on its database, lays itself out from the configuration and shows the
// person records with the card preview.
class TfdMain : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 960;
    static constexpr int ClientHeight = 736;
    // The width the window opens with where the screen has room for it.
    static constexpr int PreferredWidth = 1180;
    static constexpr int FilterHeight = 76;
    // The property of a text box that holds how long a value typed into it may be; a longer stored one is shown whole.
    static constexpr const char* TypedLengthProperty = "typedLength";
    // Sets an action's caption in menus and on its toolbar button alike, with its mnemonic.
    static void SetCaption(QAction* action, const QString& caption);

    explicit TfdMain(TcbSession& session, QWidget* parent = nullptr);
    ~TfdMain() override;

    // Runs start-up with the command-line arguments (without the program name), building the window once the
    // database and the configuration are there. False when the program must end without showing the window.
    bool FormCreate(const QStringList& arguments);

    TEdition Edition() const { return FEdition; }
    // The record work behind the window; nothing before start-up has connected.
    const TcbPersonRecords* Records() const { return FRecords.get(); }
    TcbConfig* cConfig() const { return FcConfig.get(); }
    // The colour theme in use, "Golden (internal)" or "NextAlpha (internal)".
    QString SkinName() const { return FSkinName; }

    // Work the first paint does not need, to run once that paint is on the screen and the window takes input.
    void AfterFirstPaint(std::function<void()> work);

    void SetupScreen();
    // Fills the card preview from the detail controls while it is shown (or, asked, while it is hidden).
    void UpdateCardSample(bool hidden = false);
    void SetOrderStatus(const QString& text);
    void SetShowCard(bool on);
    void RestoreShowCard();

    // Record editing (udMainDetails.cpp).
    void DisplayDetails();
    // The current record's photo (when photos are on) and details.
    void DisplayRecord();
    bool HasDataChanged() const;
    // Offers to save unsaved edits. False when the user wanted them saved and that failed: the caller stops.
    bool CheckSave();
    void SetControlsDisabled(bool disabled);
    void SetInsertMode(bool on);
    QString GetBarcodeValue() const;
    void SetBarcodeValue(const QString& value);
    void SetupPhotoActions();
    void DisplayPhoto();
    void UpdateRecordCounts();
    void actDataAddExecute();
    void actDataDeleteExecute();
    bool actDataSaveExecute();
    void actDataUndoExecute();
    bool InsertMode() const { return FRecords && FRecords->InsertMode(); }

    // Card orders (udMainOrders.cpp).
    void SetupOrder();
    void actCardOrderExecute();
    void actQueueAllExecute();
    void actSendCardsExecute();
    // The review sheet of the queued cards, opened in the desktop's PDF viewer or printed.
    void actReviewOrderExecute();
    // Where the review sheet is printed; by default the print dialog asks. Nothing when the user cancels.
    std::function<std::unique_ptr<QPrinter>()> ChoosePrinter;
    TfdLasso* fdLasso() const { return FLasso.get(); }
    void actImportPhotoExecute();
    void actImportPhotosExecute();
    void actTakePhotoExecute();
    void actConfigureExecute();
    // The configuration editor, opened on the control with that object name (none: its first page).
    void OpenConfiguration(const QString& control);
    // Whether the user logged in is an administrator, who alone may change the configuration.
    bool MayConfigure() const;
    void actDatabaseExecute();
    // The scanners and cameras a capture may use.
    std::function<TCaptureBackends()> CaptureBackends = DefaultCaptureBackends;

    // The import wizards and the sync (udMainImport.cpp).
    void ConnectImportControls();
    // Saves pending edits first, runs the import, then shows what it changed.
    void RunImport(const std::function<void()>& import);

    // The record list's search (udMainSearch.cpp).
    void SetupFields();
    // The fields the search panel offers, as the configuration shows them; the chosen ones stay where they can.
    void FillFieldLists();
    void ApplyFilter();
    void ResetFilter();
    void SetShowFilter(bool on);

    // The folders searched for the product picture; the program's own folders unless a test says otherwise.
    void SetProductLogoFolder(const QString& folder);

    // Help, the About box and the update check (udMainHelp.cpp).
    void actAboutExecute();
    void actHelpExecute();
    void actUpdateExecute();
    // Shows the help window at a topic's anchor.
    void OpenHelpTopic(const QString& topic);
    // Hands an address to the desktop's default handler; false when the desktop cannot open it.
    std::function<bool(const QUrl&)> OpenUrl;

public slots:
    // Another start of the program asked this copy to come forward.
    void BringToFront();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Record editing (udMainDetails.cpp).
    void ConnectDetailControls();
    TPersonValues ReadControls() const;
    void ShowValues(const TPersonValues& values);
    void ClearControls();
    TDetailPanels DetailPanels() const;
    QLineEdit* ColumnEditor(const QString& column) const;
    void ProcessDataChanged();
    void ChkBoxClick();
    void SetSaveEnabled(bool enabled);
    void ShowPhotoImage();
    void OfferPhotoRename(const TPhotoRename& rename);
    void LeaveInsertMode();
    void MoveToRow(int row);
    void qryDetailsAfterScroll();
    void SyncGrid();

    void ConnectOrderControls();
    // Writes the current record's Queued flag; false (after telling the user) when the database refused.
    bool StoreQueued(bool queued);
    // Runs record work and shows its failure; false when it failed.
    bool Attempt(const std::function<void()>& work);
    // What the search panel shows, to put back when the user stays with unsaved edits.
    struct TSearchPanel
    {
        int SortBy = 0;
        int SortOrder = 0;
        int Show = 0;
        int FindIn = 0;
        int Match = 0;
        QString Text;
    };
    TSearchPanel SearchPanel() const;
    void ShowSearchPanel(const TSearchPanel& panel);
    void ConnectSearchControls();
    void ProcessFilterChange();
    void actShowFilterExecute();
    // Shows the search panel with the focus in its search box.
    void actFindExecute();
    // Reads the list again, for what other workstations changed, staying on the record shown.
    void actReloadExecute();
    // Runs the search again and stays on the record shown, or goes to the fallback row when it has left the list.
    void RequeryKeepingRecord(int fallbackRow);
    // The record list's columns: the ID, and the names beside it while Names in List is on.
    void SetupListColumns();
    void actListNamesExecute();
    // The list's header shows the sort the search panel chose, on the column that shows the field sorted by.
    void ShowSortInHeader();
    void PeopleHeaderSorted(int section, Qt::SortOrder order);

    // Building the window (udMainLayout.cpp), and connecting its controls to what they do.
    void BuildAndConnect();
    void BuildWindow();
    void BuildActions();
    QAction* NewAction(QAction*& action, const char* name, const QString& caption, const char* icon);
    void BuildToolbars(QVBoxLayout* top);
    void BuildMenus();
    // Tooltips name the action and its key; a disabled action's also says what would enable it.
    void SetWhyDisabled(QAction* action, const QString& reason);
    void ExplainDisabledActions();
    QString NewRecordFirst() const;
    QToolButton* DropDownButton(const char* name, const QString& caption, QAction* defaultAction,
                                const QList<QAction*>& menu);
    QToolButton* CaptionedButton(const char* name, const QString& caption, QAction* action);
    QWidget* BuildFilterPanel();
    QWidget* BuildPeoplePanel();
    QWidget* BuildDetailsPanel();
    QWidget* DetailRow(QWidget*& panel, const char* name, QLabel* label, const QList<QWidget*>& editors);
    QWidget* BuildCardSamplePanel();
    // What to do first, shown while the database has no records (udMainFirstSteps.cpp).
    QWidget* BuildFirstStepsPanel();
    void UpdateFirstSteps();
    QWidget* BuildCardPreview(QWidget* parent);

    bool LoadConfiguration(bool switchGiven);
    void ApplySkin(const QString& skinName);
    void ApplyUserRights();
    // Logs a user in, finishing the automatic login started when there is one.
    bool LoginUser(TPendingLogin* automatic = nullptr);
    // Lays the window out from the configuration and reads the list, ready to be shown.
    void PrepareScreen();

    void PhotoSaved(const QVariant& recordNo);
    bool ReadyForPhoto();
    // A picture from the configured scanner or camera, or one the user picks; empty when none arrived.
    QImage CapturePicture();
    void actLogoutExecute();
    void actChangePassExecute();
    void actUsersExecute();
    void FormShow();
    // The record (with its photo when asked), the product picture and the window's place on the screen.
    void FillWindow(bool photo);
    void LoadProductLogo();
    void sTabControl1Change(int index);
    void actShowCardExecute();

    TcbSession& FSession;

    bool bLoadingData = false;
    bool bControlsDisabled = false;
    bool FSyncingGrid = false;
    bool FFilterUpdating = false;
    TSearchPanel FAppliedSearch;
    int iPeopleVisible = 0;
    int iPeopleTotal = 0;
    int iCardsQueued = 0;
    TPeopleModel* FPeopleModel = nullptr;
    bool FShown = false;
    bool FFilled = false;
    TEdition FEdition = TEdition::Quintrel;
    std::unique_ptr<TcbConfig> FcConfig;
    std::unique_ptr<TcbPersonRecords> FRecords;
    std::unique_ptr<TfdLasso> FLasso;
    QString FSkinName;
    QStringList FProductLogoFolders;
    // The review sheets this window has shown, removed when it closes (a viewer may still be reading them till then).
    QStringList FReviewSheets;
    std::vector<std::function<void()>> FAfterFirstPaint;

    // Actions
    QAction* actShowFilter = nullptr;
    QAction* actDataAdd = nullptr;
    QAction* actDataDelete = nullptr;
    QAction* actDataSave = nullptr;
    QAction* actDataUndo = nullptr;
    QAction* actTakePhoto = nullptr;
    QAction* actImportPhoto = nullptr;
    QAction* actImportPhotos = nullptr;
    QAction* actCardOrder = nullptr;
    QAction* actQueueAll = nullptr;
    QAction* actSendCards = nullptr;
    QAction* actReviewOrder = nullptr;
    QAction* actLogout = nullptr;
    QAction* actAbout = nullptr;
    QAction* actDatabase = nullptr;
    QAction* actConfigure = nullptr;
    QAction* actImportWizard = nullptr;
    QAction* actImportWizardQuick = nullptr;
    QAction* actImportWizardMaze = nullptr;
    QAction* actImportSync = nullptr;
    QAction* actChangePass = nullptr;
    QAction* actUsers = nullptr;
    QAction* actUpdate = nullptr;
    QAction* actShowCard = nullptr;
    QAction* actHelp = nullptr;
    QAction* actFind = nullptr;
    QAction* actReload = nullptr;
    QAction* actExit = nullptr;
    QAction* actListNames = nullptr;

    // Tabs and toolbars
    QTabBar* sTabControl1 = nullptr;
    QToolBar* tbMaintain = nullptr;
    QToolBar* tbSetup = nullptr;
    QMenu* mnuSetup = nullptr;
    QToolButton* btnTakePhoto = nullptr;
    QAction* btnTakePhotoItem = nullptr;
    QAction* tbSpacer1 = nullptr;
    QToolButton* btnImportData = nullptr;
    QAction* btnImportDataItem = nullptr;
    QAction* btnSetupSplit1 = nullptr;
    QAction* btnSetupSplit2 = nullptr;

    // Panels
    QGroupBox* pnlFilter = nullptr;
    QGroupBox* pnlPeople = nullptr;
    QGroupBox* pnlDetails = nullptr;
    QGroupBox* pnlCardSample = nullptr;
    QLabel* pnlOrder = nullptr;
    QFrame* pnlFirstSteps = nullptr;
    QPushButton* btnFirstImport = nullptr;
    QPushButton* btnFirstAdd = nullptr;
    QPushButton* btnFirstPhotoFolder = nullptr;
    QPushButton* btnFirstDelivery = nullptr;
    QLabel* lblFirstPhotoFolder = nullptr;
    QLabel* lblFirstDelivery = nullptr;
    QVBoxLayout* DetailPanelsLayout = nullptr;
    QWidget* pnlDetailsStuNo = nullptr;
    QWidget* pnlDetailsName = nullptr;
    QWidget* pnlDetailsAddress = nullptr;
    QWidget* pnlDetailsDOB = nullptr;
    QWidget* pnlDetailsCustom1 = nullptr;
    QWidget* pnlDetailsCustom2 = nullptr;
    QWidget* pnlDetailsCustom3 = nullptr;
    QWidget* pnlDetailsMemo = nullptr;
    QWidget* pnlDetailsConcession = nullptr;
    QWidget* pnlDetailsParent = nullptr;
    QWidget* pnlDetailsPhoto = nullptr;
    QWidget* pnlDetailsExpiry = nullptr;
    QWidget* pnlDetailsOrdered = nullptr;

    // Search panel
    QLineEdit* edFindValue = nullptr;
    QComboBox* cbFindInField = nullptr;
    QComboBox* cbFindMatch = nullptr;
    QComboBox* cbSortBy = nullptr;
    QComboBox* cbSortOrder = nullptr;
    QComboBox* cbShow = nullptr;
    QTableView* DBGrid1 = nullptr;

    // Detail controls
    QLabel* lblStuNo = nullptr;
    QLineEdit* edStuNo = nullptr;
    QLineEdit* edSurname = nullptr;
    QLineEdit* edGivenNames = nullptr;
    QLineEdit* edAddress = nullptr;
    QLineEdit* edSuburb = nullptr;
    QComboBox* cbState = nullptr;
    QLineEdit* sePostCode = nullptr;
    QComboBox* cbDOBDay = nullptr;
    QComboBox* cbDOBMonth = nullptr;
    QComboBox* cbDOBYear = nullptr;
    QLabel* lblCustom1 = nullptr;
    QLabel* lblCustom2 = nullptr;
    QLabel* lblCustom3 = nullptr;
    QLineEdit* edCustom1 = nullptr;
    QLineEdit* edCustom2 = nullptr;
    QLineEdit* edCustom3 = nullptr;
    QLabel* lblMemo = nullptr;
    QPlainTextEdit* meDetails = nullptr;
    QCheckBox* chbConcession = nullptr;
    QCheckBox* chbParentConsent = nullptr;
    QCheckBox* chbPhotoConsent = nullptr;
    QLabel* lblExpiry = nullptr;
    QLineEdit* deCardExpiry = nullptr;
    QLineEdit* deLastOrdered = nullptr;
    QToolButton* btnOrder = nullptr;

    // Card sample
    QLabel* imgProductLogo = nullptr;
    TCardPreview* pnlCardData = nullptr;

    // Status bar
    QLabel* sStatusPanel0 = nullptr;
    QLabel* sStatusPanel1 = nullptr;
    // Says when the records travel to the server in clear text.
    QLabel* sConnectionPanel = nullptr;
};
