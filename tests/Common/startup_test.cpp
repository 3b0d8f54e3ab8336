/*
 * Checks how the start of the program picks its language from the locale, and what follows when
 * the language file is found or missing. Each start test first sets the locale and a fresh state
 * directory through environment variables, then calls BeginStartUp and looks at its result, the
 * loaded resources or the log. The order matters, because the start reads this environment. The
 * tests share one process, so variables, the registered user interface and language files already
 * loaded can carry over from one test to the next.
 */
#include "Common/startup.h"

#include "Common/errlog.h"
#include "Common/langres.h"
#include "Common/uiface.h"
#include "Platform/base/dirs.h"
#include "tests/Common/language_files.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <vector>

namespace zorvik {
namespace {

// Records every message box instead of showing it.
class CRecordingInterface final : public CUserInterface {
public:
    struct Box {
        std::string caption, text;
        unsigned style;
    };
    int MessageBox(const std::string& caption, const std::string& text, unsigned style) override {
        boxes.push_back({caption, text, style});
        // Answers as if the user had pressed OK, so the caller goes on without waiting.
        return IDOK;
    }
    std::vector<Box> boxes;
};

// The locale the program starts under, as the desktop session sets it.
void SetLocale(const char* lang) {
    // LC_ALL outranks LC_MESSAGES, which outranks LANG. Either one left over from the session
    // would hide the value set below.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", lang, 1);
}

// Test names from the locale of a case.
template <class Info> std::string LocaleName(const Info& info) {
    std::string name = info.param.locale;
    for (char& c : name) {
        // Test names may hold only letters, digits and underscores, so de_DE.UTF-8 becomes
        // de_DE_UTF_8. The cast keeps isalnum defined for bytes above 127.
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

// A fresh log for one test.
void UseFreshStateDirectory() {
    // Has to run before BeginStartUp, so that the log read afterwards holds the lines of this
    // start alone. setenv copies the text, so the temporary string may go.
    setenv(kEnvStateDir, test::MakeTempDir("state").c_str(), 1);
}

struct LanguageCase {
    const char* locale;
    bool german;
    const char* languageFile;
    const char* helpFile;
};

class InterfaceLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

// Country and encoding play no part: de_AT and de_CH choose the German files just as de_DE does.
// Languages other than German, and the plain C locale, fall back to English.
TEST_P(InterfaceLanguageTest, FollowsThePrimaryLanguageOfTheThreadLocale) {
    SetLocale(GetParam().locale);
    InterfaceLanguage lang = ChooseInterfaceLanguage(GetThreadLanguageId());
    EXPECT_EQ(lang.german, GetParam().german);
    EXPECT_STREQ(lang.languageFile, GetParam().languageFile);
    EXPECT_STREQ(lang.helpFile, GetParam().helpFile);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, InterfaceLanguageTest,
    ::testing::Values(LanguageCase{"de_DE.UTF-8", true, "ZorvkCG.dll", "ManualCG.htb"},
                      LanguageCase{"de_AT.UTF-8", true, "ZorvkCG.dll", "ManualCG.htb"},
                      LanguageCase{"de_CH", true, "ZorvkCG.dll", "ManualCG.htb"},
                      LanguageCase{"en_US.UTF-8", false, "ZorvkCE.dll", "ManualCE.htb"},
                      LanguageCase{"fr_FR.UTF-8", false, "ZorvkCE.dll", "ManualCE.htb"},
                      LanguageCase{"C", false, "ZorvkCE.dll", "ManualCE.htb"}),
    [](const auto& info) { return LocaleName(info); });

TEST(StartUp, GermanLocaleLoadsTheGermanLanguageFile) {
    SetLocale("de_AT.UTF-8");
    UseFreshStateDirectory();
    // Taken before the start, because a file loaded by an earlier test may still be loaded. The
    // checks below compare with this state instead of demanding that the English file is absent.
    const bool englishBefore = test::LanguageFileLoaded(kLanguageFileEnglish);
    StartUpState state;
    ASSERT_TRUE(BeginStartUp(state));
    EXPECT_TRUE(LanguageLibraryLoaded());
    EXPECT_TRUE(test::LanguageFileLoaded(kLanguageFileGerman));
    EXPECT_EQ(state.helpFilePath, JoinPath(ProgramDirectory(), "ManualCG.htb"));
    std::string log = test::ReadFile(LogFilePath());
    EXPECT_NE(log.find("Geladene Module:\r\n"), std::string::npos);
    EXPECT_NE(log.find("ZorvkCG.dll Version: "), std::string::npos);
    // The start does not load the file of the other language, so the report leaves it out
    // unless an earlier test of this process loaded it.
    EXPECT_EQ(test::LanguageFileLoaded(kLanguageFileEnglish), englishBefore);
    EXPECT_EQ(log.find("ZorvkCE.dll") != std::string::npos, englishBefore) << log;
    // The registry key name comes from the loaded file.
    EXPECT_FALSE(LoadResString(8).empty());
}

TEST(StartUp, MissingStringIdentifierReadsAsEmptyText) {
    SetLocale("en_US.UTF-8");
    UseFreshStateDirectory();
    StartUpState state;
    ASSERT_TRUE(BeginStartUp(state));
    // Shows that the language file is loaded and delivers text. The empty results that follow thus
    // come from unknown identifiers and not from a failed load.
    EXPECT_FALSE(LoadResString(kGeneralErrorStringId).empty());
    EXPECT_EQ(LoadResString(12345), "");
    EXPECT_EQ(LoadResString(0), "");
    EXPECT_TRUE(LoadResData("XRC", 9999).empty());
    // Here the kind of resource is unknown, while the line before asks for an unknown number of a
    // known kind. The last check finds number 100 under XRC, so neither result is due to the
    // lookup as a whole.
    EXPECT_TRUE(LoadResData("NOSUCHKIND", 100).empty());
    EXPECT_FALSE(LoadResData("XRC", 100).empty());
}

struct MissingCase {
    const char* locale;
    const char* message;
};

class MissingLanguageFileTest : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingLanguageFileTest, EndsTheStartWithTheMessageAndTwoLogLines) {
    SetLocale(GetParam().locale);
    UseFreshStateDirectory();
    // A new, empty program directory makes the search for the language file fail without touching
    // the real files.
    setenv(kEnvProgramDir, test::MakeTempDir("program").c_str(), 1);
    CRecordingInterface ui;
    // Registered before the start, since the message box appears during BeginStartUp.
    SetUserInterface(&ui);
    StartUpState state;
    bool started = BeginStartUp(state);
    // Undone before the first ASSERT, which could leave the test early. Otherwise the global
    // pointer would outlive the local object, and later tests would look for their files in the
    // empty directory.
    SetUserInterface(nullptr);
    unsetenv(kEnvProgramDir);

    EXPECT_FALSE(started);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, GetParam().message);
    // The style packs icon and buttons into one number, so each part is masked out and compared on
    // its own.
    EXPECT_EQ(ui.boxes[0].style & MB_ICONMASK, MB_ICONSTOP);
    EXPECT_EQ(ui.boxes[0].style & MB_TYPEMASK, MB_OK);

    std::string log = test::ReadFile(LogFilePath());
    std::vector<std::string> lines;
    // Splits the log at CR LF and steps over both characters. A last line without its line end
    // fails the test instead of being dropped.
    for (size_t pos = 0; pos < log.size();) {
        size_t end = log.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(log.substr(pos, end - pos));
        pos = end + 2;
    }
    ASSERT_EQ(lines.size(), 2u) << log;
    for (const std::string& line : lines)
        ASSERT_NE(line.find(" : "), std::string::npos);
    // Compares only what follows the first separator; the 3 is the length of " : ". The part in
    // front is left unchecked.
    EXPECT_EQ(lines[0].substr(lines[0].find(" : ") + 3), std::string(80, '+'));
    // The log line is German under the English locale too; only the message box follows the
    // language.
    EXPECT_EQ(lines[1].substr(lines[1].find(" : ") + 3), "Programm gestartet.");
}

INSTANTIATE_TEST_SUITE_P(
    Languages, MissingLanguageFileTest,
    ::testing::Values(MissingCase{"de_DE.UTF-8", "Sprach-DLL konnte nicht gefunden werden."},
                      MissingCase{"en_GB.UTF-8", "Language-DLL could not be found."}),
    [](const auto& info) { return LocaleName(info); });

} // namespace
} // namespace zorvik
