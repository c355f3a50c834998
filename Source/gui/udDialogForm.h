#pragma once

#include <functional>

class QDialog;
class QFormLayout;
class QLineEdit;
class QWidget;

// Pieces the program's small form dialogs share.

// A named text field, masked for passwords; maxLength 0 leaves the length open.
QLineEdit* NewTextField(QWidget* parent, const char* name, bool masked = false, int maxLength = 0);

// OK and Cancel below the form: OK closes the dialog only when the check passes (it reports its own failures).
void AddOkCancel(QDialog* dialog, QFormLayout* form, std::function<bool()> check);
