// The transfer dialogs through the program's commands and the real windows, against the
// telephone simulator: a read into a new phonebook, a read cancelled before the telephone
// answers, a write that the telephone ends, a write at line rate seen to advance, and a write of
// more entries than a Lumetra telephone takes; a document of neither family; the dialogs of both
// language files.
#include "Comm/transferdlg_wx.h"

#include "Common/help_wx.h"
#include "Common/startup.h"
#include "tests/Comm/commfixture.h"
#include "tests/DocVwIF/viewfixture_wx.h"

#include <wx/gauge.h>
#include <wx/mstream.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/xml/xml.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

namespace zorvik::test {
namespace {

constexpr uint32_t kTextTooManyForTelephone = 61424;

// The program's dialogs, with the results of the transfers they ran.
class TransferUi : public RecordingWxInterface {
public:
    std::vector<int> results;
    int RunTransfer(CDocument& doc, bool write) override {
        results.push_back(CWxUserInterface::RunTransfer(doc, write));
        return results.back();
    }
};

const std::vector<std::string> kTelephoneBook = {
    "=Name\tPhone\tMobile\tFax\tStreet\tCity\tMail\tNote",
    "Dora\t0404\t\t\t\t\t\t",
    "Anna Berg\t0301234\t0171555\t\tMain St 1\tBerlin\t\tfriend\t2",
    "Carl\t0891\t\t\t\t\t\t",
};

class TransferWindow : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        SetUserInterface(&transfers);
        BindTransferCommands(main);
    }
    void TearDown() override {
        poll.Stop();
        ViewTest::TearDown();
    }

    // The telephone family of the commands: the Lumetra template, without the family choice;
    // the simulator's port as its setting.
    void UseLumetraTelephone(const std::string& port) {
        std::string name;
        ASSERT_TRUE(Lumetra()->GetDocString(name, CDocTemplate::docName));
        g_setPreselectedUpload->WriteText(name);
        g_setPreselectedDownload->WriteText(name);
        g_setLumetraCommPort->WriteText(port);
    }
    // Runs THEN from the event loop once READY answers true, asked every 20 ms for at most MS
    // (then THEN runs all the same, to check and end what it waited for).
    void WhenTrue(std::function<bool()> ready, std::function<void()> then, int ms = 20000) {
        const int64_t end = NowMs() + ms;
        poll.Bind(wxEVT_TIMER, [this, ready, then, end](wxTimerEvent&) {
            if (!ready() && NowMs() < end)
                return;
            poll.Stop();
            then();
        });
        poll.Start(20);
    }
    // NOTE sees the writing dialog from its own event loop every 20 ms while it is shown.
    void WhileWriting(std::function<void(CEnbWriteDlg&)> note) {
        script.On<CEnbWriteDlg>([this, note](CEnbWriteDlg& dlg) {
            wxWeakRef<CEnbWriteDlg> shown(&dlg);
            WhenTrue(
                [shown, note] {
                    if (!shown)
                        return true;
                    note(*shown);
                    return false;
                },
                [] {}, 30000);
        });
    }
    static std::string ProgressTextOf(const CEnbWriteDlg& dlg) {
        auto* text = dynamic_cast<wxStaticText*>(dlg.FindWindow(IDC_TRANSFER_PROGRESS_TEXT));
        return text ? ToCp1252(text->GetLabel()) : std::string();
    }
    std::string BookFile() {
        const std::string path = dir + "/telephone.txt";
        std::string text;
        for (const std::string& line : kTelephoneBook)
            text += line + "\n";
        EXPECT_TRUE(WriteFile(path, text));
        return path;
    }
    // The names the window of DOC lists, top to bottom.
    std::vector<std::string> ShownNames(const CZorvikDoc* doc) {
        std::vector<std::string> names;
        CPBView* view = ViewOf(doc);
        if (!view)
            return names;
        for (long r = 0; r < view->GetReport()->GetItemCount(); ++r)
            names.push_back(ToCp1252(view->GetReport()->GetItemText(r, 0)));
        return names;
    }

    TransferUi transfers;
    wxTimer poll;
    PhonesimProcess sim;
};

