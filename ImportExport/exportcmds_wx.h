// The export commands of the active phonebook: the text export (32789, any phonebook), the
// Plainvox export (32803, Brisca phonebooks) and the vCard export (40003, any phonebook). Each
// asks for the file in its dialog, writes through the export engine and shows the system's
// reason when the file cannot be written; each is enabled only while a phonebook it applies to
// is active.
#pragma once

#include <cstdint>

class wxWindow;

namespace zorvik {

inline constexpr uint32_t IDS_VCARD_CAPTION = 61615;
inline constexpr uint32_t IDS_VCARD_FILTER = 61616;

// Binds the commands and their update handlers to FRAME (the main window).
void BindExportCommands(wxWindow* frame);

} // namespace zorvik
