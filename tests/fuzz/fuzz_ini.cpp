// Settings files edited by hand: "Settings.ini", "ImportWizard.ini" and the installation settings.
#include "FuzzSupport.h"

#include "import/cbImport.h"
#include "LibError.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApplication();
    const QString folder = FuzzFolder().filePath(QStringLiteral("settings"));
    QDir().mkpath(folder);
    const QByteArray bytes = Bytes(data, size);

    WriteFuzzFile(QStringLiteral("settings/Settings.ini"), bytes);
    TFuzzPrompt prompt;
    TcbSettings settings(folder, prompt, nullptr);
    settings.LoadSettings();
    // Whatever the file says, the program ends up with a database file to look for.
    FUZZ_CHECK(!settings.DatabaseFile().isEmpty());

    const QString wizard = WriteFuzzFile(QStringLiteral("settings/ImportWizard.ini"), bytes);
    try {
        const TImportWizardSettings read = ReadImportWizardSettings(wizard);
        if (read.Delimiter)
            FUZZ_CHECK(!read.Delimiter->isNull());
    } catch (const ETollanbyError&) {
    }

    TcbInstallSettings::FromFile(WriteFuzzFile(QStringLiteral("settings/Installation.ini"), bytes));
    return 0;
}
