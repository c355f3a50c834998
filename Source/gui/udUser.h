#pragma once

#include <QDialog>

class QAction;
class QStandardItemModel;
class QTableView;
class TcbPrompt;
class TcbUsers;
class Tdm;

// The "Users" dialog: the list of users with Add, Edit and Delete.
class TfdUser : public QDialog
{
    Q_OBJECT

public:
    static void ShowData(QWidget* parent, Tdm& dm, TcbUsers& users, TcbPrompt& prompt);

private:
    TfdUser(QWidget* parent, Tdm& dm, TcbUsers& users, TcbPrompt& prompt);
    void Reload();
    int SelectedUserID() const;
    void AddUser();
    void EditUser();
    void DeleteUser();

    Tdm& FDm;
    TcbUsers& FUsers;
    TcbPrompt& FPrompt;
    QTableView* grdUsers = nullptr;
    QStandardItemModel* FModel = nullptr;
    QAction* actAdd = nullptr;
    QAction* actEdit = nullptr;
    QAction* actDelete = nullptr;
};
