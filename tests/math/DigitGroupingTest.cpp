/*
 * Checks that separators are put into the leading run of digits, after an optional sign, and
 * nowhere else. Strings are tried with several separators, then whole numbers with the comma.
 */
#include "DigitGrouping.h"
#include "TestKit.h"

#include <climits>

namespace {
TEST(DigitGrouping, GroupsTheWholePartOnly)
{
    // Grouping stops at the first character that is not a digit, so the exponent in 1234e+56789
    // stays whole. Text with no leading digits comes back unchanged.
    struct Case {
        const char *Input, *Separator, *Expected;
    } cases[] = {{"0", ",", "0"},
                 {"999", ",", "999"},
                 {"1000", ",", "1,000"},
                 {"5824", ",", "5,824"},
                 {"123456", ",", "123,456"},
                 {"1234567", ",", "1,234,567"},
                 {"-1000", ",", "-1,000"},
                 {"+100000", ",", "+100,000"},
                 {"-999", ",", "-999"},
                 {"1234567.891234", ",", "1,234,567.891234"},
                 {"12345,5", ".", "12.345,5"},                 // the decimal separator already in place
                 {"1234567", "\u202f", "1\u202f234\u202f567"}, // a separator of several bytes
                 {"1234e+56789", ",", "1,234e+56789"},
                 {"", ",", ""},
                 {"-", ",", "-"},
                 {"INF", ",", "INF"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Input);
        EXPECT_EQ(GroupThousands(c.Input, c.Separator), c.Expected);
    }
}

TEST(DigitGrouping, CountsForTheCommandLine)
{
    EXPECT_EQ(WithThousands(0), "0");
    EXPECT_EQ(WithThousands(5824), "5,824");
    EXPECT_EQ(WithThousands(-1000), "-1,000");
    // The smallest value has no positive counterpart in long long, so negating it before grouping
    // would overflow.
    EXPECT_EQ(WithThousands(LLONG_MIN), "-9,223,372,036,854,775,808");
    EXPECT_EQ(WithThousands(LLONG_MAX), "9,223,372,036,854,775,807");
}
} // namespace
