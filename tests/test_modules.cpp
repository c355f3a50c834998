// The modules the core loads on first use: each one the build makes loads and offers its interface, and one that is
// missing is said in words the user can act on.

#include "LibEnvironment.h"
#include "LibError.h"
#include "LibModule.h"

#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

class ModuleLoads : public ::testing::TestWithParam<const char*>
{};

TEST_P(ModuleLoads, BuiltModuleOffersItsInterface)
{
    const QString name = QString::fromLatin1(GetParam());
    const void* first = ModuleInterface(name, QStringLiteral("The test's module"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ModuleInterface(name, QStringLiteral("The test's module")), first) << "loaded once, kept";
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleLoads,
                         ::testing::Values("camera", "faces", "archive", "mime", "smtp", "web", "odbc"),
                         [](const auto& info) { return std::string(info.param); });

TEST(Modules, AMissingModuleIsSaidWithWhatItDoes)
{
    try {
        ModuleInterface(QStringLiteral("nonexistent"), QStringLiteral("The card scanner"));
        FAIL() << "no error";
    } catch (const ETollanbyError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("The card scanner could not be loaded (libtollanby-nonexistent.so is "
                                                  "missing). Reinstall Tollanby."));
    }
}

TEST(Modules, AModulePutInAnothersPlaceIsRefusedByName)
{
    // Beside the executable is the first place searched.
    const QString swapped = GetExecutableFolder() + QStringLiteral("libtollanby-swapped.so");
    QFile::remove(swapped);
    ASSERT_TRUE(QFile::copy(ModuleFolders().constLast() + QStringLiteral("libtollanby-web.so"), swapped));
    const auto cleanUp = qScopeGuard([&swapped] { QFile::remove(swapped); });
    try {
        ModuleInterface(QStringLiteral("swapped"), QStringLiteral("The card scanner"));
        FAIL() << "the web module was taken for another";
    } catch (const ETollanbyError& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("The card scanner could not be loaded (%1 is not this version's swapped module). "
                                 "Reinstall Tollanby.")
                      .arg(swapped));
    }
}

} // namespace
