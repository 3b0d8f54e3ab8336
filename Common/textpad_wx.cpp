/*
 * Shows text files in MDI child frames and selects a place in them. A frame creates its CEditView
 * and attaches it to the document, whose loading and saving then run through the view's
 * SerializeRaw. Frames come from the template's factory or from ShowSourcePosition, which reuses
 * the window of a file already open. On closing, the view is detached before the document is
 * discarded, since the destructors of view and frame both look at the view's document.
 */
#include "Common/textpad_wx.h"

#include "Common/commands_wx.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/uiface.h"
#include "Platform/framework/filerules.h"
#include "Platform/framework/host.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <vector>

namespace zorvik {

namespace {

wxMDIParentFrame* MainWindow() {
    return wxTheApp ? dynamic_cast<wxMDIParentFrame*>(wxTheApp->GetTopWindow()) : nullptr;
}

// Makes the frame of DOC; it is shown by wx when it is made.
CTextPadFrame* MakeFrame(CDocument* doc) {
    auto* textDoc = dynamic_cast<CTextPadDoc*>(doc);
    wxMDIParentFrame* parent = MainWindow();
    if (!textDoc || !parent)
        return nullptr;
    return new CTextPadFrame(parent, textDoc);
}

// Resolves a relative path against the current directory, so that MatchDocType is asked about the
// same full path that SetPathName stores for an opened file.
std::string AbsolutePath(const std::string& path) {
    wxFileName name(wxString::FromUTF8(path));
    name.MakeAbsolute();
    return name.GetFullPath().utf8_string();
}

} // namespace

CEditView::CEditView(wxWindow* parent)
    : wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                 wxTE_MULTILINE | wxTE_DONTWRAP | wxTE_NOHIDESEL) {
    SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
    // An edit marks the document as modified, except while SerializeRaw is putting in the loaded
    // text. Skip lets other handlers see the event too.
    Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        if (!m_loading && GetDocument())
            GetDocument()->SetModifiedFlag(true);
        event.Skip();
    });
}

CEditView::~CEditView() {
    if (GetDocument())
        GetDocument()->RemoveView(this);
}

// Storing reverses the loading branch: line ends first, then the encoding, both as remembered in
// m_crlf and m_utf8 from the last load. A view that never loaded writes UTF-8 with "\n".
void CEditView::SerializeRaw(CArchive& ar) {
    if (ar.IsStoring()) {
        wxString text = GetValue();
        if (m_crlf)
            text.Replace("\n", "\r\n");
        std::string bytes = m_utf8 ? text.utf8_string() : ToCp1252(text);
        ar.Write(bytes.data(), bytes.size());
        return;
    }
    std::string bytes;
    std::vector<char> block(65536);
    // The bytes are collected whole before decoding; decoding block by block could split a
    // multi-byte character at a 65536-byte boundary.
    for (size_t n; (n = ar.Read(block.data(), block.size())) > 0;)
        bytes.append(block.data(), n);
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    // FromUTF8 gives an empty string for invalid input, so bytes without text mean another
    // encoding: a file holding the single byte 0xE4 fails here and is read as CP1252. An empty
    // file counts as UTF-8.
    m_utf8 = bytes.empty() || !text.empty();
    if (!m_utf8)
        text = FromCp1252(bytes);
    m_crlf = text.Find("\r\n") != wxNOT_FOUND;
    if (m_crlf)
        text.Replace("\r\n", "\n");
    m_loading = true;
    ChangeValue(text);
    m_loading = false;
    SetInsertionPoint(0);
}

void CEditView::OnUpdate(CView*, uint32_t, void*) {
    // The text lives here; the document tells of no changes.
}

