// The list view of a phonebook.
#include "DocVwIF/pbview_wx.h"

#include "Common/commands_wx.h"
#include "Common/confirm.h"
#include "Common/errlog.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/settings.h"
#include "DocVwIF/entryfilter.h"
#include "DocVwIF/listctrl_wx.h"
#include "DocVwIF/pbframe_wx.h"
#include "DocVwIF/zorvkdoc.h"

#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>
#include <wx/wupdlock.h>

#include <algorithm>

namespace zorvik {

namespace {
// Strings of the view.
constexpr uint32_t kDeleteCaption = 61396;
constexpr uint32_t kDeleteQuestion = 61395;
constexpr uint32_t kSearchHint = 61471;

// Whether every entry of DOC comes before the next one by name.
bool InStrictNameOrder(const CZorvikDoc& doc) {
    for (int i = 0; i + 1 < doc.GetEntryCount(); ++i) {
        // Equal neighbours also count as out of order, since a sort could still place them
        // differently. A list of no or one entry is in order.
        if (doc.GetEntry(i)->CompareForSort(*doc.GetEntry(i + 1)) >= 0)
            return false;
    }
    return true;
}
} // namespace

// The report mode's list: every cell is asked of the view when it is drawn; a row's text widths
// stay with its entry.
class CPBReportList : public CListViewEx {
public:
    CPBReportList(CPBView* view) : CListViewEx(view), m_view(view) {}

    wxString OnGetItemText(long item, long column) const override {
        // The list holds no text of its own, so a changed entry shows up as soon as its row is
        // drawn again.
        return m_view->GetCellText(static_cast<int>(item), static_cast<int>(column));
    }
    int OnGetItemImage(long) const override { return 0; }
    int OnGetItemStateImage(long) const override { return 1; }
    const void* OnGetItemKey(long item) const override {
        const CZorvikDoc* doc = m_view->GetDocument();
        // The entry's address is the key, so measured widths follow an entry to its new row after
        // a sort. OnUpdate has them forgotten on any change other than a reorder.
        return doc ? doc->GetEntry(m_view->IndexOfRow(static_cast<int>(item))) : nullptr;
    }

private:
    CPBView* m_view;
};

// Names the same commands that BindCommands handles; a command added to one belongs in the other
// as well.
bool IsPhonebookViewCommand(uint32_t command) {
    switch (command) {
    case ID_NEW_ENTRY:
    case ID_EDIT_ENTRY:
    case ID_DELETE_ENTRIES:
    case ID_DELETE_ALL_ENTRIES:
    case ID_VIEW_LARGEICON:
    case ID_VIEW_LIST:
    case ID_VIEW_DETAILS:
        return true;
    default:
        return false;
    }
}

CPBView::CPBView(int columns) : m_sort(columns) {}

CPBView::~CPBView() {
    // Without this the global pointer would outlive the view and the next menu command could reach
    // a deleted object.
    if (ActivePhonebookView() == this)
        SetActivePhonebookView(nullptr);
}

bool CPBView::Create(wxWindow* parent) {
    if (!wxPanel::Create(parent, wxID_ANY))
        return false;
    // A view without its sort table still shows the entries; its column clicks do nothing.
    if (m_sort.GetColumnCount() != GetColumnCount())
        ZORVIK_REPORT_ERROR(5);
    m_search = new wxSearchCtrl(this, wxID_ANY);
    m_search->ShowCancelButton(true);
    m_search->SetDescriptiveText(ResString(kSearchHint));
    // Only the report list is made here; the name list follows in SetMode when it is first wanted.
    m_report = new CPBReportList(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_search, 0, wxEXPAND | wxALL, 2);
    sizer->Add(m_report, 1, wxEXPAND);
    SetSizer(sizer);

    m_search->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSearchText(); });
    // Setting the empty text raises a text event of its own, which runs OnSearchText and brings
    // all rows back.
    m_search->Bind(wxEVT_SEARCH_CANCEL,
                   [this](wxCommandEvent&) { m_search->SetValue(wxString()); });
    m_report->Bind(wxEVT_LIST_COL_CLICK,
                   [this](wxListEvent& e) { OnColumnClick(static_cast<int>(e.GetColumn())); });
    // A control of the view taking the focus makes the view the application's active view.
    Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& e) {
        SetActivePhonebookView(this);
        // Skipping lets the panel's own focus handling run as well.
        e.Skip();
    });
    BindCommands();
    return true;
}

CZorvikDoc* CPBView::GetDocument() const {
    // The cast is unchecked and relies on the view being attached to a CZorvikDoc only, as
    // CPBFrame::Create does.
    return static_cast<CZorvikDoc*>(CView::GetDocument());
}

