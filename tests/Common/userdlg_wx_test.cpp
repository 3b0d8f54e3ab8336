// The users' dialogs through their windows: the first start makes a user and shows him in the
// status bar, a later start asks for the login, the password change and the deletion of the
// logged-in user, and the password query for a file's owner.
#include "Common/commands_wx.h"
#include "Common/langres.h"
#include "Common/mainfrm_wx.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/security.h"
#include "Common/settingsdlg_wx.h"
#include "Common/uiface_wx.h"
#include "Common/userdlg_wx.h"
#include "Common/zorvik_wx.h"
#include "DocVwIF/docusers.h"
#include "DocVwIF/famdoc.h"
#include "Platform/base/dirs.h"
#include "Platform/framework/view.h"
#include "tests/Common/program_start_wx.h"
#include "tests/support/modal_script_wx.h"
#include "tests/support/testenv.h"
#include "tests/support/wxtestenv.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/mdi.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace zorvik {
namespace {

using test::kName;
using test::kPassword;
using test::ModalScript;
using test::ProgramStartTest;

// A view that is a window inside a phonebook's frame, as the list views are.
class WindowView final : public wxWindow, public CView {
public:
    // As a child window it is destroyed together with the frame, and as a CView it can be added to
    // a document. The deletion test needs both sides to see the window go with its document.
    explicit WindowView(wxWindow* frame) : wxWindow(frame, wxID_ANY) {}
    void OnUpdate(CView*, uint32_t, void*) override {}
};

TEST_F(ProgramStartTest, FirstStartMakesAUserAndShowsHimInTheStatusBar) {
    // The steps are queued here and run in this order while Start() shows the dialogs. Each
    // answers one window, so a dialog that comes twice needs two steps, and Done() tells whether
    // all were used.
    ModalScript script;
    script
        .On<CLoginDlg>([&](CLoginDlg& login) {
            EXPECT_EQ(login.Mode(), LoginMode::FirstUser);
            EXPECT_EQ(login.GetTitle(), ResString(kStrFirstUserCaption));
            // There is no user yet to choose from, so the button for the list is off.
            EXPECT_FALSE(login.FindWindow(IDC_LOGIN_USER_LIST)->IsEnabled());
            EXPECT_NE(login.FindWindow(9), nullptr) << "help button";
            script.Click(login, wxID_OK); // no name yet
        })
        .Message(kMsgEmptyName)
        .On<CLoginDlg>([&](CLoginDlg& login) {
            ModalScript::Type(login, IDC_USER_NAME, kName);
            ModalScript::Type(login, IDC_PASSWORD, kPassword);
            script.Click(login, wxID_OK);
        })
        .On<CPasswordConfirmDlg>([&](CPasswordConfirmDlg& confirm) {
            // Differs from the password just typed. The confirmation is asked again after the
            // message, and the login dialog does not come back.
            ModalScript::Type(confirm, IDC_PASSWORD, "geheim!");
            script.Click(confirm, wxID_OK);
        })
        .Message(kMsgWrongPassword)
        .On<CPasswordConfirmDlg>([&](CPasswordConfirmDlg& confirm) {
            ModalScript::Type(confirm, IDC_PASSWORD, kPassword);
            script.Click(confirm, wxID_OK);
        });
    // rfind() with position 0 finds a match only at the very start, so this checks that the path
    // begins with the data directory.
    EXPECT_EQ(UserFilePath().rfind(DataDirectory(), 0), 0u);
    Start();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(UserPane(), wxString::FromUTF8("User: Jürgen"));
    EXPECT_TRUE(Enabled(ID_CHANGE_PASSWORD));
    EXPECT_TRUE(Enabled(ID_DELETE_USER));
    Finish();
    // One user makes a file of exactly one record, with nothing before or after it.
    EXPECT_EQ(test::ReadFile(UserFilePath()).size(), kUserRecordSize);
}

TEST_F(ProgramStartTest, NameOf19AndPasswordOf9CharactersAreTakenWhole) {
    const std::string name = "Maximilian Musterma"; // 19 characters
    const std::string password = "123456789";
    ModalScript script;
    script
        .On<CLoginDlg>([&](CLoginDlg& login) {
            // The boxes take no more than the user record holds: typing one character after
            // the other, the extra ones are refused.
            auto typeInto = [&](uint32_t id, const std::string& keys) {
                // Typed through WriteText() one character at a time, as a user would, so that the
                // box's own length limit is what refuses the rest.
                auto* box = dynamic_cast<wxTextCtrl*>(login.FindWindow(static_cast<int>(id)));
                ASSERT_NE(box, nullptr);
                for (char c : keys)
                    box->WriteText(FromCp1252(std::string(1, c)));
            };
            // 21 characters are typed and 19 stay. For the password it is 10 typed and 9 kept.
            typeInto(IDC_USER_NAME, name + "nn");
            typeInto(IDC_PASSWORD, password + "0");
            EXPECT_EQ(ModalScript::Text(login, IDC_USER_NAME), name);
            EXPECT_EQ(ModalScript::Text(login, IDC_PASSWORD), password);
            script.Click(login, wxID_OK);
        })
        .On<CPasswordConfirmDlg>([&](CPasswordConfirmDlg& confirm) {
            ModalScript::Type(confirm, IDC_PASSWORD, password);
            script.Click(confirm, wxID_OK);
        });
    Start();
    EXPECT_TRUE(script.Done());
    Finish();

    // A second start in the same process. It reads the user back from the file, so a name or
    // password cut short on the way would fail here.
    ExpectLogin(script, password, name);
    Start();
    EXPECT_TRUE(script.Done());
    ASSERT_TRUE(Users().IsLoggedIn());
    EXPECT_EQ(Users().CurrentUser()->GetName(), name);
    EXPECT_EQ(UserPane(), wxString("User: ") + name);
    Finish();
}

TEST_F(ProgramStartTest, LaterStartAsksForTheLoginAndRefusesAWrongPassword) {
    // The file has to be there before Start(), which otherwise takes the first-user path.
    MakeUserFile();
    ModalScript script;
    ExpectLogin(script, "falsch");
    // Only the password is typed again: the dialog that returns after the message still has the
    // user.
    script.Message(kMsgWrongPassword).On<CLoginDlg>([&](CLoginDlg& login) {
        ModalScript::Type(login, IDC_PASSWORD, kPassword);
        script.Click(login, wxID_OK);
    });
    Start();
    EXPECT_TRUE(script.Done());
    ASSERT_TRUE(Users().IsLoggedIn());
    EXPECT_EQ(Users().CurrentUser()->GetName(), kName);
    EXPECT_EQ(UserPane(), wxString::FromUTF8("User: Jürgen"));
    Finish();
}

TEST_F(ProgramStartTest, CancelledLoginLeavesNobodyAndTheUserCommandsDisabled) {
    MakeUserFile();
    ModalScript script;
    // Cancelling the list does not end the login. The login dialog follows with an empty name and
    // needs its own cancel.
    script.On<CUserListDlg>([&](CUserListDlg& list) { script.Click(list, wxID_CANCEL); })
        .On<CLoginDlg>([&](CLoginDlg& login) {
            EXPECT_EQ(ModalScript::Text(login, IDC_USER_NAME), "");
            script.Click(login, wxID_CANCEL);
        });
    Start();
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(Users().IsLoggedIn());
    // The label stays in the pane with nothing after it.
    EXPECT_EQ(UserPane(), "User: ");
    EXPECT_FALSE(Enabled(ID_CHANGE_PASSWORD));
    EXPECT_FALSE(Enabled(ID_DELETE_USER));

    // Log in (32773) asks for the list again; its new-user button turns it into a new user.
    script.On<CUserListDlg>([&](CUserListDlg& list) { script.Click(list, IDC_USER_LIST_NEW); })
        .On<CLoginDlg>([&](CLoginDlg& login) {
            EXPECT_EQ(login.Mode(), LoginMode::FirstUser);
            EXPECT_FALSE(login.FindWindow(IDC_LOGIN_USER_LIST)->IsEnabled());
            // No password is typed, and still the message is about the name, so the name is
            // checked first. It is taken because the user file already holds this user.
            ModalScript::Type(login, IDC_USER_NAME, kName);
            script.Click(login, wxID_OK);
        })
        .Message(kMsgNameTaken)
        .On<CLoginDlg>([&](CLoginDlg& login) { script.Click(login, wxID_CANCEL); });
    RunCommand(ID_LOGIN);
    EXPECT_TRUE(script.Done());
    // The refused name and the cancel leave the state as it was before the command.
    EXPECT_FALSE(Users().IsLoggedIn());
    Finish();
}

TEST_F(ProgramStartTest, ChangePasswordAndDeleteUserThroughTheirDialogs) {
    MakeUserFile();
    ModalScript script;
    ExpectLogin(script, kPassword);
    Start();
    ASSERT_TRUE(script.Done());
    ASSERT_TRUE(Users().IsLoggedIn());

    script
        .On<CChangePasswordDlg>([&](CChangePasswordDlg& dlg) {
            // The label has to show the logged-in user, since the dialog has no box for choosing
            // another.
            auto* user = dynamic_cast<wxStaticText*>(dlg.FindWindow(IDC_CHANGE_PASSWORD_USER));
            ASSERT_NE(user, nullptr);
            EXPECT_EQ(user->GetLabel(), wxString::FromUTF8("Jürgen"));
            // The boxes take 10 characters, one more than a password has.
            ModalScript::Type(dlg, IDC_NEW_PASSWORD, "1234567890");
            ModalScript::Type(dlg, IDC_REPEATED_PASSWORD, "1234567890");
            // Both entries are equal, so the length alone is at fault: 10 characters against a
            // limit of 9. It is reported with the message for a wrong password.
            script.Click(dlg, wxID_OK);
        })
        .Message(kMsgWrongPassword)
        .On<CChangePasswordDlg>([&](CChangePasswordDlg& dlg) {
            // The focus tells which entry was refused: the new password when it is too long, the
            // repeated one when the two differ.
            EXPECT_TRUE(ModalScript::HasFocusInWindow(dlg, IDC_NEW_PASSWORD));
            ModalScript::Type(dlg, IDC_NEW_PASSWORD, "neu");
            ModalScript::Type(dlg, IDC_REPEATED_PASSWORD, "anders");
            script.Click(dlg, wxID_OK);
        })
        .Message(kMsgPasswordsDiffer)
        .On<CChangePasswordDlg>([&](CChangePasswordDlg& dlg) {
            EXPECT_TRUE(ModalScript::HasFocusInWindow(dlg, IDC_REPEATED_PASSWORD));
            // Only the repetition is typed again. The new password "neu" is still in its box, and
            // the two now agree.
            ModalScript::Type(dlg, IDC_REPEATED_PASSWORD, "neu");
            script.Click(dlg, wxID_OK);
        });
    RunCommand(ID_CHANGE_PASSWORD);
    EXPECT_TRUE(script.Done());
    // Checked on the logged-in user's record: the new password fits and the old one no longer
    // does.
    EXPECT_TRUE(PasswordMatches(*Users().CurrentUser(), "neu"));
    EXPECT_FALSE(PasswordMatches(*Users().CurrentUser(), kPassword));

    // Two phonebooks, one with unsaved changes and a window of its own: both close without a
    // question, and the window goes with its document.
    CDocManager* templates = AppDocManager();
    ASSERT_NE(templates, nullptr);
    CDocument* brisca = CreateFamilyDocument(templates->GetTemplate(0));
    CDocument* lumetra = CreateFamilyDocument(templates->GetTemplate(1));
    ASSERT_TRUE(brisca && lumetra);
    // The flag alone stands for unsaved changes; a document with it would normally ask before it
    // closes.
    lumetra->SetModifiedFlag();
    auto* child = new wxMDIChildFrame(App().MainFrame(), wxID_ANY, "Lumetra");
    lumetra->AddView(new WindowView(child));
    child->Show();
    // The weak reference turns null when the window is destroyed, so it can be tested after the
    // frame is gone, where a plain pointer could not.
    wxWeakRef<wxWindow> window(child);

    // No must leave everything in place: the login, the changed document and its window.
    script.Message(kMsgDeleteUserQuestion, wxID_NO);
    RunCommand(ID_DELETE_USER);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(Users().IsLoggedIn());
    EXPECT_EQ(templates->GetTemplate(1)->GetDocumentCount(), 1u);
    EXPECT_TRUE(window);

    script.Message(kMsgDeleteUserQuestion, wxID_YES);
    // The single scripted answer belongs to the deletion question, so a further question about the
    // changed phonebook would find no step.
    RunCommand(ID_DELETE_USER);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(Users().IsLoggedIn());
    EXPECT_EQ(Users().GetCount(), 0);
    EXPECT_EQ(templates->GetTemplate(0)->GetDocumentCount(), 0u);
    EXPECT_EQ(templates->GetTemplate(1)->GetDocumentCount(), 0u);
    // The documents are gone when the command returns, but the frame's deletion may wait for the
    // event loop, so events are pumped until the reference is null.
    EXPECT_TRUE(test::PumpEventsUntil([&] { return !window; }));
    EXPECT_EQ(UserPane(), "User: ");
    EXPECT_FALSE(Enabled(ID_CHANGE_PASSWORD));
    EXPECT_FALSE(Enabled(ID_DELETE_USER));
    Finish();
    // The only record was deleted, so none is left to write; compare the one record after the
    // first start.
    EXPECT_EQ(test::ReadFile(UserFilePath()).size(), 0u);
}

TEST_F(ProgramStartTest, OwnerPasswordIsAskedUntilItIsRight) {
    MakeUserFile();
    CUserRecord owner;
    ModalScript script;
    script.On<CUserListDlg>([&](CUserListDlg& list) { script.Click(list, wxID_CANCEL); })
        .On<CLoginDlg>([&](CLoginDlg& login) { script.Click(login, wxID_CANCEL); });
    Start();
    // A copy of the record, taken once the start has read the user file. Nobody is logged in, so
    // the later questions depend on this record alone.
    owner = *Users().GetUser(0);

    // Through the core's question: the query shows the owner, a wrong password is answered with
    // 61232 and asked again.
    script
        .On<CPasswordQueryDlg>([&](CPasswordQueryDlg& query) {
            auto* name = dynamic_cast<wxStaticText*>(query.FindWindow(IDC_QUERY_OWNER));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->GetLabel(), wxString::FromUTF8("Jürgen"));
            ModalScript::Type(query, IDC_PASSWORD, "falsch");
            script.Click(query, wxID_OK);
        })
        .Message(kMsgWrongPassword)
        .On<CPasswordQueryDlg>([&](CPasswordQueryDlg& query) {
            ModalScript::Type(query, IDC_PASSWORD, kPassword);
            script.Click(query, wxID_OK);
        });
    // The steps were queued first because the call returns only after the dialogs are answered.
    // True means that the right password was given in the end.
    EXPECT_TRUE(QueryOwnerPassword(owner));
    EXPECT_TRUE(script.Done());