TEST_F(TransferWindow, AReadShowsANewPhonebookWithTheTelephonesEntries) {
    ASSERT_TRUE(sim.Start({"lumetra", "--send", BookFile(), "--once", "--baud", "0"}));
    UseLumetraTelephone(sim.path);
    std::string statusAtStart;
    script.On<CEnbReadDlg>([&](CEnbReadDlg& dlg) { statusAtStart = dlg.StatusText(); });
    Command(ID_READ_TELEPHONE);

    EXPECT_EQ(transfers.results, std::vector<int>{kCommResultOk});
    EXPECT_EQ(statusAtStart, LoadResString(kTextReading));
    ASSERT_EQ(Lumetra()->GetDocumentCount(), 1u);
    auto* doc = dynamic_cast<CZorvikDoc*>(Lumetra()->GetDocument(0));
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(PhonebookFrames(doc).size(), 1u);
    EXPECT_EQ(ShownNames(doc), (std::vector<std::string>{"Anna Berg", "Carl", "Dora"}));
    EXPECT_EQ(sim.Exit(), 0) << sim.Log();
    // The new phonebook is the active one: it can be written back.
    EXPECT_TRUE(UpdateState(ID_WRITE_TELEPHONE).first);
}

TEST_F(TransferWindow, AReadCancelledBeforeTheTelephoneAnswersLeavesNoWindowAndNoDocument) {
    // A telephone that never answers, serving one read after the other.
    ASSERT_TRUE(sim.Start({"lumetra", "--send", BookFile(), "--baud", "0", "--fault", "silent"}));
    UseLumetraTelephone(sim.path);
    // The Cancel button, and the window's close box.
    for (bool closeBox : {false, true}) {
        std::string statusAtCancel;
        script.On<CEnbReadDlg>([&](CEnbReadDlg& dlg) {
            statusAtCancel = dlg.StatusText();
            if (closeBox)
                dlg.Close();
            else
                script.Click(dlg, wxID_CANCEL);
        });
        Command(ID_READ_TELEPHONE);

        EXPECT_EQ(transfers.results.back(), kCommResultStopped) << closeBox;
        EXPECT_EQ(Lumetra()->GetDocumentCount(), 0u);
        EXPECT_EQ(Brisca()->GetDocumentCount(), 0u);
        EXPECT_TRUE(PhonebookFrames().empty());
        EXPECT_EQ(ModalScript::TopModal(), nullptr);
        EXPECT_EQ(statusAtCancel, LoadResString(kTextReading));
    }
    EXPECT_EQ(transfers.results.size(), 2u);
}

TEST_F(TransferWindow, AWriteTheTelephoneEndsShowsItsTextUntilClosedAndAnswersMinus11) {
    ASSERT_TRUE(sim.Start({"lumetra", "--receive", "--once", "--baud", "0", "--fault", "eot"}));
    UseLumetraTelephone(sim.path);
    CZorvikDoc* doc = ShowNew(Lumetra(), {"Anna", "Bert", "Carl"});
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(UpdateState(ID_WRITE_TELEPHONE).first);
    std::string shownAtEnd;
    bool openAtEnd = false;
    script.On<CEnbWriteDlg>([&](CEnbWriteDlg& dlg) {
        WhenTrue([&dlg] { return dlg.Finished(); },
                 [&] {
                     // The failure stays on screen; the dialog waits to be closed.
                     shownAtEnd = dlg.StatusText();
                     openAtEnd = dlg.IsModal();
                     script.Click(dlg, wxID_CANCEL);
                 });
    });
    Command(ID_WRITE_TELEPHONE);

    EXPECT_EQ(shownAtEnd, LoadResString(kTextTransferEndedByPhone));
    EXPECT_TRUE(openAtEnd);
    EXPECT_EQ(transfers.results, std::vector<int>{kCommResultEndedByPhone});
    // The phonebook stays as it was.
    EXPECT_EQ(ShownNames(doc), (std::vector<std::string>{"Anna", "Bert", "Carl"}));
}

