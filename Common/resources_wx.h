// The windows' access to the language file: texts converted between CP1252 and wxString, dialogs
// from XRC, menus, the toolbar, bitmaps and icons. Command numbers become wx ids through the
// command table (Common/commands_wx.h).
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/string.h>

#include <cstdint>
#include <string>
#include <string_view>

class wxDialog;
class wxMenuBar;
class wxPanel;
class wxToolBar;
class wxWindow;

namespace zorvik {

// CP1252 text of the core as wxString, and back (characters without a CP1252 form become '?').
wxString FromCp1252(std::string_view text);
std::string ToCp1252(const wxString& text);

// String resource ID as wxString; empty when it does not exist.
wxString ResString(uint32_t id);
// Part INDEX (0-based) of the '\n'-separated string resource ID: for a command, 0 is the status
// bar prompt and 1 the tooltip.
wxString ResStringPart(uint32_t id, size_t index);

// Prepares the wx side of the resources once per process: image handlers, the XRC handlers and
// the "zorvikres:KIND/ID" file system that dialogs use to name bitmaps and icons of the language
// file.
void InitResourceAccess();

// Creates DIALOG (not yet created) from the XRC dialog ID of the language file; false when the
// dialog does not exist or cannot be built. The dialog keeps ID as its window name.
bool LoadDialogResource(wxDialog* dialog, wxWindow* parent, uint32_t id);
// Creates PANEL (not yet created) as a child of PARENT from the XRC panel ID of the language file
// (a panel added to a standard dialog); false when it does not exist or cannot be built.
bool LoadPanelResource(wxPanel* panel, wxWindow* parent, uint32_t id);
// The dialog resource DIALOG was loaded from; 0 for a dialog made otherwise.
uint32_t DialogResourceIdOf(const wxWindow* dialog);

// The menu bar of menu resource ID, the items with wx ids from the command table, each with its
// status bar prompt; commands without a handler yet are disabled. Null when the menu does not
// exist or names a command the table does not know.
wxMenuBar* LoadMenuBarResource(uint32_t id);

// Adds the buttons of toolbar resource ID with the images of bitmap ID (square tiles) to TOOLBAR
// and realises it; false when a part is missing or does not fit.
bool LoadToolBarResource(wxToolBar* toolbar, uint32_t id);

// A PNG bitmap or icon of the language file; invalid when it does not exist.
wxBitmap LoadBitmapResource(uint32_t id);
wxIcon LoadIconResource(uint32_t id);
// The same, decoded once while the resource stays as it is (for pictures that are drawn, never
// changed: a window opened again shares them).
wxBitmap SharedBitmapResource(uint32_t id);
wxIcon SharedIconResource(uint32_t id);

} // namespace zorvik
