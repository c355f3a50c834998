/*
 * Shows the user accounts in a read-only table and hands adding, editing and deleting to TfeUser.
 * Reload fills the model from FUsers when the dialog opens, and again whenever one of those steps
 * returns true, so the grid never patches its own rows. Each user's ID travels in the Login cell
 * under Qt::UserRole; EditUser, DeleteUser and Reload find their user through it, not through the
 * row number.
 */
#include "udUser.h"

#include "interfaces/cbPrompt.h"
#include "users/cbUsers.h"
#include "ueUser.h"
#include "udHelp.h"
#include "LibError.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

TfdUser::TfdUser(QWidget* parent, TcbUsers& users, TcbPrompt& prompt) : QDialog(parent), FUsers(users), FPrompt(prompt)
{
    setObjectName(QStringLiteral("fdUser"));
    setWindowTitle(QStringLiteral("Users"));
    BindHelpKey(this, QStringLiteral("UserAccounts"));
    resize(460, 320);
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    actAdd = toolbar->addAction(QIcon::fromTheme(QStringLiteral("list-add")), QStringLiteral("Add"));
    actEdit = toolbar->addAction(QIcon::fromTheme(QStringLiteral("document-properties")), QStringLiteral("Edit"));
    actDelete = toolbar->addAction(QIcon::fromTheme(QStringLiteral("edit-delete")), QStringLiteral("Delete"));
    actAdd->setObjectName(QStringLiteral("actAdd"));
    actEdit->setObjectName(QStringLiteral("actEdit"));
    actDelete->setObjectName(QStringLiteral("actDelete"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(toolbar);
    FModel = new QStandardItemModel(this);
    grdUsers = new QTableView(this);
    grdUsers->setObjectName(QStringLiteral("grdUsers"));
    grdUsers->setModel(FModel);
    grdUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells take no typing, which leaves the double click free to open the user in EditUser.
    grdUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdUsers->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grdUsers);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(actAdd, &QAction::triggered, this, &TfdUser::AddUser);
    connect(actEdit, &QAction::triggered, this, &TfdUser::EditUser);
    connect(actDelete, &QAction::triggered, this, &TfdUser::DeleteUser);
    connect(grdUsers, &QTableView::doubleClicked, this, &TfdUser::EditUser);
    Reload();
}

// Remembers the selected ID before clear() drops the rows and the current index with them, then
// looks for that ID among the new rows. With IDs 4, 7 and 9 and 7 selected, row 1 is selected
// again; once 7 is deleted, nothing matches and row 0 is taken.
void TfdUser::Reload()
{
    const int selected = SelectedUserID();
    // clear() removes the header labels too, so they are set anew on each reload.
    FModel->clear();
    FModel->setHorizontalHeaderLabels(
        {QStringLiteral("Login"), QStringLiteral("User Type"), QStringLiteral("Last Login")});
    try {
        for (const TUserListEntry& user : FUsers.ListUsers()) {
            auto* login = new QStandardItem(user.Login);
            login->setData(user.UserID, Qt::UserRole);
            FModel->appendRow({login, new QStandardItem(user.UserType), new QStandardItem(user.LastLogin)});
        }
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(error.Message());
    }
    const bool any = FModel->rowCount() > 0;
    for (QAction* action : {actAdd, actEdit, actDelete})
        action->setEnabled(any);
    int row = 0;
    for (int i = 0; i < FModel->rowCount(); ++i) {
        if (FModel->item(i, 0)->data(Qt::UserRole).toInt() == selected)
            row = i;
    }
    if (any)
        grdUsers->selectRow(row);
}

// Gives -1 when no row is current; Reload then matches no row and EditUser does nothing.
int TfdUser::SelectedUserID() const
{
    const QModelIndex current = grdUsers->currentIndex();
    return current.isValid() ? FModel->item(current.row(), 0)->data(Qt::UserRole).toInt() : -1;
}

void TfdUser::AddUser()
{
    if (TfeUser::AddUser(this, FUsers, FPrompt))
        Reload();
}

void TfdUser::EditUser()
{
    if (SelectedUserID() >= 0 && TfeUser::EditUser(this, FUsers, FPrompt, SelectedUserID()))
        Reload();
}

void TfdUser::DeleteUser()
{
    // The row is tested first because the login text is read from its item while the arguments are
    // built.
    const QModelIndex current = grdUsers->currentIndex();
    if (current.isValid() &&
        TfeUser::DeleteUser(FUsers, FPrompt, SelectedUserID(), FModel->item(current.row(), 0)->text()))
        Reload();
}

void TfdUser::ShowData(QWidget* parent, TcbUsers& users, TcbPrompt& prompt)
{
    TfdUser dialog(parent, users, prompt);
    dialog.exec();
}
