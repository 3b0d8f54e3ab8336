// Help through the real windows: the topic tables, both help books, F1 and the help button of a
// dialog, F1 in the main window on a command, and the help commands.
#include "Common/commands_wx.h"
#include "Common/help_wx.h"
#include "Common/langres.h"
#include "Common/mainfrm_wx.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Platform/base/dirs.h"
#include "tests/support/wxtestenv.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpdata.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <optional>
#include <string>

namespace zorvik {
namespace {

// Every topic the program asks for, with the page that must answer it.
struct TopicPage {
    int topic;
    // Compared with the end of the page address only, because the help data puts the location
    // inside the book before it.
    const char* page;
};
// Used twice: to check the books themselves, and through PageOfTopic to check what the help window
// shows. A new topic needs a line here, or ExpectTopicShown fails for it.
constexpr TopicPage kTopicPages[] = {
    {kHelpTopicContents, "index.html"},
    {kHelpTopicUsers, "users.html"},
    {kHelpTopicTextFile, "textfile.html"},
    {kHelpTopicTextImportExport, "textimport.html"},
    {kHelpTopicSettings, "settings.html"},
    {kHelpTopicWriteTelephone, "telephone.html"},
    {kHelpTopicLumetraEntry, "lumetra_entry.html"},
    {kHelpTopicBriscaEntry, "brisca_entry.html"},
};

// Returns null for a topic without a line in the table; ExpectTopicShown checks for that before it
// compares pages.
const char* PageOfTopic(int topic) {
    for (const TopicPage& t : kTopicPages) {
        if (t.topic == topic)
            return t.page;
    }
    return nullptr;
}

TEST(HelpTopics, CommandsAndDialogsMapToTheirTopics) {
    // The topics are written as plain numbers, so a changed constant in the program is noticed
    // here. Command 0, which ConcernedCommand gives when none is concerned, has a topic as well.
    const std::pair<uint32_t, int> commands[] = {{ID_SETTINGS, 16},
                                                 {ID_WRITE_TELEPHONE, 17},
                                                 {ID_IMPORT_TEXT, 15},
                                                 {ID_EXPORT_TEXT, 15},
                                                 {ID_FILE_NEW, 1},
                                                 {ID_READ_TELEPHONE, 1},
                                                 {0, 1}};
    for (auto [command, topic] : commands)
        EXPECT_EQ(HelpTopicOfCommand(command), topic) << command;
    // Several dialogs may share a topic, as 103, 109, 112, 113 and 115 do, and dialog 0 still
    // yields one.
    const std::pair<uint32_t, int> dialogs[] = {
        {104, 16}, {1542, 19}, {106, 20}, {103, 12}, {109, 12}, {112, 12}, {113, 12},
        {115, 12}, {148, 14},  {147, 17}, {146, 1},  {100, 1},  {1545, 1}, {0, 1}};
    for (auto [dialog, topic] : dialogs)
        EXPECT_EQ(HelpTopicOfDialog(dialog), topic) << dialog;
}

// The parameter is true for German and false for English.
class HelpBookTest : public ::testing::TestWithParam<bool> {
protected:
    std::string BookPath() const {
        return JoinPath(ProgramDirectory(), GetParam() ? "ManualCG.htb" : "ManualCE.htb");
    }
};

TEST_P(HelpBookTest, EveryTopicHasItsPage) {
    // File system handlers are registered for the whole process and this test runs once per
    // language, so the flag keeps a second handler from being added. wxFileSystem takes ownership
    // of the handler.
    static bool archives = false;
    if (!archives) {
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        archives = true;
    }
    wxHtmlHelpData data;
    ASSERT_TRUE(data.AddBook(wxString::FromUTF8(BookPath())));
    for (const TopicPage& t : kTopicPages)
        EXPECT_TRUE(data.FindPageById(t.topic).EndsWith(t.page)) << t.topic << " in " << BookPath();
    // An id the book does not know gives an empty string, so the checks above cannot be met by
    // some default page.
    EXPECT_TRUE(data.FindPageById(99).empty());
}

// Watches the help dispatch and the help window; the book of the language under test.
class HelpDispatchTest : public HelpBookTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadLanguageLibrary(
            JoinPath(ProgramDirectory(), GetParam() ? kLanguageFileGerman : kLanguageFileEnglish)));
        InstallHelpDispatch();
        AppHelp().SetBookPath(BookPath());
        // The observer holds this fixture's address, so TearDown has to remove it before the
        // fixture is destroyed.
        AppHelp().SetObserver([this](const HelpRequest& r) { m_requests.push_back(r); });
    }
    void TearDown() override {
        AppHelp().SetObserver(nullptr);
        CloseAppHelp();
        // The condition is never true, so this simply handles events for 50 ms, which lets closed
        // and destroyed windows be deleted before the next test.
        test::PumpEventsUntil([] { return false; }, 50);
    }

    // The one request seen since the last call, and the page the help window shows.
    std::optional<HelpRequest> TakeRequest() {
        // Waits for the first request only, at most two seconds. If none comes, the count below is
        // 0 and the failure names it.
        test::PumpEventsUntil([this] { return !m_requests.empty(); }, 2000);
        // More than one request is an error too: a single F1 must not be answered both by a
        // control and by its window. The list is emptied on both ways out, so the next call starts
        // afresh.
        if (m_requests.size() != 1) {
            ADD_FAILURE() << m_requests.size() << " help requests";
            m_requests.clear();
            return std::nullopt;
        }
        HelpRequest r = m_requests.front();
        m_requests.clear();
        return r;
    }
    // Empty until the help window exists; the controller, its window and the page view are each
    // tested, as any of them may still be null.
    static wxString ShownPage() {
        wxHtmlHelpController* c = AppHelp().Controller();
        if (!c || !c->GetHelpWindow() || !c->GetHelpWindow()->GetHtmlWindow())
            return wxString();
        return c->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage();
    }
    // Takes the request first, because that pumps the events under which the help window opens.
    // The request must name a topic instead of asking for the contents, even when the topic's page
    // is the overview.
    void ExpectTopicShown(int topic) {
        std::optional<HelpRequest> r = TakeRequest();
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->contents);
        EXPECT_EQ(r->topic, topic);
        ASSERT_NE(PageOfTopic(topic), nullptr);
        EXPECT_TRUE(ShownPage().EndsWith(PageOfTopic(topic))) << ShownPage();
        ASSERT_NE(AppHelp().Controller(), nullptr);
        wxWindow* frame = wxGetTopLevelParent(AppHelp().Controller()->GetHelpWindow());
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->IsShown());
    }

    // Sends the key straight to the control's event handler, so the test does not depend on which
    // window has the keyboard focus. A char hook event travels up through the parents, which lets
    // a handler outside the control see it.
    static void PressF1(wxWindow* focus) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_F1;
        key.SetEventObject(focus);
        focus->GetEventHandler()->ProcessEvent(key);
    }

    // Filled by the observer and emptied by TakeRequest.
    std::vector<HelpRequest> m_requests;
};

