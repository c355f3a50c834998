// The modules the core loads on first use: each one the build makes loads and offers its interface, and one that is
// missing is said in words the user can act on.

#include "LibError.h"
#include "LibModule.h"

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

INSTANTIATE_TEST_SUITE_P(Modules, ModuleLoads, ::testing::Values("camera", "faces", "archive", "mime", "smtp", "web"),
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

} // namespace
