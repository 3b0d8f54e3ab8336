// The report-mode list control of the phonebook views: a virtual list with full-row selection
// and its own row drawing. A header (columns, their widths, clicks on a heading) sits above the
// rows; only the rows in view are drawn, and the measured widths of their texts are kept per row
// contents, so a redraw after a sort measures only texts it has not seen yet. Where the paint
// has a cairo context, each cell's text is kept laid out (a Pango layout) with its width and
// drawn straight on that context, so a redraw after a sort lays out no text it has seen; the
// glyphs of the kept layouts are kept too, and the texts of one paint are drawn by a few calls
// for all of them (one per font and colour).
//
// The control speaks the list-control events of wx (wxEVT_LIST_COL_CLICK, wxEVT_LIST_KEY_DOWN,
// wxEVT_LIST_ITEM_ACTIVATED) and keeps the calls of wxListCtrl that the views use, with the same
// meaning (a row of -1 in SetItemState means every row).
//
// Drawing one row: a selected row counts as highlighted while the list has the focus; it is
// filled with the highlight colour (else the text background colour) across the whole client
// width; the state image (when the row has one) at the row's left, then the small image (blended
// with the highlight colour when highlighted); the label with 2 pixels of margin on each side,
// every other cell with 6; each text aligned as its column says, vertically centred, on one line,
// shortened to end with "..." when it is wider than its room; a focus rectangle around the
// focused row while the list has the focus.
//
// The large-icon layout shows the same items without the header: each item a large image above
// its name, the items in rows across the window (as many in a row as the width holds), scrolled
// by rows of items.
#pragma once

#include <wx/graphics.h>
#include <wx/headercol.h>
#include <wx/imaglist.h>
#include <wx/listbase.h>
#include <wx/window.h>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

struct _PangoContext;
struct _PangoLayout;
struct _cairo_scaled_font;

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
// The length of that beginning for a TEXT wider than ROOM (0 when no beginning fits). GUESS, when
// not negative, is a likely answer: it and its neighbour are measured first, and the halving
// goes on from what they showed.
size_t FittingLength(const wxString& text, int room,
                     const std::function<int(const wxString&)>& width, long guess = -1);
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
    // The image lists (not owned): wxIMAGE_LIST_SMALL, image OnGetItemImage of a row drawn in its
    // first column; wxIMAGE_LIST_STATE, state image OnGetItemStateImage drawn at the row's left;
    // wxIMAGE_LIST_NORMAL, the large images of the large-icon layout.
    void SetImageList(wxImageList* images, int which);

    // The report layout (rows under the header) or the large-icon layout.
    void SetIconLayout(bool icons);
    bool IsIconLayout() const { return m_iconLayout; }
    // The bounds of ITEM in the rows' window: its row, or its icon and name in the large-icon
    // layout; an empty rectangle for no item.
    wxRect GetItemRect(long item) const;
    // The items in a row of the large-icon layout (1 in the report layout).
    int GetItemsPerLine() const;
    // The rows' window as drawn now, as a picture.
    wxBitmap DrawPicture();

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
    // The state image of a row, counted from 1 as list controls count them (0: none).
    virtual int OnGetItemStateImage(long) const { return 0; }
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
    struct ScaledFontUnref {
        void operator()(_cairo_scaled_font* font) const;
    };
    using ScaledFontPtr = std::unique_ptr<_cairo_scaled_font, ScaledFontUnref>;
    // A glyph as cairo draws it (laid out as cairo_glyph_t).
    struct Glyph {
        unsigned long index;
        double x;
        double y;
    };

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
        // The layout's glyphs from its left edge and baseline with their font, for the layout
        // of GLYPHSKEPT in the Pango context's generation GLYPHSOF (0: not made); no font when
        // the layout is drawn as a whole.
        std::vector<Glyph> glyphs;
        ScaledFontPtr glyphFont;
        unsigned glyphsOf = 0;
        int glyphsKept = -2;
    };
    // The glyphs of the cells of one paint in one font and colour, drawn at once.
    struct GlyphRun {
        ScaledFontPtr font;
        bool highlighted = false;
        std::vector<Glyph> glyphs;
    };
    struct Column {
        wxString heading;
        int width;
        wxListColumnFormat format;
    };

    // An image list with its pictures as a graphics context draws them (made once: converting a
    // picture for every row costs more than drawing it).
    struct Images {
        wxImageList* list = nullptr;
        std::vector<wxGraphicsBitmap> made;
        int width = 0;
        int height = 0;
        bool Has(int image) const {
            return list && image >= 0 && image < list->GetImageCount() && width > 0;
        }
    };

    void OnSize(wxSizeEvent& event);
    void UpdateRowsSize();
    int TotalWidth() const;
    // The size of an item's place in the large-icon layout.
    wxSize IconCellSize() const;
    // The item at a point of the rows' window, -1 for none.
    long ItemAt(const wxPoint& p) const;
    // Paints the update region of the rows' window on DC.
    void Paint(wxDC& dc, const wxRect& update);
    void PaintRows(wxDC& dc, const wxRect& update);
    void PaintIcons(wxDC& dc, const wxRect& update);
    // Draws IMAGE of IMAGES at X, Y, blended with the highlight colour when BLEND.
    void DrawImage(wxDC& dc, wxGraphicsContext* gc, Images& images, int image, int x, int y,
                   bool blend);
    // Whether the rows' window has the keyboard focus.
    bool HasRowsFocus() const;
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
    Images m_images;
    Images m_stateImages;
    Images m_largeImages;
    int m_charHeight = 0;
    wxFont m_charHeightFont;
    // The width the state images take at a row's left (0 without a state image list).
    int m_stateImageOffset = 0;
    bool m_iconLayout = false;
    // The size of the rows' window's contents as last given to it.
    wxSize m_rowsSize{-1, -1};
    wxColour m_textColour;
    wxColour m_textBackColour;
    std::unordered_map<const void*, std::vector<Cell>> m_widths;
    // The Pango context of the kept layouts, brought up to date with each paint's cairo context.
    std::unique_ptr<_PangoContext, GObjectUnref> m_pango;
    using PangoState = std::array<double, 8>;
    PangoState m_pangoState{};
    // Counts the changes of the Pango context (the kept glyphs hold for one generation).
    unsigned m_pangoGeneration = 1;
    std::vector<GlyphRun> m_glyphRuns;
};

} // namespace zorvik
