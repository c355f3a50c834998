/*
 * Lists the users in a modal dialog that is opened through the static ShowData, since the
 * constructor is private; it keeps references to the users and the prompt, so both must outlive
 * the dialog.
 */
#pragma once

#include <QDialog>

class QAction;
class QStandardItemModel;
class QTableView;
class TcbPrompt;
class TcbUsers;

// The "Users" dialog: the list of users with Add, Edit and Delete.
class TfdUser : public QDialog
{
    Q_OBJECT

public:
    static void ShowData(QWidget* parent, TcbUsers& users, TcbPrompt& prompt);

private:
    TfdUser(QWidget* parent, TcbUsers& users, TcbPrompt& prompt);
    void Reload();
    int SelectedUserID() const;
    void AddUser();
    void EditUser();
    void DeleteUser();

    TcbUsers& FUsers;
    TcbPrompt& FPrompt;
    QTableView* grdUsers = nullptr;
    QStandardItemModel* FModel = nullptr;
    QAction* actAdd = nullptr;
    QAction* actEdit = nullptr;
    QAction* actDelete = nullptr;
};
