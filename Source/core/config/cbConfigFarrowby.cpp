/*
 * Supplies the Farrowby edition's own defaults, which SetEditionDefaults lays over the shared ones
 * before any stored value is loaded.
 */
#include "cbConfigFarrowby.h"

#include "cbInstallSettings.h"

void TcbConfigFarrowby::SetDefaultValues()
{
    // The named members must stay in the order TEditionDefaults declares them. One left out would
    // take its initial value there, so dropping PermissionsRequired would turn both permission
    // flags off.
    SetEditionDefaults({.Brand = QStringLiteral("Farrowby"),
                        .OrderAddress = Install().OrderAddressFarrowby,
                        .State = QStringLiteral("ACT"),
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
