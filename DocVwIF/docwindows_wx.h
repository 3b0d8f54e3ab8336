// The windows of the open documents in the main window: which document is active, the frames
// that show a document, bringing one forward, and closing a document with the save question.
// A document frame is an MDI child frame holding a view (a window that is also a CView); the
// frames are made by the templates' frame factories.
#pragma once

#include "Platform/framework/document.h"

#include <vector>

class wxMDIChildFrame;
class wxMDIParentFrame;
class wxWindow;

namespace zorvik {

// The main window the document frames live in (the application's top window); null without one.
wxMDIParentFrame* DocumentParentFrame();
// The document whose view is in the active document frame; null when none is active.
CDocument* ActiveDocument();
// The document frames showing DOC, in the order of its views.
std::vector<wxMDIChildFrame*> DocumentFrames(const CDocument* doc);
// Brings the first frame of DOC forward; false when it has none.
bool ActivateDocument(const CDocument* doc);
// Every document of the application's templates, in template order.
std::vector<CDocument*> OpenDocuments();

// Closes DOC: asks to save it when it is modified (ASK), then its frames go and the document is
// discarded. False when the user kept it open (Cancel, or a save that failed).
bool CloseDocument(CDocument* doc, bool ask = true);
// Closes every open document as CloseDocument does; false as soon as one stays open.
bool CloseAllDocuments(bool ask);

// The close hook of a document frame's own close (its close box): call it from the frame's
// wxEVT_CLOSE_WINDOW handler. When FRAME is the last frame of its document, a modified document
// asks to save (only when CANVETO) and, unless the user keeps it, the document is discarded; the
// frame itself is left to its handler, which destroys it as usual. False: veto the close.
bool DocumentFrameClosing(wxMDIChildFrame* frame, bool canVeto);

} // namespace zorvik