TEST_F(TransferWindow, AWriteAtLineRateShowsItsProgressWhileItRuns) {
    ASSERT_TRUE(sim.Start({"lumetra", "--receive", "--once", "--baud", "9600"}));
    UseLumetraTelephone(sim.path);
    std::vector<std::string> names;
    for (char c = 'A'; c < 'A' + 12; ++c)
        names.push_back(std::string(1, c) + "name");
    CZorvikDoc* doc = ShowNew(Lumetra(), names);
    ASSERT_NE(doc, nullptr);
    std::vector<std::string> texts;
    std::vector<int> positions;
    std::string heading;
    WhileWriting([&](CEnbWriteDlg& dlg) {
        auto* bar = dynamic_cast<wxGauge*>(dlg.FindWindow(IDC_TRANSFER_PROGRESS));
        const std::string now = ProgressTextOf(dlg);
        if (bar && !now.empty() && (texts.empty() || texts.back() != now)) {
            texts.push_back(now);
            positions.push_back(bar->GetValue());
        }
        heading = dlg.HeadingText();
    });
    Command(ID_WRITE_TELEPHONE);

    EXPECT_EQ(transfers.results, std::vector<int>{kCommResultOk});
    EXPECT_EQ(sim.Exit(), 0) << sim.Log();
    // Several positions were shown one after the other, each with its bar.
    ASSERT_GE(texts.size(), 3u);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i], CTransfer::ProgressText(static_cast<uint32_t>(positions[i]), 12)) << i;
        if (i) {
            EXPECT_GT(positions[i], positions[i - 1]);
        }
    }
    EXPECT_EQ(heading, LoadResString(kTextHeading));
}

TEST_F(TransferWindow, AWriteOverALumetraTelephonesCapacityAsksFirst) {
    const std::string out = dir + "/received.txt";
    ASSERT_TRUE(sim.Start(
        {"lumetra", "--receive", "--save", out, "--once", "--baud", "0", "--capacity", "400"}));
    UseLumetraTelephone(sim.path);
    std::vector<std::string> names;
    for (int i = 0; i < 321; ++i)
        names.push_back("N" + std::to_string(1000 + i));
    CZorvikDoc* doc = ShowNew(Lumetra(), names);
    ASSERT_NE(doc, nullptr);

    // No: nothing is written.
    script.Message(kTextTooManyForTelephone, wxID_NO);
    Command(ID_WRITE_TELEPHONE);
    EXPECT_TRUE(PumpEventsUntil([this] { return script.Done(); }));
    EXPECT_TRUE(transfers.results.empty());

    // Yes: the question, then the writing dialog, which ends by itself after the last entry.
    script.Message(kTextTooManyForTelephone, wxID_YES).On<CEnbWriteDlg>([](CEnbWriteDlg&) {});
    Command(ID_WRITE_TELEPHONE);
    EXPECT_EQ(transfers.results, std::vector<int>{kCommResultOk});
    ASSERT_FALSE(script.shown.empty());
    EXPECT_EQ(script.shown.back(), "147");
    EXPECT_EQ(sim.Exit(), 0) << sim.Log();
    // Every entry has arrived, after the title line.
    std::istringstream received(ReadFile(out));
    int lines = 0;
    for (std::string line; std::getline(received, line);)
        lines += !line.empty() && line[0] != '#';
    EXPECT_EQ(lines, 1 + 321);
}

TEST_F(TransferWindow, ADocumentOfNeitherFamilyFailsWithoutAWindow) {
    CDocument other;
    for (bool write : {false, true}) {
        std::unique_ptr<CEnbCommDlg> dlg;
        if (write)
            dlg = std::make_unique<CEnbWriteDlg>();
        else
            dlg = std::make_unique<CEnbReadDlg>();
        EXPECT_EQ(dlg->RunTransfer(other), kCommResultFailed) << write;
        EXPECT_EQ(dlg->GetHandle(), nullptr) << write;
    }
}

// The texts a transfer window shows: its title, its Cancel button, and the heading and status
// read back from its controls after each change, in order, without repeats.
struct ShownTexts {
    std::string title, cancel;
    std::vector<std::string> headings, statuses;
    void Note(std::vector<std::string>& seen, const std::string& now) {
        if (!now.empty() && (seen.empty() || seen.back() != now))
            seen.push_back(now);
    }
};

// A transfer dialog that notes what its controls show.
template <class Dlg> class NotingDlg : public Dlg {
public:
    explicit NotingDlg(ShownTexts& shown) : shown_(shown) {}
    void ShowHeading(const std::string& text) override {
        Dlg::ShowHeading(text);
        shown_.Note(shown_.headings, this->HeadingText());
        NoteWindow();
    }
    void ShowStatus(const std::string& text) override {
        Dlg::ShowStatus(text);
        shown_.Note(shown_.statuses, this->StatusText());
        NoteWindow();
    }

protected:
    // The window has just been made, with the status text chosen before.
    void InitOwnControls() override {
        Dlg::InitOwnControls();
        shown_.Note(shown_.statuses, this->StatusText());
        NoteWindow();
    }

private:
    void NoteWindow() {
        if (!this->GetHandle())
            return;
        shown_.title = ToCp1252(this->GetTitle());
        if (auto* cancel = this->FindWindow(wxID_CANCEL))
            shown_.cancel = ToCp1252(cancel->GetLabel());
    }
    ShownTexts& shown_;
};

