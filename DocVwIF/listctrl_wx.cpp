// The report-mode list control of the phonebook views.
#include "DocVwIF/listctrl_wx.h"

#include <wx/dcclient.h>
#include <wx/fontutil.h>
#include <wx/graphics.h>
#include <wx/headerctrl.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/renderer.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace zorvik {

namespace {
const wxString kEllipsis = "...";
// Pixels in one horizontal scroll unit. PaintRows multiplies the view start by it, so the scroll
// rate and the painting must share this value.
constexpr int kScrollStepX = 10;
// The toolkit's scroll bars need some room even while the control is still tiny (before its
// first layout); what lies beyond the control is clipped.
constexpr int kLeastRows = 100;
// What a character-by-character estimate of a width may miss (kerning, rounding).
constexpr int kEstimateSlack = 2;

// The widths of the characters of a font, measured when first needed, once in the program.
CharWidthTable& CharWidthsOf(const wxFont& font) {
    // Keyed by the font's description, so controls with the same font share one table. The map
    // keeps its nodes in place, so a returned reference stays valid when other fonts are added.
    static std::map<wxString, CharWidthTable> tables;
    auto [it, added] = tables.try_emplace(font.GetNativeFontInfoDesc());
    // -1 marks a character not measured yet; EstimatedWidth fills it in on first use.
    if (added)
        it->second.fill(-1);
    return it->second;
}

// What a cell shows of TEXT: all of it (KEPT -1) or its first KEPT characters and "...".
wxString ShownText(const wxString& text, int kept) {
    return kept < 0 ? text : text.Left(static_cast<size_t>(kept)) + kEllipsis;
}

void SetLayoutText(PangoLayout* layout, const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // Pango takes the length in bytes of UTF-8, not in characters.
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.length()));
}

// A layout's width in whole pixels, rounded up as the graphics context's text extent is.
int LayoutWidth(PangoLayout* layout) {
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    // Pango counts in units of 1/PANGO_SCALE pixel: 10.5 pixels become 11.499 and so 11, while
    // exactly 10 become 10.999 and stay 10.
    return static_cast<int>(static_cast<double>(w) / PANGO_SCALE + 0.999);
}
} // namespace

// Pango contexts and layouts are reference-counted GObjects, so one reference is dropped instead
// of deleting the object.
void CListViewEx::GObjectUnref::operator()(void* object) const {
    g_object_unref(object);
}

// Adds up the widths of single characters, measuring each one once and keeping it in TABLE. With A
// = 7 and b = 6, "Abb" gives 19. Kerning is not seen, so callers must allow some slack.
int EstimatedWidth(const wxString& text, CharWidthTable& table,
                   const std::function<int(const wxString&)>& width) {
    int sum = 0;
    for (wxUniChar ch : text) {
        const wxUint32 code = ch.GetValue();
        // A character beyond the table makes the whole estimate fail; the caller takes -1 as a
        // sign to measure the text itself.
        if (code >= table.size())
            return -1;
        int& w = table[code];
        if (w < 0)
            w = width(wxString(ch));
        sum += w;
    }
    return sum;
}

wxString ShortenToFit(const wxString& text, int room,
                      const std::function<int(const wxString&)>& width) {
    if (width(text) <= room)
        return text;
    // The longest beginning that fits with the ellipsis: the widths grow with the length.
    size_t fits = 0, tooLong = text.length();
    // Bisection: TOOLONG is a length known not to fit, FITS one that does, or 0, which is not
    // tested. With 8 characters of which 5 fit, mid runs 4, 6, 5 and the loop ends at 5 and 6. If
    // nothing fits, the bare ellipsis is returned even when it is wider than ROOM, so the caller
    // has to clip.
    while (tooLong - fits > 1) {
        const size_t mid = (fits + tooLong) / 2;
        if (width(text.Left(mid) + kEllipsis) <= room)
            fits = mid;
        else
            tooLong = mid;
    }
    return text.Left(fits) + kEllipsis;
}

// For a cell at 100, 80 wide, with margin 6 and a text of 30, right alignment gives 144, centre
// 125 and left 106. Centring leaves the margin out of account. A text wider than the cell can
// start left of it when right-aligned or centred.
int AlignedTextX(int left, int width, int margin, int textWidth, CellAlign align) {
    switch (align) {
    case CellAlign::kRight:
        return left + width - margin - textWidth;
    case CellAlign::kCentre:
        return left + (width - textWidth) / 2;
    case CellAlign::kLeft:
        break;
    }
    return left + margin;
}