    script.On<CPasswordQueryDlg>([&](CPasswordQueryDlg& q) { script.Click(q, wxID_CANCEL); });
    // Cancel ends the asking at once and counts as a refusal.
    EXPECT_FALSE(QueryOwnerPassword(owner));
    EXPECT_TRUE(script.Done());

    // Given the owner's record, the dialog itself keeps a wrong password out.
    {
        CPasswordQueryDlg dlg;
        // With the record passed in, the dialog can compare the password itself. The dialog file
        // test below passes null in its place.
        ASSERT_TRUE(dlg.Create(App().MainFrame(), owner.GetName(), &owner));
        script
            .On<CPasswordQueryDlg>([&](CPasswordQueryDlg& query) {
                ModalScript::Type(query, IDC_PASSWORD, "falsch");
                script.Click(query, wxID_OK);
            })
            .Message(kMsgWrongPassword)
            .On<CPasswordQueryDlg>([&](CPasswordQueryDlg& query) {
                // The old entry is still in the box, so this is the same dialog, kept open after
                // the message, and not a new one.
                EXPECT_EQ(ModalScript::Text(query, IDC_PASSWORD), "falsch");
                ModalScript::Type(query, IDC_PASSWORD, kPassword);
                script.Click(query, wxID_OK);
            });
        EXPECT_EQ(dlg.ShowModal(), wxID_OK);
        EXPECT_TRUE(script.Done());
    }
    Finish();
}

