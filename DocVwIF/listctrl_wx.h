// The report-mode list control of the phonebook views: a virtual list with full-row selection
// and its own row drawing. A header (columns, their widths, clicks on a heading) sits above the
// rows; only the rows in view are drawn, and the measured widths of their texts are kept per row
// contents, so a redraw after a sort measures only texts it has not seen yet. Where the paint
// has a cairo context, each cell's text is kept laid out (a Pango layout) with its width and
// drawn straight on that context, so a redraw after a sort lays out no text it has seen.
//
// The control speaks the list-control events of wx (wxEVT_LIST_COL_CLICK, wxEVT_LIST_KEY_DOWN,
// wxEVT_LIST_ITEM_ACTIVATED) and keeps the calls of wxListCtrl that the views use, with the same
// meaning (a row of -1 in SetItemState means every row).
//
// Drawing one row: the row is filled with the highlight colour when selected (else the text
// background colour) across the whole client width; the small image at the left of the first
// column; the label with 2 pixels of margin on each side, every other cell with 6; each text
// aligned as its column says, vertically centred, on one line, shortened to end with "..." when
// it is wider than its room; a focus rectangle around the focused row while the list has the
// focus.
#pragma once

#include <wx/graphics.h>
#include <wx/headercol.h>
#include <wx/listbase.h>
#include <wx/window.h>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class wxImageList;
struct _PangoContext;
struct _PangoLayout;

namespace zorvik {

class CListHeader;
class CListRows;

// The drawing rules of a cell, free of any window.
enum class CellAlign { kLeft, kRight, kCentre };
constexpr int kLabelMargin = 2;
constexpr int kSubitemMargin = 6;

// TEXT as shown in ROOM pixels: itself when WIDTH(TEXT) fits, else the longest beginning of it
// followed by "..." that fits (only "..." when no beginning does).
wxString ShortenToFit(const wxString& text, int room,
                      const std::function<int(const wxString&)>& width);
// The left edge of a text TEXTWIDTH wide in a cell from LEFT, WIDTH wide, with MARGIN on each
// side.
int AlignedTextX(int left, int width, int margin, int textWidth, CellAlign align);
// The sum of the widths of TEXT's characters (each measured by WIDTH once and kept in TABLE);
// -1 for a text with a character beyond the table.
using CharWidthTable = std::array<int, 256>;
int EstimatedWidth(const wxString& text, CharWidthTable& table,
                   const std::function<int(const wxString&)>& width);
// The alignment of a list column format.
CellAlign AlignOfFormat(wxListColumnFormat format);

class CListViewEx : public wxWindow {
public:
    explicit CListViewEx(wxWindow* parent);
    ~CListViewEx() override;

    // Columns.
    long AppendColumn(const wxString& heading, wxListColumnFormat format = wxLIST_FORMAT_LEFT,
                      int width = -1);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    // The heading, width and format of COLUMN.
    bool GetColumn(int column, wxListItem& item) const;
    int GetColumnWidth(int column) const;
    bool SetColumnWidth(int column, int width);

    // Rows: how many, their texts (asked of OnGetItemText), and their redrawing.
    void SetItemCount(long count);
    int GetItemCount() const { return static_cast<int>(m_count); }
    wxString GetItemText(long item, int column = 0) const { return OnGetItemText(item, column); }
    void RefreshItems(long from, long to);
    // The small images (not owned); image OnGetItemImage of a row is drawn in the first column.
    void SetImageList(wxImageList* images, int which);

    // Selection and focus: wxLIST_STATE_SELECTED and wxLIST_STATE_FOCUSED of ITEM (-1: every
    // row; focus is not given to every row).
    bool SetItemState(long item, long state, long stateMask);
    long GetItemState(long item, long stateMask) const;
    // The next row after ITEM (-1: from the start) having STATE (wxLIST_STATE_DONTCARE: any).
    long GetNextItem(long item, int geometry = wxLIST_NEXT_ALL,
                     int state = wxLIST_STATE_DONTCARE) const;
    int GetSelectedItemCount() const;
    long GetFocusedItem() const { return m_focused; }
    // Scrolls ITEM into view.
    bool EnsureVisible(long item);
    long GetTopItem() const;
    int GetCountPerPage() const;
    int GetRowHeight() const { return m_rowHeight; }

    // Forgets the measured text widths (the texts of the rows changed).
    void ForgetTextWidths() { m_widths.clear(); }
    // The window of the rows (it takes the keyboard and is drawn on changes).
    wxWindow* GetRowsWindow() const;
    // The keyboard goes to the rows.
    void SetFocus() override;
    bool AcceptsFocus() const override { return false; }

    // Colours the rows are drawn with.
    void SetTextColour(const wxColour& colour) { m_textColour = colour; }
    void SetTextBackColour(const wxColour& colour) { m_textBackColour = colour; }

protected:
    virtual wxString OnGetItemText(long item, long column) const = 0;
    virtual int OnGetItemImage(long) const { return -1; }
    // What a row shows, as an identity that stays with the row's contents when the rows are
    // reordered (a sort); null when the row's text widths are not to be kept.
    virtual const void* OnGetItemKey(long) const { return nullptr; }

private:
    friend class CListRows;

    // Releases a Pango object (a GObject).
    struct GObjectUnref {
        void operator()(void* object) const;
    };
    using LayoutPtr = std::unique_ptr<_PangoLayout, GObjectUnref>;

    // The cache of one cell: the text it was made for, its width and, for a text too wide, how
    // it was shortened.
    struct Cell {
        wxString text;
        int width = -1; // exact, or an estimate that fits
        bool exact = false;
        int room = -1;
        int shownWidth = 0;
        int kept = 0;
        // The text laid out for drawing and what of TEXT it shows (-1: all, else the length
        // kept before "...").
        LayoutPtr layout;
        int layoutKept = -2;
    };
    struct Column {
        wxString heading;
        int width;
        wxListColumnFormat format;
    };

    void OnSize(wxSizeEvent& event);
    void UpdateRowsSize();
    int TotalWidth() const;
    // Paints the rows of the update region of the rows' window on DC.
    void PaintRows(wxDC& dc, const wxRect& update);
    const wxGraphicsBitmap& GraphicsImage(wxGraphicsContext& gc, int image);
    void SendListEvent(wxEventType type, long item, int column = -1, int key = 0);
    // Selection by mouse and keys.
    void ClickRow(long row, bool ctrl, bool shift);
    void MoveTo(long row, bool ctrl, bool shift);
    void SelectRange(long from, long to);
    void RefreshRow(long row);
    bool OnRowsKey(wxKeyEvent& event);

    CListHeader* m_header = nullptr;
    CListRows* m_rows = nullptr;
    std::vector<Column> m_columns;
    long m_count = 0;
    std::vector<char> m_selected;
    long m_focused = -1;
    long m_anchor = -1;
    int m_rowHeight = 20;
    wxImageList* m_images = nullptr;
    std::vector<wxGraphicsBitmap> m_graphicsImages;
    wxColour m_textColour;
    wxColour m_textBackColour;
    std::unordered_map<const void*, std::vector<Cell>> m_widths;
    // The Pango context of the kept layouts, brought up to date with each paint's cairo context.
    std::unique_ptr<_PangoContext, GObjectUnref> m_pango;
    using PangoState = std::array<double, 8>;
    PangoState m_pangoState{};
};

} // namespace zorvik