CellAlign AlignOfFormat(wxListColumnFormat format) {
    switch (format) {
    case wxLIST_FORMAT_RIGHT:
        return CellAlign::kRight;
    case wxLIST_FORMAT_CENTRE:
        return CellAlign::kCentre;
    default:
        return CellAlign::kLeft;
    }
}

// The header: the control's columns as header columns.
class CListHeader : public wxHeaderCtrl {
public:
    explicit CListHeader(wxWindow* parent) : wxHeaderCtrl(parent, wxID_ANY) {}

    void Append(const wxString& heading, int width, wxListColumnFormat format) {
        wxAlignment align = format == wxLIST_FORMAT_RIGHT    ? wxALIGN_RIGHT
                            : format == wxLIST_FORMAT_CENTRE ? wxALIGN_CENTRE
                                                             : wxALIGN_LEFT;
        m_cols.emplace_back(heading, width, align, wxCOL_RESIZABLE);
        // The count is raised after the column is stored, because the base class asks GetColumn
        // for every index below it.
        SetColumnCount(static_cast<unsigned>(m_cols.size()));
    }
    // COLUMN is not checked here; SetColumnWidth has done so. The header keeps its own copy of the
    // widths, and UpdateColumn makes it show the new one.
    void SetWidth(int column, int width) {
        m_cols[static_cast<size_t>(column)].SetWidth(width);
        UpdateColumn(static_cast<unsigned>(column));
    }

private:
    const wxHeaderColumn& GetColumn(unsigned int idx) const override { return m_cols[idx]; }

    std::vector<wxHeaderColumnSimple> m_cols;
};

// The rows: a scrolled window (one scroll unit a row vertically) that the control draws.
class CListRows : public wxScrolled<wxWindow> {
public:
    CListRows(CListViewEx* owner, CListHeader* header)
        : wxScrolled<wxWindow>(owner, wxID_ANY, wxDefaultPosition, wxSize(kLeastRows, kLeastRows),
                               wxVSCROLL | wxHSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE |
                                   wxBORDER_NONE),
          m_owner(owner), m_header(header) {
        // The system does not erase the background with this style; PaintRows fills the update
        // area itself, which avoids flicker.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        // Otherwise the scrolled window would use the arrow and page keys to scroll, and they
        // would not reach OnRowsKey to move the focused row.
        DisableKeyboardScrolling();
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            // The bounding box of the damaged region lets PaintRows limit itself to the rows that
            // cross it.
            m_owner->PaintRows(dc, GetUpdateRegion().GetBox());
        });
        Bind(wxEVT_LEFT_DOWN, &CListRows::OnLeftDown, this);
        Bind(wxEVT_LEFT_DCLICK, &CListRows::OnDoubleClick, this);
        // Keys that the control does not use are skipped on, so that default handling still sees
        // them.
        Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
            if (!m_owner->OnRowsKey(e))
                e.Skip();
        });
        // The focus rectangle and the tint of selected images depend on the focus, so both gaining
        // and losing it repaint the rows.
        auto refocus = [this](wxFocusEvent& e) {
            Refresh();
            e.Skip();
        };
        Bind(wxEVT_SET_FOCUS, refocus);
        Bind(wxEVT_KILL_FOCUS, refocus);
    }

    bool AcceptsFocus() const override { return true; }

    // The header follows the horizontal scrolling of the rows.
    void ScrollWindow(int dx, int dy, const wxRect* rect) override {
        wxScrolled<wxWindow>::ScrollWindow(dx, dy, rect);
        if (dx)
            m_header->ScrollWindow(dx, 0);
    }

    // The row at a point of the window, -1 below the last.
    long RowAt(const wxPoint& p) const {
        // One vertical scroll unit is one row, so the view start is the first visible row: start
        // 12, height 20 and y 45 give 12 + 2 = 14. A negative y is refused below because the
        // division rounds towards zero and would name the top row.
        const long row = GetViewStart().y + p.y / m_owner->GetRowHeight();
        return p.y >= 0 && row < m_owner->GetItemCount() ? row : -1;
    }

private:
    void OnLeftDown(wxMouseEvent& e) {
        // Takes the focus before the click is handled, so that following keys go to the rows.
        SetFocus();
        m_owner->ClickRow(RowAt(e.GetPosition()), e.ControlDown(), e.ShiftDown());
    }
    void OnDoubleClick(wxMouseEvent& e) {
        const long row = RowAt(e.GetPosition());
        if (row >= 0)
            m_owner->SendListEvent(wxEVT_LIST_ITEM_ACTIVATED, row);
    }

    // Neither pointer is owned: the owner is this window's parent and the header its sibling, and
    // wxWidgets deletes child windows together with their parent.
    CListViewEx* m_owner;
    CListHeader* m_header;
};

