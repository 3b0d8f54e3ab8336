// The contact folder dialog through its controls: the tree of a contact store with the image of
// each folder's kind, the chosen list filled by add and double-click (each folder once, the root
// never) and emptied by remove, the folders handed back in list order at OK and none at Cancel,
// and a store that cannot be read.
#include "ImportExport/folderdlg_wx.h"

#include "tests/DocVwIF/viewfixture_wx.h"
#include "tests/ImportExport/folderdlg_steps_wx.h"

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/treectrl.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvik::test {
namespace {

const std::string kStore = std::string(ZORVIK_FIXTURE_DIR) + "/contacts";

class FolderDialogTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        app = COutlookApplication::Create(nullptr, kStore);
        ASSERT_NE(app, nullptr);
        store = app->GetNamespace("MAPI");
        ASSERT_NE(store, nullptr);
    }

    // The tree as lines "depth label image", depth first.
    static std::vector<std::string> TreeLines(wxTreeCtrl& tree) {
        std::vector<std::string> out;
        Walk(tree, tree.GetRootItem(), 0, out);
        return out;
    }
    static void Walk(wxTreeCtrl& tree, const wxTreeItemId& item, int depth,
                     std::vector<std::string>& out) {
        out.push_back(std::to_string(depth) + " " + tree.GetItemText(item).utf8_string() + " " +
                      std::to_string(tree.GetItemImage(item)));
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree.GetFirstChild(item, cookie); c.IsOk();
             c = tree.GetNextChild(item, cookie))
            Walk(tree, c, depth + 1, out);
    }
    static std::vector<std::string> ListLines(wxListBox& list) {
        std::vector<std::string> out;
        for (unsigned i = 0; i < list.GetCount(); ++i)
            out.push_back(list.GetString(i).utf8_string());
        return out;
    }
    static std::vector<std::string> StorePaths(const CContactFolderChoice& choice) {
        std::vector<std::string> out;
        for (const auto& f : choice.Folders())
            out.push_back(f->StorePath());
        return out;
    }

    std::unique_ptr<COutlookApplication> app;
    std::shared_ptr<COutlookNamespace> store;
};

TEST_F(FolderDialogTest, TreeShowsEveryFolderWithTheImageOfItsKind) {
    CContactFolderDlg dlg;
    ASSERT_TRUE(dlg.Create(main, store.get(), {}));
    EXPECT_EQ(TreeLines(*dlg.Tree()), (std::vector<std::string>{"0 Outlook Ordner 0", "1 office 3",
                                                                "2 archive 3", "1 private 3"}));
    EXPECT_TRUE(dlg.Tree()->IsExpanded(dlg.Tree()->GetRootItem()));
    EXPECT_EQ(dlg.Tree()->GetImageList()->GetImageCount(), 7);
    EXPECT_TRUE(dlg.StoreError().empty());
    // Without an action the dial-number button does nothing and is disabled.
    EXPECT_FALSE(dlg.FindWindow(IDC_FOLDER_DIAL_SETTINGS)->IsEnabled());

    // A folder of appointments only (.ics files) has the calendar's image; a name that is not
    // UTF-8 is shown all the same.
    const std::string root = MakeTempDir("folders");
    ASSERT_EQ(mkdir((root + "/Kalender").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFile(root + "/Kalender/a.ics", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"));
    ASSERT_EQ(mkdir((root + "/Gr\xFC"
                            "n")
                        .c_str(),
                    0700),
              0);
    COutlookNamespace other(root);
    CContactFolderDlg second;
    ASSERT_TRUE(second.Create(main, &other, {}));
    std::vector<std::string> lines = TreeLines(*second.Tree());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "0 Outlook Ordner 0");
    EXPECT_EQ(lines[1].substr(0, 4), "1 Gr");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 2), " 3");
    EXPECT_EQ(lines[2], "1 Kalender 2");
}

