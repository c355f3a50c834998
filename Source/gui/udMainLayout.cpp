// Building the main window's widgets: tabs and toolbars, the search, people, details and card sample panels,
// and the status bar. What they do lives in udMain.cpp.

#include "udMain.h"

#include "orders/cbCardSample.h"
#include "udCardPreview.h"
#include "udPeopleModel.h"
#include "LibString.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kTabHeight = 21;
// At the smallest window: room for an ID, a surname and given names side by side.
constexpr int kPeopleMinimumWidth = 270;
// The row indicator: the current row's mark, without numbers that would take the width of six digits on a large school.
constexpr int kRowIndicatorWidth = 14;
// The sample's children are placed by fixed coordinates, so the panel must be wide enough for
// them: the logo ends at 16 + 341 = 357, the note at 24 + 326 = 350.
constexpr int kCardSampleWidth = 372;
constexpr int kStatusPanelWidth = 200;
// Shared by the captions of all detail rows, so that their editors start at the same left edge.
constexpr int kDetailLabelWidth = 104;
// An upper bound, not a fixed height: the memo's row may give up room down to the minimum below,
// from 172 to 48 pixels.
constexpr int kMemoHeight = 172;
constexpr int kMemoMinimumHeight = 48;

// Hands back the same pointer with its own type, so a widget can be created, named and assigned in
// one expression. It takes no ownership: a parent or a layout has to do that.
template <class TWidget>
TWidget* Named(TWidget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The limit is stored twice: as the box's maximum length, which also cuts text set by code, and as
// a property that still tells the typed limit if the maximum length is changed later. An editable
// combo box has to set both itself, as cbState does.
QLineEdit* TextBox(const char* name, int maxLength = 50)
{
    auto* edit = Named(new QLineEdit, name);
    edit->setMaxLength(maxLength);
    edit->setProperty(TfdMain::TypedLengthProperty, maxLength);
    return edit;
}

// The order of the items is the order of their indexes, which callers rely on when they select by
// number. The list accepts no typed text unless the caller makes it editable.
QComboBox* FixedList(const char* name, const QStringList& items)
{
    auto* list = Named(new QComboBox, name);
    list->addItems(items);
    return list;
}

// The property of an action that says why it is disabled, in words that say what would enable it.
constexpr const char* kWhyDisabledProperty = "whyDisabled";

// The caption, its key, and while disabled the reason: a greyed button always says why.
void RefreshToolTip(QAction* action)
{
    // Works on a copy, so the action keeps its mnemonic and dots: "&Find..." becomes "Find", and
    // with its shortcut "Find (Ctrl+F)".
    QString tip = QString(action->text()).remove(QLatin1Char('&')).remove(QStringLiteral("..."));
    if (!action->shortcut().isEmpty())
        tip += QStringLiteral(" (%1)").arg(action->shortcut().toString(QKeySequence::NativeText));
    // Reasons written for message boxes break their lines with \r.
    const QString why = action->property(kWhyDisabledProperty).toString().replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The reason may stay stored on an enabled action; it is shown only while the action is
    // disabled.
    if (!action->isEnabled() && !why.isEmpty())
        tip += QLatin1Char('\n') + why;
    // Setting a different tooltip makes the action emit changed, which calls this function again
    // through NewAction's connection. The second pass builds the same text, Qt emits nothing for
    // an unchanged tooltip, and the chain ends. A text that differed on every call would never
    // settle.
    action->setToolTip(tip);
}

// The button runs the action and is enabled, and explained, as the action is.
void RunAction(QAbstractButton* button, QAction* action)
{
    // For buttons that keep their own caption; only the click, the enabled state and the tooltip
    // are tied to the action.
    QObject::connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
    const auto follow = [button, action] {
        button->setEnabled(action->isEnabled());
        button->setToolTip(action->toolTip());
    };
    // The button is the connection's context object, so the connection ends with the button and
    // the lambda never runs on a deleted one.
    QObject::connect(action, &QAction::changed, button, follow);
    // The signal tells only of later changes, so the present state is taken over once here.
    follow();
}

// A box holding its default is entered with the default selected, by Tab or by a click, so that typing replaces it:
// a click would otherwise put the caret beside "0" and 6000 would become 06000, cut to 0600.
class TSelectDefaultOnEntry : public QObject
{
public:
    // The box becomes the parent and deletes the filter with itself, so the caller need not keep
    // the pointer.
    TSelectDefaultOnEntry(QLineEdit* box, QString defaultText)
        : QObject(box), FBox(box), FDefault(std::move(defaultText))
    {
        box->installEventFilter(this);
    }

protected:
    // Only watches: the event goes on to the box as usual. The comparison is exact, so a box
    // holding anything but the default keeps the caret where the user put it. The timer is bound
    // to the box and is dropped if the box goes first.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FBox && event->type() == QEvent::FocusIn && FBox->text() == FDefault)
            // After the click that brought the focus has placed the caret.
            QTimer::singleShot(0, FBox, [box = FBox] { box->selectAll(); });
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit* FBox;
    QString FDefault;
};

} // namespace