CListViewEx::CListViewEx(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_THEME),
      m_textColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)),
      m_textBackColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)) {
    // The header must exist first, because the rows keep a pointer to it for horizontal scrolling.
    m_header = new CListHeader(this);
    m_rows = new CListRows(this, m_header);
    const int charHeight = m_rows->GetCharHeight();
    // A character height of 18 gives rows of 22 pixels; anything up to 16 gives 20.
    m_rowHeight = std::max(charHeight, 16) + 4;
    // The vertical unit has to equal the row height: GetTopItem, RowAt and PaintRows all read the
    // view start as a row number.
    m_rows->SetScrollRate(kScrollStepX, m_rowHeight);
    m_header->Bind(wxEVT_HEADER_CLICK, [this](wxHeaderCtrlEvent& e) {
        SendListEvent(wxEVT_LIST_COL_CLICK, -1, e.GetColumn());
    });
    // Bound to both the dragging and the end of it, so the rows follow the mouse; the last event
    // costs nothing when the width is already set, as SetColumnWidth then returns early.
    auto resize = [this](wxHeaderCtrlEvent& e) { SetColumnWidth(e.GetColumn(), e.GetWidth()); };
    m_header->Bind(wxEVT_HEADER_RESIZING, resize);
    m_header->Bind(wxEVT_HEADER_END_RESIZE, resize);
    Bind(wxEVT_SIZE, &CListViewEx::OnSize, this);
}

CListViewEx::~CListViewEx() = default;

wxWindow* CListViewEx::GetRowsWindow() const {
    return m_rows;
}

// The rows window handles the keys, so the focus is passed on to it.
void CListViewEx::SetFocus() {
    m_rows->SetFocus();
}

long CListViewEx::AppendColumn(const wxString& heading, wxListColumnFormat format, int width) {
    // Negative widths, such as the toolkit's autosize constants, are not interpreted; they become
    // 80 pixels.
    if (width < 0)
        width = 80;
    // The same column goes into this list and the header's, in the same order, since one index
    // addresses both.
    m_columns.push_back({heading, width, format});
    m_header->Append(heading, width, format);
    UpdateRowsSize();
    return GetColumnCount() - 1;
}

bool CListViewEx::GetColumn(int column, wxListItem& item) const {
    if (column < 0 || column >= GetColumnCount())
        return false;
    const Column& c = m_columns[static_cast<size_t>(column)];
    item.SetColumn(column);
    item.SetText(c.heading);
    item.SetWidth(c.width);
    item.SetAlign(c.format);
    return true;
}

int CListViewEx::GetColumnWidth(int column) const {
    return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<size_t>(column)].width
                                                    : 0;
}

bool CListViewEx::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= GetColumnCount() || width < 0)
        return false;
    Column& c = m_columns[static_cast<size_t>(column)];
    // An unchanged width counts as success but causes no repaint.
    if (c.width == width)
        return true;
    c.width = width;
    m_header->SetWidth(column, width);
    UpdateRowsSize();
    m_rows->Refresh();
    return true;
}

void CListViewEx::SetItemCount(long count) {
    m_count = std::max(0L, count);
    // Selection is kept by row number: surviving rows keep their flag, added rows start unselected
    // and the flags of dropped rows are lost.
    m_selected.resize(static_cast<size_t>(m_count), 0);
    // The focus moves to the last remaining row, or to -1 when the list becomes empty. It is
    // corrected before the anchor, which may take its value.
    if (m_focused >= m_count)
        m_focused = m_count - 1;
    if (m_anchor >= m_count)
        m_anchor = m_focused;
    UpdateRowsSize();
    m_rows->Refresh();
}

void CListViewEx::RefreshItems(long from, long to) {
    const long top = GetTopItem();
    from = std::max(from, top);
    // One row more than a full page is allowed for, because the bottom row may be partly visible:
    // with top 10 and 5 rows a page, row 15 is still repainted.
    to = std::min(to, top + GetCountPerPage());
    if (from > to)
        return;
    const int width = m_rows->GetClientSize().x;
    m_rows->RefreshRect(wxRect(0, static_cast<int>(from - top) * m_rowHeight, width,
                               static_cast<int>(to - from + 1) * m_rowHeight));
}

