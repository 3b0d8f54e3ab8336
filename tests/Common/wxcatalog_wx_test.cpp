// wx's own texts in the interface language through the real windows: the buttons of a message
// box and the help window's navigation pages of a German and an English start, with the C
// locale's collation, number and message categories left as the start found them.
#include "Common/help_wx.h"
#include "Common/uiface.h"
#include "tests/Common/program_start_wx.h"
#include "tests/support/wxtestenv.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/notebook.h>

#include <dlfcn.h>

#include <clocale>
#include <ostream>
#include <string>
#include <vector>

namespace zorvik::test {
namespace {

struct LanguageCase {
    const char* name;
    const char* lang;
    std::vector<wxString> buttons;      // Yes, No
    std::vector<std::string> gtkLabels; // as GTK shows the stock buttons Yes, No and Cancel
    std::vector<wxString> helpPages;
};

const LanguageCase kCases[] = {
    {"German",
     "de_DE.UTF-8",
     {"Ja", "Nein"},
     {"_Ja", "_Nein", "Ab_brechen"},
     {"Inhalte", "Index", "Suchen"}},
    {"English",
     "en_US.UTF-8",
     {"Yes", "No"},
     {"_Yes", "_No", "_Cancel"},
     {"Contents", "Index", "Search"}},
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

wxNotebook* FindNotebook(wxWindow* window) {
    if (auto* book = dynamic_cast<wxNotebook*>(window))
        return book;
    for (wxWindow* child : window->GetChildren()) {
        if (wxNotebook* book = FindNotebook(child))
            return book;
    }
    return nullptr;
}

// The label GTK shows on a button of stock item STOCKID (such as "gtk-yes"), read by name as the
// program reaches GTK.
std::string GtkStockLabel(const char* stockId) {
    struct StockItem {
        char* stockId;
        char* label;
        int modifier;
        unsigned keyval;
        char* domain;
    };
    using Lookup = int (*)(const char*, StockItem*);
    static auto lookup = reinterpret_cast<Lookup>(dlsym(RTLD_DEFAULT, "gtk_stock_lookup"));
    StockItem item{};
    if (!lookup || !lookup(stockId, &item) || !item.label)
        return "<no stock item>";
    return item.label;
}

std::string Category(int category) {
    const char* name = std::setlocale(category, nullptr);
    return name ? name : "";
}

class ToolkitLanguageTest : public ProgramStartTest,
                            public ::testing::WithParamInterface<LanguageCase> {
protected:
    void SetUp() override {
        ProgramStartTest::SetUp();
        setenv("LANG", GetParam().lang, 1);
    }
};

TEST_P(ToolkitLanguageTest, MessageBoxButtonsAndTheHelpWindowSpeakTheInterfaceLanguage) {
    const std::string numeric = Category(LC_NUMERIC), messages = Category(LC_MESSAGES);
    {
        ModalScript script;
        ExpectCancelledLogin(script, false);
        Start();
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(App().StartState().language.german, GetParam().buttons[0] == "Ja");
    EXPECT_EQ(Category(LC_NUMERIC), numeric);
    EXPECT_EQ(Category(LC_MESSAGES), messages);

    std::vector<wxString> labels;
    ModalScript script;
    script.On<wxGenericMessageDialog>([&](wxGenericMessageDialog& box) {
        for (int id : {wxID_YES, wxID_NO}) {
            auto* button = dynamic_cast<wxButton*>(box.FindWindow(id));
            ASSERT_NE(button, nullptr) << id;
            labels.push_back(button->GetLabelText());
        }
        script.End(box, wxID_NO);
    });
    EXPECT_EQ(UserInterface().MessageBox("", "?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(labels, GetParam().buttons);
    // GTK draws buttons that carry wx's stock labels as its stock items, in the same language.
    EXPECT_EQ((std::vector<std::string>{GtkStockLabel("gtk-yes"), GtkStockLabel("gtk-no"),
                                        GtkStockLabel("gtk-cancel")}),
              GetParam().gtkLabels);

    ASSERT_TRUE(AppHelp().ShowContents());
    ASSERT_NE(AppHelp().Controller(), nullptr);
    wxNotebook* pages = FindNotebook(AppHelp().Controller()->GetHelpWindow());
    ASSERT_NE(pages, nullptr);
    std::vector<wxString> names;
    for (size_t i = 0; i < pages->GetPageCount(); ++i)
        names.push_back(pages->GetPageText(i));
    EXPECT_EQ(names, GetParam().helpPages);

    Finish();
    // The exit leaves wx's texts untranslated for whatever runs next.
    EXPECT_EQ(wxGetTranslation("Yes"), "Yes");
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ToolkitLanguageTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorvik::test