// The handlers sit on the view and are reached through CPBFrame::TryBefore, which offers menu and
// update events to the view first.
void CPBView::BindCommands() {
    auto onMenu = [this](uint32_t command, void (CPBView::*handler)()) {
        Bind(
            wxEVT_MENU, [this, handler](wxCommandEvent&) { (this->*handler)(); },
            WxIdFromCommand(command));
    };
    onMenu(ID_NEW_ENTRY, &CPBView::NewEntry);
    onMenu(ID_EDIT_ENTRY, &CPBView::EditSelected);
    onMenu(ID_DELETE_ENTRIES, &CPBView::DeleteSelected);
    onMenu(ID_DELETE_ALL_ENTRIES, &CPBView::DeleteAll);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SetMode(kModeLargeIcon); },
        WxIdFromCommand(ID_VIEW_LARGEICON));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SetMode(kModeList); }, WxIdFromCommand(ID_VIEW_LIST));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SetMode(kModeReport); },
        WxIdFromCommand(ID_VIEW_DETAILS));

    auto enableWhenSelected = [this](wxUpdateUIEvent& e) { e.Enable(GetFirstSelected() >= 0); };
    Bind(wxEVT_UPDATE_UI, enableWhenSelected, WxIdFromCommand(ID_EDIT_ENTRY));
    Bind(wxEVT_UPDATE_UI, enableWhenSelected, WxIdFromCommand(ID_DELETE_ENTRIES));
    auto enable = [](wxUpdateUIEvent& e) { e.Enable(true); };
    Bind(wxEVT_UPDATE_UI, enable, WxIdFromCommand(ID_NEW_ENTRY));
    Bind(wxEVT_UPDATE_UI, enable, WxIdFromCommand(ID_DELETE_ALL_ENTRIES));
    // Makes one handler per mode; each compares its own mode with the current one when the menu
    // asks, so a single item is checked.
    auto check = [this](Mode mode) {
        return [this, mode](wxUpdateUIEvent& e) {
            e.Enable(true);
            e.Check(m_mode == mode);
        };
    };
    Bind(wxEVT_UPDATE_UI, check(kModeLargeIcon), WxIdFromCommand(ID_VIEW_LARGEICON));
    Bind(wxEVT_UPDATE_UI, check(kModeList), WxIdFromCommand(ID_VIEW_LIST));
    Bind(wxEVT_UPDATE_UI, check(kModeReport), WxIdFromCommand(ID_VIEW_DETAILS));

    BindListKeys(m_report);
}

// Calls F with the list now in use. The two lists have different types, so F must compile for both
// and return the same type for each, which is why most callers pass a lambda taking auto*. Until
// the name list exists the report list stands in for it.
template <class F> decltype(auto) CPBView::WithList(F f) const {
    if (m_mode != kModeList || !m_names)
        return f(m_report);
    return f(m_names);
}

void CPBView::BindListKeys(wxWindow* list) {
    // Enter and a double click edit; Insert adds, Delete deletes the selected entries. The
    // arrow, page and Home / End keys move the selection as the control does.
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { EditSelected(); });
    list->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& e) {
        if (e.GetKeyCode() == WXK_DELETE)
            DeleteSelected();
        else if (e.GetKeyCode() == WXK_INSERT)
            NewEntry();
        else
            e.Skip();
    });
}

void CPBView::OnInitialUpdate() {
    // Image lists: white is the mask colour of both pictures.
    m_smallImages = std::make_unique<wxImageList>(16, 16, true, 2);
    m_largeImages = std::make_unique<wxImageList>(32, 32, true, 2);
    const wxBitmap small = SharedBitmapResource(IDB_SMALL_ICONS);
    const wxBitmap large = SharedBitmapResource(IDB_LARGE_ICONS);
    if (small.IsOk())
        m_smallImages->Add(small, *wxWHITE);
    if (large.IsOk())
        m_largeImages->Add(large, *wxWHITE);
    m_report->SetImageList(m_smallImages.get(), wxIMAGE_LIST_SMALL);
    m_report->SetImageList(m_largeImages.get(), wxIMAGE_LIST_NORMAL);

    for (int c = 0; c < GetColumnCount(); ++c)
        m_report->AppendColumn(GetColumnTitle(c), wxLIST_FORMAT_LEFT,
                               ColumnWidth(GetColumnChars()));
    // Comes last, as the rows need the columns and images to be in place.
    Refill(true);
}

