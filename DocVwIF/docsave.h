// Saving a document as the file commands do: Save under the document's path, Save As with the
// file dialog of its template, and the question before a modified document is closed.
#pragma once

#include "Platform/framework/document.h"

#include <string>

namespace zorvik {

// String of the question before a modified document is closed ("%s" is the document's name).
inline constexpr uint32_t kTextAskToSave = 61600;

// The name the Save As dialog starts with: the file name of the document's path, else its title
// followed by the template's extension.
std::string SaveAsInitialName(const CDocument& doc);
// CHOSEN with the template's extension EXT added when its file name has none.
std::string WithDefaultExtension(const std::string& chosen, const std::string& ext);
// Saves DOC: under its path (SAVEAS false and a path exists), else under the path the user
// chooses in the Save As dialog. True when it was saved; a cancelled dialog or a failed save
// (reported by the framework) answers false and leaves the document as it was.
bool SaveDocument(CDocument& doc, bool saveAs);
// Before DOC is closed: a modified document asks whether to save it (Yes saves, No drops the
// changes, Cancel keeps it open). True when the document may be closed.
bool SaveModified(CDocument& doc);

} // namespace zorvik
