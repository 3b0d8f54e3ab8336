// Test support of the window tests: a start of the whole program in this process, with its own
// data and config directories, and the answers its login dialog needs.
#pragma once

#include "Common/commands_wx.h"
#include "Common/langres.h"
#include "Common/mainfrm_wx.h"
#include "Common/resource.h"
#include "Common/security.h"
#include "Common/userdlg_wx.h"
#include "Common/zorvik_wx.h"
#include "DocVwIF/docusers.h"
#include "Platform/base/dirs.h"
#include "tests/support/modal_script_wx.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zorvik::test {

constexpr const char* kName = "J\xFCrgen"; // Jürgen, in CP1252
constexpr const char* kPassword = "geheim";

// A start of the whole program in this process, with its own data and config directories.
class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* var : {kEnvDataDir, kEnvConfigDir, "ZORVIK_TEST"}) {
            const char* old = std::getenv(var);
            saved_.push_back({var, old ? std::string(old) : std::string(), old != nullptr});
            setenv(var, MakeTempDir("users").c_str(), 1);
        }
        // A short start-up screen.
        setenv("ZORVIK_TEST", "1", 1);
        setenv("ZORVIK_SPLASH_MS", "100", 1);
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "en_US.UTF-8", 1);
        ASSERT_TRUE(LoadLanguageLibrary(JoinPath(ProgramDirectory(), kLanguageFileEnglish)));
    }
    void TearDown() override {
        for (const Saved& s : saved_) {
            if (s.had)
                setenv(s.var, s.value.c_str(), 1);
            else
                unsetenv(s.var);
        }
    }

    static CZorvikApp& App() { return static_cast<CZorvikApp&>(*wxTheApp); }
    // Runs the start steps; the script answers the dialogs they show.
    static void Start() {
        ASSERT_TRUE(App().OnInit());
        ASSERT_NE(App().MainFrame(), nullptr);
    }
    // Closes the main window and runs the exit steps.
    static void Finish() {
        App().CallAfter([] { App().MainFrame()->Close(); });
        App().OnRun();
        App().OnExit();
    }
    static wxString UserPane() {
        return App().MainFrame()->GetStatusBar()->GetStatusText(CMainFrame::kPaneUser);
    }
    // The user file with one user, made through the core.
    static void MakeUserFile() {
        Users().Clear();
        ASSERT_TRUE(AddNewUser(kName, kPassword));
        ASSERT_TRUE(SaveUserList());
        Users().Clear();
    }
    static bool Enabled(uint32_t command) {
        wxUpdateUIEvent update(WxIdFromCommand(command));
        update.SetEventObject(App().MainFrame());
        App().MainFrame()->ProcessWindowEvent(update);
        return update.GetSetEnabled() && update.GetEnabled();
    }
    static void RunCommand(uint32_t command) {
        wxCommandEvent event(wxEVT_MENU, WxIdFromCommand(command));
        App().MainFrame()->ProcessWindowEvent(event);
    }
    // Login at a start with a user file of one user, NAME: the user list comes up at once, its
    // name is taken, then PASSWORD.
    static void ExpectLogin(ModalScript& script, const std::string& password,
                            const std::string& name = kName) {
        script
            .On<CUserListDlg>([&script](CUserListDlg& list) {
                auto* names = dynamic_cast<wxListBox*>(list.FindWindow(IDC_USER_LIST));
                ASSERT_NE(names, nullptr);
                ASSERT_EQ(names->GetCount(), 1u);
                EXPECT_EQ(names->GetSelection(), 0);
                script.Click(list, wxID_OK);
            })
            .On<CLoginDlg>([&script, password, name](CLoginDlg& login) {
                EXPECT_EQ(login.Mode(), LoginMode::Login);
                EXPECT_EQ(ModalScript::Text(login, IDC_USER_NAME), name);
                EXPECT_TRUE(ModalScript::HasFocusInWindow(login, IDC_PASSWORD));
                ModalScript::Type(login, IDC_PASSWORD, password);
                script.Click(login, wxID_OK);
            });
    }

    // Login at a start cancelled: first the user list when a user file exists, then the login.
    static void ExpectCancelledLogin(ModalScript& script, bool userList) {
        if (userList)
            script.On<CUserListDlg>(
                [&script](CUserListDlg& list) { script.Click(list, wxID_CANCEL); });
        script.On<CLoginDlg>([&script](CLoginDlg& login) { script.Click(login, wxID_CANCEL); });
    }

private:
    struct Saved {
        const char* var;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved_;
};

} // namespace zorvik::test