// The program's dialogs, noting what they show.
class NotingTransferUi : public TransferUi {
public:
    ShownTexts read, write;
    int RunTransfer(CDocument& doc, bool write) override {
        if (write) {
            NotingDlg<CEnbWriteDlg> dlg(this->write);
            results.push_back(dlg.RunTransfer(doc));
        } else {
            NotingDlg<CEnbReadDlg> dlg(this->read);
            results.push_back(dlg.RunTransfer(doc));
        }
        return results.back();
    }
};

// The windows with the language file the program picks for a German locale.
class GermanTransferWindow : public TransferWindow {
protected:
    void SetUp() override {
        TransferWindow::SetUp();
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(var);
            savedLocale[var] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "de_DE.UTF-8", 1);
        const InterfaceLanguage language = ChooseInterfaceLanguage(GetThreadLanguageId());
        ASSERT_TRUE(language.german);
        ASSERT_STREQ(language.languageFile, kLanguageFileGerman);
        ASSERT_TRUE(LoadLanguageLibrary(JoinPath(ProgramDirectory(), language.languageFile)));
        SetUserInterface(&noting);
    }
    void TearDown() override {
        TransferWindow::TearDown();
        for (const auto& [var, value] : savedLocale) {
            if (value)
                setenv(var.c_str(), value->c_str(), 1);
            else
                unsetenv(var.c_str());
        }
        LoadLanguageLibrary(JoinPath(ProgramDirectory(), kLanguageFileEnglish));
    }
    // TMPL's family for the commands, with PORT as its setting.
    void UseTelephone(CDocTemplate* tmpl, const std::string& port) {
        std::string name;
        ASSERT_TRUE(tmpl->GetDocString(name, CDocTemplate::docName));
        g_setPreselectedUpload->WriteText(name);
        g_setPreselectedDownload->WriteText(name);
        (tmpl == Lumetra() ? g_setLumetraCommPort : g_setBriscaCommPort)->WriteText(port);
    }

    // What a window showed, in the German texts (CP1252).
    static void ExpectShown(const ShownTexts& shown, const std::string& title,
                            const std::vector<std::string>& headings,
                            const std::vector<std::string>& statuses) {
        EXPECT_EQ(shown.title, title);
        EXPECT_EQ(shown.cancel, "Abbrechen") << title;
        EXPECT_EQ(shown.headings, headings) << title;
        EXPECT_EQ(shown.statuses, statuses) << title;
    }

    NotingTransferUi noting;
    std::map<std::string, std::optional<std::string>> savedLocale;
};

TEST_F(GermanTransferWindow, AReadAndAWriteShowTheGermanTexts) {
    // A Brisca read: the telephone's type from the German strings in the heading.
    const std::string book = dir + "/brisca.txt";
    ASSERT_TRUE(
        WriteFile(book, "Anna\t0301\tStr 1\tBerlin\tx\nBert\t0302\t\t\t\nCarl\t0303\t\t\t\n"));
    ASSERT_TRUE(sim.Start({"brisca", "--send", book, "--once", "--baud", "9600", "--type-code",
                           "0xB3", "--type-number", "7"}));
    UseTelephone(Brisca(), sim.path);
    script.On<CEnbReadDlg>([](CEnbReadDlg&) {});
    Command(ID_READ_TELEPHONE);
    ASSERT_EQ(noting.results, std::vector<int>{kCommResultOk});
    EXPECT_EQ(sim.Exit(), 0) << sim.Log();
    ExpectShown(noting.read, "Aus dem Telefon lesen", {"Brisca 200 (Modell 3, Version 7)"},
                {"Warten auf das Brisca-Telefon...",
                 "Das Telefonbuch wird aus dem Telefon gelesen...", "Empfangene Eintr\xe4ge"});
    ASSERT_EQ(Brisca()->GetDocumentCount(), 1u);

    // A Lumetra write: "Telefon:" and the entries sent.
    sim.Kill();
    ASSERT_TRUE(sim.Start({"lumetra", "--receive", "--once", "--baud", "9600"}));
    UseTelephone(Lumetra(), sim.path);
    CZorvikDoc* doc = ShowNew(Lumetra(), {"Anna", "Bert", "Carl"});
    ASSERT_NE(doc, nullptr);
    std::vector<std::string> progressTexts;
    WhileWriting([&](CEnbWriteDlg& dlg) {
        const std::string now = ProgressTextOf(dlg);
        if (!now.empty() && (progressTexts.empty() || progressTexts.back() != now))
            progressTexts.push_back(now);
    });
    Command(ID_WRITE_TELEPHONE);
    ASSERT_EQ(noting.results, (std::vector<int>{kCommResultOk, kCommResultOk}));
    EXPECT_EQ(sim.Exit(), 0) << sim.Log();
    ExpectShown(noting.write, "In das Telefon schreiben", {"Telefon:"},
                {"Das Telefonbuch wird in das Telefon geschrieben...", "Gesendete Eintr\xe4ge"});
    // The bar's text in the German form, as far as the window was seen to show it.
    ASSERT_FALSE(progressTexts.empty());
    for (const std::string& text : progressTexts)
        EXPECT_NE(text.find(" von 3"), std::string::npos) << text;
}