TEST_P(HelpDispatchTest, F1AndTheHelpButtonOfADialogShowItsTopic) {
    // A dialog of the language file is known by its resource; one without a topic of its own
    // shows the overview.
    auto* about = new wxDialog;
    ASSERT_TRUE(LoadDialogResource(about, nullptr, IDD_ABOUTBOX));
    EXPECT_EQ(DialogResourceIdOf(about), IDD_ABOUTBOX);
    about->Show();
    wxWindow* modules = about->FindWindow(IDC_ABOUT_MODULES);
    ASSERT_NE(modules, nullptr);
    // F1 is pressed on a control inside the dialog, so the dialog has to be found from its child.
    PressF1(modules);
    ExpectTopicShown(kHelpTopicContents);
    about->Destroy();

    // The entry dialogs and the settings dialog, as their resources name them, with a help
    // button (control 9) and no help code of their own.
    for (auto [resource, topic] : {std::pair{1542u, 19}, {106u, 20}, {104u, 16}, {103u, 12}}) {
        // The resource number is given as the window's name, for example "1542";
        // DialogResourceIdOf must read it back from there, as this dialog is not loaded from a
        // resource.
        auto* dlg = new wxDialog(nullptr, wxID_ANY, "dialog", wxDefaultPosition, wxDefaultSize,
                                 wxDEFAULT_DIALOG_STYLE, wxString::Format("%u", resource));
        auto* name = new wxTextCtrl(dlg, 1000);
        auto* help = new wxButton(dlg, kHelpButtonId, "?");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(name);
        sizer->Add(help);
        dlg->SetSizerAndFit(sizer);
        dlg->Show();
        ASSERT_EQ(DialogResourceIdOf(dlg), resource);

        PressF1(name);
        ExpectTopicShown(topic);
        // The second way to the same topic: the click is sent to the button and travels up from
        // it, as nothing in this dialog handles it.
        wxCommandEvent click(wxEVT_BUTTON, kHelpButtonId);
        click.SetEventObject(help);
        help->GetEventHandler()->ProcessEvent(click);
        ExpectTopicShown(topic);
        dlg->Destroy();
    }
}

