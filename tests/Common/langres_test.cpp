// Formatting of resource strings: each "%s" or "%d" by the next argument.
#include "Common/langres.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

TEST(FormatWithArgs, EachPlaceholderTakesTheNextArgumentAndNothingElseChanges) {
    struct Case {
        const char* format;
        std::vector<std::string> args;
        const char* text;
    } cases[] = {
        {"Column %d (%s) goes into %s.",
         {"2", "\"Name\"", "Name"},
         "Column 2 (\"Name\") goes into Name."},
        {"%s and %s", {"x"}, "x and "},
        {"read as %s", {"CP850", "unused"}, "read as CP850"},
        {"100% %x %", {"a"}, "100% %x %"},
        // An argument is put in as it stands, a placeholder in it too.
        {"(%s) %s", {"a%sb", "c"}, "(a%sb) c"},
        {"", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatWithArgs(c.format, c.args), c.text) << c.format;
}

} // namespace
} // namespace zorvik
