#include "udUser.h"

#include "cbPrompt.h"
#include "cbUsers.h"
#include "dmMain.h"
#include "ueUser.h"
#include "LibError.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

TfdUser::TfdUser(QWidget* parent, Tdm& dm, TcbUsers& users, TcbPrompt& prompt)
    : QDialog(parent), FDm(dm), FUsers(users), FPrompt(prompt)
{
    setObjectName(QStringLiteral("fdUser"));
    setWindowTitle(QStringLiteral("Users"));
    resize(460, 320);
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    actAdd = toolbar->addAction(QIcon::fromTheme(QStringLiteral("list-add")), QStringLiteral("Add"));
    actEdit = toolbar->addAction(QIcon::fromTheme(QStringLiteral("document-properties")), QStringLiteral("Edit"));
    actDelete = toolbar->addAction(QIcon::fromTheme(QStringLiteral("edit-delete")), QStringLiteral("Delete"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(toolbar);
    FModel = new QStandardItemModel(this);
    grdUsers = new QTableView(this);
    grdUsers->setObjectName(QStringLiteral("grdUsers"));
    grdUsers->setModel(FModel);
    grdUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdUsers->setSelectionMode(QAbstractItemView::SingleSelection);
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

void TfdUser::Reload()
{
    FModel->clear();
    FModel->setHorizontalHeaderLabels({QStringLiteral("Login"), QStringLiteral("User Type"), QStringLiteral("Last Login")});
    try {
        auto query = FDm.CreateQuery(QStringLiteral("SELECT U.UserID, U.Login, UT.Name, U.LastLogin\n"
                                                    "FROM tblUser U\n"
                                                    "LEFT JOIN tblUserType UT ON U.UserTypeID = UT.UserTypeID"),
                                     true);
        for (int row = 0; row < query->RecordCount(); ++row) {
            auto* login = new QStandardItem(query->ValueAt(row, QStringLiteral("Login")).toString());
            login->setData(query->ValueAt(row, QStringLiteral("UserID")), Qt::UserRole);
            FModel->appendRow({login, new QStandardItem(query->ValueAt(row, QStringLiteral("Name")).toString()),
                               new QStandardItem(query->ValueAt(row, QStringLiteral("LastLogin")).toString())});
        }
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(error.Message());
    }
    const bool any = FModel->rowCount() > 0;
    for (QAction* action : {actAdd, actEdit, actDelete})
        action->setEnabled(any);
    if (any)
        grdUsers->selectRow(0);
}

int TfdUser::SelectedUserID() const
{
    const QModelIndex current = grdUsers->currentIndex();
    return current.isValid() ? FModel->item(current.row(), 0)->data(Qt::UserRole).toInt() : -1;
}

void TfdUser::AddUser()
{
    if (TfeUser::AddUser(this, FDm, FUsers, FPrompt))
        Reload();
}

void TfdUser::EditUser()
{
    if (SelectedUserID() >= 0 && TfeUser::EditUser(this, FDm, FUsers, FPrompt, SelectedUserID()))
        Reload();
}

void TfdUser::DeleteUser()
{
    if (SelectedUserID() >= 0 && TfeUser::DeleteUser(FUsers, FPrompt, SelectedUserID()))
        Reload();
}

void TfdUser::ShowData(QWidget* parent, Tdm& dm, TcbUsers& users, TcbPrompt& prompt)
{
    TfdUser dialog(parent, dm, users, prompt);
    dialog.exec();
}