// Builds everything in a fixed order. The actions come first, because the menus, toolbars and
// panels add and connect them through member pointers that are set only in BuildActions. The
// toolbars, filter and panels are then stacked in one central widget, and the status bar follows.
void TfdMain::BuildWindow()
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // Set on the window, the font is inherited by the widgets placed in it, unless they set their
    // own.
    QFont font(QStringLiteral("Calibri"));
    font.setPixelSize(12);
    setFont(font);

    BuildActions();
    BuildMenus();
    auto* central = new QWidget(this);
    auto* top = new QVBoxLayout(central);
    top->setContentsMargins(2, 2, 2, 0);
    top->setSpacing(2);
    BuildToolbars(top);
    top->addWidget(BuildFilterPanel());
    auto* panels = new QHBoxLayout;
    panels->setSpacing(3);
    // A wider window widens the record list, where the names need the room.
    panels->addWidget(BuildPeoplePanel(), 1);
    panels->addWidget(BuildDetailsPanel());
    panels->addWidget(BuildCardSamplePanel());
    // The only stretching part of the column: extra height goes to the panels, while the toolbars
    // and the search keep their fixed heights.
    top->addLayout(panels, 1);
    setCentralWidget(central);

    sStatusPanel0 = Named(new QLabel, "sStatusPanel0");
    sStatusPanel1 = Named(new QLabel, "sStatusPanel1");
    for (QLabel* panel : {sStatusPanel0, sStatusPanel1}) {
        panel->setFixedWidth(kStatusPanelWidth);
        statusBar()->addWidget(panel);
    }
    sConnectionPanel = Named(new QLabel, "sConnectionPanel");
    // A permanent widget stays visible while the status bar shows a temporary message; the two
    // panels added on the left are covered by it.
    statusBar()->addPermanentWidget(sConnectionPanel);
    statusBar()->setObjectName(QStringLiteral("sStatusBar1"));
    // The starting size is also the smallest, so the window can only grow from here.
    setMinimumSize(ClientWidth, ClientHeight);
    resize(ClientWidth, ClientHeight);
}

// Sets the caller's member through the reference and returns the same action, so that a shortcut
// or a checkable state can be chained on. The window owns the action. A null icon name leaves it
// without an icon.
QAction* TfdMain::NewAction(QAction*& action, const char* name, const QString& caption, const char* icon)
{
    action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    if (icon)
        action->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    SetCaption(action, caption);
    // Callers set the shortcut after this method has returned; the signal brings it into the
    // tooltip then, as it does every later change of caption or state. The lambda copies the
    // pointer, not the reference it came through.
    connect(action, &QAction::changed, action, [action] { RefreshToolTip(action); });
    RefreshToolTip(action);
    return action;
}

// Use this to change a caption later, too. Once the icon text has been set by hand, Qt no longer
// derives it from the text, and setText alone would leave the old caption on the toolbar.
void TfdMain::SetCaption(QAction* action, const QString& caption)
{
    action->setText(caption);
    // Set, the toolbar's button keeps the mnemonic the menu shows.
    action->setIconText(caption);
}

void TfdMain::SetWhyDisabled(QAction* action, const QString& reason)
{
    // Changing a dynamic property does not make an action emit changed, so the tooltip has to be
    // refreshed by hand. An empty reason takes the explanation away again.
    action->setProperty(kWhyDisabledProperty, reason);
    RefreshToolTip(action);
}

