// The entry edit dialogs of both families.
#include "DocVwIF/entrydlg_wx.h"

#include "Common/resources_wx.h"
#include "Common/uiface.h"
#include "DocVwIF/entryedit.h"
#include "DocVwIF/zorvkdoc.h"
#include "Entries/lumetraentry.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace zorvik {

// The position in each list carries the meaning: the first control is field 0, the name, and the
// first radio button is preferred number 0. The object is static because the dialog keeps only a
// reference to it.
const EntryDialogLayout& LumetraEntryLayout() {
    static const EntryDialogLayout layout = {IDD_LUMETRA_ENTRY,
                                             {1000, 1086, 1006, 1007, 1002, 1003, 1004, 1005},
                                             {1023, 1026, 1027},
                                             24,
                                             kHelpLumetraEntry};
    return layout;
}

const EntryDialogLayout& BriscaEntryLayout() {
    static const EntryDialogLayout layout = {
        IDD_BRISCA_ENTRY, {1000, 1001, 1002, 1003, 1004}, {}, 22, kHelpBriscaEntry};
    return layout;
}

// LAYOUT and DOC are held by reference and must outlive the dialog. The reference entry may come
// back null, which Create checks before anything uses it.
CEntryEditDlg::CEntryEditDlg(CZorvikDoc& doc, int index, const EntryDialogLayout& layout)
    : m_doc(doc), m_index(index), m_layout(layout), m_reference(doc.CreateEntry()) {}

CEntryEditDlg::~CEntryEditDlg() = default;

bool CEntryEditDlg::Create(wxWindow* parent) {
    if (!m_reference || !LoadDialogResource(this, parent, m_layout.dialogId))
        return false;
    for (size_t f = 0; f < m_layout.fieldControls.size(); ++f) {
        auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(m_layout.fieldControls[f]));
        if (!text)
            return false;
        // The position in m_fields is the field number that Load and Apply pass to the entry, so a
        // missing control makes Create fail rather than shift the later fields.
        m_fields.push_back(text);
        const int field = static_cast<int>(f);
        text->Bind(wxEVT_TEXT, [this, text, field](wxCommandEvent&) { OnFieldText(text, field); });
    }
    // Sized to match the fields before Load, which writes to it by index, as does the text filter.
    m_lastAccepted.assign(m_fields.size(), std::string());
    for (size_t n = 0; n < m_layout.preferredRadios.size(); ++n) {
        auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(m_layout.preferredRadios[n]));
        if (!radio)
            return false;
        m_radios.push_back(radio);
    }
    if (!m_radios.empty()) {
        // A radio group always has one button on; this hidden last member of the group is on
        // when no number is preferred.
        m_noPreferred = new wxRadioButton(this, wxID_ANY, wxString());
        m_noPreferred->Hide();
    }
    m_previous = dynamic_cast<wxButton*>(FindWindow(IDC_ENTRY_PREVIOUS));
    m_next = dynamic_cast<wxButton*>(FindWindow(IDC_ENTRY_NEXT));
    if (!m_previous || !m_next)
        return false;
    m_previous->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStep(-1); });
    m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStep(1); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    // Comes last, since it uses the field list, the radio buttons and both step buttons without
    // checking that they were made.
    Load();
    return true;
}

wxTextCtrl* CEntryEditDlg::FieldControl(int field) const {
    return field >= 0 && static_cast<size_t>(field) < m_fields.size()
               ? m_fields[static_cast<size_t>(field)]
               : nullptr;
}

void CEntryEditDlg::Load() {
    // The buttons are set before the entry is looked up, so they are right for a new entry too,
    // where the function returns early and leaves the fields as they are.
    const EntryNavigation nav = NavigationFor(m_index, m_doc.GetEntryCount());
    m_previous->Enable(nav.previous);
    m_next->Enable(nav.next);
    const CPBEntry* entry = m_doc.GetEntry(m_index);
    if (!entry)
        return;
    // A copy of the entry as it was when loaded; Apply hands it to ApplyEntryEdit beside the
    // edited version.
    m_reference->Assign(*entry);
    for (size_t f = 0; f < m_fields.size(); ++f) {
        m_lastAccepted[f] = m_reference->GetField(static_cast<int>(f));
        // ChangeValue sends no text event, so loading does not run the input filter.
        m_fields[f]->ChangeValue(FromCp1252(m_lastAccepted[f]));
    }
    if (const auto* lumetra = dynamic_cast<const CLumetraEntry*>(m_reference.get())) {
        // A number without a radio button, such as -1, switches on the hidden button, which clears
        // the choice left by the entry shown before.
        const int preferred = lumetra->GetPreferredNumber();
        if (preferred >= 0 && static_cast<size_t>(preferred) < m_radios.size())
            m_radios[static_cast<size_t>(preferred)]->SetValue(true);
        else if (m_noPreferred)
            m_noPreferred->SetValue(true);
    }
}

