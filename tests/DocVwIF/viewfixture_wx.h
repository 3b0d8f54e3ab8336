// Shared pieces of the phonebook window tests: the English language file, a main window, both
// templates with their frame factories, a logged-in user, the program's own dialogs as the user
// interface (recording which messages they show) and the script that answers the modal dialogs.
#pragma once

#include "Common/commands_wx.h"
#include "Common/langres.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/security.h"
#include "Common/settings.h"
#include "Common/uiface_wx.h"
#include "DocVwIF/doctmpl.h"
#include "DocVwIF/docusers.h"
#include "DocVwIF/famdoc.h"
#include "DocVwIF/listctrl_wx.h"
#include "DocVwIF/pbframe_wx.h"
#include "DocVwIF/pbview_wx.h"
#include "DocVwIF/zorvkdoc.h"
#include "Platform/base/dirs.h"
#include "tests/support/modal_script_wx.h"
#include "tests/support/testenv.h"
#include "tests/support/wxtestenv.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/mdi.h>

#include <string>
#include <utility>
#include <vector>

namespace zorvik::test {

// The program's dialogs, with a record of the message boxes asked for by their string ids.
class RecordingWxInterface : public CWxUserInterface {
public:
    std::vector<std::pair<uint32_t, uint32_t>> messages;
    int confirmations = 0;
    int MessageBoxById(uint32_t caption, uint32_t text, unsigned style) override {
        messages.emplace_back(caption, text);
        return CWxUserInterface::MessageBoxById(caption, text, style);
    }
    int AskConfirmation(uint32_t caption, uint32_t text, bool& doNotAsk) override {
        ++confirmations;
        return CWxUserInterface::AskConfirmation(caption, text, doNotAsk);
    }
};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadLanguageLibrary(JoinPath(ProgramDirectory(), kLanguageFileEnglish)));
        InitResourceAccess();
        ASSERT_NE(SettingsSetUp(IDS_REGISTRY_KEY), 0);
        SetUserInterface(&ui);
        SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        LoadUserList();
        if (LoginUser("vera", "secret") < 0) {
            ASSERT_TRUE(AddNewUser("vera", "secret"));
        }
        manager.AddDocTemplate(std::make_unique<CBriscaTemplate>());
        manager.AddDocTemplate(std::make_unique<CLumetraTemplate>());
        InstallPhonebookFrames(manager);
        SetAppDocManager(&manager);
        main = new wxMDIParentFrame(nullptr, wxID_ANY, "ZorvikE", wxDefaultPosition,
                                    wxSize(1000, 700));
        wxTheApp->SetTopWindow(main);
        main->Show();
        dir = MakeTempDir("views");
    }
    void TearDown() override {
        // Every dialog the test planned for has come and been answered.
        EXPECT_TRUE(PumpEventsUntil([this] { return script.Done(); }))
            << "a dialog the script expects did not appear";
        for (size_t t = 0; t < manager.GetTemplateCount(); ++t) {
            CDocTemplate* tmpl = manager.GetTemplate(t);
            while (tmpl->GetDocumentCount() > 0)
                CloseFamilyDocument(tmpl->GetDocument(0), false);
        }
        main->Destroy();
        wxTheApp->SetTopWindow(nullptr);
        PumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); }, 2000);
        SetAppDocManager(nullptr);
        LogoutUser();
        SetUserInterface(nullptr);
        SettingsTearDown();
    }

    CDocTemplate* Brisca() { return manager.GetTemplate(0); }
    CDocTemplate* Lumetra() { return manager.GetTemplate(1); }

    // A new document of TMPL with entries NAMES (numbers "100", "200", ... in reverse order of
    // the names), shown in its window and saved, so that it is not modified.
    CZorvikDoc* ShowNew(CDocTemplate* tmpl, const std::vector<std::string>& names) {
        std::vector<std::vector<std::string>> rows;
        for (size_t i = 0; i < names.size(); ++i)
            rows.push_back({names[i], std::to_string(100 * (names.size() - i))});
        return ShowRows(tmpl, rows);
    }
    // The same with one entry a row, each row the entry's fields in order.
    CZorvikDoc* ShowRows(CDocTemplate* tmpl, const std::vector<std::vector<std::string>>& rows) {
        auto* doc = dynamic_cast<CZorvikDoc*>(CreateFamilyDocument(tmpl));
        EXPECT_NE(doc, nullptr);
        if (!doc)
            return nullptr;
        for (const auto& row : rows) {
            std::unique_ptr<CPBEntry> e = doc->CreateEntry();
            e->ToPc();
            for (size_t f = 0; f < row.size(); ++f)
                e->SetField(static_cast<int>(f), row[f]);
            doc->AddEntry(std::move(e), 1, false);
        }
        EXPECT_TRUE(doc->DoSave(dir + "/" + std::to_string(++saved) + ".pb"));
        EXPECT_TRUE(ShowFamilyDocument(doc, tmpl));
        return doc;
    }
    CPBView* ViewOf(const CZorvikDoc* doc) {
        std::vector<CPBFrame*> frames = PhonebookFrames(doc);
        return frames.empty() ? nullptr : frames.front()->GetView();
    }
    // Sends command COMMAND as the main window's menu would.
    void Command(uint32_t command) {
        wxCommandEvent e(wxEVT_MENU, WxIdFromCommand(command));
        e.SetEventObject(main);
        main->ProcessWindowEvent(e);
    }
    // The update state of COMMAND as the main window's menu would ask it: enabled, checked.
    std::pair<bool, bool> UpdateState(uint32_t command) {
        wxUpdateUIEvent e(WxIdFromCommand(command));
        e.SetEventObject(main);
        main->ProcessWindowEvent(e);
        return {e.GetSetEnabled() && e.GetEnabled(), e.GetSetChecked() && e.GetChecked()};
    }
    static std::vector<std::string> Names(const CZorvikDoc& doc) {
        std::vector<std::string> out;
        for (int i = 0; i < doc.GetEntryCount(); ++i)
            out.push_back(doc.GetEntry(i)->GetField(0));
        return out;
    }
    static void SelectRows(CPBView* view, const std::vector<long>& rows) {
        for (long r : rows)
            view->GetReport()->SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    RecordingWxInterface ui;
    ModalScript script;
    CDocManager manager;
    wxMDIParentFrame* main = nullptr;
    std::string dir;
    int saved = 0;
};

} // namespace zorvik::test
