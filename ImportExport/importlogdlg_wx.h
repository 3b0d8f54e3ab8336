// The import log window (dialog 1544), the window side of the import log: modeless, one for the
// program, shown by each import. It lists the message lines (list 1010, each with its source line
// and position as item data, as wide as its widest line), moves the progress bar (1084) and offers
// cancel (1017) during the run, then keep (1015) and discard (3), or close (6), as the result
// leaves it. The import thread never touches it: its lines and progress are queued and announced to
// the main thread through a message target, whose handler calls Flush.
#pragma once

#include "ImportExport/importrun.h"

#include <wx/dialog.h>
#include <wx/weakref.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class wxListCtrl;

namespace zorvik {

inline constexpr uint32_t IDD_IMPORT_LOG = 1544;
inline constexpr int IDC_IMPORT_SOURCE = 1109;
inline constexpr int IDC_IMPORT_PROGRESS = 1084;
inline constexpr int IDC_IMPORT_LINES = 1010;
inline constexpr int IDC_IMPORT_CANCEL = 1017;
inline constexpr int IDC_IMPORT_KEEP = 1015;
inline constexpr int IDC_IMPORT_DISCARD = 3;
inline constexpr int IDC_IMPORT_CLOSE = 6;

// The log window's own message: lines or progress are waiting (wParam, lParam unused).
inline constexpr uint32_t kImportLogChanged = 1067;

class CImportLogWindow final : public CImportLog, public CImportRunView {
public:
    // PARENT is the main window; the window itself is made by the first Show.
    explicit CImportLogWindow(wxWindow* parent);
    ~CImportLogWindow() override;
    CImportLogWindow(const CImportLogWindow&) = delete;
    CImportLogWindow& operator=(const CImportLogWindow&) = delete;

    // Where kImportLogChanged is posted (the main thread's target of the imports).
    void SetNotifyTarget(zk::TargetId target) { m_target = target; }
    // Opens the source at a line (the text pad); the application's text pad unless set.
    using SourceOpener =
        std::function<void(const std::string& path, unsigned line, unsigned position)>;
    void SetSourceOpener(SourceOpener opener) { m_opener = std::move(opener); }

    // Makes the window when it does not exist yet and shows it.
    bool Show();
    // Main thread: the source, an empty list, cancel enabled, keep, discard and close disabled,
    // the progress bar disabled.
    void Reset(const std::string& source) override;
    // Any thread: queued for the window.
    void SetRange(uint64_t low, uint64_t high) override;
    void SetPos(uint64_t position) override;
    // Main thread: the queued lines and progress into the window.
    void Flush();

    CImportLog& Log() override { return *this; }
    void ShowForImport(const std::string& source) override;
    void CloseLog() override;
    void OnResult(uint16_t result) override;

    // The window; null before the first Show.
    wxDialog* Window() const { return m_dialog.get(); }
    wxListCtrl* List() const;
    // The width of the widest line so far (pixels), the list's horizontal extent.
    int WidestLine() const { return m_widest; }

protected:
    void OnLine(const ImportLogLine& line) override;

private:
    void Announce();
    void AddLine(const ImportLogLine& line);
    void Decide(bool keep);
    void OnCancel();
    void OnDoubleClick(long index);
    void OnCloseBox(wxCloseEvent& event);

    wxWindow* m_parent;
    wxWeakRef<wxDialog> m_dialog;
    zk::TargetId m_target = 0;
    SourceOpener m_opener;
    int m_widest = 0;
    bool m_running = false;

    // Filled by the import thread, emptied by Flush.
    std::mutex m_mutex;
    std::vector<ImportLogLine> m_pending;
    bool m_rangeChanged = false;
    bool m_posChanged = false;
    uint64_t m_low = 0;
    uint64_t m_high = 0;
    uint64_t m_pos = 0;
    bool m_announced = false;
};

} // namespace zorvik