void CListViewEx::RefreshRow(long row) {
    // Callers may pass a former focus of -1, which means no row.
    if (row >= 0)
        RefreshItems(row, row);
}

void CListViewEx::SetImageList(wxImageList* images, int which) {
    if (which == wxIMAGE_LIST_SMALL) {
        // Just the pointer is kept, so the list must outlive its use here. The converted bitmaps
        // are indexed by image number and belong to the former list, hence the clearing.
        m_images = images;
        m_graphicsImages.clear();
        if (images) {
            int w = 0, h = 0;
            images->GetSize(0, w, h);
            // Rows grow for taller images and do not shrink again: an image 24 high needs 26. The
            // scroll rate is set anew so that one unit remains one row.
            m_rowHeight = std::max(m_rowHeight, h + 2);
            m_rows->SetScrollRate(kScrollStepX, m_rowHeight);
        }
        m_rows->Refresh();
    }
}

bool CListViewEx::SetItemState(long item, long state, long stateMask) {
    if (item < -1 || item >= m_count)
        return false;
    if (stateMask & wxLIST_STATE_SELECTED) {
        const char on = (state & wxLIST_STATE_SELECTED) ? 1 : 0;
        // Item -1 addresses all rows, for the selection alone; the focus part below ignores it.
        if (item < 0) {
            std::fill(m_selected.begin(), m_selected.end(), on);
            m_rows->Refresh();
        } else if (m_selected[static_cast<size_t>(item)] != on) {
            m_selected[static_cast<size_t>(item)] = on;
            RefreshRow(item);
        }
    }
    if ((stateMask & wxLIST_STATE_FOCUSED) && item >= 0) {
        const long old = m_focused;
        if (state & wxLIST_STATE_FOCUSED) {
            m_focused = item;
            // Setting the focus also moves the anchor, so a later shift-click extends from here.
            // Taking the focus away leaves the anchor alone.
            m_anchor = item;
        } else if (m_focused == item) {
            m_focused = -1;
        }
        // Both the row that had the focus and the one that has it now must be redrawn, or an old
        // focus rectangle would remain.
        RefreshRow(old);
        RefreshRow(m_focused);
    }
    return true;
}

long CListViewEx::GetItemState(long item, long stateMask) const {
    if (item < 0 || item >= m_count)
        return 0;
    long state = 0;
    if ((stateMask & wxLIST_STATE_SELECTED) && m_selected[static_cast<size_t>(item)])
        state |= wxLIST_STATE_SELECTED;
    if ((stateMask & wxLIST_STATE_FOCUSED) && m_focused == item)
        state |= wxLIST_STATE_FOCUSED;
    return state;
}

// Searches downwards from the row after ITEM; the direction argument is ignored. Starting with -1
// and passing each result back in visits all matching rows until -1 comes back. With several bits
// in STATE, one of them is enough.
long CListViewEx::GetNextItem(long item, int, int state) const {
    for (long row = std::max(-1L, item) + 1; row < m_count; ++row) {
        if (state == wxLIST_STATE_DONTCARE || (GetItemState(row, state) & state))
            return row;
    }
    return -1;
}

int CListViewEx::GetSelectedItemCount() const {
    // Counts flags equal to 1, so every writer of m_selected must store exactly 0 or 1. The cost
    // grows with the number of rows.
    return static_cast<int>(std::count(m_selected.begin(), m_selected.end(), 1));
}

long CListViewEx::GetTopItem() const {
    return m_rows->GetViewStart().y;
}

int CListViewEx::GetCountPerPage() const {
    // Whole rows only: 110 pixels at 20 a row give 5. The least value of 1 keeps page arithmetic
    // meaningful in a window lower than one row.
    return std::max(1, m_rows->GetClientSize().y / m_rowHeight);
}

bool CListViewEx::EnsureVisible(long item) {
    if (item < 0 || item >= m_count)
        return false;
    const long top = GetTopItem();
    const int page = GetCountPerPage();
    if (item < top)
        m_rows->Scroll(-1, static_cast<int>(item));
    else if (item >= top + page)
        m_rows->Scroll(-1, static_cast<int>(item - page + 1));
    return true;
}

void CListViewEx::OnSize(wxSizeEvent&) {
    const wxSize size = GetClientSize();
    const int headerHeight = m_header->GetBestSize().y;
    m_header->SetSize(0, 0, size.x, headerHeight);
    // The rows may be larger than the control itself, since they are not made smaller than
    // kLeastRows either way.
    m_rows->SetSize(0, headerHeight, std::max(kLeastRows, size.x),
                    std::max(kLeastRows, size.y - headerHeight));
}

