/*
 * Checks which primary language number GetUserLanguage derives from the locale variables, and what
 * it reports when the locale is unreadable. Each test uses a fresh state directory and a recording
 * interface, so that log text and message boxes can be inspected.
 */
#include "Common/zorvik.h"

#include "Common/errlog.h"
#include "Platform/base/dirs.h"
#include "tests/Common/recording_ui.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zorvik {
namespace {

TEST(UserLanguage, PrimaryLanguageOfTheUsersLocale) {
    setenv(kEnvStateDir, test::MakeTempDir("state").c_str(), 1);
    // LC_ALL and LC_MESSAGES take precedence over LANG, so they would hide the cases below.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    test::RecordingInterface ui;
    struct Case {
        const char* lang;
        uint16_t primary;
    } cases[] = {{"de_AT.UTF-8", 7}, {"de_CH", 7}, {"en_GB.UTF-8", 9}, {"C", 9},
                 {"fr_FR", 0x0C},    {"el_GR", 8}, {"ja_JP", 0}};
    for (const auto& c : cases) {
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(GetUserLanguage(), c.primary) << c.lang;
    }
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(test::ReadFile(LogFilePath()), "");
}

TEST(UserLanguage, UnreadableLocaleReportsError20AndGivesGerman) {
    setenv(kEnvStateDir, test::MakeTempDir("state").c_str(), 1);
    // LC_ALL outranks the other variables, so whatever LANG holds does not matter.
    setenv("LC_ALL", "not a locale", 1);
    test::RecordingInterface ui;
    EXPECT_EQ(GetUserLanguage(), 7);
    EXPECT_EQ(ui.Boxes().size(), 1u);
    EXPECT_NE(test::ReadFile(LogFilePath()).find("): Error ID: 20 (LastError=0x16))\r\n"),
              std::string::npos);
    unsetenv("LC_ALL");
}

} // namespace
} // namespace zorvik
