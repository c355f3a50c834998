/*
 * Feeds fixed strings and numbers to four text helpers and compares the results, mostly at the
 * edges of what they accept. The tests share no state.
 */
#include "LibString.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

TEST(TextRoutines, MonthNameToNumber)
{
    // Case is ignored, but only the three-letter form matches: "Sept" gives "00", as do empty text
    // and digits.
    const std::pair<const char*, const char*> cases[] = {{"Jan", "01"},  {"feb", "02"}, {"DEC", "12"},
                                                         {"Sept", "00"}, {"", "00"},    {"13", "00"}};
    for (const auto& [name, number] : cases)
        EXPECT_EQ(MonthNameToNumber(QLatin1String(name)), QLatin1String(number)) << name;
}

TEST(TextRoutines, StripToAsciiKeepsPrintableAsciiAndLineBreaks)
{
    EXPECT_EQ(StripToAscii(QStringLiteral("12€3é-A/b c")), QStringLiteral("123-A/b c"));
    // The tab goes while carriage return and line feed stay; the delete character 0x7F below is
    // kept too.
    EXPECT_EQ(StripToAscii(QStringLiteral("a\r\nb\tc")), QStringLiteral("a\r\nbc"));
    EXPECT_EQ(StripToAscii(QStringLiteral("~\x7F")), QStringLiteral("~\x7F"));
}

TEST(TextRoutines, BarcodeNumbersArePaddedButNeverCut)
{
    EXPECT_EQ(PadBarcodeNumber(42, 10), QStringLiteral("0000000042"));
    // The second argument is a least width, so six digits survive a width of 3.
    EXPECT_EQ(PadBarcodeNumber(123456, 3), QStringLiteral("123456"));
    EXPECT_EQ(PadBarcodeNumber(7, 0), QStringLiteral("7"));
}

TEST(TextRoutines, LikeFoldsCaseAndKnowsItsWildcardsButNoEscape)
{
    struct TCase
    {
        const char* Value;
        const char* Pattern;
        bool Matches;
    };
    // A pattern must cover the whole value: "%it" leaves the "h" of "Smith" over and fails. "%abd"
    // on "abcabd" must try again after "abc" fails.
    for (const TCase& c :
         {TCase{"Élodie", "élo%", true}, TCase{"ZOË", "zoë", true}, TCase{"Smith", "sm_th", true},
          TCase{"Smith", "%ITH", true}, TCase{"Smith", "%it", false}, TCase{"Smith", "Smithers", false},
          TCase{"", "%", true}, TCase{"abcabd", "%abd", true},
          // No escape character: a backslash stands for itself.
          TCase{"C:\\Photos", "c:\\%", true}, TCase{"100%", "100\\%", false}, TCase{"100\\%", "100\\%", true}}) {
        EXPECT_EQ(LikeMatches(QString::fromUtf8(c.Value), QString::fromUtf8(c.Pattern)), c.Matches)
            << c.Value << " LIKE " << c.Pattern;
    }
}
