// The one table between the program's command numbers (as the menus, the toolbar and the help
// topics name them) and wx window ids, which must stay below 0x7FFF. Stock wx ids are used where
// wx has the command, so that GTK shows its usual labels and keys.
#pragma once

#include <cstdint>
#include <span>

namespace zorvik {

struct CommandEntry {
    uint32_t command; // the program's number (Common/resource.h)
    int wxId;         // the wx id of its menu item and toolbar button
    bool checkable;   // shown with a check mark (a view mode, a bar shown or hidden)
    bool available;   // has a handler in this build; others stay disabled
};

// Every command of the program, in the order of their numbers.
std::span<const CommandEntry> Commands();
// The entry of COMMAND, or of the command with wx id WXID; null when the table has none.
const CommandEntry* FindCommand(uint32_t command);
const CommandEntry* FindCommandByWxId(int wxId);
// The wx id of COMMAND; wxID_NONE (-3) for a number the table does not know.
int WxIdFromCommand(uint32_t command);

} // namespace zorvik