TEST_F(FolderDialogTest, AddTakesEachFolderOnceAndRemoveTakesTheSelectedOne) {
    CContactFolderDlg dlg;
    ASSERT_TRUE(dlg.Create(main, store.get(), {}));
    wxListBox& list = *dlg.List();

    // The root carries no folder.
    dlg.Tree()->SelectItem(dlg.Tree()->GetRootItem());
    PressButton(dlg, IDC_FOLDER_ADD);
    EXPECT_EQ(list.GetCount(), 0u);

    AddFolder(dlg, {"private"});
    AddFolder(dlg, {"office", "archive"});
    // A double-click in the tree adds as well.
    wxTreeEvent activate(wxEVT_TREE_ITEM_ACTIVATED, dlg.Tree(),
                         FindFolderItem(*dlg.Tree(), {"office"}));
    dlg.Tree()->ProcessWindowEvent(activate);
    EXPECT_EQ(ListLines(list), (std::vector<std::string>{"private", "archive", "office"}));

    // A folder chosen before is not added again; its entry is selected.
    list.SetSelection(wxNOT_FOUND);
    AddFolder(dlg, {"private"});
    EXPECT_EQ(ListLines(list), (std::vector<std::string>{"private", "archive", "office"}));
    EXPECT_EQ(list.GetSelection(), 0);
    EXPECT_EQ(StorePaths(dlg.Choice()),
              (std::vector<std::string>{"private", "office/archive", "office"}));

    // Remove the selected entry (the button), then one by double-click.
    PressButton(dlg, IDC_FOLDER_REMOVE);
    EXPECT_EQ(ListLines(list), (std::vector<std::string>{"archive", "office"}));
    list.SetSelection(1);
    wxCommandEvent dclick(wxEVT_LISTBOX_DCLICK, IDC_FOLDER_LIST);
    dclick.SetEventObject(&list);
    dclick.SetInt(1);
    list.ProcessWindowEvent(dclick);
    EXPECT_EQ(ListLines(list), (std::vector<std::string>{"archive"}));
    EXPECT_EQ(StorePaths(dlg.Choice()), (std::vector<std::string>{"office/archive"}));

    // Nothing selected: remove does nothing.
    list.SetSelection(wxNOT_FOUND);
    PressButton(dlg, IDC_FOLDER_REMOVE);
    EXPECT_EQ(list.GetCount(), 1u);
}

TEST_F(FolderDialogTest, OkHandsBackTheListInOrderAndCancelNothing) {
    int dialRuns = 0;
    script.On<CContactFolderDlg>([this](CContactFolderDlg& dlg) {
        AddFolder(dlg, {"office"});
        AddFolder(dlg, {"private"});
        AddFolder(dlg, {"office", "archive"});
        AddFolder(dlg, {"office"});
        script.Click(dlg, IDC_FOLDER_DIAL_SETTINGS);
        script.Click(dlg, wxID_OK);
    });
    CContactFolderChoice chosen;
    EXPECT_TRUE(ChooseContactFolders(main, store.get(), chosen, [&dialRuns](wxWindow* parent) {
        EXPECT_NE(dynamic_cast<CContactFolderDlg*>(parent), nullptr);
        ++dialRuns;
    }));
    EXPECT_EQ(StorePaths(chosen),
              (std::vector<std::string>{"office", "private", "office/archive"}));
    EXPECT_EQ(dialRuns, 1);

    script.On<CContactFolderDlg>([this](CContactFolderDlg& dlg) {
        AddFolder(dlg, {"private"});
        script.Click(dlg, wxID_CANCEL);
    });
    CContactFolderChoice cancelled;
    EXPECT_FALSE(ChooseContactFolders(main, store.get(), cancelled));
    EXPECT_TRUE(cancelled.Folders().empty());

    // OK with an empty list: the caller learns that no folder was chosen.
    script.On<CContactFolderDlg>([this](CContactFolderDlg& dlg) { script.Click(dlg, wxID_OK); });
    CContactFolderChoice none;
    EXPECT_TRUE(ChooseContactFolders(main, store.get(), none));
    EXPECT_TRUE(none.Folders().empty());
}

TEST_F(FolderDialogTest, AStoreThatCannotBeReadIsReportedAndLeavesTheTreeBare) {
    COutlookNamespace missing(MakeTempDir("folders") + "/gone");
    script.On<wxGenericMessageDialog>([this](wxGenericMessageDialog& box) {
        EXPECT_TRUE(box.GetMessage().StartsWith("The contact store cannot be read: "))
            << box.GetMessage();
        script.End(box, wxID_OK);
    });
    script.On<CContactFolderDlg>([this](CContactFolderDlg& dlg) {
        EXPECT_EQ(TreeLines(*dlg.Tree()), (std::vector<std::string>{"0 Outlook Ordner 0"}));
        script.Click(dlg, wxID_OK);
    });
    CContactFolderChoice chosen;
    EXPECT_TRUE(ChooseContactFolders(main, &missing, chosen));
    EXPECT_TRUE(chosen.Folders().empty());
}

} // namespace
} // namespace zorvik::test