int CListViewEx::TotalWidth() const {
    int total = 0;
    for (const Column& c : m_columns)
        total += c.width;
    return total;
}

// The virtual size determines the range of the scroll bars, so it has to follow changes of the
// column widths and of the row count.
void CListViewEx::UpdateRowsSize() {
    m_rows->SetVirtualSize(TotalWidth(), static_cast<int>(m_count) * m_rowHeight);
}

// Draws the rows that cross UPDATE, in window coordinates: the device context is not shifted for
// scrolling, so the offsets are subtracted here. Each row gets its background, then its cells,
// then the focus rectangle. Per-cell measurements are kept between paints under the key from
// OnGetItemKey, which makes scrolling cheap.
void CListViewEx::PaintRows(wxDC& dc, const wxRect& update) {
    const wxSize client = m_rows->GetClientSize();
    const int xOffset = m_rows->GetViewStart().x * kScrollStepX;
    const long top = GetTopItem();
    const bool focus = wxWindow::FindFocus() == m_rows;
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour highlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);

    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(m_textBackColour));
    dc.DrawRectangle(update);

    // With top 12, height 20 and an update starting at y 45, drawing begins at row 14. In an empty
    // list the last row is -1 and the loop does not run.
    const long first = top + update.y / m_rowHeight;
    const long last = std::min(m_count - 1, top + (update.GetBottom()) / m_rowHeight);
    // Texts are drawn through the graphics context where there is one: the device context's
    // own text drawing measures every text again.
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    const wxFont font = m_rows->GetFont();
    dc.SetFont(font);
    int imageWidth = 0, imageHeight = 0;
    if (m_images && m_images->GetImageCount() > 0)
        m_images->GetSize(0, imageWidth, imageHeight);
    const int charHeight = dc.GetCharHeight();
    // Where the context draws through cairo, texts are laid out by the control's own Pango
    // context and each cell's layout is kept for the next paint.
    cairo_t* cr = nullptr;
    // The native context is a cairo_t only under the cairo renderer; with another one the cast
    // would be wrong, and drawing falls back to the graphics or device context.
    if (gc && gc->GetRenderer() == wxGraphicsRenderer::GetCairoRenderer())
        cr = static_cast<cairo_t*>(gc->GetNativeContext());
    PangoContext* pango = nullptr;
    if (cr) {
        // Made once and kept with the control, since the cached layouts are tied to the context
        // they were created from.
        if (!m_pango)
            m_pango.reset(pango_font_map_create_context(pango_cairo_font_map_get_default()));
        pango = m_pango.get();
        // Updating the context from the cairo context marks it changed (and so every layout
        // to be laid out again) even when nothing changed: it is updated only when what the
        // layouts depend on differs from the last paint's (the transformation but for whole
        // pixels of translation, the font options).
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        cairo_font_options_t* surfaceOptions = cairo_font_options_create();
        cairo_surface_get_font_options(cairo_get_target(cr), surfaceOptions);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_get_font_options(cr, options);
        // Of the translation only the fraction counts: x0 of 40 and of 160 both give 0, so a shift
        // by whole pixels keeps the layouts, while 40.5 gives 0.5 and forces an update.
        const PangoState state = {m.xx,
                                  m.yx,
                                  m.xy,
                                  m.yy,
                                  m.x0 - std::floor(m.x0),
                                  m.y0 - std::floor(m.y0),
                                  static_cast<double>(cairo_font_options_hash(surfaceOptions)),
                                  static_cast<double>(cairo_font_options_hash(options))};
        cairo_font_options_destroy(surfaceOptions);
        cairo_font_options_destroy(options);
        if (state != m_pangoState) {
            pango_cairo_update_context(cr, pango);
            m_pangoState = state;
        }
        const PangoFontDescription* desc = font.GetNativeFontInfo()->description;
        const PangoFontDescription* had = pango_context_get_font_description(pango);
        // Set only when it differs, so that an unchanged font does not cause the kept layouts to
        // be laid out again.
        if (!had || !pango_font_description_equal(had, desc))
            pango_context_set_font_description(pango, desc);
    }
    // One layout serves all the measuring of this paint and is made when first needed; the cells'
    // own layouts are not disturbed by it.
    LayoutPtr scratch;
    // Measures by the same means that will draw the text, Pango, graphics context or device
    // context in that order, so that widths and drawing agree.
    auto measure = [&](const wxString& s) {
        if (pango) {
            if (!scratch)
                scratch.reset(pango_layout_new(pango));
            SetLayoutText(scratch.get(), s);
            return LayoutWidth(scratch.get());
        }
        if (gc) {
            wxDouble w = 0, h = 0;
            gc->GetTextExtent(s, &w, &h);
            return static_cast<int>(w + 0.999);
        }
        return dc.GetTextExtent(s).x;
    };
    // Lets the highlight reach the right edge even when the columns end earlier: columns of 500
    // scrolled by 100 in a window of 300 give 400, columns of 200 unscrolled give 300.
    const int rowWidth = std::max(TotalWidth() - xOffset, client.x);
    CharWidthTable& charWidths = CharWidthsOf(font);
    bool highlightFont = false;
    if (gc)
        gc->SetFont(font, m_textColour);
    // The layout of CELL showing all of its text (KEPT -1) or KEPT characters and "...".
    auto layoutOf = [&](Cell& cell, int kept) {
        if (!cell.layout)
            cell.layout.reset(pango_layout_new(pango));
        if (cell.layoutKept != kept) {
            SetLayoutText(cell.layout.get(), ShownText(cell.text, kept));
            cell.layoutKept = kept;
        }
        return cell.layout.get();
    };

    for (long row = first; row <= last; ++row) {
        const int y = static_cast<int>(row - top) * m_rowHeight;
        const wxRect rowRect(0, y, rowWidth, m_rowHeight);
        const bool selected = m_selected[static_cast<size_t>(row)] != 0;
        if (selected) {
            dc.SetBrush(wxBrush(highlight));
            dc.DrawRectangle(rowRect);
        }
        // The graphics context binds the text colour to the font, so the font is set again, but
        // only where selected and unselected rows meet.
        if (gc && selected != highlightFont) {
            gc->SetFont(font, selected ? highlightText : m_textColour);
            highlightFont = selected;
        }
        dc.SetTextForeground(selected ? highlightText : m_textColour);
        // A null key means that nothing is remembered for this row; its cells are then measured at
        // every paint.
        const void* key = OnGetItemKey(row);
        std::vector<Cell>* cache = nullptr;
        if (key) {
            cache = &m_widths[key];
            // Columns may have been added since the row was last painted, and the cells are
            // indexed by column.
            cache->resize(m_columns.size());
        }
        int left = -xOffset;
        for (size_t c = 0; c < m_columns.size(); ++c) {
            const Column& col = m_columns[c];
            int cellLeft = left;
            int cellWidth = col.width;
            // LEFT moves on before the tests below, so that a skipped column still shifts those
            // after it.
            left += col.width;
            if (cellLeft >= client.x || cellLeft + cellWidth <= 0)
                continue;
            int margin = kSubitemMargin;
            if (c == 0) {
                margin = kLabelMargin;
                // The image belongs to the first column; a number outside the list simply draws
                // none, and the text then starts at the cell's edge.
                const int image = OnGetItemImage(row);
                if (m_images && image >= 0 && image < m_images->GetImageCount() && imageWidth > 0) {
                    const int iy = y + (m_rowHeight - imageHeight) / 2;
                    if (gc)
                        gc->DrawBitmap(GraphicsImage(*gc, image), cellLeft, iy, imageWidth,
                                       imageHeight);
                    else
                        m_images->Draw(image, dc, cellLeft, iy, wxIMAGELIST_DRAW_TRANSPARENT);
                    // A highlighted row's image is blended with the highlight colour while the
                    // list has the focus.
                    if (gc && selected && focus) {
                        gc->SetPen(*wxTRANSPARENT_PEN);
                        gc->SetBrush(wxBrush(
                            wxColour(highlight.Red(), highlight.Green(), highlight.Blue(), 128)));
                        gc->DrawRectangle(cellLeft, iy, imageWidth, imageHeight);
                    }
                    // The text gets what the image leaves: a cell of 100 with an image of 16 keeps
                    // 84, with its right edge unchanged.
                    cellLeft += imageWidth;
                    cellWidth -= imageWidth;
                }
            }
            const int room = cellWidth - 2 * margin;
            if (room <= 0)
                continue;
            const wxString text = OnGetItemText(row, static_cast<long>(c));
            if (text.empty())
                continue;
            Cell local;
            Cell& cell = cache ? (*cache)[c] : local;
            // The cache holds for the text it was made for (an entry's place in memory may be
            // taken by another entry later).
            if (cell.text != text) {
                // Replaces the whole cell, because its width, shortening and layout were all made
                // for the old text.
                cell = Cell();
                cell.text = text;
            }
            const CellAlign align = AlignOfFormat(col.format);
            // A left-aligned text whose characters' widths add up to well within the room fits
            // without measuring it; others are measured once.
            const bool estimateWill = align == CellAlign::kLeft && !cell.exact;
            // An estimate is good only while it fits with the slack. An estimated 50 serves a room
            // of 60; when the column narrows to a room of 51, 50 + 2 no longer fits and the text
            // is measured exactly. Right-aligned and centred texts need the exact width for their
            // position, so they are not estimated.
            if (cell.width < 0 ||
                (!cell.exact && !(estimateWill && cell.width + kEstimateSlack <= room))) {
                const int estimate = estimateWill ? EstimatedWidth(text, charWidths, measure) : -1;
                if (estimate >= 0 && estimate + kEstimateSlack <= room) {
                    cell.width = estimate;
                } else {
                    // The layout built here for the whole text is used again for drawing when the
                    // text needs no shortening.
                    cell.width = pango ? LayoutWidth(layoutOf(cell, -1)) : measure(text);
                    cell.exact = true;
                }
            }
            int shownWidth = cell.width;
            const bool shorten = cell.width > room;
            if (shorten) {
                // The search for the shortened text measures many candidates, so its result is
                // kept until the room changes.
                if (cell.room != room) {
                    const wxString s = ShortenToFit(text, room, measure);
                    cell.room = room;
                    // The number of characters is stored in place of the string; ShownText
                    // rebuilds the same text from it.
                    cell.kept = static_cast<int>(s.length() - kEllipsis.length());
                    cell.shownWidth = measure(s);
                }
                shownWidth = cell.shownWidth;
            }
            const int x = AlignedTextX(cellLeft, cellWidth, margin, shownWidth, align);
            const int ty = y + (m_rowHeight - charHeight) / 2;
            // Even a shortened text can be too wide, as when "..." takes 9 pixels and the room is
            // 5; it must not run into the next column.
            const bool clip = shownWidth > room;
            if (clip)
                dc.SetClippingRegion(cellLeft + margin, y, room, m_rowHeight);
            const int kept = shorten ? std::max(0, cell.kept) : -1;
            if (pango) {
                const wxColour& colour = selected ? highlightText : m_textColour;
                // Pango draws with cairo's current source colour, not with the colour given to the
                // graphics context's font, so it is set before each text.
                cairo_set_source_rgba(cr, colour.Red() / 255.0, colour.Green() / 255.0,
                                      colour.Blue() / 255.0, colour.Alpha() / 255.0);
                // The current point is the top left corner of the layout, not its baseline.
                cairo_move_to(cr, x, ty);
                pango_cairo_show_layout(cr, layoutOf(cell, kept));
            } else {
                const wxString shown = ShownText(text, kept);
                if (gc)
                    gc->DrawText(shown, x, ty);
                else
                    dc.DrawText(shown, x, ty);
            }
            if (clip)
                dc.DestroyClippingRegion();
        }
        // Drawn after the cells, so that neither the highlight nor an image covers it.
        if (focus && row == m_focused)
            wxRendererNative::Get().DrawFocusRect(m_rows, dc, rowRect);
    }
}

