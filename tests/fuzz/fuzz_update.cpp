// The update server's answer, read as the version file of an update folder.
#include "FuzzSupport.h"

#include "update/cbUpdate.h"
#include "LibError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An answer is read up to 4 KiB; a longer one is no version file.
    if (size > 4096)
        return 0;
    FuzzApplication();
    const QByteArray bytes = Bytes(data, size);
    const std::optional<QVersionNumber> version = ParseFileVersion(bytes);
    if (version)
        FUZZ_CHECK(ParseFileVersion(version->toString().toLatin1()) == version);

    WriteFuzzFile(QStringLiteral("Setup_Tollanby.txt"), bytes);
    TFuzzPrompt prompt;
    const TUpdateContext context{prompt, [](const QUrl&) { return true; }, [] {}, QString(), 1};
    const QString running = QStringLiteral("2.12.7.45");
    TcbUpdate update(context, running);
    update.SetLocations(FuzzFolder().path() + QLatin1Char('/'), QStringLiteral("Setup_Tollanby_Quintrel"),
                        QStringLiteral("Setup_Tollanby"));
    try {
        const bool offered = update.IsUpdateAvailable();
        FUZZ_CHECK(version && offered == (*version > QVersionNumber::fromString(running)));
    } catch (const ETollanbyError&) {
        FUZZ_CHECK(!version);
    }
    return 0;
}
