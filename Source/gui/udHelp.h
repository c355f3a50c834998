#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

// The program's help in a window of its own: the help file's sections on the left, the page on the right and a box
// that finds text in it. There is one per program. While a dialog waits modally the window belongs to that dialog,
// since the dialog would otherwise block it; when the dialog closes it stays open on its own.
class TfdHelp final : public QWidget
{
    Q_OBJECT

public:
    // The help window, or none when it is not open.
    static TfdHelp* Current();
    // The help window, made when there is none yet.
    static TfdHelp* Open();

    // Loads the help file when it is not shown yet and scrolls to the section with that anchor.
    void ShowTopic(const QString& topic);
    // The anchor of the section last shown.
    QString Topic() const { return FTopic; }
    // Lets the window be used while the given modal dialog waits (none: a window of its own).
    void FollowOwner(QWidget* owner);

    void FindNext();
    void FindPrevious();

    // Hands an outside address to the desktop; false when the desktop cannot open it.
    std::function<bool(const QUrl&)> OpenUrl;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfdHelp();

    bool LoadPage();
    void BuildContents();
    QTreeWidgetItem* ContentsItem(const QString& anchor) const;
    void MarkSectionInView();
    void ContentsClicked(QTreeWidgetItem* item);
    void LinkClicked(const QUrl& url);
    void Find(bool backward, bool fromSelectionStart);
    void SetStatus(const QString& text);

    QString FTopic;
    bool FLoaded = false;
    QPointer<QWidget> FOwner;

    QTreeWidget* tvContents = nullptr;
    QTextBrowser* txtHelp = nullptr;
    QLineEdit* edFind = nullptr;
    QLabel* lblStatus = nullptr;
};

// Shows the help at a topic's anchor, for the window the user is in: the one help window comes forward.
void ShowHelpTopic(QWidget* from, const QString& topic);

// F1 in the window opens the help at the topic the function names at that moment (a dialog's page, say).
void BindHelpKey(QWidget* window, std::function<QString()> topic);
void BindHelpKey(QWidget* window, const QString& topic);