CTextPadFrame::CTextPadFrame(wxMDIParentFrame* parent, CTextPadDoc* doc)
    : wxMDIChildFrame(parent, wxID_ANY, wxString::FromUTF8(doc->GetTitle())), m_doc(doc) {
    wxIcon icon = LoadIconResource(IDR_LUMETRATYPE);
    if (icon.IsOk())
        SetIcon(icon);
    m_view = new CEditView(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_view, 1, wxEXPAND);
    SetSizer(sizer);
    // The document reads and writes through its first view, so it can load its text only after
    // this call.
    doc->AddView(m_view);
    // Shown in the main window's place while this window is the active one.
    if (wxMenuBar* menu = LoadMenuBarResource(IDR_LUMETRATYPE))
        SetMenuBar(menu);
    BindCommands();
    Bind(wxEVT_CLOSE_WINDOW, &CTextPadFrame::OnClose, this);
}

// Binds menu commands and their enabled state to the frame itself, so the captured pointer is used
// only while the frame exists. The conditions are evaluated anew at each update event; the file
// commands go grey once OnClose has cleared m_doc.
void CTextPadFrame::BindCommands() {
    auto onCommand = [this](uint32_t command, auto act) {
        Bind(
            wxEVT_MENU, [act](wxCommandEvent&) { act(); }, WxIdFromCommand(command));
    };
    auto onUpdate = [this](uint32_t command, auto enabled) {
        Bind(
            wxEVT_UPDATE_UI, [enabled](wxUpdateUIEvent& e) { e.Enable(enabled()); },
            WxIdFromCommand(command));
    };
    onCommand(ID_FILE_CLOSE, [this] { Close(); });
    onCommand(ID_FILE_SAVE, [this] { Save(); });
    onCommand(ID_FILE_SAVE_AS, [this] { SaveAs(); });
    onCommand(ID_EDIT_CUT, [this] { m_view->Cut(); });
    onCommand(ID_EDIT_COPY, [this] { m_view->Copy(); });
    onCommand(ID_EDIT_PASTE, [this] { m_view->Paste(); });
    onCommand(ID_EDIT_SELECT_ALL, [this] { m_view->SelectAll(); });
    for (uint32_t command : {ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS})
        onUpdate(command, [this] { return m_doc != nullptr; });
    onUpdate(ID_EDIT_CUT, [this] { return m_view->CanCut(); });
    onUpdate(ID_EDIT_COPY, [this] { return m_view->CanCopy(); });
    onUpdate(ID_EDIT_PASTE, [this] { return m_view->CanPaste(); });
    onUpdate(ID_EDIT_SELECT_ALL, [this] { return !m_view->IsEmpty(); });
}

bool CTextPadFrame::Save() {
    return m_doc && m_doc->DoSave(m_doc->GetPathName());
}

bool CTextPadFrame::SaveAs() {
    std::string chosen;
    if (!m_doc ||
        !UserInterface().AskSaveDocumentFile(FileNameOfPath(m_doc->GetPathName()), std::string(),
                                             std::string(), chosen) ||
        chosen.empty() || !m_doc->DoSave(chosen))
        return false;
    // Read again after the save, because the document may now go by another name.
    SetTitle(wxString::FromUTF8(m_doc->GetTitle()));
    return true;
}

// Covers a frame destroyed without passing through OnClose. The child windows are deleted later,
// by the base class, so m_view is still valid here.
CTextPadFrame::~CTextPadFrame() {
    if (m_view && m_view->GetDocument())
        m_view->GetDocument()->RemoveView(m_view);
}

void CTextPadFrame::OnClose(wxCloseEvent& event) {
    CTextPadDoc* doc = m_doc;
    // A close that cannot be vetoed skips the question and drops the changes. Otherwise Cancel, or
    // Yes with a failed save, keeps the window and its document; No goes on to the closing steps.
    if (doc && doc->IsModified() && event.CanVeto()) {
        wxString question = wxString::Format(ResString(IDS_TEXTPAD_SAVE_CHANGES),
                                             wxString::FromUTF8(doc->GetTitle()));
        const int answer =
            UserInterface().MessageBox(ToCp1252(ResStringPart(IDR_MAINFRAME, 0)),
                                       ToCp1252(question), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL || (answer == IDYES && !Save())) {
            event.Veto();
            return;
        }
    }
    // Destroy may delete the frame only later. Until then the null pointer disables the file
    // commands and makes CloseTextPadWindows pass over this frame.
    m_doc = nullptr;
    if (doc) {
        doc->RemoveView(m_view);
        if (CDocTemplate* t = doc->GetDocTemplate())
            t->DiscardDocument(doc);
    }
    Destroy();
}

