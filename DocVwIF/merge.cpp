// Comparing and merging two phonebooks of one family: the target is the document the command
// was given on; changes are marked on the entries and applied only after a confirmation.
#include "Common/uiface.h"
#include "DocVwIF/zorvkdoc.h"

#include <iterator>
#include <vector>

namespace zorvik {

namespace {

constexpr uint32_t kCaptionMerge = 61255;
constexpr uint32_t kTextLimitReached = 61256;
constexpr uint32_t kTextApplyChanges = 61279;
constexpr uint32_t kTextEqual = 61280;
constexpr uint32_t kTextMerged = 61281;
constexpr int kMergeLimit = 2000;

// Uses the same comparison as the search in Merge, so a run of equal names is recognised by the
// rule that found its first hit.
bool SameName(const CPBEntry& a, const CPBEntry& b) {
    return a.CompareForSort(b) == 0;
}

// A document counts for a merge only once it is shown in a window: a document that a telephone
// read or an import is still filling has no view yet and belongs to that operation alone.
bool IsShown(const CDocument* doc) {
    return doc && doc->GetViewCount() > 0;
}

} // namespace

bool CZorvikDoc::CanMerge() const {
    CDocTemplate* t = GetDocTemplate();
    if (!t)
        return false;
    // The count covers all documents of the template, this one too when it is shown, hence the
    // minimum of two.
    size_t shown = 0;
    for (size_t i = 0; i < t->GetDocumentCount(); ++i)
        shown += IsShown(t->GetDocument(i));
    return shown >= 2;
}

// Keyed by display name, so the choice is listed in name order with each name once. This
// document's own name is taken out so that it is not offered as its own source.
std::map<std::string, CZorvikDoc*> CZorvikDoc::MergeCandidates() const {
    std::map<std::string, CZorvikDoc*> out;
    if (CDocTemplate* t = GetDocTemplate())
        for (size_t i = 0; i < t->GetDocumentCount(); ++i)
            if (auto* d = dynamic_cast<CZorvikDoc*>(t->GetDocument(i)); IsShown(d))
                out[d->GetDisplayName()] = d;
    out.erase(GetDisplayName());
    return out;
}

bool CZorvikDoc::CompareAndMerge() {
    const std::map<std::string, CZorvikDoc*> candidates = MergeCandidates();
    if (candidates.empty())
        return false;
    std::vector<std::string> names;
    std::vector<CZorvikDoc*> docs;
    // Both lists are filled in one pass, so the index chosen among the names also addresses the
    // document.
    for (const auto& [name, doc] : candidates) {
        names.push_back(name);
        docs.push_back(doc);
    }
    const int chosen = UserInterface().ChooseMergeDocument(names);
    if (chosen < 0 || static_cast<size_t>(chosen) >= docs.size())
        return false;
    Merge(*docs[static_cast<size_t>(chosen)]);
    return true;
}

std::string CZorvikDoc::DifferenceColumn(uint32_t mask) const {
    return DifferenceColumn(IsLumetra(), mask);
}

// One line per field in field order, with a line break between lines but none at the end. For
// Brisca a mask of 0x101 gives two lines of x------ and then three lines of seven dashes.
std::string CZorvikDoc::DifferenceColumn(bool lumetra, uint32_t mask) {
    static const uint32_t lumetraBits[] = {0x1,     0x100,   0x200,   0x400,
                                           0x10000, 0x20000, 0x40000, 0x80000};
    static const uint32_t briscaBits[] = {0x1, 0x100, 0x10000, 0x20000, 0x40000};
    const uint32_t* bits = lumetra ? lumetraBits : briscaBits;
    const size_t n = lumetra ? std::size(lumetraBits) : std::size(briscaBits);
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        if (i)
            out += '\n';
        out += (mask & bits[i]) ? 'x' : '-';
        out += "------";
    }
    return out;
}