void CPBView::OnUpdate(CView*, uint32_t hint, void* hintObject) {
    // A notice can arrive before Create has made the controls.
    if (!m_report)
        return;
    if (hint == kHintSortReset)
        ResetSort();
    // A reorder keeps every entry as it is; any other change may change what a row shows.
    if (hint != kHintEntriesReordered)
        m_report->ForgetTextWidths();
    std::vector<int> selected;
    // Adding or removing an entry shifts the indexes behind it, so the selection is moved along.
    // With 2 and 5 selected, an addition at 3 gives 2 and 6, and a removal at 2 leaves only 4.
    // Other changes drop the selection.
    if (hint == kHintEntryAdded || hint == kHintEntryRemoved) {
        const int at = hintObject ? *static_cast<const int*>(hintObject) : -1;
        // Must be read before RebuildRows, while the row mapping still fits what the list shows.
        for (int i : GetSelectedIndexes()) {
            if (hint == kHintEntryAdded)
                selected.push_back(i >= at ? i + 1 : i);
            else if (i != at)
                selected.push_back(i > at ? i - 1 : i);
        }
    }
    RebuildRows(selected);
}

void CPBView::OnColumnClick(int column) {
    CZorvikDoc* doc = GetDocument();
    if (doc)
        m_sort.OnColumnClick(*doc, column);
}

// With a reset, the rows are rebuilt through the document's notice, which comes back to OnUpdate
// in this view as well; the count answered is therefore the new one. Without a reset or a
// document, the rows are rebuilt directly.
int CPBView::Refill(bool reset) {
    CZorvikDoc* doc = GetDocument();
    if (reset) {
        ResetSort();
        if (doc) {
            // The name sort announces the new order itself. Entries already in strict name
            // order (as a load leaves them) would come out of it as they are: the views get the
            // same notice without the sort.
            if (InStrictNameOrder(*doc))
                doc->UpdateAllViews(nullptr, kHintEntriesReordered);
            else
                doc->SortEntries(0, true);
            return GetRowCount();
        }
    }
    RebuildRows({});
    return GetRowCount();
}

int CPBView::GetRowCount() const {
    const CZorvikDoc* doc = GetDocument();
    if (!doc)
        return 0;
    // Uses the count stored by the last RebuildRows rather than the document's present one, so
    // rows and list agree until the notice of a change has been handled.
    return m_searching ? static_cast<int>(m_rows.size()) : m_shownEntries;
}

// Turns a row into an entry index. Without a search they are the same; when the search found
// entries 1, 4 and 7, row 1 is entry 4.
int CPBView::IndexOfRow(int row) const {
    if (row < 0 || row >= GetRowCount())
        return -1;
    return m_searching ? m_rows[static_cast<size_t>(row)] : row;
}

int CPBView::RowOfIndex(int index) const {
    if (index < 0)
        return -1;
    if (!m_searching)
        return index < GetRowCount() ? index : -1;
    // The binary search needs m_rows in ascending order. With rows for entries 1, 4 and 7, index 4
    // gives row 1, while index 5 stops at 7, does not match and gives -1.
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), index);
    return it != m_rows.end() && *it == index ? static_cast<int>(it - m_rows.begin()) : -1;
}

wxString CPBView::GetCellText(int row, int column) const {
    const CZorvikDoc* doc = GetDocument();
    const CPBEntry* entry = doc ? doc->GetEntry(IndexOfRow(row)) : nullptr;
    return entry ? FromCp1252(entry->GetField(column)) : wxString();
}

wxWindow* CPBView::GetList() const {
    // Both list types convert to wxWindow*, so this one lambda serves either.
    return WithList([](wxWindow* list) { return list; });
}

CListViewEx* CPBView::GetReport() const {
    return m_report;
}

// Answers entry indexes, not rows, so the result stays usable when the search or the mode changes
// the rows. They come in row order, which DeleteSelected relies on.
std::vector<int> CPBView::GetSelectedIndexes() const {
    std::vector<int> out;
    if (!m_report)
        return out;
    WithList([&](auto* list) {
        for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
             row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
            const int index = IndexOfRow(static_cast<int>(row));
            if (index >= 0)
                out.push_back(index);
        }
    });
    return out;
}

int CPBView::GetFirstSelected() const {
    if (!m_report)
        return -1;
    return WithList([this](auto* list) {
        // With nothing selected GetNextItem answers -1, which IndexOfRow passes on as -1.
        return IndexOfRow(
            static_cast<int>(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)));
    });
}

void CPBView::SelectIndex(int index) {
    const long row = index < 0 ? -1 : RowOfIndex(index);
    // An entry hidden by the search has no row; the selection then stays as it is.
    if (index >= 0 && row < 0)
        return;
    WithList([row](auto* list) {
        const long states = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
        if (list->GetItemCount() == 0)
            return;
        if (row < 0) {
            list->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            return;
        }
        // The focus moves with the selection, so the arrow keys go on from this row.
        list->SetItemState(row, states, states);
        list->EnsureVisible(row);
    });
}

// Clears the first selected row only; NewEntry and EditSelected call it before the dialog so that
// the row does not stay selected beside the resulting one.
void CPBView::DeselectFirst() {
    WithList([](auto* list) {
        const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (row >= 0)
            list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    });
}