void CEntryEditDlg::OnFieldText(wxTextCtrl* control, int field) {
    const wxString value = control->GetValue();
    const std::string text = ToCp1252(value);
    // A character without a CP1252 form cannot reach the telephone either.
    const bool representable = FromCp1252(text) == value;
    // The whole text is tested, not just the new character, because typing or pasting can change
    // it at any place. Field 0 is marked as the name.
    if (representable &&
        IsAllowedFieldText(m_doc.GetCharset(), field == 0, text, m_layout.maxChars)) {
        // Becomes the text that the next refused change falls back to.
        m_lastAccepted[static_cast<size_t>(field)] = text;
        return;
    }
    // Undo the keystroke; the caret goes back one character, to where it was before it.
    const long caret = control->GetInsertionPoint();
    // Sends no event, so the filter does not call itself. If "12" was accepted and "12x" is
    // refused, "12" returns and the caret moves from 3 to 2.
    control->ChangeValue(FromCp1252(m_lastAccepted[static_cast<size_t>(field)]));
    control->SetInsertionPoint(caret > 0 ? caret - 1 : 0);
    ++m_undone;
    wxBell();
}

// The hidden button is not in m_radios, so having it on gives -1, as does a dialog without radio
// buttons.
int CEntryEditDlg::CheckedPreferred() const {
    for (size_t n = 0; n < m_radios.size(); ++n)
        if (m_radios[n]->GetValue())
            return static_cast<int>(n);
    return -1;
}

bool CEntryEditDlg::Apply() {
    // The edits go into a fresh entry, so a refused edit leaves both the document's entry and the
    // reference copy untouched by this function.
    std::unique_ptr<CPBEntry> working = m_doc.CreateEntry();
    working->ToPc();
    for (size_t f = 0; f < m_fields.size(); ++f)
        working->SetField(static_cast<int>(f), ToCp1252(m_fields[f]->GetValue()));
    if (auto* lumetra = dynamic_cast<CLumetraEntry*>(working.get())) {
        const int preferred = CheckedPreferred();
        // With -1 nothing is set, and the entry keeps the preference it was created with.
        if (preferred >= 0)
            lumetra->SetPreferredNumber(preferred);
    }
    // Null tells ApplyEntryEdit that there is no stored entry at this index, as for a new one;
    // m_reference itself exists even then.
    const CPBEntry* reference = m_doc.GetEntry(m_index) ? m_reference.get() : nullptr;
    const uint32_t message = ApplyEntryEdit(m_doc, reference, *working, m_index);
    // Zero means stored; other values are the id of the message to show, and the dialog stays open
    // for correction.
    if (message != 0) {
        UserInterface().MessageBoxById(kMsgEntryCaption, message, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

// The event is not skipped, so the default OK handling does not close the dialog; it ends only
// once the entry is stored.
void CEntryEditDlg::OnOk() {
    if (Apply())
        EndModal(wxID_OK);
}

// Stores before moving: Next at index 4 stores entry 4, then loads entry 5. If storing is refused,
// index and fields stay as they are. The range is not checked here but rests on the buttons Load
// enables.
void CEntryEditDlg::OnStep(int delta) {
    if (!Apply())
        return;
    m_index += delta;
    Load();
}

int RunEntryEditDialog(wxWindow* parent, CZorvikDoc& doc, int index) {
    CEntryEditDlg dlg(doc, index, doc.IsLumetra() ? LumetraEntryLayout() : BriscaEntryLayout());
    if (!dlg.Create(parent))
        return index;
    // The result is ignored, because stepping may have stored entries and moved the index before
    // the user cancelled. Cancel drops only the edits not yet applied.
    dlg.ShowModal();
    return dlg.GetIndex();
}

} // namespace zorvik
