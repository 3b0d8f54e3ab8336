// The decisions of the entry edit dialogs.
#include "DocVwIF/entryedit.h"

#include "DocVwIF/zorvkdoc.h"
#include "Entries/charset.h"

namespace zorvik {

bool IsAllowedFieldText(const CDeviceCharset& charset, bool nameField, std::string_view text,
                        size_t maxChars) {
    if (text.empty())
        return true;
    if (text.size() > maxChars)
        return false;
    return nameField ? charset.IsValidName(text) : charset.IsValidFieldText(text);
}

EntryNavigation NavigationFor(int index, int count) {
    // Index 0 of 3 gives {false, true}, index 2 gives {true, false}, and a new entry's -1 gives
    // neither.
    return {index > 0, index >= 0 && index < count - 1};
}

int FindOtherWithName(const CZorvikDoc& doc, const CPBEntry& entry, int except) {
    for (int i = 0; i < doc.GetEntryCount(); ++i) {
        if (i != except && entry.CompareForSort(*doc.GetEntry(i)) == 0)
            return i;
    }
    return -1;
}

uint32_t ApplyEntryEdit(CZorvikDoc& doc, const CPBEntry* reference, CPBEntry& working, int& index) {
    if (!working.Validate(&doc.GetCharset(), nullptr))
        return kMsgEntryInvalid;
    // The conversion comes before both comparisons because REFERENCE and the entries of DOC are in
    // device form.
    working.ToDevice(&doc.GetCharset());
    if (index >= 0 && reference && reference->CompareFields(working) == 0)
        return 0;
    // Checked before anything is removed, so that a duplicate name leaves DOC untouched.
    if (FindOtherWithName(doc, working, index) >= 0)
        return kMsgEntryDuplicate;
    // A changed name may sort elsewhere, so the old entry goes and the copy is inserted anew,
    // which yields the new index.
    if (index >= 0)
        doc.RemoveEntry(index);
    index = doc.AddCopyDeviceSorted(working);
    return 0;
}

} // namespace zorvik
