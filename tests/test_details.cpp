/*
 * Checks that SplitDateOfBirth turns a stored birth date into the entries of the day, month and
 * year lists: two digits, a three-letter English month and four digits.
 */
#include "FakeClock.h"
#include "QtPrinters.h"
#include "records/cbDetails.h"

#include <gtest/gtest.h>

namespace {

struct TDobCase
{
    const char* Stored;
    const char* Day;
    const char* Month;
    const char* Year;
};

class DateOfBirthTest : public ::testing::TestWithParam<TDobCase>
{};

void PrintTo(const TDobCase& c, std::ostream* out)
{
    *out << '"' << c.Stored << '"';
}

} // namespace

TEST_P(DateOfBirthTest, IsSplitIntoTheThreeLists)
{
    const TDobCase& c = GetParam();
    const TDateOfBirthParts parts = SplitDateOfBirth(QString::fromUtf8(c.Stored), TFakeClock());
    EXPECT_EQ(parts.Day, QLatin1String(c.Day));
    EXPECT_EQ(parts.Month, QLatin1String(c.Month));
    EXPECT_EQ(parts.Year, QLatin1String(c.Year));
}

// In 45/13/1993 the day and month are out of range and come back empty, while the year is kept.
// One part that is not a number spoils the whole text, so ab/02/20x0 loses even its 02.
INSTANTIATE_TEST_SUITE_P(
    Separators, DateOfBirthTest,
    ::testing::Values(TDobCase{"25/01/1993", "25", "Jan", "1993"}, TDobCase{" 5-12-2001 ", "05", "Dec", "2001"},
                      TDobCase{"25\\01\\1993", "25", "Jan", "1993"}, TDobCase{"25 01 1993", "25", "Jan", "1993"},
                      TDobCase{"1993-01-25", "25", "Jan", "1993"}, TDobCase{"25/01/93", "25", "Jan", "1993"},
                      TDobCase{"45/13/1993", "", "", "1993"}, TDobCase{"ab/02/20x0", "", "", ""},
                      TDobCase{"", "", "", ""}));