// Needs an image list and a number within it; PaintRows checks both. The reference holds until a
// higher number enlarges the vector or the image list is replaced.
const wxGraphicsBitmap& CListViewEx::GraphicsImage(wxGraphicsContext& gc, int image) {
    // The image list's pictures as the graphics context draws them, made once: converting a
    // picture for every row costs more than drawing it.
    if (m_graphicsImages.size() <= static_cast<size_t>(image))
        m_graphicsImages.resize(static_cast<size_t>(image) + 1);
    wxGraphicsBitmap& made = m_graphicsImages[static_cast<size_t>(image)];
    if (made.IsNull())
        made = gc.CreateBitmap(m_images->GetBitmap(image));
    return made;
}

void CListViewEx::SendListEvent(wxEventType type, long item, int column, int key) {
    wxListEvent e(type, GetId());
    e.SetEventObject(this);
    e.m_itemIndex = item;
    e.m_col = column;
    e.m_code = key;
    // Handlers run before this returns and may change the list, so callers should not rely on
    // earlier row numbers afterwards.
    GetEventHandler()->ProcessEvent(e);
}

// Takes the ends in either order and includes both. It adds to the selection without clearing or
// repainting, which is left to the caller.
void CListViewEx::SelectRange(long from, long to) {
    if (from > to)
        std::swap(from, to);
    for (long r = std::max(0L, from); r <= to && r < m_count; ++r)
        m_selected[static_cast<size_t>(r)] = 1;
}

