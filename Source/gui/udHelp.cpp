#include "udHelp.h"

#include "LibEnvironment.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr const char* kHelpFile = "Tollanby.html";
constexpr int kAnchorRole = Qt::UserRole;
const QSize kDefaultSize(940, 660);
// Room for the Find row and a readable column of text beside the contents.
const QSize kMinimumSize(560, 360);

QPointer<TfdHelp> TheHelp;

// The modal dialog that waits beneath one that closes, if any: the help stays usable while it waits.
QWidget* ModalBeneath(const QWidget* closing)
{
    for (QWidget* above = closing->parentWidget(); above; above = above->parentWidget()) {
        QWidget* window = above->window();
        if (window->isModal() && window->isVisible())
            return window;
        above = window;
    }
    return nullptr;
}

QString MissingHelpPage()
{
    const QString folders = QDir::toNativeSeparators(ProgramFileFolders().join(QStringLiteral(" or ")));
    return QStringLiteral("<h2>The help is missing</h2><p>The help file %1 was not found in %2.</p>"
                          "<p>Please reinstall Tollanby.</p>")
        .arg(QLatin1String(kHelpFile), folders.toHtmlEscaped());
}

} // namespace

TfdHelp* TfdHelp::Current()
{
    return TheHelp;
}

TfdHelp* TfdHelp::Open()
{
    if (!TheHelp)
        // Owned by the window system's side: it deletes itself when closed, and at the latest as the program ends.
        TheHelp = new TfdHelp;
    return TheHelp;
}

