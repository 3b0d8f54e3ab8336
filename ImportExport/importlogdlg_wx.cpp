/*
 * Carries an import's messages and progress from the worker to the log dialog and the user's
 * choice back to the run. On the logging side OnLine, SetRange and SetPos store their data under
 * m_mutex, and Announce posts a single kImportLogChanged; on the main thread Flush takes
 * everything stored and updates the controls. A run goes through ShowForImport, then any number of
 * Flush calls, then CloseLog or OnResult. The buttons only set the cancel flag or post a decision,
 * so the phonebook itself is never touched here. Between runs the dialog is hidden, not destroyed.
 */
#include "ImportExport/importlogdlg_wx.h"

#include "Common/filedlg_wx.h"
#include "Common/resources_wx.h"
#include "Common/zorvik_wx.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <algorithm>
#include <climits>

namespace zorvik {

namespace {

// The window's title, "%s" the source's name.
constexpr uint32_t kTitleImportLog = 61542;

// A control absent from the dialog is skipped, but the dialog itself must not be null.
void EnableControl(wxWindow* dialog, int id, bool enable) {
    if (wxWindow* w = dialog->FindWindow(id))
        w->Enable(enable);
}

} // namespace

// The default opener looks up the application at each call and does nothing when it is not a
// CZorvikApp.
CImportLogWindow::CImportLogWindow(wxWindow* parent) : m_parent(parent) {
    m_opener = [](const std::string& path, unsigned line, unsigned position) {
        if (auto* app = dynamic_cast<CZorvikApp*>(wxTheApp))
            app->ShowSourcePosition(path, line, position);
    };
}

CImportLogWindow::~CImportLogWindow() {
    // The weak reference turns null when the dialog has already gone, for instance along with its
    // parent, so it is not destroyed twice.
    if (m_dialog)
        m_dialog->Destroy();
}

bool CImportLogWindow::Show() {
    if (!m_dialog) {
        auto* dialog = new wxDialog;
        if (!LoadDialogResource(dialog, m_parent, IDD_IMPORT_LOG)) {
            delete dialog;
            return false;
        }
        // Stored only after the resource has loaded: after a failure m_dialog stays null and the
        // next Show tries again.
        m_dialog = dialog;
        dialog->Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, IDC_IMPORT_CANCEL);
        dialog->Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { Decide(true); }, IDC_IMPORT_KEEP);
        dialog->Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { Decide(false); }, IDC_IMPORT_DISCARD);
        dialog->Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { Decide(false); }, IDC_IMPORT_CLOSE);
        dialog->Bind(wxEVT_CLOSE_WINDOW, &CImportLogWindow::OnCloseBox, this);
        // Escape is the close box.
        dialog->SetEscapeId(wxID_NONE);
        // With the escape id switched off, Escape has to be caught here; Close leads to
        // OnCloseBox, so the key follows the same cancel or discard rule. Other keys are skipped
        // on to the controls.
        dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
            if (event.GetKeyCode() == WXK_ESCAPE)
                dialog->Close();
            else
                event.Skip();
        });
        if (wxListCtrl* list = List()) {
            list->AppendColumn(wxString());
            // A double-click (or Enter) on a line.
            list->Bind(wxEVT_LIST_ITEM_ACTIVATED,
                       [this](wxListEvent& event) { OnDoubleClick(event.GetIndex()); });
        }
    }
    m_dialog->Show();
    m_dialog->Raise();
    return true;
}

wxListCtrl* CImportLogWindow::List() const {
    return m_dialog ? dynamic_cast<wxListCtrl*>(m_dialog->FindWindow(IDC_IMPORT_LINES)) : nullptr;
}

void CImportLogWindow::Reset(const std::string& source) {
    CImportLog::Reset(source);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Leftovers of the previous run must not show up in the new list. m_announced stays as it
        // is: if a message is still on its way, its Flush will also pick up what is queued from
        // now on.
        m_pending.clear();
        m_rangeChanged = m_posChanged = false;
        m_low = m_high = m_pos = 0;
    }
    m_widest = 0;
    if (!m_dialog)
        return;
    if (auto* label = dynamic_cast<wxStaticText*>(m_dialog->FindWindow(IDC_IMPORT_SOURCE)))
        label->SetLabelText(WxPath(source));
    wxString title = ResString(kTitleImportLog);
    title.Replace("%s", wxFileName(WxPath(source)).GetFullName());
    m_dialog->SetTitle(title);
    if (wxListCtrl* list = List()) {
        list->DeleteAllItems();
        list->SetColumnWidth(0, list->GetClientSize().GetWidth());
        list->Enable();
    }
    if (auto* bar = dynamic_cast<wxGauge*>(m_dialog->FindWindow(IDC_IMPORT_PROGRESS))) {
        bar->SetValue(0);
        bar->Disable();
    }
    EnableControl(m_dialog, IDC_IMPORT_CANCEL, true);
    EnableControl(m_dialog, IDC_IMPORT_KEEP, false);
    EnableControl(m_dialog, IDC_IMPORT_DISCARD, false);
    EnableControl(m_dialog, IDC_IMPORT_CLOSE, false);
}

void CImportLogWindow::ShowForImport(const std::string& source) {
    // Show comes first because Reset can only set up controls that exist.
    Show();
    Reset(source);
    m_running = true;
}

void CImportLogWindow::OnLine(const ImportLogLine& line) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.push_back(line);
    }
    Announce();
}

void CImportLogWindow::SetRange(uint64_t low, uint64_t high) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_low = low;
        m_high = high;
        m_rangeChanged = true;
    }
    Announce();
}

void CImportLogWindow::SetPos(uint64_t position) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pos = position;
        m_posChanged = true;
    }
    Announce();
}