// Creates each action once, to be shared by menus, toolbars and buttons, so that enabling,
// checking or recaptioning it shows in all of them. Standard keys such as QKeySequence::Find take
// the platform's own binding.
void TfdMain::BuildActions()
{
    NewAction(actShowFilter, "actShowFilter", QStringLiteral("S&earch"), "system-search")->setCheckable(true);
    NewAction(actFind, "actFind", QStringLiteral("&Find..."), "edit-find")->setShortcut(QKeySequence::Find);
    NewAction(actDataAdd, "actDataAdd", QStringLiteral("&Add"), "list-add")->setShortcut(QKeySequence::New);
    // The key is narrowed to the record list in BuildPeoplePanel; until then it would act in the
    // whole window.
    NewAction(actDataDelete, "actDataDelete", QStringLiteral("&Delete"), "edit-delete")
        ->setShortcut(QKeySequence::Delete);
    NewAction(actDataSave, "actDataSave", QStringLiteral("&Save"), "document-save")->setShortcut(QKeySequence::Save);
    NewAction(actDataUndo, "actDataUndo", QStringLiteral("&Undo"), "edit-undo")->setShortcut(QKeySequence::Undo);
    NewAction(actReload, "actReload", QStringLiteral("&Reload"), "view-refresh")->setShortcut(QKeySequence::Refresh);
    NewAction(actTakePhoto, "actTakePhoto", QStringLiteral("Take &Photo"), "camera-photo");
    NewAction(actImportPhoto, "actImportPhoto", QStringLiteral("&Import Photo"), "document-open");
    NewAction(actImportPhotos, "actImportPhotos", QStringLiteral("Import P&hotos..."), "folder-pictures");
    NewAction(actCardOrder, "actCardOrder", QStringLiteral("Order Card"), "emblem-default");
    NewAction(actQueueAll, "actQueueAll", QStringLiteral("&Bulk Order"), "edit-select-all");
    NewAction(actSendCards, "actSendCards", QStringLiteral("Se&nd Order"), "mail-send");
    NewAction(actReviewOrder, "actReviewOrder", QStringLiteral("Revie&w Order"), "document-print-preview");
    NewAction(actLogout, "actLogout", QStringLiteral("&Login"), "system-log-out");
    NewAction(actAbout, "actAbout", QStringLiteral("About"), "help-about");
    NewAction(actDatabase, "actDatabase", QStringLiteral("Data&base"), "network-server");
    NewAction(actConfigure, "actConfigure", QStringLiteral("&Configure"), "preferences-system");
    NewAction(actImportWizard, "actImportWizard", QStringLiteral("&Import Wizard"), "document-open");
    NewAction(actImportWizardQuick, "actImportWizardQuick", QStringLiteral("&Quick Import Wizard"), nullptr);
    NewAction(actImportWizardMaze, "actImportWizardMaze", QStringLiteral("&Maze Import Wizard"), nullptr);
    NewAction(actImportSync, "actImportSync", QStringLiteral("S&ync"), "view-refresh");
    NewAction(actChangePass, "actChangePass", QStringLiteral("Change &Password"), "dialog-password");
    NewAction(actUsers, "actUsers", QStringLiteral("&Users"), "system-users");
    NewAction(actUpdate, "actUpdate", QStringLiteral("Check for Up&dates"), "software-update-available");
    // setCheckable returns nothing, so the shortcut cannot be chained on as well and is set in a
    // statement of its own.
    NewAction(actShowCard, "actShowCard", QStringLiteral("Show &Card"), nullptr)->setCheckable(true);
    actShowCard->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    NewAction(actHelp, "actHelp", QStringLiteral("&Help Contents"), "help-browser")
        ->setShortcut(QKeySequence::HelpContents);
    NewAction(actListNames, "actListNames", QStringLiteral("&Names in List"), nullptr)->setCheckable(true);
    // Checked before the rest of the window exists: a handler connected to toggled later is not
    // told of this first state and has to read it.
    actListNames->setChecked(true);
    NewAction(actExit, "actExit", QStringLiteral("E&xit"), "application-exit")
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void TfdMain::BuildMenus()
{
    menuBar()->setObjectName(QStringLiteral("mnuMain"));
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addActions({actReload, actLogout});
    file->addSeparator();
    file->addAction(actExit);
    QMenu* record = menuBar()->addMenu(QStringLiteral("&Record"));
    record->addActions({actDataAdd, actDataSave, actDataUndo, actDataDelete});
    record->addSeparator();
    record->addActions({actTakePhoto, actImportPhoto, actImportPhotos});
    record->addSeparator();
    record->addActions({actCardOrder, actQueueAll, actReviewOrder, actSendCards});
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->addActions({actFind, actShowFilter, actShowCard, actListNames});
    // Both names point to the same menu; the member keeps it reachable after this method.
    QMenu* setup = mnuSetup = menuBar()->addMenu(QStringLiteral("Se&tup"));
    mnuSetup->addActions({actDatabase, actConfigure});
    setup->addSeparator();
    setup->addActions({actImportWizard, actImportWizardQuick, actImportWizardMaze, actImportSync});
    setup->addSeparator();
    setup->addActions({actChangePass, actUsers});
    setup->addSeparator();
    setup->addAction(actUpdate);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addActions({actHelp, actAbout});
}

// A button that runs its action and offers more in a menu. It stays usable while any of its actions is: when only
// the menu's actions are, a click opens the menu.
QToolButton* TfdMain::DropDownButton(const char* name, const QString& caption, QAction* defaultAction,
                                     const QList<QAction*>& menu)
{
    auto* button = Named(new QToolButton, name);
    button->setText(caption);
    button->setIcon(defaultAction->icon());
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // setMenu takes no ownership, so the button is made the menu's parent and deletes it.
    auto* popup = new QMenu(button);
    popup->addActions(menu);
    button->setMenu(popup);
    connect(button, &QToolButton::clicked, defaultAction, &QAction::trigger);
    // Captures the list by value, because the parameter is only a reference and the lambda
    // outlives the call.
    const auto follow = [button, defaultAction, menu] {
        bool menuUsable = false;
        for (const QAction* action : menu)
            menuUsable = menuUsable || (action->isEnabled() && action->isVisible());
        // With taking a photo disabled and importing one enabled, btnTakePhoto stays enabled and
        // its click opens the menu. With both disabled the button is disabled as well.
        button->setEnabled(defaultAction->isEnabled() || menuUsable);
        button->setToolTip(defaultAction->toolTip());
        button->setPopupMode(defaultAction->isEnabled() ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
    };
    // The menu's actions are watched too, as each can change whether the button is usable. An
    // action that is both the default and in the menu, like actImportWizard, is connected twice;
    // follow then runs twice with the same result.
    for (QAction* action : QList<QAction*>{defaultAction} + menu)
        connect(action, &QAction::changed, button, follow);
    follow();
    return button;
}

// A tool button whose caption differs from its action's: it runs the action and follows its state.
QToolButton* TfdMain::CaptionedButton(const char* name, const QString& caption, QAction* action)
{
    // Caption and icon are taken once, here. A later change of the action's caption, icon or
    // visibility does not reach this button, while its enabled state and tooltip do.
    auto* button = Named(new QToolButton, name);
    button->setText(caption);
    button->setIcon(action->icon());
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    RunAction(button, action);
    return button;
}

// Puts both toolbars into the same column and shows one at a time, beneath the tab bar. They are
// ordinary widgets of the layout, not docked toolbars of the main window.
void TfdMain::BuildToolbars(QVBoxLayout* top)
{
    sTabControl1 = Named(new QTabBar, "sTabControl1");
    sTabControl1->addTab(QStringLiteral("Maintain"));
    sTabControl1->addTab(QStringLiteral("Setup"));
    sTabControl1->setFixedHeight(kTabHeight);
    sTabControl1->setDrawBase(false);
    top->addWidget(sTabControl1);

    const auto newToolbar = [](const char* name) {
        auto* toolbar = Named(new QToolBar, name);
        toolbar->setIconSize(QSize(24, 24));
        toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toolbar->setMovable(false);
        // The same height for both toolbars, so that changing tabs does not move the panels below.
        toolbar->setFixedHeight(40);
        return toolbar;
    };

    tbMaintain = newToolbar("tbMaintain");
    tbMaintain->addAction(actShowFilter);
    tbMaintain->addSeparator();
    tbMaintain->addActions({actDataAdd, actDataDelete, actDataSave, actDataUndo});
    tbMaintain->addSeparator();
    btnTakePhoto = DropDownButton("btnTakePhoto", QStringLiteral("Take &Photo"), actTakePhoto, {actImportPhoto});
    // Within a toolbar a widget is shown or hidden through the action that addWidget returns, not
    // through the widget itself, so that action is kept.
    btnTakePhotoItem = tbMaintain->addWidget(btnTakePhoto);
    btnTakePhotoItem->setObjectName(QStringLiteral("btnTakePhotoItem"));
    tbSpacer1 = tbMaintain->addSeparator();
    tbSpacer1->setObjectName(QStringLiteral("tbSpacer1"));
    tbMaintain->addAction(actCardOrder);
    tbMaintain->addWidget(CaptionedButton("btnQueueAll", QStringLiteral("&Bulk Actions"), actQueueAll));
    // Short on the toolbar, which has no room to spare at the window's smallest.
    tbMaintain->addWidget(CaptionedButton("btnReviewOrder", QStringLiteral("Revie&w"), actReviewOrder));
    tbMaintain->addAction(actSendCards);
    tbMaintain->addSeparator();
    tbMaintain->addActions({actLogout, actAbout});

    tbSetup = newToolbar("tbSetup");
    tbSetup->addActions({actDatabase, actConfigure});
    btnSetupSplit1 = tbSetup->addSeparator();
    btnSetupSplit1->setObjectName(QStringLiteral("btnSetupSplit1"));
    btnImportData = DropDownButton("btnImportData", QStringLiteral("&Import Data"), actImportWizard,
                                   {actImportWizard, actImportWizardQuick, actImportWizardMaze});
    // This item's visibility also decides which import the first steps' button starts: the wizard
    // while it is visible, otherwise the sync.
    btnImportDataItem = tbSetup->addWidget(btnImportData);
    btnImportDataItem->setObjectName(QStringLiteral("btnImportDataItem"));
    tbSetup->addAction(actImportSync);
    btnSetupSplit2 = tbSetup->addSeparator();
    btnSetupSplit2->setObjectName(QStringLiteral("btnSetupSplit2"));
    tbSetup->addActions({actChangePass, actUsers});
    tbSetup->addSeparator();
    tbSetup->addAction(actUpdate);
    // Matches the tab selected at the start, Maintain. A hidden toolbar takes no room in the
    // layout.
    tbSetup->hide();

    top->addWidget(tbMaintain);
    top->addWidget(tbSetup);
    // Connected last: adding the first tab already makes it current and emits this signal, which
    // would call the handler before the toolbars exist.
    connect(sTabControl1, &QTabBar::currentChanged, this, &TfdMain::sTabControl1Change);
}

QWidget* TfdMain::BuildFilterPanel()
{
    pnlFilter = Named(new QGroupBox(QStringLiteral("Search")), "pnlFilter");
    pnlFilter->setFixedHeight(FilterHeight);
    auto* grid = new QGridLayout(pnlFilter);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setVerticalSpacing(1);
    edFindValue = TextBox("edFindValue", 255);
    cbFindInField = Named(new QComboBox, "cbFindInField");
    cbFindMatch =
        FixedList("cbFindMatch", {QStringLiteral("Contains"), QStringLiteral("Equals"), QStringLiteral("Starts With")});
    // Index 2 is "Starts With". Reordering the items above would change this default.
    cbFindMatch->setCurrentIndex(2);
    cbSortBy = Named(new QComboBox, "cbSortBy");
    cbSortOrder = FixedList("cbSortOrder", {QStringLiteral("Ascending"), QStringLiteral("Descending")});
    cbShow = FixedList("cbShow", {QStringLiteral("All People"), QStringLiteral("People with Cards"),
                                  QStringLiteral("People without Cards"), QStringLiteral("People with Card Orders"),
                                  QStringLiteral("People without Card Orders")});
    // Each pair becomes one column of the grid, its caption in row 0 and its control in row 1, so
    // a further search control needs only another pair here.
    const QList<std::pair<QString, QWidget*>> columns = {
        {QStringLiteral("Search For"), edFindValue},   {QStringLiteral("Search in Field"), cbFindInField},
        {QStringLiteral("Search Match"), cbFindMatch}, {QStringLiteral("Sort By"), cbSortBy},
        {QStringLiteral("Sort Order"), cbSortOrder},   {QStringLiteral("Show"), cbShow}};
    for (int column = 0; column < columns.size(); ++column) {
        grid->addWidget(new QLabel(columns[column].first), 0, column);
        grid->addWidget(columns[column].second, 1, column);
    }
    // The other columns have no stretch, so spare width goes to the search text.
    grid->setColumnStretch(0, 2);
    return pnlFilter;
}

QWidget* TfdMain::BuildPeoplePanel()
{
    pnlPeople = Named(new QGroupBox(QStringLiteral("People")), "pnlPeople");
    pnlPeople->setMinimumWidth(kPeopleMinimumWidth);
    auto* layout = new QVBoxLayout(pnlPeople);
    layout->setContentsMargins(3, 3, 3, 3);
    DBGrid1 = Named(new QTableView, "DBGrid1");
    // Delete deletes only from the list: in any other control it is a key that edits, or a slip.
    DBGrid1->addAction(actDataDelete);
    // Needs the addAction above: with this context the key works only while a widget that holds
    // the action has the focus.
    actDataDelete->setShortcutContext(Qt::WidgetShortcut);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Records are edited in the details panel, never in the cells.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->verticalHeader()->setFixedWidth(kRowIndicatorWidth);
    DBGrid1->setWordWrap(false);
    QHeaderView* header = DBGrid1->horizontalHeader();
    header->setDefaultSectionSize(120);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Sorting is the search panel's: a click asks it to sort, and the indicator shows what it chose.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 does not exist, so no column carries the arrow until a sort is chosen.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // The view does not take ownership in setModel; being its parent is what makes it delete the
    // model.
    FPeopleModel = new TPeopleModel(DBGrid1);
    DBGrid1->setModel(FPeopleModel);
    // Some schools want the list as it was, the IDs alone: the header offers it too.
    header->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The same action as in the View menu, so the check mark is the same in both places.
    header->addAction(actListNames);
    // While the list is empty, what to do first stands where the people will be.
    layout->addWidget(BuildFirstStepsPanel());
    // Both widgets stay in the layout. The first steps are built hidden, and UpdateFirstSteps
    // shows them above the list when there are no people and no record is being inserted.
    layout->addWidget(DBGrid1);
    return pnlPeople;
}

// One detail panel: a caption on the left and its editors beside it.
QWidget* TfdMain::DetailRow(QWidget*& panel, const char* name, QLabel* label, const QList<QWidget*>& editors)
{
    // Sets the caller's member. Since caption and editors are children of this one widget, hiding
    // it removes the whole row without leaving a gap.
    panel = Named(new QWidget, name);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 1, 4, 1);
    label->setFixedWidth(kDetailLabelWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(label);
    auto* editorsColumn = new QGridLayout;
    editorsColumn->setSpacing(3);
    // Editors share one grid row, one column each: the date of birth puts day, month and year in
    // columns 0, 1 and 2.
    for (int i = 0; i < editors.size(); ++i)
        editorsColumn->addWidget(editors[i], 0, i);
    row->addLayout(editorsColumn, 1);
    // Rows appear in the order of the calls, and DetailPanelsLayout must exist before the first of
    // them.
    DetailPanelsLayout->addWidget(panel);
    return panel;
}

QWidget* TfdMain::BuildDetailsPanel()
{
    pnlDetails = Named(new QGroupBox(QStringLiteral("Details")), "pnlDetails");
    auto* layout = new QVBoxLayout(pnlDetails);
    layout->setContentsMargins(3, 2, 3, 3);
    layout->setSpacing(2);
    pnlOrder = Named(new QLabel, "pnlOrder");
    // Wrapped: the reason an order waits is read whole, however long it is.
    pnlOrder->setMinimumHeight(16);
    pnlOrder->setWordWrap(true);
    pnlOrder->setIndent(4);
    layout->addWidget(pnlOrder);
    DetailPanelsLayout = new QVBoxLayout;
    DetailPanelsLayout->setSpacing(0);
    layout->addLayout(DetailPanelsLayout);
    // Takes up the spare height at the bottom, so the rows stay together at the top.
    layout->addStretch(1);

    lblStuNo = new QLabel(QStringLiteral("Student Number"));
    edStuNo = TextBox("edStuNo");
    DetailRow(pnlDetailsStuNo, "pnlDetailsStuNo", lblStuNo, {edStuNo});

    edSurname = TextBox("edSurname");
    edGivenNames = TextBox("edGivenNames");
    // Both names sit in one composite editor, so they form a single row: the row's caption names
    // the surname, and the caption for the given names stands inside.
    auto* names = new QWidget;
    auto* namesGrid = new QGridLayout(names);
    namesGrid->setContentsMargins(0, 0, 0, 0);
    namesGrid->setVerticalSpacing(2);
    namesGrid->addWidget(edSurname, 0, 0);
    namesGrid->addWidget(new QLabel(QStringLiteral("Given Names")), 1, 0);
    namesGrid->addWidget(edGivenNames, 2, 0);
    DetailRow(pnlDetailsName, "pnlDetailsName", new QLabel(QStringLiteral("Surname")), {names});

    edAddress = TextBox("edAddress");
    edSuburb = TextBox("edSuburb");
    cbState = FixedList("cbState",
                        {QStringLiteral("ACT"), QStringLiteral("NSW"), QStringLiteral("NT"), QStringLiteral("QLD"),
                         QStringLiteral("SA"), QStringLiteral("TAS"), QStringLiteral("VIC"), QStringLiteral("WA")});
    // Must come before the next two lines: a combo box has no line edit until it is editable, and
    // lineEdit() would return null. It also allows a state that is not in the list.
    cbState->setEditable(true);
    cbState->lineEdit()->setMaxLength(10);
    cbState->lineEdit()->setProperty(TypedLengthProperty, 10);
    // Text, so that a leading zero (0800) stays and an empty postcode stays empty.
    sePostCode = TextBox("sePostCode", 10);
    // Typing a fifth digit or a letter is refused, and empty is valid. The validator does not hold
    // back text set by code; there the box's limit of 10 applies, so a longer stored postcode is
    // still shown.
    sePostCode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), sePostCode));
    sePostCode->setMaximumWidth(60);
    // Four digits stay readable however narrow the details panel gets.
    sePostCode->setMinimumWidth(sePostCode->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    // Not stored, because the box owns the filter.
    new TSelectDefaultOnEntry(sePostCode, TcbPersonRecords::NewPostCode);
    auto* address = new QWidget;
    auto* addressGrid = new QGridLayout(address);
    addressGrid->setContentsMargins(0, 0, 0, 0);
    addressGrid->setVerticalSpacing(2);
    // Four columns: the address spans all of them, the suburb's box the last three; below, the
    // state spans the first two, and the postcode's caption and box take one each.
    addressGrid->addWidget(edAddress, 0, 0, 1, 4);
    addressGrid->addWidget(new QLabel(QStringLiteral("Suburb")), 1, 0);
    addressGrid->addWidget(edSuburb, 1, 1, 1, 3);
    // Under the suburb's caption too: the postcode keeps room for four digits in the narrowest window.
    addressGrid->addWidget(cbState, 2, 0, 1, 2, Qt::AlignLeft);
    addressGrid->addWidget(new QLabel(QStringLiteral("Postcode")), 2, 2, Qt::AlignRight);
    addressGrid->addWidget(sePostCode, 2, 3);
    DetailRow(pnlDetailsAddress, "pnlDetailsAddress", new QLabel(QStringLiteral("Street Address")), {address});

    // Each list starts with an empty entry: no day or month chosen.
    cbDOBDay = FixedList("cbDOBDay", QStringList{QString()} + DayNumbers());
    // The empty entry comes first, so index 0 means none and the first month is at index 1.
    cbDOBMonth = FixedList("cbDOBMonth", QStringList{QString()} + MonthNames());
    cbDOBYear = Named(new QComboBox, "cbDOBYear");
    cbDOBYear->setEditable(true);
    // A year typed by hand stays in the edit field and is not added to the list.
    cbDOBYear->setInsertPolicy(QComboBox::NoInsert);
    DetailRow(pnlDetailsDOB, "pnlDetailsDOB", new QLabel(QStringLiteral("Date of Birth")),
              {cbDOBDay, cbDOBMonth, cbDOBYear});

    lblCustom1 = Named(new QLabel(QStringLiteral("Custom1")), "lblCustom1");
    lblCustom2 = Named(new QLabel(QStringLiteral("Custom2")), "lblCustom2");
    lblCustom3 = Named(new QLabel(QStringLiteral("Custom3")), "lblCustom3");
    edCustom1 = TextBox("edCustom1");
    edCustom2 = TextBox("edCustom2");
    edCustom3 = TextBox("edCustom3");
    DetailRow(pnlDetailsCustom1, "pnlDetailsCustom1", lblCustom1, {edCustom1});
    DetailRow(pnlDetailsCustom2, "pnlDetailsCustom2", lblCustom2, {edCustom2});
    DetailRow(pnlDetailsCustom3, "pnlDetailsCustom3", lblCustom3, {edCustom3});

    lblMemo = Named(new QLabel(QStringLiteral("Details")), "lblMemo");
    meDetails = Named(new QPlainTextEdit, "meDetails");
    // As tall as it may be, shorter where every panel is shown: never over the rows below it.
    QWidget* memo = DetailRow(pnlDetailsMemo, "pnlDetailsMemo", lblMemo, {meDetails});
    // DetailRow returns the row it has also stored in pnlDetailsMemo, so the limits apply to the
    // row, caption included, and not to the editor alone.
    memo->setMinimumHeight(kMemoMinimumHeight);
    memo->setMaximumHeight(kMemoHeight);

    chbConcession = Named(new QCheckBox(QStringLiteral("Student Concession")), "chbConcession");
    chbParentConsent = Named(new QCheckBox(QStringLiteral("Parental Consent")), "chbParentConsent");
    chbPhotoConsent = Named(new QCheckBox(QStringLiteral("Photo Consent")), "chbPhotoConsent");
    // The empty caption keeps its fixed width, so the check box lines up with the editors of the
    // other rows.
    DetailRow(pnlDetailsConcession, "pnlDetailsConcession", new QLabel, {chbConcession});
    DetailRow(pnlDetailsParent, "pnlDetailsParent", new QLabel, {chbParentConsent});
    DetailRow(pnlDetailsPhoto, "pnlDetailsPhoto", new QLabel, {chbPhotoConsent});

    lblExpiry = Named(new QLabel(QStringLiteral("Expiry")), "lblExpiry");
    // Read-only, and without a mask: it shows what is stored (an import may have stored a year group), never a part.
    deCardExpiry = TextBox("deCardExpiry", 10);
    deCardExpiry->setReadOnly(true);
    DetailRow(pnlDetailsExpiry, "pnlDetailsExpiry", lblExpiry, {deCardExpiry});

    deLastOrdered = TextBox("deLastOrdered", 20);
    deLastOrdered->setReadOnly(true);
    // The action itself, so its caption, its state and what it does can never differ from the toolbar's.
    btnOrder = Named(new QToolButton, "btnOrder");
    // Unlike the buttons made by CaptionedButton, this one takes caption and icon from the action
    // as well; the style below then leaves the icon out.
    btnOrder->setDefaultAction(actCardOrder);
    btnOrder->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnOrder->setMinimumWidth(100);
    DetailRow(pnlDetailsOrdered, "pnlDetailsOrdered", new QLabel(QStringLiteral("Last Ordered")),
              {deLastOrdered, btnOrder});
    return pnlDetails;
}

