// The text pad's window: an edit view (a multi-line wxTextCtrl that keeps the text of its
// CTextPadDoc) in an MDI child frame of the main window, and the operation that shows a place in
// a source file.
#pragma once

#include "Common/textpad.h"

#include <wx/mdi.h>
#include <wx/textctrl.h>

#include <string>

namespace zorvik {

// The framework's edit view: the text of the file, read and written unchanged. Text in UTF-8
// stays UTF-8; any other is CP1252. Line breaks "\r\n" show as line ends and are written back.
class CEditView final : public wxTextCtrl, public CTextView {
public:
    explicit CEditView(wxWindow* parent);
    ~CEditView() override;

    void SerializeRaw(CArchive& ar) override;
    void OnUpdate(CView* sender, uint32_t hint, void* hintObject) override;

private:
    bool m_utf8 = true;
    bool m_crlf = false;
    bool m_loading = false;
};

// The MDI child frame of one text pad document with its view and its own menu (resource 7: File
// Close, Save, Save As; Edit Cut, Copy, Paste, Select All; Help). Closing it asks to save a
// changed text, then removes the document.
class CTextPadFrame final : public wxMDIChildFrame {
public:
    CTextPadFrame(wxMDIParentFrame* parent, CTextPadDoc* doc);
    ~CTextPadFrame() override;

    CEditView* View() const { return m_view; }
    CTextPadDoc* Document() const { return m_doc; }

    // Save under the file's path; Save As under a path chosen in the save dialog. False when
    // nothing was saved (a cancelled dialog, or a failure the framework has reported).
    bool Save();
    bool SaveAs();

private:
    void BindCommands();
    void OnClose(wxCloseEvent& event);

    CTextPadDoc* m_doc;
    CEditView* m_view = nullptr;
};

// Installs the frame factory of the text pad TEMPLATE: a CTextPadFrame in the main window.
void InstallTextPadFrames(CDocTemplate& textPad);

// Closes every text pad window of MAIN as its own close does: a changed text asks whether to save
// it (Yes saves, No drops the changes). False as soon as one stays open (Cancel, a failed save).
bool CloseTextPadWindows(wxMDIParentFrame& main);

// The frame of DOC, null when it has none.
CTextPadFrame* TextPadFrameOf(CDocument* doc);

// Shows PATH in the text pad of TEXTPAD, opened once: LINE (1-based) selected whole, or with
// POSITION > 0 the character POSITION after the start of the line; then the window is made active
// with the keyboard focus. A line beyond the end changes no selection; a file that cannot be
// opened is reported and gives no window. Always true.
bool ShowSourcePosition(CDocTemplate& textPad, const std::string& path, unsigned line,
                        unsigned position);

} // namespace zorvik
