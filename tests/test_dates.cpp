/*
 * Checks how dates typed or imported as text are understood. StoredDateText gives a readable date
 * back as dd/mm/yyyy and anything else as it came, ReadTextDate gives the parts and the way they
 * were written, and TextToDate gives a real calendar date or nothing. A fake clock sets the
 * current year, because the century of a two-digit year depends on it.
 */
#include "FakeClock.h"
#include "QtPrinters.h"
#include "LibDate.h"

#include <gtest/gtest.h>

namespace {

struct TDateCase
{
    const char* Name;
    const char* Text;
    const char* Stored;
    // The defaults let most rows stop after three texts. They are filled in order, so a row that
    // sets ThisYear has to give Use and Order as well.
    TDateUse Use = TDateUse::Birth;
    TDayMonthOrder Order = TDayMonthOrder::DayFirst;
    int ThisYear = 2026;
};

class TextDateTest : public ::testing::TestWithParam<TDateCase>
{};

// GoogleTest finds this by the argument's namespace, so it must stay in the same one as TDateCase;
// without it a failure would show the raw bytes.
void PrintTo(const TDateCase& c, std::ostream* out)
{
    *out << '"' << c.Text << '"';
}

constexpr TDateUse kExpiry = TDateUse::Expiry;
constexpr TDayMonthOrder kMonthFirst = TDayMonthOrder::MonthFirst;

} // namespace

TEST_P(TextDateTest, IsStoredDayFirstOrKeptAsRead)
{
    const TDateCase& c = GetParam();
    const TFakeClock clock(QDateTime(QDate(c.ThisYear, 3, 14), QTime(9, 30)));
    EXPECT_EQ(StoredDateText(QString::fromUtf8(c.Text), c.Use, clock, c.Order), QString::fromUtf8(c.Stored));
}

// A two-digit year is placed by the clock's year: in 2026 a birth in 26 is 2026 but 27 becomes
// 1927, while an expiry in 25 becomes 2125. Only the year counts: 1/2/26 is already past on 14
// March 2026, yet that expiry stays in 2026.
INSTANTIATE_TEST_SUITE_P(
    Dates, TextDateTest,
    ::testing::Values(
        TDateCase{"Slashes", "25/01/1993", "25/01/1993"}, TDateCase{"OneDigitParts", "5/1/1993", "05/01/1993"},
        TDateCase{"Dashes", "25-01-1993", "25/01/1993"}, TDateCase{"Dots", "25.01.1993", "25/01/1993"},
        TDateCase{"Backslashes", "25\\01\\1993", "25/01/1993"}, TDateCase{"Blanks", "25 01 1993", "25/01/1993"},
        TDateCase{"BlanksAround", " 25/01/1993 ", "25/01/1993"},
        TDateCase{"MixedSeparators", "25/01-1993", "25/01-1993"}, TDateCase{"YearFirst", "1993-1-25", "25/01/1993"},
        TDateCase{"YearFirstWhateverTheOrder", "1993/01/25", "25/01/1993", TDateUse::Birth, kMonthFirst},
        TDateCase{"MonthFirst", "01/25/1993", "25/01/1993", TDateUse::Birth, kMonthFirst},
        TDateCase{"MonthFirstOfTwoPossibleDays", "02/03/1993", "03/02/1993", TDateUse::Birth, kMonthFirst},
        TDateCase{"DayFirstByDefault", "02/03/1993", "02/03/1993"},
        TDateCase{"IsoTime", "1993-01-25T00:00:00", "25/01/1993"},
        TDateCase{"SpreadsheetTime", "25/01/1993 0:00", "25/01/1993"},
        TDateCase{"BirthThisYear", "1/2/26", "01/02/2026"}, TDateCase{"BirthLastCentury", "1/2/27", "01/02/1927"},
        TDateCase{"BirthByTheClocksYear", "1/2/15", "01/02/1915", TDateUse::Birth, TDayMonthOrder::DayFirst, 2010},
        TDateCase{"ExpiryThisYear", "1/2/26", "01/02/2026", kExpiry},
        TDateCase{"ExpiryNextCentury", "1/2/25", "01/02/2125", kExpiry},
        TDateCase{"ImpossibleDay", "31/02/2005", "31/02/2005"}, TDateCase{"ThreeDigitYear", "1/2/205", "1/2/205"},
        TDateCase{"TwoParts", "25/01", "25/01"}, TDateCase{"Words", "soon", "soon"}, TDateCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<TDateCase>& info) { return std::string(info.param.Name); });

TEST(TextDate, TellsHowItWasWritten)
{
    const TFakeClock clock;
    const std::optional<TTextDate> dashed = ReadTextDate(QStringLiteral("1993-01-25"), TDateUse::Birth, clock);
    ASSERT_TRUE(dashed);
    EXPECT_TRUE(dashed->YearFirst);
    EXPECT_EQ(dashed->Separator, QLatin1Char('-'));
    // An impossible day keeps its parts, for the lists that show them.
    const std::optional<TTextDate> impossible = ReadTextDate(QStringLiteral("45/13/93"), TDateUse::Birth, clock);
    ASSERT_TRUE(impossible);
    // The century is still worked out when day and month are impossible, so 93 comes back as 1993.
    EXPECT_EQ(std::tuple(impossible->Day, impossible->Month, impossible->Year), std::tuple(45, 13, 1993));
    EXPECT_FALSE(impossible->Date().isValid());
    EXPECT_EQ(TextToDate(QStringLiteral("45/13/93"), TDateUse::Birth, clock), std::nullopt);
}