void InstallTextPadFrames(CDocTemplate& textPad) {
    textPad.SetFrameFactory([](CDocument* doc) {
        CTextPadFrame* frame = MakeFrame(doc);
        if (!frame)
            return false;
        frame->View()->OnInitialUpdate();
        frame->Show();
        frame->Activate();
        return true;
    });
}

bool CloseTextPadWindows(wxMDIParentFrame& main) {
    // The child frames are windows of the main window's client area.
    wxWindow* client = main.GetClientWindow();
    // A copy of the list, because closing a frame can take it out of the original during the loop.
    const wxWindowList children = client ? client->GetChildren() : main.GetChildren();
    for (wxWindow* child : children) {
        auto* frame = dynamic_cast<CTextPadFrame*>(child);
        // Close returns false when OnClose vetoes. Windows closed before that one stay closed.
        if (frame && frame->Document() && !frame->Close())
            return false;
    }
    return true;
}

// Goes from the document to its view and on to the view's parent, which works because the frame's
// constructor makes the view its direct child.
CTextPadFrame* TextPadFrameOf(CDocument* doc) {
    auto* textDoc = dynamic_cast<CTextPadDoc*>(doc);
    auto* view = textDoc ? dynamic_cast<CEditView*>(textDoc->GetTextView()) : nullptr;
    return view ? dynamic_cast<CTextPadFrame*>(view->GetParent()) : nullptr;
}

bool ShowSourcePosition(CDocTemplate& textPad, const std::string& givenPath, unsigned line,
                        unsigned position) {
    const std::string path = AbsolutePath(givenPath);
    CDocument* doc = nullptr;
    if (textPad.MatchDocType(path, doc) != CDocTemplate::yesAlreadyOpen || !doc) {
        // The file is read once; one that cannot be opened is reported before a window exists.
        CDiskInput input(path);
        if (!input.IsOpen()) {
            FrameworkHost().ReportFileFailure(FileFailure::open, path, input.LastError());
            return true;
        }
        // The frame is made before the file is loaded, because the text goes straight into its
        // view. It therefore took its title before the path was known, and the title is set again
        // after SetPathName.
        doc = textPad.CreateNewDocument();
        CTextPadFrame* frame = doc ? MakeFrame(doc) : nullptr;
        if (!frame) {
            if (doc)
                textPad.DiscardDocument(doc);
            return true;
        }
        if (!doc->OnOpenDocument(path)) {
            // Undoes the steps so far: detach the view, discard the document, then let wx remove
            // the frame that was never shown here.
            doc->RemoveView(frame->View());
            textPad.DiscardDocument(doc);
            frame->Destroy();
            return true;
        }
        doc->SetPathName(path);
        frame->SetTitle(wxString::FromUTF8(doc->GetTitle()));
        frame->View()->OnInitialUpdate();
        frame->Show();
    }
    // Looked up again, since a document that was already open skipped the block above.
    CTextPadFrame* frame = TextPadFrameOf(doc);
    if (!frame)
        return true;
    CEditView* view = frame->View();
    std::wstring text = view->GetValue().ToStdWstring();
    if (auto range = SourcePositionRange(text, line, position)) {
        view->SetSelection(range->from, range->to);
        view->ShowPosition(range->from);
    }
    // The frame is activated first and the focus set last, so that the keyboard ends up in the
    // text.
    frame->Activate();
    view->SetFocus();
    return true;
}

} // namespace zorvik