// Both dialogs in both language files, with the controls the windows fill.
class TransferDialogResources : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override {
        LoadLanguageLibrary(JoinPath(ProgramDirectory(), kLanguageFileEnglish));
    }
    // The named objects of dialog resource ID of the loaded language file: name -> class.
    static std::map<std::string, std::string> NamedObjects(uint32_t id) {
        std::map<std::string, std::string> out;
        const std::string_view data = LoadResData("XRC", id);
        wxMemoryInputStream in(data.data(), data.size());
        wxXmlDocument doc;
        if (data.empty() || !doc.Load(in))
            return out;
        std::function<void(wxXmlNode*)> walk = [&](wxXmlNode* node) {
            for (; node; node = node->GetNext()) {
                if (node->GetName() == "object" && node->HasAttribute("name"))
                    out[node->GetAttribute("name").ToStdString()] =
                        node->GetAttribute("class").ToStdString();
                walk(node->GetChildren());
            }
        };
        walk(doc.GetRoot());
        return out;
    }
};

TEST_P(TransferDialogResources, CarryTheirControls) {
    ASSERT_TRUE(LoadLanguageLibrary(JoinPath(ProgramDirectory(), GetParam())));
    using Objects = std::map<std::string, std::string>;
    const Objects common{
        {"1081", "wxStaticText"}, {"1082", "wxStaticText"}, {"wxID_CANCEL", "wxButton"}};
    Objects read = common, write = common;
    read.insert({{"146", "wxDialog"}, {"1083", "wxStaticText"}});
    // Only writing has a help topic of its own, reached by its help button (9).
    write.insert(
        {{"147", "wxDialog"}, {"1084", "wxGauge"}, {"1101", "wxStaticText"}, {"9", "wxButton"}});
    EXPECT_EQ(NamedObjects(IDD_TRANSFER_READ), read);
    EXPECT_EQ(NamedObjects(IDD_TRANSFER_WRITE), write);
    EXPECT_EQ(HelpTopicOfDialog(IDD_TRANSFER_WRITE), kHelpTopicWriteTelephone);
    EXPECT_EQ(HelpTopicOfDialog(IDD_TRANSFER_READ), kHelpTopicContents);
    // The windows are built from them.
    for (uint32_t id : {IDD_TRANSFER_READ, IDD_TRANSFER_WRITE}) {
        wxDialog dlg;
        ASSERT_TRUE(LoadDialogResource(&dlg, nullptr, id)) << id;
        EXPECT_NE(dynamic_cast<wxStaticText*>(dlg.FindWindow(IDC_TRANSFER_STATUS)), nullptr);
        EXPECT_EQ(dynamic_cast<wxGauge*>(dlg.FindWindow(IDC_TRANSFER_PROGRESS)) != nullptr,
                  id == IDD_TRANSFER_WRITE);
    }
}

INSTANTIATE_TEST_SUITE_P(BothFiles, TransferDialogResources,
                         ::testing::Values(kLanguageFileEnglish, kLanguageFileGerman),
                         [](const auto& info) { return std::string(info.param).substr(0, 7); });

} // namespace
} // namespace zorvik::test
