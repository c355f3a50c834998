#include "cbConfigTessaly.h"

#include "cbInstallSettings.h"

void TcbConfigTessaly::SetDefaultValues()
{
    SetEditionDefaults({.Brand = QStringLiteral("Tessaly"),
                        .OrderAddress = Install().OrderAddressTessaly,
                        .State = QStringLiteral("WA"),
                        .Theme = QStringLiteral("Blue"),
                        .IDCaption = QStringLiteral("ID"),
                        .AddressAndDOB = false,
                        .Custom1Caption = QStringLiteral("Custom1"),
                        .Custom2Caption = QStringLiteral("Custom2"),
                        .Custom3Caption = QStringLiteral("Custom3"),
                        .PhotoNameField = QStringLiteral("Field1"),
                        .PhotoNamePrefix = QString(),
                        .PermissionsRequired = false,
                        .UserName = QStringLiteral("admin"),
                        .UserPassword = Install().DefaultLoginPassword});
}
