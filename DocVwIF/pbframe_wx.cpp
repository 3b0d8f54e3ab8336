// The window of a phonebook.
#include "DocVwIF/pbframe_wx.h"

#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "DocVwIF/doctmpl.h"
#include "DocVwIF/famdoc.h"
#include "DocVwIF/pbview_wx.h"
#include "DocVwIF/zorvkdoc.h"

#include <wx/app.h>
#include <wx/sizer.h>

#include <algorithm>

namespace zorvik {

namespace {
std::vector<CPBFrame*>& AllFrames() {
    // Built on the first call, so the list exists before any frame enters itself.
    static std::vector<CPBFrame*> frames;
    return frames;
}

// Not owned. It follows window activation and control focus, and the view's destructor clears it
// when it is the one held.
CPBView* g_activeView = nullptr;
} // namespace

CPBFrame::CPBFrame() {
    AllFrames().push_back(this);
}

CPBFrame::~CPBFrame() {
    // The frame leaves the list only here, so one that is waiting for its deletion after Destroy
    // is still listed.
    auto& frames = AllFrames();
    frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
}

bool CPBFrame::Create(wxMDIParentFrame* parent, CZorvikDoc* doc) {
    if (!wxMDIChildFrame::Create(parent, wxID_ANY, FromCp1252(doc->GetTitle())))
        return false;
    const uint32_t family = doc->IsLumetra() ? IDR_LUMETRATYPE : IDR_BRISCATYPE;
    wxIcon icon = SharedIconResource(family);
    if (icon.IsOk())
        SetIcon(icon);
    CPBView* view = doc->IsLumetra() ? static_cast<CPBView*>(new CLumetraView)
                                     : static_cast<CPBView*>(new CBriscaView);
    if (!view->Create(this)) {
        // The view is deleted by hand and m_view stays null, so the caller's DetachView finds
        // nothing to detach.
        delete view;
        return false;
    }
    m_view = view;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    SetSizer(sizer);
    // From here on GetDocument answers the document, which the handlers bound below depend on.
    doc->AddView(view);
    Bind(wxEVT_CLOSE_WINDOW, &CPBFrame::OnClose, this);
    Bind(wxEVT_IDLE, &CPBFrame::OnIdle, this);
    Bind(wxEVT_ACTIVATE, &CPBFrame::OnActivate, this);
    return true;
}

void CPBFrame::Activate() {
    wxMDIChildFrame::Activate();
    // Set directly, so the active view is right as soon as this returns, without waiting for an
    // activation event.
    if (m_view)
        SetActivePhonebookView(m_view);
}

void CPBFrame::OnActivate(wxActivateEvent& event) {
    event.Skip();
    // Losing activation changes nothing, so the last phonebook view stays the active one while
    // another window is in front.
    if (event.GetActive() && m_view)
        SetActivePhonebookView(m_view);
}

CZorvikDoc* CPBFrame::GetDocument() const {
    return m_view ? m_view->GetDocument() : nullptr;
}

void CPBFrame::DetachView() {
    // A second call does nothing, because the view no longer has a document.
    if (CZorvikDoc* doc = GetDocument())
        doc->RemoveView(m_view);
}

bool CPBFrame::TryBefore(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    if (m_view && (type == wxEVT_MENU || type == wxEVT_UPDATE_UI) &&
        m_view->GetEventHandler()->ProcessEventLocally(event))
        return true;
    return wxMDIChildFrame::TryBefore(event);
}

void CPBFrame::OnClose(wxCloseEvent& event) {
    CZorvikDoc* doc = GetDocument();
    // CloseFamilyDocument destroys this frame itself, so nothing more is done here. When the close
    // cannot be vetoed, the user is not asked.
    if (doc && doc->GetViewCount() <= 1) {
        // The last window of the document: the document goes with it.
        if (!CloseFamilyDocument(doc, event.CanVeto()))
            event.Veto();
        return;
    }
    // Other windows still show the document, so only this one goes.
    DetachView();
    Destroy();
}

void CPBFrame::OnIdle(wxIdleEvent& event) {
    event.Skip();
    // The title follows the document's (a save under a new name changes it).
    const CZorvikDoc* doc = GetDocument();
    if (doc) {
        const wxString title = FromCp1252(doc->GetTitle());
        // Idle events come often; comparing first avoids setting an unchanged title each time.
        if (GetTitle() != title)
            SetTitle(title);
    }
}

bool CreatePhonebookFrame(CDocument* doc) {
    auto* phonebook = dynamic_cast<CZorvikDoc*>(doc);
    auto* parent = dynamic_cast<wxMDIParentFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    if (!phonebook || !parent)
        return false;
    auto* frame = new CPBFrame;
    if (!frame->Create(parent, phonebook)) {
        frame->DetachView();
        frame->Destroy();
        return false;
    }
    // The list is filled before the window appears, and only after Create, since filling needs the
    // attached document.
    frame->GetView()->OnInitialUpdate();
    frame->Show();
    frame->Activate();
    return true;
}

void InstallPhonebookFrames(CDocManager& manager) {
    for (size_t i = 0; i < manager.GetTemplateCount(); ++i) {
        // Templates of another kind are passed over and keep their own way of showing documents.
        if (auto* t = dynamic_cast<CZorvikDocTemplate*>(manager.GetTemplate(i)))
            t->SetFrameFactory(&CreatePhonebookFrame);
    }
}

CPBView* ActivePhonebookView() {
    return g_activeView;
}

void SetActivePhonebookView(CPBView* view) {
    g_activeView = view;
}

CZorvikDoc* ActivePhonebookDocument() {
    return g_activeView ? g_activeView->GetDocument() : nullptr;
}

std::vector<CPBFrame*> PhonebookFrames(const CDocument* doc) {
    // Answers a copy, so a caller can destroy the frames while it walks the result.
    std::vector<CPBFrame*> out;
    for (CPBFrame* f : AllFrames()) {
        if (!doc || f->GetDocument() == doc)
            out.push_back(f);
    }
    return out;
}

bool CloseFamilyDocument(CDocument* doc, bool ask) {
    if (!doc)
        return false;
    // The question comes before any change, so a refusal leaves all windows open.
    if (ask && !CanCloseDocument(doc))
        return false;
    for (CPBFrame* f : PhonebookFrames(doc)) {
        // The view must leave the document first: wx may delete a destroyed frame later, when the
        // document is already discarded.
        f->DetachView();
        f->Destroy();
    }
    if (CDocTemplate* t = doc->GetDocTemplate())
        DiscardFamilyDocument(t, doc);
    return true;
}

} // namespace zorvik
