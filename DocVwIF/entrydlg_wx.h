// The entry edit dialogs of both families (Lumetra 1542, Brisca 106): one entry's fields with
// previous / next, an input filter that undoes a keystroke the telephone cannot take (with a
// beep), and the store of the edited or new entry through ApplyEntryEdit (DocVwIF/entryedit.h).
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class wxButton;
class wxRadioButton;
class wxTextCtrl;

namespace zorvik {

class CPBEntry;
class CZorvikDoc;

// Dialog resources, controls and help topics.
inline constexpr uint32_t IDD_LUMETRA_ENTRY = 1542;
inline constexpr uint32_t IDD_BRISCA_ENTRY = 106;
inline constexpr int IDC_ENTRY_PREVIOUS = 1061;
inline constexpr int IDC_ENTRY_NEXT = 1053;
inline constexpr int IDC_ENTRY_HELP = 9;
inline constexpr int kHelpLumetraEntry = 19;
inline constexpr int kHelpBriscaEntry = 20;

// What tells the two families' dialogs apart.
struct EntryDialogLayout {
    uint32_t dialogId;
    std::vector<int> fieldControls;   // field order: the name first
    std::vector<int> preferredRadios; // Lumetra: numbers 1 to 3; Brisca: none
    size_t maxChars;
    int helpTopic;
};
const EntryDialogLayout& LumetraEntryLayout();
const EntryDialogLayout& BriscaEntryLayout();

class CEntryEditDlg : public wxDialog {
public:
    // Edits the entry at INDEX of DOC (-1: a new entry).
    CEntryEditDlg(CZorvikDoc& doc, int index, const EntryDialogLayout& layout);
    ~CEntryEditDlg() override;

    // Makes the window from the dialog resource and loads the entry; false on failure.
    bool Create(wxWindow* parent);

    // The entry's index now (-1 for a new entry not yet stored).
    int GetIndex() const { return m_index; }
    // How often the input filter has undone a keystroke.
    int GetUndoneKeystrokes() const { return m_undone; }
    wxTextCtrl* FieldControl(int field) const;

    // Stores the fields (OK, previous and next do so first); false while the dialog must stay
    // open (a message has been shown).
    bool Apply();

private:
    void Load();
    void OnFieldText(wxTextCtrl* control, int field);
    void OnOk();
    void OnStep(int delta);
    int CheckedPreferred() const;

    CZorvikDoc& m_doc;
    int m_index;
    const EntryDialogLayout& m_layout;
    std::unique_ptr<CPBEntry> m_reference;
    std::vector<wxTextCtrl*> m_fields;
    std::vector<wxRadioButton*> m_radios;
    wxRadioButton* m_noPreferred = nullptr;
    std::vector<std::string> m_lastAccepted;
    wxButton* m_previous = nullptr;
    wxButton* m_next = nullptr;
    int m_undone = 0;
};

// Runs the family's dialog for the entry at INDEX of DOC; answers the entry's final index (-1
// for a cancelled new entry; INDEX when the dialog could not be made).
int RunEntryEditDialog(wxWindow* parent, CZorvikDoc& doc, int index);

} // namespace zorvik
