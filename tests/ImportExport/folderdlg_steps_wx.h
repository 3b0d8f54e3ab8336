// Steps of the window tests in the contact folder dialog: finding a folder's tree item by its
// labels and adding it to the chosen list.
#pragma once

#include "ImportExport/folderdlg_wx.h"
#include "tests/support/modal_script_wx.h"

#include <gtest/gtest.h>
#include <wx/treectrl.h>

#include <string>
#include <vector>

namespace zorvik::test {

// The item at PATH of labels below the root ("office", "archive"); invalid when none.
inline wxTreeItemId FindFolderItem(wxTreeCtrl& tree, const std::vector<std::string>& path) {
    wxTreeItemId item = tree.GetRootItem();
    for (const std::string& label : path) {
        wxTreeItemIdValue cookie;
        wxTreeItemId c = tree.GetFirstChild(item, cookie);
        while (c.IsOk() && tree.GetItemText(c).utf8_string() != label)
            c = tree.GetNextChild(item, cookie);
        if (!c.IsOk())
            return c;
        item = c;
    }
    return item;
}

// Selects the item at PATH and presses add.
inline void AddFolder(CContactFolderDlg& dlg, const std::vector<std::string>& path) {
    wxTreeItemId item = FindFolderItem(*dlg.Tree(), path);
    ASSERT_TRUE(item.IsOk());
    dlg.Tree()->SelectItem(item);
    PressButton(dlg, IDC_FOLDER_ADD);
}

} // namespace zorvik::test
