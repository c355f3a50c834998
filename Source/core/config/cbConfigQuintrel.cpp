#include "cbConfigQuintrel.h"

#include "cbInstallSettings.h"

void TcbConfigQuintrel::SetDefaultValues()
{
    SetEditionDefaults({.Brand = QStringLiteral("Quintrel"),
                        .OrderAddress = Install().OrderAddressQuintrel,
                        .State = QStringLiteral("WA"),
                        .Theme = QStringLiteral("Blue"),
                        .IDCaption = QStringLiteral("Student Number"),
                        .AddressAndDOB = true,
                        .Custom1Caption = QStringLiteral("Curriculum No"),
                        .Custom2Caption = QStringLiteral("Barcode"),
                        .Custom3Caption = QStringLiteral("Login"),
                        .PhotoNameField = QStringLiteral("Field1"),
                        .PhotoNamePrefix = QString(),
                        .PermissionsRequired = true,
                        .UserName = QStringLiteral("admin"),
                        .UserPassword = Install().DefaultLoginPassword});
}
