// The window of a phonebook: an MDI child frame of the main window holding the family's list
// view. The program installs CreatePhonebookFrame as the frame factory of both phonebook
// templates, so ShowFamilyDocument (DocVwIF/famdoc.h) shows a document in it. Closing the last
// window of a document closes the document through CloseFamilyDocument, which asks
// CanCloseDocument (DocVwIF/famdoc.h) first.
#pragma once

#include <wx/mdi.h>

#include <vector>

namespace zorvik {

class CDocManager;
class CDocument;
class CPBView;
class CZorvikDoc;

class CPBFrame : public wxMDIChildFrame {
public:
    CPBFrame();
    ~CPBFrame() override;

    // Makes the frame in PARENT with the family's view of DOC attached to DOC; false on failure.
    bool Create(wxMDIParentFrame* parent, CZorvikDoc* doc);

    CPBView* GetView() const { return m_view; }
    // The document shown; null once the frame has let it go.
    CZorvikDoc* GetDocument() const;
    // Lets the document go: the view leaves it (the frame is about to be destroyed).
    void DetachView();
    // Brings the frame forward; its view becomes the application's active view.
    void Activate() override;

private:
    // Menu and update events go to the view first.
    bool TryBefore(wxEvent& event) override;
    void OnClose(wxCloseEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnActivate(wxActivateEvent& event);

    CPBView* m_view = nullptr;
};

// The frame factory of the phonebook templates: makes, fills and shows the window of DOC (a
// phonebook document) in the application's main window and activates it. False when DOC is no
// phonebook, there is no main window or a part cannot be made.
bool CreatePhonebookFrame(CDocument* doc);
// Installs CreatePhonebookFrame in every phonebook template of MANAGER.
void InstallPhonebookFrames(CDocManager& manager);

// The application's active view: the phonebook view whose window was activated or whose
// controls took the focus last; null when there is none (its window has gone).
CPBView* ActivePhonebookView();
void SetActivePhonebookView(CPBView* view);
// The document of the active view; null when there is none or its window lets it go.
CZorvikDoc* ActivePhonebookDocument();
// The phonebook windows, of DOC only when it is given, in the order they were made.
std::vector<CPBFrame*> PhonebookFrames(const CDocument* doc = nullptr);
// Closes DOC: when ASK, CanCloseDocument may refuse (false, nothing closed); then every window of
// DOC goes and its template discards it (without saving).
bool CloseFamilyDocument(CDocument* doc, bool ask);

} // namespace zorvik
