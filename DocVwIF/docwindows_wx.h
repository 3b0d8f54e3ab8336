// The windows of the open documents in the main window: which document is active, bringing one
// forward, and closing documents with the save question. The windows themselves are the
// phonebook frames (DocVwIF/pbframe_wx.h).
#pragma once

#include "Platform/framework/document.h"

#include <vector>

namespace zorvik {

// The document of the active phonebook window; null when none is active.
CDocument* ActiveDocument();
// Brings the first window of DOC forward; false when it has none.
bool ActivateDocument(const CDocument* doc);
// Every document of the application's templates, in template order.
std::vector<CDocument*> OpenDocuments();

// Closes DOC: when ASK, a modified document asks whether to save it; then its windows go and
// the document is discarded. False when the user kept it open (Cancel, or a save that failed).
bool CloseDocument(CDocument* doc, bool ask = true);
// Closes every open document as CloseDocument does; false as soon as one stays open.
bool CloseAllDocuments(bool ask);

} // namespace zorvik
