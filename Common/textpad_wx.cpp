#include "Common/textpad_wx.h"

#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Platform/framework/host.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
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
    for (size_t n; (n = ar.Read(block.data(), block.size())) > 0;)
        bytes.append(block.data(), n);
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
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
    doc->AddView(m_view);
    Bind(wxEVT_CLOSE_WINDOW, &CTextPadFrame::OnClose, this);
}

CTextPadFrame::~CTextPadFrame() {
    if (m_view && m_view->GetDocument())
        m_view->GetDocument()->RemoveView(m_view);
}

void CTextPadFrame::OnClose(wxCloseEvent& event) {
    CTextPadDoc* doc = m_doc;
    if (doc && doc->IsModified() && event.CanVeto()) {
        wxString question = wxString::Format(ResString(IDS_TEXTPAD_SAVE_CHANGES),
                                             wxString::FromUTF8(doc->GetTitle()));
        int answer = wxMessageBox(question, ResStringPart(IDR_MAINFRAME, 0),
                                  wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
        if (answer == wxCANCEL || (answer == wxYES && !doc->DoSave(doc->GetPathName()))) {
            event.Veto();
            return;
        }
    }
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
        doc = textPad.CreateNewDocument();
        CTextPadFrame* frame = doc ? MakeFrame(doc) : nullptr;
        if (!frame) {
            if (doc)
                textPad.DiscardDocument(doc);
            return true;
        }
        if (!doc->OnOpenDocument(path)) {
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
    CTextPadFrame* frame = TextPadFrameOf(doc);
    if (!frame)
        return true;
    CEditView* view = frame->View();
    std::wstring text = view->GetValue().ToStdWstring();
    if (auto range = SourcePositionRange(text, line, position)) {
        view->SetSelection(range->from, range->to);
        view->ShowPosition(range->from);
    }
    frame->Activate();
    view->SetFocus();
    return true;
}

} // namespace zorvik
