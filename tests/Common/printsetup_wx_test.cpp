// File Print Setup through the main window: the command is enabled, opens wx's paper set-up
// dialog in the interface language, OK keeps the changed choice for the next opening, Cancel and
// an end by SIGTERM keep the old one.
#include "Common/printsetup_wx.h"
#include "tests/Common/program_start_wx.h"
#include "tests/support/wxtestenv.h"

#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/generic/prntdlgg.h>
#include <wx/menu.h>
#include <wx/paper.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include <csignal>
#include <optional>
#include <ostream>
#include <string>

namespace zorvik::test {
namespace {

using Dlg = wxGenericPageSetupDialog;

// A print choice as the dialog shows it and as the application keeps it.
struct Choice {
    wxPrintOrientation orientation;
    wxPaperSize paper;
    int leftMargin; // mm
    bool operator==(const Choice&) const = default;
};

void PrintTo(const Choice& c, std::ostream* os) {
    *os << (c.orientation == wxLANDSCAPE ? "landscape" : "portrait") << ", paper " << c.paper
        << ", left margin " << c.leftMargin;
}

Choice ShownIn(Dlg& dlg) {
    wxPrintPaperType* paper =
        wxThePrintPaperDatabase->FindPaperType(dlg.m_paperTypeChoice->GetValue());
    return {dlg.m_orientationRadioBox->GetSelection() == 1 ? wxLANDSCAPE : wxPORTRAIT,
            paper ? paper->GetId() : wxPAPER_NONE, wxAtoi(dlg.m_marginLeftText->GetValue())};
}

void Choose(Dlg& dlg, const Choice& choice) {
    dlg.m_orientationRadioBox->SetSelection(choice.orientation == wxLANDSCAPE ? 1 : 0);
    wxPrintPaperType* type = wxThePrintPaperDatabase->FindPaperType(choice.paper);
    ASSERT_NE(type, nullptr);
    dlg.m_paperTypeChoice->SetSelection(dlg.m_paperTypeChoice->FindString(type->GetName()));
    dlg.m_marginLeftText->SetValue(wxString::Format("%d", choice.leftMargin));
}

class PrintSetupTest : public ProgramStartTest {
protected:
    void StartWithoutLogin() {
        ModalScript script;
        ExpectCancelledLogin(script, false);
        Start();
        EXPECT_TRUE(script.Done());
    }
    static Choice Kept() {
        const wxPageSetupDialogData& page = App().PrintSetup()->PageData();
        return {page.GetPrintData().GetOrientation(), page.GetPrintData().GetPaperId(),
                page.GetMarginTopLeft().x};
    }
    // Runs File Print Setup while SCRIPT answers its dialog.
    static void RunPrintSetup(ModalScript& script) {
        RunCommand(ID_FILE_PRINT_SETUP);
        EXPECT_TRUE(PumpEventsUntil([&] { return script.Done() && !ModalScript::TopModal(); }));
        EXPECT_TRUE(script.Done()) << "the print set-up dialog did not appear";
    }
};

TEST_F(PrintSetupTest, OkKeepsTheChoiceForTheNextOpeningAndCancelKeepsTheOldOne) {
    StartWithoutLogin();
    ASSERT_NE(App().PrintSetup(), nullptr);
    EXPECT_TRUE(Enabled(ID_FILE_PRINT_SETUP));
    wxMenuItem* item =
        App().MainFrame()->GetMenuBar()->FindItem(WxIdFromCommand(ID_FILE_PRINT_SETUP));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsEnabled());
    const Choice initial = Kept();
    EXPECT_EQ(initial.orientation, wxPORTRAIT);
    // A paper of wx's list (the locale's), not wx's empty choice.
    EXPECT_NE(initial.paper, wxPAPER_NONE);

    const Choice a5{wxLANDSCAPE, wxPAPER_A5, 25};
    struct Opening {
        const char* what;
        std::optional<Choice> change;
        int button;
        Choice keptAfter;
    };
    const Opening openings[] = {
        {"the first choice changed, OK", a5, wxID_OK, a5},
        {"the last choice changed again, Cancel", Choice{wxPORTRAIT, wxPAPER_LEGAL, 5}, wxID_CANCEL,
         a5},
        {"the choice of the OK, not of the Cancel; OK", std::nullopt, wxID_OK, a5},
    };
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.what);
        const Choice before = Kept();
        ModalScript script;
        script.On<Dlg>([&](Dlg& dlg) {
            EXPECT_EQ(dlg.GetParent(), App().MainFrame());
            // Each opening starts from the kept choice.
            EXPECT_EQ(ShownIn(dlg), before);
            if (opening.change)
                Choose(dlg, *opening.change);
            script.Click(dlg, opening.button);
        });
        RunPrintSetup(script);
        EXPECT_EQ(Kept(), opening.keptAfter);
    }
    Finish();
}

// SIGTERM while the dialog is open cancels it (the change is not kept) and ends the program
// through its exit steps.
TEST_F(PrintSetupTest, SigTermCancelsTheOpenDialog) {
    StartWithoutLogin();
    const Choice initial = Kept();
    ModalScript script;
    script.On<Dlg>([&](Dlg& dlg) {
        Choose(dlg, {wxLANDSCAPE, wxPAPER_A3, 30});
        std::raise(SIGTERM);
    });
    App().CallAfter([] { RunCommand(ID_FILE_PRINT_SETUP); });
    App().OnRun();
    App().OnExit();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(Kept(), initial);
}

struct LanguageCase {
    const char* name;
    const char* lang;
    const char* title;
    const char* portrait;
    const char* landscape;
    const char* a4; // UTF-8
};

const LanguageCase kLanguages[] = {
    {"German", "de_DE.UTF-8", "Seiten-Einstellungen", "Hochformat", "Querformat",
     "A4 Blatt, 210 \u00D7 297 mm"},
    {"English", "en_US.UTF-8", "Page setup", "Portrait", "Landscape", "A4 sheet, 210 x 297 mm"},
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

class PrintSetupLanguageTest : public PrintSetupTest,
                               public ::testing::WithParamInterface<LanguageCase> {
protected:
    void SetUp() override {
        PrintSetupTest::SetUp();
        setenv("LANG", GetParam().lang, 1);
    }
};

TEST_P(PrintSetupLanguageTest, TheDialogSpeaksTheInterfaceLanguage) {
    StartWithoutLogin();
    ModalScript script;
    script.On<Dlg>([&](Dlg& dlg) {
        EXPECT_EQ(dlg.GetTitle(), GetParam().title);
        EXPECT_EQ(dlg.m_orientationRadioBox->GetString(0), GetParam().portrait);
        EXPECT_EQ(dlg.m_orientationRadioBox->GetString(1), GetParam().landscape);
        // The paper names come from wx's catalog as well.
        EXPECT_NE(dlg.m_paperTypeChoice->FindString(wxString::FromUTF8(GetParam().a4)),
                  wxNOT_FOUND);
        script.Click(dlg, wxID_CANCEL);
    });
    RunPrintSetup(script);
    Finish();
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, PrintSetupLanguageTest, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorvik::test
