// The confirmation that can be switched off, with scripted answers of the dialog.
#include "Common/confirm.h"
#include "Common/resource.h"
#include "Common/settings.h"
#include "Common/uiface.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

// Stands in for the dialog: returns the scripted answer and tick, and counts the questions, so a
// test can tell an asked answer from a stored one.
class ScriptedConfirm : public CUserInterface {
public:
    int answer = IDOK;
    bool tick = false;
    int asked = 0;
    int MessageBox(const std::string&, const std::string&, unsigned) override { return IDOK; }
    int AskConfirmation(uint32_t caption, uint32_t text, bool& doNotAsk) override {
        ++asked;
        EXPECT_EQ(caption, 61396u);
        EXPECT_EQ(text, 61395u);
        // The tick is handed back with Cancel too, so a test can show that it counts only together
        // with OK.
        doNotAsk = tick;
        return answer;
    }
};

class Confirmation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(SettingsSetUp(IDS_REGISTRY_KEY), 0);
        SetUserInterface(&ui);
        g_setEntryDeleteWithoutQuery->WriteNumber(0);
    }
    void TearDown() override {
        // The installed pointer refers to a member of this fixture, so it is taken out before the
        // fixture is destroyed.
        SetUserInterface(nullptr);
        SettingsTearDown();
    }
    bool Ask() { return AskUnlessSuppressed(61396, 61395, g_setEntryDeleteWithoutQuery); }
    ScriptedConfirm ui;
};

TEST_F(Confirmation, OkWithTheBoxTickedSuppressesTheNextQuestion) {
    ui.tick = true;
    EXPECT_TRUE(Ask());
    EXPECT_EQ(g_setEntryDeleteWithoutQuery->ReadNumber(), 1);
    // True again with the count still at 1: this answer came from the setting.
    EXPECT_TRUE(Ask());
    EXPECT_EQ(ui.asked, 1);
}

TEST_F(Confirmation, OkWithoutTheBoxKeepsAskingAndCancelWritesNothing) {
    EXPECT_TRUE(Ask());
    EXPECT_EQ(g_setEntryDeleteWithoutQuery->ReadNumber(), 0);
    ui.answer = IDCANCEL;
    ui.tick = true;
    EXPECT_FALSE(Ask());
    EXPECT_EQ(g_setEntryDeleteWithoutQuery->ReadNumber(), 0);
    EXPECT_EQ(ui.asked, 2);
}

TEST_F(Confirmation, ASetSettingAnswersAtOnce) {
    g_setEntryDeleteWithoutQuery->WriteNumber(1);
    // Cancel is scripted so that a true result can come only from the setting.
    ui.answer = IDCANCEL;
    EXPECT_TRUE(Ask());
    EXPECT_EQ(ui.asked, 0);
}

} // namespace
} // namespace zorvik