QWidget* TfdMain::BuildCardSamplePanel()
{
    pnlCardSample = Named(new QGroupBox(QStringLiteral("Card Sample")), "pnlCardSample");
    pnlCardSample->setFixedWidth(kCardSampleWidth);
    imgProductLogo = Named(new QLabel(pnlCardSample), "imgProductLogo");
    // No layout manages this panel, so the positions are relative to the group box and must be
    // kept apart by hand. The logo ends at 32 + 208 = 240, the preview starts at 248 and the note
    // at 464.
    imgProductLogo->setGeometry(16, 32, 341, 208);
    // Stretches the picture to 341 by 208 whatever its own proportions.
    imgProductLogo->setScaledContents(true);
    BuildCardPreview(pnlCardSample);
    auto* note =
        Named(new QLabel(QStringLiteral("Please note the card shown above is for illustration purposes only and "
                                        "may differ from the actual card layout used by your site."),
                         pnlCardSample),
              "lblCardNote");
    note->setGeometry(24, 464, 326, 28);
    note->setWordWrap(true);
    return pnlCardSample;
}

QWidget* TfdMain::BuildCardPreview(QWidget* parent)
{
    pnlCardData = Named(new TCardPreview(parent), "pnlCardData");
    // Sets only the position; the size is the preview's own. Between 248 and the note at 464 there
    // are 216 pixels, and a taller preview would reach into the note.
    pnlCardData->move(16, 248);
    return pnlCardData;
}
