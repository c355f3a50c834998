/*
 * Builds the named text fields and the OK and Cancel row for form dialogs, with Qt parents owning
 * the widgets.
 */
#include "udDialogForm.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

QLineEdit* NewTextField(QWidget* parent, const char* name, bool masked, int maxLength)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    if (masked)
        field->setEchoMode(QLineEdit::Password);
    if (maxLength > 0)
        field->setMaxLength(maxLength);
    return field;
}

void AddOkCancel(QDialog* dialog, QFormLayout* form, std::function<bool()> check)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    form->addRow(buttons);
    // The check must not be empty, as calling an empty std::function throws. When it returns false
    // the dialog stays open with its entries intact.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, check = std::move(check)] {
        if (check())
            dialog->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}