// One message stands for everything queued until the main thread has taken it.
void CImportLogWindow::Announce() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_announced)
            return;
        // Set before posting: Flush may run on the main thread as soon as the message is out, and
        // a flag set after that would stay true with no message pending, silencing all later
        // lines.
        m_announced = true;
    }
    // A failed post takes the flag back so that the next line or progress step tries again; what
    // is queued meanwhile waits for any Flush.
    if (!m_target || !zk::PostMessage(m_target, kImportLogChanged, 0, 0)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_announced = false;
    }
}

void CImportLogWindow::Flush() {
    std::vector<ImportLogLine> lines;
    bool rangeChanged, posChanged;
    uint64_t low, high, pos;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Queue and flags are taken under one lock, so a line that arrives just afterwards finds
        // m_announced false and posts its own message. The slow work on the controls then runs
        // without holding up the worker.
        lines.swap(m_pending);
        rangeChanged = m_rangeChanged;
        posChanged = m_posChanged;
        low = m_low;
        high = m_high;
        pos = m_pos;
        m_rangeChanged = m_posChanged = m_announced = false;
    }
    if (!m_dialog)
        return;
    wxListCtrl* list = List();
    if (list && !lines.empty()) {
        list->Freeze();
        for (const ImportLogLine& line : lines)
            AddLine(line);
        // The column is as wide as the widest line: a longer one scrolls sideways.
        list->SetColumnWidth(
            0, std::max(m_widest + list->FromDIP(16), list->GetClientSize().GetWidth()));
        list->Thaw();
        list->EnsureVisible(list->GetItemCount() - 1);
    }
    auto* bar = dynamic_cast<wxGauge*>(m_dialog->FindWindow(IDC_IMPORT_PROGRESS));
    if (!bar || (!rangeChanged && !posChanged))
        return;
    // The bar counts in int: a larger range is scaled down.
    const uint64_t span = high > low ? high - low : 0;
    // A span of 6,000,000,000 gives shift 2 and a range of 1,500,000,000; position 3,000,000,000
    // from low 0 then becomes 750,000,000, still half way.
    unsigned shift = 0;
    while ((span >> shift) > static_cast<uint64_t>(INT_MAX))
        ++shift;
    if (rangeChanged) {
        bar->Enable();
        // An empty or reversed range still gets a length of 1, and the bar stays at 0.
        bar->SetRange(std::max(1, static_cast<int>(span >> shift)));
    }
    // Keeps the value inside the range: with low 100 and high 300, position 250 gives 150, 50
    // gives 0 and 400 gives 200.
    const uint64_t at = pos > low ? std::min(pos - low, span) : 0;
    bar->SetValue(static_cast<int>(at >> shift));
}

// Needs an existing list, which Flush has checked. Appending at the item count keeps the order of
// logging.
void CImportLogWindow::AddLine(const ImportLogLine& line) {
    wxListCtrl* list = List();
    const wxString text = FromCp1252(line.text);
    const long item = list->InsertItem(list->GetItemCount(), text);
    list->SetItemPtrData(item, static_cast<wxUIntPtr>(line.itemData));
    const int width = list->GetTextExtent(text).GetWidth();
    if (width > m_widest)
        m_widest = width;
}

void CImportLogWindow::CloseLog() {
    Flush();
    m_running = false;
    if (m_dialog)
        m_dialog->Hide();
}

void CImportLogWindow::OnResult(uint16_t result) {
    // Lines whose message has not been handled yet are brought in first, so the list is complete
    // when the user decides.
    Flush();
    // From here on the close box discards instead of cancelling.
    m_running = false;
    if (!m_dialog)
        return;
    const ImportOutcome outcome = OutcomeOf(result);
    if (wxListCtrl* list = List())
        list->Enable();
    EnableControl(m_dialog, IDC_IMPORT_CANCEL, false);
    EnableControl(m_dialog, IDC_IMPORT_KEEP, outcome.offerKeep);
    EnableControl(m_dialog, IDC_IMPORT_DISCARD, outcome.offerKeep);
    EnableControl(m_dialog, IDC_IMPORT_CLOSE, outcome.offerClose);
    const int focus = outcome.offerKeep ? IDC_IMPORT_KEEP : IDC_IMPORT_CLOSE;
    if (wxWindow* button = m_dialog->FindWindow(focus))
        button->SetFocus();
}

void CImportLogWindow::Decide(bool keep) {
    // Only posts: the phonebook is shown or discarded later, when the main thread handles the
    // message in OnImportDecision.
    PostImportDecision(keep);
    if (m_dialog)
        m_dialog->Hide();
}

void CImportLogWindow::OnCancel() {
    // Merely a request that the job has to notice. m_running stays true until the result arrives,
    // and the button stays disabled until the next Reset.
    Cancel();
    EnableControl(m_dialog, IDC_IMPORT_CANCEL, false);
}

void CImportLogWindow::OnCloseBox(wxCloseEvent& event) {
    // The window stays for the next import; closing it cancels a run, or after the run throws
    // the phonebook away.
    if (!event.CanVeto()) {
        // A close that cannot be refused is left to the default handling, with no decision posted.
        event.Skip();
        return;
    }
    event.Veto();
    if (m_running)
        OnCancel();
    else
        Decide(false);
}

void CImportLogWindow::OnDoubleClick(long index) {
    wxListCtrl* list = List();
    if (!list || index < 0 || index >= list->GetItemCount())
        return;
    const auto data = static_cast<uint32_t>(list->GetItemData(index));
    const unsigned line = data >> 16;
    if (line == 0 || !m_opener)
        return;
    m_opener(Source(), line, data & 0xFFFF);
}

} // namespace zorvik