// Works in two passes: each source entry is looked up in this document, then the entries here that
// found no partner are offered for deletion. Until ApplyMerge runs, only marks change, so every
// way out must either apply them or clear them.
void CZorvikDoc::Merge(CZorvikDoc& source) {
    // Entries of two families cannot be compared.
    if (source.IsLumetra() != IsLumetra())
        return;
    // The entry count to expect after the merge. Only new entries raise it; a replacement swaps
    // one for one.
    int projected = GetEntryCount();
    int changes = 0;
    int shown = 0;
    CUserInterface& ui = UserInterface();

    // The answer of the dialog after cancel: true when the merge has ended. When the program is
    // asked to end, the merge ends at once and applies nothing.
    auto onCancel = [&]() {
        // Without changes there is nothing to ask about, so cancel ends the merge directly.
        if (changes == 0 || ui.EndRequested()) {
            ClearMergeMarks(source);
            return true;
        }
        int answer =
            ui.MessageBoxById(kCaptionMerge, kTextApplyChanges, MB_YESNOCANCEL | MB_ICONQUESTION);
        // The end request is tested again because it can arrive while the question is open; a Yes
        // given then falls through to the branch that discards.
        if (answer == IDYES && !ui.EndRequested()) {
            ApplyMerge(source);
            return true;
        }
        if (answer == IDNO || ui.EndRequested()) {
            ClearMergeMarks(source);
            return true;
        }
        // Cancel on the question resumes the merge with the next entry; the one that was on show
        // counts as skipped.
        return false;
    };

    for (int si = 0; si < source.GetEntryCount(); ++si) {
        CPBEntry& s = *source.GetEntry(si);
        int k = entries.Find(
            s, [](const CPBEntry& a, const CPBEntry& b) { return a.CompareForSort(b); });
        CPBEntry* t = nullptr;
        if (k >= 0) {
            t = entries[k];
            t->SetMarkMatched(true);
            // An entry already marked for replacement belongs to an earlier source entry of the
            // same name, so the next equal name is tried. With two Ann in the source and one here,
            // taking over the first leaves no partner for the second, which is then offered as
            // new.
            while (t && t->GetMarkReplace()) {
                ++k;
                if (k >= GetEntryCount() || !SameName(s, *entries[k])) {
                    t = nullptr;
                } else {
                    t = entries[k];
                    t->SetMarkMatched(true);
                }
            }
        }
        if (t) {
            uint32_t mask = s.CompareFields(*t);
            // Identical entries are passed over without a question and do not count as shown.
            if (mask == 0)
                continue;
            ++shown;
            int answer = ui.AskMergeStep(t, &s, mask);
            if (answer == kMergeTakeOver) {
                ++changes;
                // A replacement needs both marks: ApplyMerge removes the entry marked here and
                // copies the one marked in the source.
                t->SetMarkReplace(true);
                s.SetMarkTake(true);
            } else if (answer == kMergeCancel && onCancel()) {
                return;
            }
        } else {
            ++shown;
            int answer = ui.AskMergeStep(nullptr, &s, 0);
            if (answer == kMergeTakeOver) {
                // At 1999 a new entry is still accepted and makes 2000; at 2000 it is refused with
                // a message and stays unmarked.
                if (projected < kMergeLimit) {
                    s.SetMarkTake(true);
                    ++projected;
                    ++changes;
                } else {
                    ui.MessageBoxById(kCaptionMerge, kTextLimitReached, MB_OK | MB_ICONEXCLAMATION);
                }
            } else if (answer == kMergeCancel && onCancel()) {
                return;
            }
        }
    }

    for (int ti = 0; ti < GetEntryCount(); ++ti) {
        CPBEntry* t = entries[ti];
        // A matched entry was already dealt with in the first pass, even if the answer there was
        // to skip it.
        if (t->GetMarkMatched())
            continue;
        ++shown;
        int answer = ui.AskMergeStep(t, nullptr, 0);
        if (answer == kMergeDelete) {
            // Deletion shares the replace mark; with no source entry marked for it, ApplyMerge
            // simply removes it.
            t->SetMarkReplace(true);
            ++changes;
        } else if (answer == kMergeCancel && onCancel()) {
            return;
        }
    }

    if (shown == 0) {
        // Equal entries still carry their matched marks, so these must go even though no question
        // was asked.
        ClearMergeMarks(source);
        ui.MessageBoxById(kCaptionMerge, kTextEqual, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (changes > 0) {
        if (ui.MessageBoxById(kCaptionMerge, kTextApplyChanges, MB_YESNO | MB_ICONQUESTION) ==
            IDYES) {
            ApplyMerge(source);
        } else {
            ClearMergeMarks(source);
            return;
        }
    } else {
        ClearMergeMarks(source);
    }
    ui.MessageBoxById(kCaptionMerge, kTextMerged, MB_OK | MB_ICONINFORMATION);
}

void CZorvikDoc::ApplyMerge(CZorvikDoc& source) {
    for (int i = 0; i < GetEntryCount();) {
        // After a removal the next entry slides into position i, so i advances only past entries
        // that stay.
        if (entries[i]->GetMarkReplace()) {
            RemoveEntry(i);
        } else {
            entries[i]->ClearMarks();
            ++i;
        }
    }
    for (int i = 0; i < source.GetEntryCount(); ++i) {
        CPBEntry& s = *source.GetEntry(i);
        if (s.GetMarkTake()) {
            // The source keeps its entry. The copy still holds text in the source's character set
            // until Recode converts it to this document's.
            std::unique_ptr<CPBEntry> n = CopyDeviceEntry(s);
            n->Recode(&source.charset, &charset);
            AddEntry(std::move(n), 0, false);
        }
        s.ClearMarks();
    }
    // Sorting once after all additions restores name order, and the hint makes the views reset
    // their column sort to match it.
    entries.SortByName(true);
    UpdateAllViews(nullptr, kHintSortReset);
}

// Clears both documents, since a replace mark left behind would make the next merge pass over that
// entry.
void CZorvikDoc::ClearMergeMarks(CZorvikDoc& source) {
    for (int i = 0; i < GetEntryCount(); ++i)
        entries[i]->ClearMarks();
    for (int i = 0; i < source.GetEntryCount(); ++i)
        source.GetEntry(i)->ClearMarks();
}

} // namespace zorvik
