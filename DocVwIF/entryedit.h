// The decisions of the entry edit dialogs, apart from their windows: which keystrokes the input
// filter undoes, which of previous / next is enabled, and how an edited or new entry is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorvik {

class CDeviceCharset;
class CPBEntry;
class CZorvikDoc;

// Caption and texts of the dialogs' messages.
inline constexpr uint32_t kMsgEntryCaption = 61283;
inline constexpr uint32_t kMsgEntryDuplicate = 61282;
inline constexpr uint32_t kMsgEntryInvalid = 61284;

// Whether a text control may hold TEXT: an empty text always; otherwise it must pass the
// character set's check (IsValidName for the name control, IsValidFieldText for the others) and
// have at most MAXCHARS characters.
bool IsAllowedFieldText(const CDeviceCharset& charset, bool nameField, std::string_view text,
                        size_t maxChars);

struct EntryNavigation {
    bool previous;
    bool next;
};
// Previous is enabled unless INDEX is 0 or negative, next unless it is the last of COUNT entries
// or negative.
EntryNavigation NavigationFor(int index, int count);

// The index of an entry of DOC whose name sorts equal to ENTRY's, other than EXCEPT; -1 if none.
int FindOtherWithName(const CZorvikDoc& doc, const CPBEntry& entry, int except);

// Stores WORKING (the dialog's fields, PC text, bound to DOC's character set) into DOC. INDEX is
// the entry edited (-1 for a new entry) and receives the entry's index afterwards; REFERENCE is
// the copy of the entry as it was loaded (device form; null for a new entry). An entry that does
// not validate answers kMsgEntryInvalid, a name that another entry has kMsgEntryDuplicate; both
// leave DOC and INDEX as they were. An unchanged entry leaves DOC alone (not modified). Answers 0
// when done. WORKING is in device form afterwards unless it did not validate.
uint32_t ApplyEntryEdit(CZorvikDoc& doc, const CPBEntry* reference, CPBEntry& working, int& index);

} // namespace zorvik