void CPBView::DeselectAll() {
    WithList([](auto* list) {
        // The test spares the control a pass over all rows when nothing is selected.
        if (list->GetSelectedItemCount() > 0)
            list->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    });
}

void CPBView::ApplySelection(const std::vector<int>& indexes) {
    DeselectAll();
    WithList([&](auto* list) {
        for (int index : indexes) {
            // Entries the search hides are left out, so they lose their selection.
            const int row = RowOfIndex(index);
            if (row >= 0)
                list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    });
}

void CPBView::SetMode(Mode mode) {
    if (mode == m_mode)
        return;
    // Read before m_mode changes, because WithList picks the list by the mode and would otherwise
    // ask the new, still outdated one.
    const std::vector<int> selected = GetSelectedIndexes();
    wxWindowUpdateLocker lock(this);
    // The name list is made once and then kept, shown or hidden as the mode requires.
    if (mode == kModeList && !m_names) {
        // The names in columns, top to bottom.
        m_names = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxLC_LIST | wxBORDER_THEME);
        m_names->SetImageList(m_smallImages.get(), wxIMAGE_LIST_SMALL);
        BindListKeys(m_names);
        GetSizer()->Add(m_names, 1, wxEXPAND);
    }
    m_mode = mode;
    // Large icons and details share the report list; only its layout differs.
    m_report->SetIconLayout(mode == kModeLargeIcon);
    if (m_names)
        GetSizer()->Show(m_names, mode == kModeList);
    GetSizer()->Show(m_report, mode != kModeList);
    Layout();
    // A hidden list is not kept up to date, so the one now shown must be filled afresh and given
    // the selection.
    RebuildRows(selected);
}

// Unlike the report list, this one stores its texts, so every change means filling it again from
// the current rows.
void CPBView::FillNameList() {
    m_names->DeleteAllItems();
    const int rows = GetRowCount();
    for (int r = 0; r < rows; ++r)
        m_names->InsertItem(r, GetCellText(r, 0), 0);
}

void CPBView::OnSearchText() {
    // The argument is evaluated with the old row mapping, before the new search text replaces it.
    // Selected entries that still match stay selected.
    RebuildRows(GetSelectedIndexes());
}

// Every change of rows ends here. The count, the search state and the row mapping are set first,
// because GetRowCount, the cell texts and ApplySelection all read them.
void CPBView::RebuildRows(const std::vector<int>& selected) {
    const CZorvikDoc* doc = GetDocument();
    // The search text is converted to code page 1252, the form in which the entries' fields are
    // held.
    const std::string text = m_search ? ToCp1252(m_search->GetValue()) : std::string();
    m_shownEntries = doc ? doc->GetEntryCount() : 0;
    // Without a document, search text has no effect and the list is empty.
    m_searching = doc && !text.empty();
    if (m_searching)
        m_rows = SearchEntries(*doc, text);
    else
        m_rows.clear();
    if (m_mode != kModeList) {
        // Only the rows are drawn again (not the header); a count that stays (a sort) leaves the
        // control's layout as it is.
        const int rows = GetRowCount();
        if (m_report->GetItemCount() != rows) {
            m_report->SetItemCount(rows);
            m_report->Refresh();
        } else if (rows > 0) {
            m_report->RefreshItems(0, rows - 1);
        }
    } else {
        FillNameList();
    }
    // Comes after the rows exist, as it looks up each entry's new row.
    ApplySelection(selected);
}

void CPBView::FocusList() {
    GetList()->SetFocus();
}

void CPBView::NewEntry() {
    DeselectFirst();
    // The index -1 asks for a new entry rather than an existing one.
    const int index = EditEntry(-1);
    SelectIndex(index);
    FocusList();
}

void CPBView::EditSelected() {
    // Only the first selected entry is edited, and its index must be taken before DeselectFirst
    // clears that row.
    const int first = GetFirstSelected();
    if (first < 0)
        return;
    DeselectFirst();
    const int index = EditEntry(first);
    SelectIndex(index);
    FocusList();
}

void CPBView::DeleteSelected() {
    CZorvikDoc* doc = GetDocument();
    const std::vector<int> indexes = GetSelectedIndexes();
    if (!doc || indexes.empty())
        return;
    // The question is left out when the setting suppresses it; a refusal leaves entries and
    // selection as they were.
    if (!AskUnlessSuppressed(kDeleteCaption, kDeleteQuestion, g_setEntryDeleteWithoutQuery))
        return;
    // The selected rows all go, so nothing stays selected; clearing first spares every removal
    // the carrying of the selection. From the last to the first, so that the indexes still to
    // go stay valid.
    DeselectAll();
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        doc->RemoveEntry(*it);
}

// Acts on the whole document, including entries the search hides, and asks no question itself.
void CPBView::DeleteAll() {
    if (CZorvikDoc* doc = GetDocument())
        doc->RemoveAllEntries();
}

} // namespace zorvik
