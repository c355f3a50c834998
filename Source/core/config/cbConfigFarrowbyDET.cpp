#include "cbConfigFarrowbyDET.h"

#include "cbInstallSettings.h"
#include "LibEnvironment.h"

void TcbConfigFarrowbyDET::SetDefaultValues()
{
    SetEditionDefaults({.Brand = QStringLiteral("Farrowby D.E.T."),
                        .OrderAddress = Install().OrderAddressFarrowby,
                        .State = QStringLiteral("ACT"),
                        .Theme = QStringLiteral("Gold"),
                        .IDCaption = QStringLiteral("SRKS Number"),
                        .AddressAndDOB = true,
                        .Custom1Caption = QStringLiteral("STKEY"),
                        .Custom2Caption = QStringLiteral("Barcode"),
                        .Custom3Caption = QStringLiteral("Login"),
                        .PhotoNameField = QStringLiteral("Field9"),
                        .PhotoNamePrefix = QStringLiteral("STUDENT_PIC_"),
                        .PermissionsRequired = true,
                        .UserName = QStringLiteral("user"),
                        .UserPassword = QString()});
    // Photos live on the network drive beside the edition's fixed database.
    sPhotoDir = IncludeTrailingSeparator(Install().NetworkRoot) + QStringLiteral("Farrowby/Tollanby/Data/");
}
