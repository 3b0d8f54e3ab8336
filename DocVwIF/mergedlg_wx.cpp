// The choice of the phonebook to merge with, the family compare dialogs, and the wx user
// interface's questions of a merge.
#include "DocVwIF/mergedlg_wx.h"

#include "Common/resources_wx.h"
#include "Common/uiface_wx.h"
#include "DocVwIF/zorvkdoc.h"
#include "Entries/lumetraentry.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/font.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>

namespace zorvik {

int CMergeChoiceDlg::Run(wxWindow* parent) {
    if (m_names.empty() || !LoadDialogResource(this, parent, IDD_MERGE_CHOICE))
        return -1;
    auto* list = dynamic_cast<wxListBox*>(FindWindow(IDC_MERGE_LIST));
    if (!list)
        return -1;
    list->Clear();
    int widest = 0;
    for (const std::string& name : m_names) {
        const wxString line = FromCp1252(name);
        list->Append(line);
        widest = std::max(widest, list->GetTextExtent(line).GetWidth());
    }
    list->SetSelection(0);
    // The list is as wide as the widest name, up to 700 pixels; a longer one scrolls sideways.
    const int width = std::max(list->GetMinSize().GetWidth(), std::min(widest + 40, 700));
    list->SetMinSize(wxSize(width, list->GetMinSize().GetHeight()));
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    if (ShowModal() != wxID_OK)
        return -1;
    const int chosen = list->GetSelection();
    return chosen >= 0 && static_cast<size_t>(chosen) < m_names.size() ? chosen : -1;
}

bool CCompareDlg::Create(wxWindow* parent, bool lumetra) {
    m_lumetra = lumetra;
    if (!LoadDialogResource(this, parent, lumetra ? IDD_COMPARE_LUMETRA : IDD_COMPARE_BRISCA))
        return false;
    for (int id : {IDC_COMPARE_TAKE_OVER, IDC_COMPARE_DELETE, IDC_COMPARE_SKIP})
        Bind(
            wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); }, id);
    // The three columns line up field by field, so they share one font.
    const wxFont font(wxFontInfo(GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE));
    for (int id : {IDC_COMPARE_DIFFERENCE, IDC_COMPARE_TARGET, IDC_COMPARE_SOURCE})
        if (wxWindow* w = FindWindow(id))
            w->SetFont(font);
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    return true;
}

int CCompareDlg::Ask(const CPBEntry* target, const CPBEntry* source, uint32_t mask) {
    auto show = [this](int id, const std::string& text) {
        if (auto* box = dynamic_cast<wxTextCtrl*>(FindWindow(id)))
            box->ChangeValue(FromCp1252(text));
    };
    show(IDC_COMPARE_TARGET, target ? target->FormatLine('\n') : std::string());
    show(IDC_COMPARE_SOURCE, source ? source->FormatLine('\n') : std::string());
    show(IDC_COMPARE_DIFFERENCE, CZorvikDoc::DifferenceColumn(m_lumetra, mask));
    if (wxWindow* b = FindWindow(IDC_COMPARE_TAKE_OVER))
        b->Enable(source != nullptr);
    if (wxWindow* b = FindWindow(IDC_COMPARE_DELETE))
        b->Enable(source == nullptr);
    if (wxWindow* b = FindWindow(source ? IDC_COMPARE_TAKE_OVER : IDC_COMPARE_DELETE))
        b->SetFocus();
    const int result = ShowModal();
    switch (result) {
    case IDC_COMPARE_TAKE_OVER:
    case IDC_COMPARE_DELETE:
    case IDC_COMPARE_SKIP:
        return result;
    default:
        return kMergeCancel;
    }
}

int CWxUserInterface::ChooseMergeDocument(const std::vector<std::string>& names) {
    CMergeChoiceDlg dlg(names);
    return dlg.Run(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}

int CWxUserInterface::AskMergeStep(const CPBEntry* target, const CPBEntry* source, uint32_t mask) {
    const CPBEntry* any = source ? source : target;
    if (!any)
        return kMergeSkip;
    const bool lumetra = dynamic_cast<const CLumetraEntry*>(any) != nullptr;
    // One dialog per family, made on first use and kept (with its place on the screen) as long
    // as the main window lives; without a main window it lasts for this question only.
    static wxWeakRef<CCompareDlg> kept[2];
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxWeakRef<CCompareDlg>& slot = kept[lumetra ? 1 : 0];
    if (slot && slot->GetParent() != parent) {
        slot->Destroy();
        slot = nullptr;
    }
    if (!slot || !parent) {
        auto* dlg = new CCompareDlg;
        if (!dlg->Create(parent, lumetra)) {
            dlg->Destroy();
            return kMergeCancel;
        }
        if (!parent) {
            const int answer = dlg->Ask(target, source, mask);
            dlg->Destroy();
            return answer;
        }
        slot = dlg;
    }
    return slot->Ask(target, source, mask);
}

} // namespace zorvik
