// The contact folder dialog.
#include "ImportExport/folderdlg_wx.h"

#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/uiface.h"

#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/treectrl.h>

namespace zorvik {

namespace {

// The folder a tree item stands for.
class CFolderItemData : public wxTreeItemData {
public:
    // The tree control owns this object and deletes it with its item; the shared pointer keeps the
    // folder alive until then.
    explicit CFolderItemData(std::shared_ptr<COutlookFolder> folder) : folder(std::move(folder)) {}
    std::shared_ptr<COutlookFolder> folder;
};

} // namespace

wxString FolderLabel(const std::string& name) {
    // FromUTF8 returns an empty string for invalid input, so an empty label from a non-empty name
    // means the conversion failed. The file name conversion is tried next, then ISO 8859-1, which
    // has a character for every byte: the bytes 42 FC 72 6F are not UTF-8 but still become a
    // readable four-letter label.
    wxString label = wxString::FromUTF8(name);
    if (label.empty() && !name.empty())
        label = wxString(name.c_str(), *wxConvFileName);
    if (label.empty() && !name.empty())
        label = wxString(name.c_str(), wxConvISO8859_1);
    return label;
}

bool CContactFolderDlg::Create(wxWindow* parent, const COutlookNamespace* store,
                               DialSettingsAction dialSettings) {
    if (!LoadDialogResource(this, parent, IDD_CONTACT_FOLDERS))
        return false;
    // Both controls are required and are checked before anything is filled or bound, since the
    // handlers below use them unchecked.
    m_tree = dynamic_cast<wxTreeCtrl*>(FindWindow(IDC_FOLDER_TREE));
    m_list = dynamic_cast<wxListBox*>(FindWindow(IDC_FOLDER_LIST));
    if (!m_tree || !m_list)
        return false;

    m_images = std::make_unique<wxImageList>(16, 16, true, 7);
    wxBitmap strip = LoadBitmapResource(IDB_OUTLOOK_FOLDERS);
    if (strip.IsOk())
        m_images->Add(strip, *wxWHITE);
    // SetImageList leaves ownership with the caller, so the list is held in a member for as long
    // as the tree draws from it. Without the bitmap the list stays empty and the dialog still
    // opens.
    m_tree->SetImageList(m_images.get());
    if (store)
        FillTree(*store);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { AddSelected(); }, IDC_FOLDER_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveSelected(); }, IDC_FOLDER_REMOVE);
    m_tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& event) {
        auto* data = dynamic_cast<CFolderItemData*>(m_tree->GetItemData(event.GetItem()));
        if (!data) {
            // The root opens and closes as usual.
            event.Skip();
            return;
        }
        // AddSelected works on the tree's selection, so the activated item has to be selected
        // first.
        m_tree->SelectItem(event.GetItem());
        AddSelected();
    });
    m_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { RemoveSelected(); });
    // Unlike the tree and the list, this button may be absent. It is greyed when no action was
    // given, and the handler keeps its own copy of the action because the parameter is gone by the
    // time of a click.
    if (wxWindow* dial = FindWindow(IDC_FOLDER_DIAL_SETTINGS)) {
        dial->Enable(static_cast<bool>(dialSettings));
        Bind(
            wxEVT_BUTTON,
            [this, dialSettings](wxCommandEvent&) {
                if (dialSettings)
                    dialSettings(this);
            },
            IDC_FOLDER_DIAL_SETTINGS);
    }
    return true;
}

void CContactFolderDlg::FillTree(const COutlookNamespace& store) {
    m_tree->DeleteAllItems();
    const wxTreeItemId root = m_tree->AddRoot(kFolderTreeRoot, FolderImage(-1), FolderImage(-1));
    // An error while reading ends the filling but not the dialog: the folders added so far stay,
    // and the text is kept for ChooseContactFolders to show.
    try {
        FillFolders(*store.Folders(), root);
    } catch (const COutlookError& e) {
        m_storeError = e.what();
    }
    m_tree->Expand(root);
    m_tree->SelectItem(root);
}

void CContactFolderDlg::FillFolders(const COutlookFolders& folders, const wxTreeItemId& parent) {
    // The store counts from 1, so three folders are items 1, 2 and 3. Each folder's subtree is
    // filled before its next sibling is added, and an error at any depth leaves the whole
    // recursion for FillTree to catch.
    for (long i = 1; i <= folders.Count(); ++i) {
        std::shared_ptr<COutlookFolder> folder = folders.Item(i);
        if (!folder)
            continue;
        const int image = FolderImage(folder->DefaultItemType());
        const wxTreeItemId item = m_tree->AppendItem(parent, FolderLabel(folder->Name()), image,
                                                     image, new CFolderItemData(folder));
        FillFolders(*folder->Folders(), item);
    }
}

void CContactFolderDlg::AddSelected() {
    const wxTreeItemId item = m_tree->GetSelection();
    if (!item.IsOk())
        return;
    auto* data = dynamic_cast<CFolderItemData*>(m_tree->GetItemData(item));
    // The root carries no folder data and so cannot be added.
    if (!data)
        return;
    const int index = m_choice.Add(data->folder);
    if (index < 0)
        return;
    // The rows of the list box and the entries of the choice share their indexes. With two rows
    // shown, index 2 is a new entry and gets a row, while index 1 is already there and is only
    // highlighted. A negative index changes nothing.
    if (static_cast<unsigned>(index) == m_list->GetCount())
        m_list->Append(FolderLabel(data->folder->Name()));
    else
        m_list->SetSelection(index);
}

void CContactFolderDlg::RemoveSelected() {
    const int index = m_list->GetSelection();
    if (index == wxNOT_FOUND)
        return;
    // Removed from both at the same index, or the later rows would point at the wrong folders.
    m_choice.Remove(index);
    m_list->Delete(static_cast<unsigned>(index));
}

bool ChooseContactFolders(wxWindow* parent, const COutlookNamespace* store,
                          CContactFolderChoice& chosen, DialSettingsAction dialSettings) {
    CContactFolderDlg dlg;
    if (!dlg.Create(parent, store, std::move(dialSettings)))
        return false;
    // Shown before the dialog opens, which then offers whatever could be read.
    if (!dlg.StoreError().empty()) {
        wxString text = ResString(kMsgContactStoreFailed);
        text.Replace("%s", FolderLabel(dlg.StoreError()));
        UserInterface().MessageBox("", ToCp1252(text), MB_OK | MB_ICONEXCLAMATION);
    }
    if (dlg.ShowModal() != wxID_OK)
        return false;
    // Copied only on OK; on every other way out CHOSEN keeps what the caller had.
    chosen = dlg.Choice();
    return true;
}

bool ChooseContactFolders(wxWindow* parent, CContactFolderChoice& chosen,
                          DialSettingsAction dialSettings) {
    std::unique_ptr<COutlookApplication> app = COutlookApplication::Create();
    // Without the application the store is null and the dialog opens with an empty tree. Both
    // objects stay alive here until the modal dialog has closed, since it is handed only a plain
    // pointer.
    std::shared_ptr<COutlookNamespace> store = app ? app->GetNamespace("MAPI") : nullptr;
    return ChooseContactFolders(parent, store.get(), chosen, std::move(dialSettings));
}

} // namespace zorvik
