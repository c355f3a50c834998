#include "ConfigFixture.h"

#include "cbDetails.h"

namespace {

struct TDobCase
{
    const char* Stored;
    const char* Day;
    const char* Month;
    const char* Year;
};

class DateOfBirthTest : public ConfigFixture, public ::testing::WithParamInterface<TDobCase>
{
};

void PrintTo(const TDobCase& c, std::ostream* out)
{
    *out << '"' << c.Stored << '"';
}

} // namespace

TEST_P(DateOfBirthTest, IsSplitIntoTheThreeLists)
{
    const TDobCase& c = GetParam();
    dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field4) VALUES ('1', ?)"), {QString::fromUtf8(c.Stored)});
    auto query = dm.CreateQuery(QStringLiteral("SELECT * FROM Details"), true);
    const TDetailValues values = DetailValuesOfRow(*query);
    EXPECT_EQ(values.DobDay, QLatin1String(c.Day));
    EXPECT_EQ(values.DobMonth, QLatin1String(c.Month));
    EXPECT_EQ(values.DobYear, QLatin1String(c.Year));
}

INSTANTIATE_TEST_SUITE_P(Separators, DateOfBirthTest,
                         ::testing::Values(TDobCase{"25/01/1993", "25", "Jan", "1993"},
                                           TDobCase{" 5-12-2001 ", "05", "Dec", "2001"},
                                           TDobCase{"25\\01\\1993", "25", "Jan", "1993"},
                                           TDobCase{"25 01 1993", "25", "Jan", "1993"},
                                           TDobCase{"45/13/1993", "", "", "1993"},
                                           TDobCase{"ab/02/20x0", "", "Feb", ""},
                                           TDobCase{"", "", "", ""}));