// A plain click selects one row, ctrl toggles it, shift selects from the anchor, and both together
// add that range to the selection. Shift leaves the anchor in place: with anchor 3, a shift-click
// on 6 selects 3 to 6 and a following one on 1 selects 1 to 3.
void CListViewEx::ClickRow(long row, bool ctrl, bool shift) {
    if (row < 0) {
        // A click below the last row clears the selection unless ctrl is held; focus and anchor
        // stay.
        if (!ctrl)
            SetItemState(-1, 0, wxLIST_STATE_SELECTED);
        return;
    }
    const long anchor = m_anchor >= 0 ? m_anchor : row;
    if (ctrl && !shift) {
        m_selected[static_cast<size_t>(row)] ^= 1;
        m_anchor = row;
    } else if (shift) {
        if (!ctrl)
            std::fill(m_selected.begin(), m_selected.end(), 0);
        SelectRange(anchor, row);
    } else {
        std::fill(m_selected.begin(), m_selected.end(), 0);
        m_selected[static_cast<size_t>(row)] = 1;
        m_anchor = row;
    }
    // Set directly because SetItemState would also move the anchor, and the next shift-click would
    // then extend from the wrong row.
    m_focused = row;
    m_rows->Refresh();
}

void CListViewEx::MoveTo(long row, bool ctrl, bool shift) {
    // Besides having nothing to do, an empty list would give clamp an upper bound of -1, below its
    // lower one, which is undefined.
    if (m_count == 0)
        return;
    // The key handler may ask for rows before the first or past the last; they end at the nearest
    // row.
    row = std::clamp(row, 0L, m_count - 1);
    const long anchor = m_anchor >= 0 ? m_anchor : row;
    if (shift) {
        std::fill(m_selected.begin(), m_selected.end(), 0);
        // The anchor stays, so repeated shift moves grow or shrink one range. Ctrl without shift
        // enters neither branch and moves just the focus.
        SelectRange(anchor, row);
    } else if (!ctrl) {
        std::fill(m_selected.begin(), m_selected.end(), 0);
        m_selected[static_cast<size_t>(row)] = 1;
        m_anchor = row;
    }
    m_focused = row;
    EnsureVisible(row);
    m_rows->Refresh();
}