TfdHelp::TfdHelp() : QWidget(nullptr, Qt::Window), OpenUrl(&QDesktopServices::openUrl)
{
    setObjectName(QStringLiteral("fdHelp"));
    setWindowTitle(QStringLiteral("Tollanby Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The help left open must not keep the program running after the main window closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QWidget::close);

    edFind = new QLineEdit(this);
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setPlaceholderText(QStringLiteral("Find in the help"));
    edFind->setClearButtonEnabled(true);
    auto* findLabel = new QLabel(QStringLiteral("&Find:"), this);
    findLabel->setBuddy(edFind);
    auto* previous = new QToolButton(this);
    previous->setObjectName(QStringLiteral("btnFindPrevious"));
    previous->setText(QStringLiteral("Previous"));
    previous->setToolTip(QStringLiteral("Find the text before this place (Shift+F3)"));
    auto* next = new QToolButton(this);
    next->setObjectName(QStringLiteral("btnFindNext"));
    next->setText(QStringLiteral("Next"));
    next->setToolTip(QStringLiteral("Find the text after this place (Enter, F3)"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    // It repeats what was typed, which is no markup.
    lblStatus->setTextFormat(Qt::PlainText);

    auto* findRow = new QHBoxLayout;
    findRow->addWidget(findLabel);
    findRow->addWidget(edFind, 2);
    findRow->addWidget(previous);
    findRow->addWidget(next);
    findRow->addWidget(lblStatus, 3);

    tvContents = new QTreeWidget(this);
    tvContents->setObjectName(QStringLiteral("tvContents"));
    tvContents->setHeaderHidden(true);
    tvContents->setRootIsDecorated(false);
    tvContents->setIndentation(14);
    txtHelp = new QTextBrowser(this);
    txtHelp->setObjectName(QStringLiteral("txtHelp"));
    // Links are sorted here: the help's own sections stay in the window, other addresses go to the desktop.
    txtHelp->setOpenLinks(false);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(tvContents);
    splitter->addWidget(txtHelp);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({270, kDefaultSize.width() - 270});
    splitter->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(findRow);
    layout->addWidget(splitter, 1);
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);

    connect(tvContents, &QTreeWidget::itemClicked, this, &TfdHelp::ContentsClicked);
    connect(tvContents, &QTreeWidget::itemActivated, this, &TfdHelp::ContentsClicked);
    connect(txtHelp, &QTextBrowser::anchorClicked, this, &TfdHelp::LinkClicked);
    connect(txtHelp->verticalScrollBar(), &QScrollBar::valueChanged, this, &TfdHelp::MarkSectionInView);
    connect(edFind, &QLineEdit::textEdited, this, [this] { Find(false, true); });
    connect(edFind, &QLineEdit::returnPressed, this, &TfdHelp::FindNext);
    connect(next, &QToolButton::clicked, this, &TfdHelp::FindNext);
    connect(previous, &QToolButton::clicked, this, &TfdHelp::FindPrevious);
    const auto key = [this](const QKeySequence& sequence, auto slot) {
        connect(new QShortcut(sequence, this), &QShortcut::activated, this, slot);
    };
    key(QKeySequence::FindNext, &TfdHelp::FindNext);
    key(QKeySequence::FindPrevious, &TfdHelp::FindPrevious);
    key(QKeySequence(Qt::SHIFT | Qt::Key_Return), &TfdHelp::FindPrevious);
    key(QKeySequence::Find, [this] {
        edFind->setFocus();
        edFind->selectAll();
    });
    key(QKeySequence(Qt::Key_Escape), &QWidget::close);
}

bool TfdHelp::LoadPage()
{
    if (FLoaded)
        return true;
    const QString path = FindProgramFile(QLatin1String(kHelpFile));
    if (path.isEmpty()) {
        txtHelp->setHtml(MissingHelpPage());
        return false;
    }
    txtHelp->setSource(QUrl::fromLocalFile(path));
    FLoaded = true;
    BuildContents();
    return true;
}

// The sections are the page's headings below its title, each with the anchor it carries.
void TfdHelp::BuildContents()
{
    tvContents->clear();
    QTreeWidgetItem* section = nullptr;
    for (QTextBlock block = txtHelp->document()->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level < 2)
            continue;
        QString anchor;
        for (auto fragment = block.begin(); !fragment.atEnd() && anchor.isEmpty(); ++fragment)
            anchor = fragment.fragment().charFormat().anchorNames().value(0);
        if (anchor.isEmpty())
            continue;
        QTreeWidgetItem* item = level == 2 || !section ? new QTreeWidgetItem(tvContents) : new QTreeWidgetItem(section);
        if (level == 2)
            section = item;
        item->setText(0, block.text().trimmed());
        item->setToolTip(0, item->text(0));
        item->setData(0, kAnchorRole, anchor);
    }
    tvContents->expandAll();
}

void TfdHelp::ShowTopic(const QString& topic)
{
    if (!LoadPage())
        return;
    FTopic = topic;
    txtHelp->scrollToAnchor(topic);
    if (QTreeWidgetItem* item = ContentsItem(topic)) {
        const QSignalBlocker quiet(tvContents);
        tvContents->setCurrentItem(item);
    }
}

// The contents mark the section being read, as the page scrolls.
void TfdHelp::MarkSectionInView()
{
    for (QTextBlock block = txtHelp->cursorForPosition(QPoint(0, 0)).block(); block.isValid();
         block = block.previous()) {
        if (block.blockFormat().headingLevel() < 2)
            continue;
        const QString anchor = block.begin().fragment().charFormat().anchorNames().value(0);
        if (QTreeWidgetItem* item = ContentsItem(anchor)) {
            const QSignalBlocker quiet(tvContents);
            tvContents->setCurrentItem(item);
            return;
        }
    }
}

QTreeWidgetItem* TfdHelp::ContentsItem(const QString& anchor) const
{
    for (QTreeWidgetItemIterator it(tvContents); *it; ++it) {
        if ((*it)->data(0, kAnchorRole).toString() == anchor)
            return *it;
    }
    return nullptr;
}

void TfdHelp::ContentsClicked(QTreeWidgetItem* item)
{
    if (item)
        ShowTopic(item->data(0, kAnchorRole).toString());
}

void TfdHelp::LinkClicked(const QUrl& url)
{
    const QUrl page = txtHelp->source();
    const QUrl target = page.resolved(url);
    if (FLoaded && target.adjusted(QUrl::RemoveFragment) == page.adjusted(QUrl::RemoveFragment)) {
        ShowTopic(target.fragment());
        return;
    }
    if (!OpenUrl(target))
        SetStatus(QStringLiteral("The desktop has no program to open %1.").arg(target.toDisplayString()));
}

void TfdHelp::FollowOwner(QWidget* owner)
{
    if (owner == FOwner)
        return;
    if (FOwner)
        FOwner->removeEventFilter(this);
    FOwner = owner;
    // A window of a modal dialog takes input while the dialog waits; a change of parent hides it until shown again.
    const bool shown = isVisible();
    const QRect place = geometry();
    setParent(owner, windowFlags());
    setGeometry(place);
    if (owner)
        owner->installEventFilter(this);
    if (shown)
        show();
}

bool TfdHelp::eventFilter(QObject* watched, QEvent* event)
{
    // Before the dialog is gone, and with it its windows: a minimised one stays visible.
    if (watched == FOwner && event->type() == QEvent::Hide && !FOwner->isVisible())
        FollowOwner(ModalBeneath(FOwner));
    return QWidget::eventFilter(watched, event);
}

void TfdHelp::FindNext()
{
    Find(false, false);
}

void TfdHelp::FindPrevious()
{
    Find(true, false);
}

// From the place shown on, round the page once; the text typed so far is found again where it was.
void TfdHelp::Find(bool backward, bool fromSelectionStart)
{
    const QString text = edFind->text();
    if (text.isEmpty()) {
        SetStatus(QString());
        return;
    }
    QTextCursor from = txtHelp->textCursor();
    if (fromSelectionStart)
        from.setPosition(from.selectionStart());
    // The search starts where the reader is, not where the last one ended before a jump.
    if (!txtHelp->viewport()->rect().intersects(txtHelp->cursorRect(from)))
        from = txtHelp->cursorForPosition(QPoint(0, 0));
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextCursor found = txtHelp->document()->find(text, from, flags);
    bool wrapped = false;
    if (found.isNull()) {
        QTextCursor edge(txtHelp->document());
        edge.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        found = txtHelp->document()->find(text, edge, flags);
        wrapped = !found.isNull();
    }
    if (found.isNull()) {
        SetStatus(QStringLiteral("Not found: \"%1\"").arg(text));
        return;
    }
    txtHelp->setTextCursor(found);
    // A third of the way down, with what leads up to it in view, rather than at the edge.
    QScrollBar* bar = txtHelp->verticalScrollBar();
    bar->setValue(bar->value() + txtHelp->cursorRect().top() - txtHelp->viewport()->height() / 3);
    SetStatus(!wrapped   ? QString()
              : backward ? QStringLiteral("Went on from the end of the help.")
                         : QStringLiteral("Went on from the top of the help."));
}

void TfdHelp::SetStatus(const QString& text)
{
    lblStatus->setText(text);
}

void ShowHelpTopic(QWidget* from, const QString& topic)
{
    QWidget* window = from ? from->window() : nullptr;
    const bool opened = TfdHelp::Current() == nullptr;
    TfdHelp* help = TfdHelp::Open();
    help->FollowOwner(window && window->isModal() ? window : QApplication::activeModalWidget());
    if (opened) {
        // Placed over the middle of the screen the user works on, fitted into it.
        const QScreen* screen = window ? window->screen() : help->screen();
        const QRect free = screen->availableGeometry();
        help->resize(help->size().boundedTo(free.size() - QSize(40, 60)));
        QRect frame = help->frameGeometry();
        frame.moveCenter(free.center());
        help->move(frame.topLeft());
    }
    help->show();
    help->ShowTopic(topic);
    help->raise();
    help->activateWindow();
}

void BindHelpKey(QWidget* window, std::function<QString()> topic)
{
    auto* key = new QShortcut(QKeySequence::HelpContents, window);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, window,
                     [window, topic = std::move(topic)] { ShowHelpTopic(window, topic()); });
}

void BindHelpKey(QWidget* window, const QString& topic)
{
    BindHelpKey(window, [topic] { return topic; });
}