// The parameter is the name of a language file, so the test runs once for each language.
class DialogFileTest : public ::testing::TestWithParam<const char*> {};

// Every dialog of the users and the settings loads from both language files with its controls
// (its Create checks them) and its help button.
TEST_P(DialogFileTest, UserAndSettingsDialogsLoadWithTheirControlsAndHelpButton) {
    ASSERT_TRUE(LoadLanguageLibrary(JoinPath(ProgramDirectory(), GetParam())));
    CUserRecord record;
    record.SetName(kName);
    // The dialogs are only created, never shown, so no script is needed. They have no parent and
    // end with the test.
    CLoginDlg login;
    ASSERT_TRUE(login.Create(nullptr, LoginMode::FirstUser));
    EXPECT_EQ(login.GetTitle(), ResString(kStrFirstUserCaption));
    CUserListDlg list;
    ASSERT_TRUE(list.Create(nullptr));
    CPasswordConfirmDlg confirm;
    ASSERT_TRUE(confirm.Create(nullptr, record));
    CPasswordQueryDlg query;
    ASSERT_TRUE(query.Create(nullptr, kName, nullptr));
    CChangePasswordDlg change;
    ASSERT_TRUE(change.Create(nullptr));
    CSettingsDlg settings;
    ASSERT_TRUE(settings.Create(nullptr));
    for (wxDialog* dlg :
         std::initializer_list<wxDialog*>{&login, &list, &confirm, &query, &change, &settings}) {
        EXPECT_FALSE(dlg->GetTitle().empty());
        // 9 is the help button's number in the dialog resources. The cast also makes sure that the
        // control is a button and not just something with that number.
        EXPECT_NE(dynamic_cast<wxButton*>(dlg->FindWindow(9)), nullptr) << dlg->GetTitle();
        EXPECT_NE(dlg->FindWindow(wxID_OK), nullptr) << dlg->GetTitle();
        EXPECT_NE(dlg->FindWindow(wxID_CANCEL), nullptr) << dlg->GetTitle();
    }
}

// The suffix is cut to the first seven characters of the file name, because gtest allows only
// letters, digits and underscores there and an extension's dot would break it. The two names must
// differ within those seven.
INSTANTIATE_TEST_SUITE_P(BothFiles, DialogFileTest,
                         ::testing::Values(kLanguageFileEnglish, kLanguageFileGerman),
                         [](const auto& info) { return std::string(info.param).substr(0, 7); });

} // namespace
} // namespace zorvik
