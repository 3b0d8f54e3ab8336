// The list view of a phonebook: a search box above one row per entry (the document's entries in
// document order, the search leaving out those it does not show), with report, list and
// large-icon modes, sorting by a click on a column header, several rows selected at once and the
// entry commands. The document owns the entries; the view only shows them and follows the
// document's update notices, so every view of a document shows the same state.
//
// The report and large-icon modes are the view's own virtual list control (CListViewEx: rows
// drawn from the document on demand, only those in view, with the text widths kept per entry),
// so a large phonebook shows at once and a sort redraws one screen of rows. The list mode shows
// the names in a second, ordinary wx list control that is filled when that mode is chosen and
// again when the entries change while it is shown.
#pragma once

#include "DocVwIF/pbsort.h"
#include "Platform/framework/view.h"

#include <wx/imaglist.h>
#include <wx/panel.h>

#include <cstdint>
#include <memory>
#include <vector>

class wxListCtrl;
class wxSearchCtrl;
class wxWindow;

namespace zorvik {

class CListViewEx;
class CPBReportList;
class CZorvikDoc;

class CPBView : public wxPanel, public CView {
public:
    enum Mode { kModeReport, kModeList, kModeLargeIcon };

    ~CPBView() override;

    // Makes the window (search box and report list) as a child of PARENT; false on failure. A
    // sort table that does not fit the columns is reported (error 5).
    bool Create(wxWindow* parent);

    CZorvikDoc* GetDocument() const;

    // Family operations.
    virtual int GetColumnCount() const = 0;
    // Characters of a column's width.
    virtual int GetColumnChars() const = 0;
    // The heading of COLUMN (field order).
    virtual wxString GetColumnTitle(int column) const = 0;
    // Runs the edit dialog for the entry at INDEX (-1: a new entry); answers the entry's index
    // afterwards (-1 for a cancelled new entry).
    virtual int EditEntry(int index) = 0;

    static int ColumnWidth(int chars) { return chars * 5; }

    // CView.
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, uint32_t hint, void* hintObject) override;

    // A click on the header of COLUMN: sorts the document's entries (see CPBSortState).
    void OnColumnClick(int column);
    // Shows the entries afresh; RESET goes back to the initial sort and sorts by name, ascending.
    // Answers the number of rows.
    int Refill(bool reset);
    void ResetSort() { m_sort.Reset(); }
    const CPBSortState& SortState() const { return m_sort; }

    // The rows as last shown: how many, the entry index of a row and the row of an entry index
    // (-1 when the search does not show it).
    int GetRowCount() const;
    int IndexOfRow(int row) const;
    int RowOfIndex(int index) const;
    // The text of a cell, PC text of the entry's field COLUMN.
    wxString GetCellText(int row, int column) const;

    // Selection by entry index: the selected entries in ascending order, the first of them (-1:
    // none); selecting an index sets its selected and focused states (-1: every row); the first
    // selected row or every row deselected.
    std::vector<int> GetSelectedIndexes() const;
    int GetFirstSelected() const;
    void SelectIndex(int index);
    void DeselectFirst();
    void DeselectAll();

    Mode GetMode() const { return m_mode; }
    void SetMode(Mode mode);
    // The control that shows the rows in the current mode; the report list (also in the
    // large-icon mode); the list of names of the list mode (null until that mode was chosen).
    wxWindow* GetList() const;
    CListViewEx* GetReport() const;
    wxListCtrl* GetNameList() const { return m_names; }
    wxSearchCtrl* GetSearchBox() const { return m_search; }

    // The entry commands.
    void NewEntry();
    void EditSelected();
    void DeleteSelected();
    void DeleteAll();

protected:
    explicit CPBView(int columns);

private:
    void BindCommands();
    void BindListKeys(wxWindow* list);
    // Calls F with the control of the current mode (both have the same row calls).
    template <class F> decltype(auto) WithList(F f) const;
    void OnSearchText();
    // Takes the rows from the document again (after a change or a new search) and selects the
    // entries SELECTED afterwards.
    void RebuildRows(const std::vector<int>& selected);
    void FillNameList();
    void ApplySelection(const std::vector<int>& indexes);
    void FocusList();

    CPBSortState m_sort;
    Mode m_mode = kModeReport;
    wxSearchCtrl* m_search = nullptr;
    CPBReportList* m_report = nullptr;
    wxListCtrl* m_names = nullptr;
    std::unique_ptr<wxImageList> m_smallImages;
    std::unique_ptr<wxImageList> m_largeImages;
    // What the rows show, as of the last rebuild (a notice of a change arrives after the
    // document has changed): the entry count, and the entry indexes of the rows while a
    // search is active.
    int m_shownEntries = 0;
    std::vector<int> m_rows;
    bool m_searching = false;
};

// Whether COMMAND is one of the list view's commands (handled only where a view is active).
bool IsPhonebookViewCommand(uint32_t command);

// The view of a Lumetra phonebook: eight columns titled by the document's title entry.
class CLumetraView : public CPBView {
public:
    CLumetraView() : CPBView(8) {}
    int GetColumnCount() const override { return 8; }
    int GetColumnChars() const override { return 24; }
    wxString GetColumnTitle(int column) const override;
    int EditEntry(int index) override;
};

// The view of a Brisca phonebook: five columns.
class CBriscaView : public CPBView {
public:
    CBriscaView() : CPBView(5) {}
    int GetColumnCount() const override { return 5; }
    int GetColumnChars() const override { return 22; }
    wxString GetColumnTitle(int column) const override;
    int EditEntry(int index) override;
};

} // namespace zorvik
