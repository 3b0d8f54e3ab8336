// The main window's imports of the older tool's export files: 32794 the record form, 32795 the
// line form. Each asks for the telephone family (prompt 61388, preselection
// PreselectedImport285) and the file (filters "*.dat", "*.285", "*.*"; the filter last used is
// kept in FileDlgFilterIdx285), reads the file into a new phonebook under the wait cursor (the
// record form asks for its owner's password) and closes with the outcome's message; the
// phonebook is shown only when the import succeeded.
#pragma once

#include <string>

class wxWindow;

namespace zorvik {

class CZorvikDoc;

// The form of an older tool's file.
enum class OlderForm { records, lines };

// Binds 32794 and 32795 to FRAME (the main window).
void BindOlderImportCommands(wxWindow* frame);

// The open dialog of the older tool's files over PARENT, starting with the filter of the setting
// and storing the one in use at OK; false on cancel.
bool AskOlderImportFile(wxWindow* parent, std::string& path);
// Reads PATH of FORM into DOC under the wait cursor, then shows the outcome's message; true when
// the import succeeded.
bool ImportOlderFileShown(CZorvikDoc& doc, const std::string& path, OlderForm form);

} // namespace zorvik
