// The commands of the active phonebook in the main window: Close, Save, Save As, the document
// information (32792), compare and merge (32778) and the Lumetra CSV export (40002). They are
// enabled only while a document frame is active (the CSV export only for a Lumetra phonebook,
// compare and merge only while its template holds another shown phonebook).
#pragma once

#include <functional>
#include <string>

class wxWindow;

namespace zorvik {

class CDocument;

// Binds the commands and their update handlers to FRAME (the main window). SAVED is told the
// path of every document saved under a new path (for the recent-file list).
void BindDocumentCommands(wxWindow* frame, std::function<void(const std::string&)> saved);

} // namespace zorvik
