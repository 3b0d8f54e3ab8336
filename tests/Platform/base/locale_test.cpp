/*
 * Checks the conversion between POSIX locale names and numeric language ids, and the choice of id
 * for the user and for each thread. The first two tests call the conversions directly with fixed
 * tables and touch no shared state. The others go through a fixture that rewrites environment
 * variables, which belong to the whole process, so no other thread may read the environment while
 * they change it. The id set for a thread also outlives a test unless it is cleared.
 */
#include "Platform/base/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace zorvik {
namespace {

struct LocaleCase {
    const char* name;
    LANGID id;
};

TEST(Locale, LocaleNamesMapToLanguageIds) {
    // The low ten bits hold the language and the bits above them the regional variant: de_AT is (3
    // << 10) | 0x07 = 0x0C07. An unknown territory falls back to the language's default, so de_XX
    // equals de. Letter case, encoding and modifier don't matter. ja_JP and sr_RS succeed too,
    // with 0x0400, whose language bits are zero.
    const LocaleCase cases[] = {
        {"de_DE.UTF-8", 0x0407}, {"de_AT", 0x0C07},       {"de_CH.utf8", 0x0807},
        {"de", 0x0407},          {"de_XX", 0x0407},       {"DE_at.ISO-8859-1", 0x0C07},
        {"en_US.UTF-8", 0x0409}, {"en_GB", 0x0809},       {"en_IE@euro", 0x1809},
        {"C", 0x0409},           {"POSIX", 0x0409},       {"C.UTF-8", 0x0409},
        {"da_DK", 0x0406},       {"fi_FI.UTF-8", 0x040B}, {"nb_NO", 0x0414},
        {"nn_NO", 0x0814},       {"no_NO", 0x0414},       {"sv_SE", 0x041D},
        {"sv_FI", 0x081D},       {"el_GR.UTF-8", 0x0408}, {"es_ES", 0x0C0A},
        {"es_MX", 0x080A},       {"es", 0x0C0A},          {"fr_FR", 0x040C},
        {"fr_CA", 0x0C0C},       {"it_IT", 0x0410},       {"it_CH", 0x0810},
        {"nl_NL", 0x0413},       {"nl_BE", 0x0813},       {"pt_BR", 0x0416},
        {"pt_PT", 0x0816},       {"ja_JP.UTF-8", 0x0400}, {"sr_RS@latin", 0x0400},
    };
    for (const auto& c : cases) {
        // Zero is no expected id, so a call that returns true without storing a result fails the
        // comparison.
        LANGID id = 0;
        EXPECT_TRUE(LanguageIdFromLocaleName(c.name, id)) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    // These are malformed, unlike de_XX above, which has the right shape and is accepted.
    for (const char* bad : {"", "d", "1234", "/usr/lib/locale/x", "de_", "de-DE", "de_D"}) {
        LANGID id = 0;
        EXPECT_FALSE(LanguageIdFromLocaleName(bad, id)) << bad;
    }
}

TEST(Locale, EnglishNamesAndLocaleNames) {
    EXPECT_EQ(GetLanguageEnglishName(0x0C07), "German");
    EXPECT_EQ(GetLanguageEnglishName(0x0409), "English");
    EXPECT_EQ(GetLanguageEnglishName(0x0814), "Norwegian");
    EXPECT_EQ(GetLanguageEnglishName(0x0400), "");
    EXPECT_EQ(GetLanguageLocaleName(0x0C07), "de_AT");
    // With no variant bits set, the id gets the locale of the language's default country.
    EXPECT_EQ(GetLanguageLocaleName(0x0007), "de_DE");
    EXPECT_EQ(GetLanguageLocaleName(0x0814), "nn_NO");
    EXPECT_EQ(GetLanguageLocaleName(0x0C0A), "es_ES");
    EXPECT_EQ(GetLanguageLocaleName(0x0411), "");
}

// Sets the three locale variables for one test and restores them afterwards.
class LocaleEnv : public ::testing::Test {
protected:
    void SetUp() override {
        // A variable that was unset keeps m_had false, so TearDown can tell it from one set to an
        // empty string. The value is copied because a later setenv may invalidate the pointer from
        // getenv.
        for (int i = 0; i < 3; ++i)
            if (const char* v = std::getenv(kVars[i]))
                m_saved[i] = v, m_had[i] = true;
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i)
            m_had[i] ? setenv(kVars[i], m_saved[i].c_str(), 1) : unsetenv(kVars[i]);
    }
    // Null removes a variable, while "" leaves it set but empty; the tests need both.
    void Set(const char* all, const char* messages, const char* lang) {
        const char* values[3] = {all, messages, lang};
        for (int i = 0; i < 3; ++i)
            values[i] ? setenv(kVars[i], values[i], 1) : unsetenv(kVars[i]);
    }

    // In order of precedence; Set and m_saved use the same indexes.
    static constexpr const char* kVars[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string m_saved[3];
    bool m_had[3] = {};
};

TEST_F(LocaleEnv, FirstSetVariableWins) {
    // An empty variable counts as unset: the third row passes over two of them and reaches de_CH.
    // With nothing set, the answer is US English and still a success.
    struct Case {
        const char *all, *messages, *lang;
        LANGID id;
    } cases[] = {
        {"de_AT.UTF-8", "fr_FR", "en_US", 0x0C07},
        {nullptr, "fr_FR", "en_US", 0x040C},
        {"", "", "de_CH", 0x0807},
        {nullptr, nullptr, nullptr, 0x0409},
    };
    for (const auto& c : cases) {
        Set(c.all, c.messages, c.lang);
        LANGID id = 0;
        EXPECT_TRUE(GetUserDefaultLanguageId(id));
        EXPECT_EQ(id, c.id) << (c.lang ? c.lang : "(none)");
        // This thread has no id of its own here, so its answer must follow each change of the
        // environment.
        EXPECT_EQ(GetThreadLanguageId(), c.id);
    }
}

TEST_F(LocaleEnv, UnreadableLocaleFails) {
    Set(nullptr, nullptr, "12_34");
    LANGID id = 0;
    uint32_t code = 0;
    EXPECT_FALSE(GetUserDefaultLanguageId(id, &code));
    EXPECT_NE(code, 0u);
    // The thread query can't report failure, so it falls back to US English.
    EXPECT_EQ(GetThreadLanguageId(), kLangIdEnglishUS);
}

TEST_F(LocaleEnv, ThreadLanguageIsPerThread) {
    Set(nullptr, nullptr, "en_GB.UTF-8");
    SetThreadLanguageId(0x0407);
    LANGID other = 0;
    // The join comes before other is read, so the two threads never touch it at once. The new
    // thread has no id of its own and takes en_GB from LANG.
    std::thread([&] { other = GetThreadLanguageId(); }).join();
    EXPECT_EQ(GetThreadLanguageId(), 0x0407);
    EXPECT_EQ(other, 0x0809);
    // Zero drops the thread's own id, which also keeps it from leaking into later tests on this
    // thread.
    SetThreadLanguageId(0);
    EXPECT_EQ(GetThreadLanguageId(), 0x0809);
}

} // namespace
} // namespace zorvik