TEST_P(HelpDispatchTest, F1InTheMainWindowShowsTheTopicOfTheCommandConcerned) {
    setenv("ZORVIK_TEST", "1", 1);
    setenv("ZORVIK_SPLASH_MS", "50", 1);
    auto* frame = new CMainFrame;
    ASSERT_TRUE(frame->Create());
    // Must come before the events below, since the concerned command is worked out from the
    // toolbar and menu events of this frame.
    WatchConcernedCommand(frame);
    frame->Show();
    wxToolBar* toolbar = frame->GetToolBar();
    ASSERT_NE(toolbar, nullptr);

    // The pointer on a toolbar button.
    for (auto [command, topic] :
         {std::pair{ID_SETTINGS, 16}, {ID_WRITE_TELEPHONE, 17}, {ID_IMPORT_TEXT, 15}}) {
        ASSERT_NE(toolbar->FindById(WxIdFromCommand(command)), nullptr) << command;
        wxCommandEvent enter(wxEVT_TOOL_ENTER, toolbar->GetId());
        enter.SetEventObject(toolbar);
        // In a tool enter event the id is that of the toolbar; the tool under the pointer is
        // passed as the event's integer.
        enter.SetInt(WxIdFromCommand(command));
        toolbar->GetEventHandler()->ProcessEvent(enter);
        EXPECT_EQ(ConcernedCommand(), command);
        PressF1(toolbar);
        ExpectTopicShown(topic);
    }
    // An open menu on the text export.
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, WxIdFromCommand(ID_EXPORT_TEXT));
    highlight.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(highlight);
    PressF1(frame);
    ExpectTopicShown(kHelpTopicTextImportExport);
    // Closing the menu ends the highlight, so the pointer on the toolbar decides again in the next
    // step.
    wxMenuEvent closed(wxEVT_MENU_CLOSE, wxID_ANY);
    closed.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(closed);

    // F1 as the Help item's key, with the pointer on the settings button.
    wxCommandEvent onSettings(wxEVT_TOOL_ENTER, toolbar->GetId());
    onSettings.SetEventObject(toolbar);
    onSettings.SetInt(WxIdFromCommand(ID_SETTINGS));
    toolbar->GetEventHandler()->ProcessEvent(onSettings);
    // The same command opens the contents further down. Here it has to show the settings topic,
    // because the pointer is on that button.
    wxCommandEvent helpKey(wxEVT_MENU, WxIdFromCommand(ID_HELP));
    helpKey.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(helpKey);
    ExpectTopicShown(kHelpTopicSettings);

    // The pointer off the toolbar, no menu: the overview.
    wxCommandEvent leave(wxEVT_TOOL_ENTER, toolbar->GetId());
    leave.SetEventObject(toolbar);
    // wxWidgets reports -1 as the tool when the pointer leaves the toolbar.
    leave.SetInt(-1);
    toolbar->GetEventHandler()->ProcessEvent(leave);
    EXPECT_EQ(ConcernedCommand(), 0u);
    PressF1(frame);
    ExpectTopicShown(kHelpTopicContents);

    // Both help commands of the menu show the contents.
    for (uint32_t command : {ID_HELP_INDEX, ID_HELP}) {
        wxMenuItem* item = frame->GetMenuBar()->FindItem(WxIdFromCommand(command));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->IsEnabled());
        wxCommandEvent menu(wxEVT_MENU, WxIdFromCommand(command));
        menu.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(menu);
        std::optional<HelpRequest> r = TakeRequest();
        ASSERT_TRUE(r);
        // With no command concerned, both menu commands ask for the contents as such, unlike F1
        // just above, which asks for the overview by its topic.
        EXPECT_TRUE(r->contents);
        EXPECT_TRUE(ShownPage().EndsWith("index.html")) << ShownPage();
        // The page title differs between the books, which the file name index.html does not, so
        // this proves that the book of the right language is open.
        EXPECT_EQ(AppHelp().Controller()->GetHelpWindow()->GetHtmlWindow()->GetOpenedPageTitle(),
                  GetParam() ? wxString::FromUTF8("ZorvikE: Überblick")
                             : wxString("ZorvikE: overview"));
    }
    frame->Destroy();
}

auto LanguageName = [](const auto& info) { return std::string(info.param ? "German" : "English"); };
// Bool() runs each test with false and then true. The derived fixture needs its own line, because
// tests of a parameterised fixture are instantiated by the name of their suite.
INSTANTIATE_TEST_SUITE_P(BothBooks, HelpBookTest, ::testing::Bool(), LanguageName);
INSTANTIATE_TEST_SUITE_P(BothBooks, HelpDispatchTest, ::testing::Bool(), LanguageName);

} // namespace
} // namespace zorvik
