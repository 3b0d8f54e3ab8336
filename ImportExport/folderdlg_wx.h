// The contact folder dialog (dialog 130): the folder tree of the contact store under the root
// item "Outlook Ordner" (tree 1000, an image for each folder's default item type from bitmap 131)
// and the list of the folders chosen for the import (1003), filled with add (1004, or a
// double-click in the tree) and emptied with remove (1005, or a double-click in the list); 1030
// opens the dial-number conversion settings.
#pragma once

#include "ImportExport/contactimport.h"

#include <wx/dialog.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class wxImageList;
class wxListBox;
class wxTreeCtrl;
class wxTreeItemId;

namespace zorvik {

inline constexpr uint32_t IDD_CONTACT_FOLDERS = 130;
inline constexpr int IDC_FOLDER_TREE = 1000;
inline constexpr int IDC_FOLDER_LIST = 1003;
inline constexpr int IDC_FOLDER_ADD = 1004;
inline constexpr int IDC_FOLDER_REMOVE = 1005;
inline constexpr int IDC_FOLDER_DIAL_SETTINGS = 1030;
// The text of the tree's root item, which carries no folder.
inline constexpr const char* kFolderTreeRoot = "Outlook Ordner";

// What button 1030 runs over the dialog (the dial-number conversion settings); without one the
// button is disabled.
using DialSettingsAction = std::function<void(wxWindow* parent)>;

class CContactFolderDlg : public wxDialog {
public:
    // Loads the dialog and fills the tree from STORE (null: the tree stays empty). False when
    // the dialog cannot be loaded. A folder collection that cannot be read ends the filling
    // there; StoreError() then tells what failed.
    bool Create(wxWindow* parent, const COutlookNamespace* store, DialSettingsAction dialSettings);

    // Add: the folder of the selected tree item, once.
    void AddSelected();
    // Remove: the selected list entry.
    void RemoveSelected();

    // The folders of the list, in list order.
    const CContactFolderChoice& Choice() const { return m_choice; }
    // The failure of the store while the tree was filled; empty when there was none.
    const std::string& StoreError() const { return m_storeError; }
    wxTreeCtrl* Tree() const { return m_tree; }
    wxListBox* List() const { return m_list; }

private:
    void FillTree(const COutlookNamespace& store);
    void FillFolders(const COutlookFolders& folders, const wxTreeItemId& parent);

    wxTreeCtrl* m_tree = nullptr;
    wxListBox* m_list = nullptr;
    std::unique_ptr<wxImageList> m_images;
    CContactFolderChoice m_choice;
    std::string m_storeError;
};

// The name of a folder of the store (UTF-8, or bytes in the file-name encoding) as shown.
wxString FolderLabel(const std::string& name);

// Runs the folder dialog over STORE; CHOSEN receives the folders of the list at OK (possibly
// none). False when the dialog was cancelled or could not be shown. A failure of the store
// while the tree is filled is shown (61422) before the dialog, which shows what could be read.
bool ChooseContactFolders(wxWindow* parent, const COutlookNamespace* store,
                          CContactFolderChoice& chosen, DialSettingsAction dialSettings = {});
// The same over the "MAPI" namespace of the contact store in its usual place; when the store
// cannot be opened the tree stays empty.
bool ChooseContactFolders(wxWindow* parent, CContactFolderChoice& chosen,
                          DialSettingsAction dialSettings = {});

} // namespace zorvik