bool CListViewEx::OnRowsKey(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    {
        // The key is offered to the list's event handlers first; if one handles it, the navigation
        // below does not take place.
        wxListEvent e(wxEVT_LIST_KEY_DOWN, GetId());
        e.SetEventObject(this);
        e.m_itemIndex = m_focused;
        e.m_code = code;
        if (GetEventHandler()->ProcessEvent(e))
            return true;
    }
    const bool ctrl = event.ControlDown();
    const bool shift = event.ShiftDown();
    const long page = GetCountPerPage();
    // Read after the event above, whose handler may have moved the focus.
    const long at = m_focused;
    switch (code) {
    case WXK_UP:
        MoveTo(at < 0 ? 0 : at - 1, ctrl, shift);
        return true;
    case WXK_DOWN:
        // Without a focus, -1 + 1 leads to the first row.
        MoveTo(at + 1, ctrl, shift);
        return true;
    case WXK_PAGEUP:
        // Moves by one row less than a page, so one row of context remains: with 10 rows a page,
        // row 25 goes up to 16 and down to 34.
        MoveTo(at - page + 1, ctrl, shift);
        return true;
    case WXK_PAGEDOWN:
        // Without a focus the target is the last row of the first page.
        MoveTo(at < 0 ? page - 1 : at + page - 1, ctrl, shift);
        return true;
    case WXK_HOME:
        MoveTo(0, ctrl, shift);
        return true;
    case WXK_END:
        MoveTo(m_count - 1, ctrl, shift);
        return true;
    case WXK_SPACE:
        // Ctrl and space toggle the focused row as a ctrl-click does; a plain space is reported as
        // unused.
        if (ctrl && at >= 0) {
            ClickRow(at, true, false);
            return true;
        }
        return false;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        if (at >= 0)
            SendListEvent(wxEVT_LIST_ITEM_ACTIVATED, at);
        // Enter counts as used even when no row has the focus.
        return true;
    default:
        if (ctrl && (code == 'A' || code == 'a')) {
            // Selects every row through item -1, which leaves focus and anchor where they are.
            SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            return true;
        }
        return false;
    }
}

} // namespace zorvik
