// The report-mode list control of the phonebook views.
#include "DocVwIF/listctrl_wx.h"

#include <wx/dcclient.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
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
#include <cstddef>
#include <map>
#include <tuple>

namespace zorvik {

namespace {
const wxString kEllipsis = "...";
constexpr int kScrollStepX = 10;
// The toolkit's scroll bars need some room even while the control is still tiny (before its
// first layout); what lies beyond the control is clipped.
constexpr int kLeastRows = 100;
// What a character-by-character estimate of a width may miss (kerning, rounding).
constexpr int kEstimateSlack = 2;
// The large-icon layout: the width of an item's place, the space around its image and name, and
// the image's side when there is no image list.
constexpr int kIconCellWidth = 96;
constexpr int kIconGap = 4;
constexpr int kLargeImageSide = 32;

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

// The glyphs of LAYOUT's line from its left edge and baseline, as cairo draws them, and their
// font (referenced); false when the layout is not one line of left-to-right runs in one font
// with known glyphs only (it is then drawn as a whole).
template <class Glyph>
bool LayoutGlyphs(PangoLayout* layout, std::vector<Glyph>& glyphs, cairo_scaled_font_t*& font) {
    glyphs.clear();
    font = nullptr;
    if (pango_layout_get_line_count(layout) != 1)
        return false;
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    const double baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    cairo_scaled_font_t* runFont = nullptr;
    int x = 0;
    for (GSList* l = line->runs; l; l = l->next) {
        const auto* run = static_cast<const PangoGlyphItem*>(l->data);
        if (run->item->analysis.level % 2 != 0)
            return false;
        cairo_scaled_font_t* f =
            pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font));
        if (!f || (runFont && f != runFont))
            return false;
        runFont = f;
        const PangoGlyphString* g = run->glyphs;
        for (int i = 0; i < g->num_glyphs; ++i) {
            const PangoGlyphInfo& info = g->glyphs[i];
            if (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG)
                return false;
            if (info.glyph != PANGO_GLYPH_EMPTY)
                glyphs.push_back(
                    {info.glyph, static_cast<double>(x + info.geometry.x_offset) / PANGO_SCALE,
                     baseline + static_cast<double>(info.geometry.y_offset) / PANGO_SCALE});
            x += info.geometry.width;
        }
    }
    if (!runFont)
        return false;
    font = cairo_scaled_font_reference(runFont);
    return true;
}

// The count of LAYOUT's first characters that end at most ROOM - ELLIPSIS pixels from its left
// edge (a likely length of a beginning that fits with the ellipsis).
long LikelyFittingLength(PangoLayout* layout, int room, int ellipsis) {
    const double limit = static_cast<double>(room - ellipsis) * PANGO_SCALE;
    long count = 0;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
        PangoRectangle r;
        pango_layout_iter_get_char_extents(it, &r);
        if (static_cast<double>(r.x) + r.width > limit)
            break;
        ++count;
    } while (pango_layout_iter_next_char(it));
    pango_layout_iter_free(it);
    return count;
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

void CListViewEx::ScaledFontUnref::operator()(cairo_scaled_font_t* font) const {
    cairo_scaled_font_destroy(font);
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

size_t FittingLength(const wxString& text, int room,
                     const std::function<int(const wxString&)>& width, long guess) {
    // The longest beginning that fits with the ellipsis: the widths grow with the length. FITS
    // is a length known to fit (or 0), TOOLONG one known not to (or the whole text).
    size_t fits = 0, tooLong = text.length();
    auto fitsWith = [&](size_t length) { return width(text.Left(length) + kEllipsis) <= room; };
    if (guess >= 0 && tooLong > 1) {
        // The length after the guess first, then the guess: when the guess is right, the text
        // measured last is the one shown.
        const size_t at = std::min(static_cast<size_t>(guess), tooLong - 1);
        if (at + 1 < tooLong) {
            if (fitsWith(at + 1))
                fits = at + 1;
            else
                tooLong = at + 1;
        }
        if (fits < at) {
            if (fitsWith(at))
                fits = at;
            else
                tooLong = at;
        }
    }
    while (tooLong - fits > 1) {
        const size_t mid = (fits + tooLong) / 2;
        if (fitsWith(mid))
            fits = mid;
        else
            tooLong = mid;
    }
    return fits;
}

wxString ShortenToFit(const wxString& text, int room,
                      const std::function<int(const wxString&)>& width) {
    if (width(text) <= room)
        return text;
    return text.Left(FittingLength(text, room, width)) + kEllipsis;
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

// The header: the control's columns as header columns. It draws itself from pictures of its
// column headings, each drawn by the toolkit's renderer once in the program for its title, size
// and state (the renderer's set-up costs more than the drawing).
class CListHeader : public wxHeaderCtrl {
public:
    explicit CListHeader(wxWindow* parent) : wxHeaderCtrl(parent, wxID_ANY) {
        // Its font and colours given once (see the rows), asked of the toolkit's style in one go
        // (each of GetFont and the colour getters would ask for all three).
        const wxVisualAttributes style = GetDefaultAttributes();
        SetFont(style.font.IsOk() ? style.font : GetFont());
        SetForegroundColour(style.colFg.IsOk() ? style.colFg : GetForegroundColour());
        SetBackgroundColour(style.colBg.IsOk() ? style.colBg : GetBackgroundColour());
        Bind(wxEVT_PAINT, &CListHeader::OnPaint, this);
        auto hover = [this](wxMouseEvent& e) {
            e.Skip();
            const int column = e.Leaving() ? -1 : ColumnAt(e.GetX());
            if (column != m_hover) {
                m_hover = column;
                Refresh();
            }
        };
        Bind(wxEVT_MOTION, hover);
        Bind(wxEVT_LEAVE_WINDOW, hover);
    }

    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override {
        m_offset += dx;
        wxHeaderCtrl::ScrollWindow(dx, dy, rect);
    }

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

    int ColumnAt(int x) const {
        x -= m_offset;
        for (size_t c = 0; c < m_cols.size(); ++c) {
            if (x >= 0 && x < m_cols[c].GetWidth())
                return static_cast<int>(c);
            x -= m_cols[c].GetWidth();
        }
        return -1;
    }

    // The picture of a heading (an empty TITLE: the space after the last column).
    const wxBitmap& Heading(const wxString& title, wxAlignment align, int width, int height,
                            int state) {
        // The pictures hold for the font and colours they were drawn with.
        using Key = std::tuple<wxString, int, int, int, int, wxString, wxUint32, wxUint32>;
        static std::map<Key, wxBitmap> made;
        const Key key{title,
                      static_cast<int>(align),
                      width,
                      height,
                      state,
                      GetFont().GetNativeFontInfoDesc(),
                      GetBackgroundColour().GetRGBA(),
                      GetForegroundColour().GetRGBA()};
        auto it = made.find(key);
        if (it != made.end())
            return it->second;
        if (made.size() > 256) // column widths dragged through many sizes
            made.clear();
        wxBitmap picture(width, height);
        {
            wxMemoryDC dc(picture);
            dc.SetBackground(GetBackgroundColour());
            dc.Clear();
            dc.SetFont(GetFont());
            wxHeaderButtonParams params;
            params.m_labelText = title;
            params.m_labelAlignment = align;
            wxRendererNative::Get().DrawHeaderButton(this, dc, wxRect(0, 0, width, height), state,
                                                     wxHDR_SORT_ICON_NONE,
                                                     title.empty() ? nullptr : &params);
        }
        return made.emplace(key, picture).first->second;
    }

    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        const wxSize size = GetClientSize();
        if (size.x <= 0 || size.y <= 0)
            return;
        int x = m_offset;
        for (size_t c = 0; c < m_cols.size(); ++c) {
            const wxHeaderColumnSimple& col = m_cols[c];
            const int width = col.GetWidth();
            int state = 0;
            if (!IsEnabled())
                state = wxCONTROL_DISABLED;
            else if (static_cast<int>(c) == m_hover)
                state = wxCONTROL_CURRENT;
            if (c == 0)
                state |= wxCONTROL_SPECIAL;
            if (c + 1 == m_cols.size() && x + width >= size.x)
                state |= wxCONTROL_DIRTY;
            if (width > 0 && x + width > 0 && x < size.x)
                dc.DrawBitmap(Heading(col.GetTitle(), col.GetAlignment(), width, size.y, state), x,
                              0);
            x += width;
        }
        if (x < size.x) {
            int state = wxCONTROL_DIRTY;
            if (!IsEnabled())
                state |= wxCONTROL_DISABLED;
            dc.DrawBitmap(Heading(wxString(), wxALIGN_LEFT, size.x - x, size.y, state), x, 0);
        }
    }

    std::vector<wxHeaderColumnSimple> m_cols;
    int m_offset = 0;
    int m_hover = -1;
};

// The rows: a scrolled window (one scroll unit a row vertically) that the control draws.
class CListRows : public wxScrolled<wxWindow> {
public:
    CListRows(CListViewEx* owner, CListHeader* header)
        : wxScrolled<wxWindow>(owner, wxID_ANY, wxDefaultPosition, wxSize(kLeastRows, kLeastRows),
                               wxVSCROLL | wxHSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE |
                                   wxBORDER_NONE),
          m_owner(owner), m_header(header) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        DisableKeyboardScrolling();
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            m_owner->Paint(dc, GetUpdateRegion().GetBox());
        });
        Bind(wxEVT_LEFT_DOWN, &CListRows::OnLeftDown, this);
        Bind(wxEVT_LEFT_DCLICK, &CListRows::OnDoubleClick, this);
        Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
            if (!m_owner->OnRowsKey(e))
                e.Skip();
        });
        auto refocus = [this](wxFocusEvent& e) {
            Refresh();
            e.Skip();
        };
        Bind(wxEVT_SET_FOCUS, refocus);
        Bind(wxEVT_KILL_FOCUS, refocus);
    }

    bool AcceptsFocus() const override { return true; }

    // The header follows the horizontal scrolling of the rows.
    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override {
        wxScrolled<wxWindow>::ScrollWindow(dx, dy, rect);
        if (dx)
            m_header->ScrollWindow(dx, 0);
    }

private:
    void OnLeftDown(wxMouseEvent& e) {
        SetFocus();
        m_owner->ClickRow(m_owner->ItemAt(e.GetPosition()), e.ControlDown(), e.ShiftDown());
    }
    void OnDoubleClick(wxMouseEvent& e) {
        const long row = m_owner->ItemAt(e.GetPosition());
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
    m_header = new CListHeader(this);
    m_rows = new CListRows(this, m_header);
    // The rows' font and colours given once: a window without its own asks the toolkit's style
    // for them at every paint.
    m_rows->SetFont(m_rows->GetFont());
    m_rows->SetForegroundColour(m_rows->GetForegroundColour());
    m_rows->SetBackgroundColour(m_rows->GetBackgroundColour());
    const int charHeight = m_rows->GetCharHeight();
    m_rowHeight = std::max(charHeight, 16) + 4;
    m_rows->SetScrollRate(kScrollStepX, m_rowHeight);
    m_header->Bind(wxEVT_HEADER_CLICK, [this](wxHeaderCtrlEvent& e) {
        SendListEvent(wxEVT_LIST_COL_CLICK, -1, e.GetColumn());
    });
    auto resize = [this](wxHeaderCtrlEvent& e) { SetColumnWidth(e.GetColumn(), e.GetWidth()); };
    m_header->Bind(wxEVT_HEADER_RESIZING, resize);
    m_header->Bind(wxEVT_HEADER_END_RESIZE, resize);
    Bind(wxEVT_SIZE, &CListViewEx::OnSize, this);
    // In the large-icon layout the rows' width decides how many items a row of them holds.
    m_rows->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        if (m_iconLayout)
            UpdateRowsSize();
    });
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
    if (m_iconLayout) {
        m_rows->Refresh();
        return;
    }
    const long top = GetTopItem();
    from = std::max(from, top);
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
    Images* set = which == wxIMAGE_LIST_SMALL    ? &m_images
                  : which == wxIMAGE_LIST_STATE  ? &m_stateImages
                  : which == wxIMAGE_LIST_NORMAL ? &m_largeImages
                                                 : nullptr;
    if (!set)
        return;
    *set = Images();
    set->list = images;
    if (images) {
        set->width = images->GetSize().x;
        set->height = images->GetSize().y;
    }
    if (which == wxIMAGE_LIST_STATE)
        m_stateImageOffset = set->width;
    if (which != wxIMAGE_LIST_NORMAL)
        m_rowHeight = std::max(m_rowHeight, set->height + 2);
    SetIconLayout(m_iconLayout);
}

void CListViewEx::SetIconLayout(bool icons) {
    m_iconLayout = icons;
    // The header's place, the scroll rate and the rows' size are set again only when they
    // change (each setting sets the toolkit's scroll bars up again).
    if (m_header->IsShown() == icons) {
        m_header->Show(!icons);
        wxSizeEvent size;
        OnSize(size);
    }
    const int rate = icons ? IconCellSize().y : m_rowHeight;
    int rateX = 0, rateY = 0;
    m_rows->GetScrollPixelsPerUnit(&rateX, &rateY);
    if (rateX != kScrollStepX || rateY != rate)
        m_rows->SetScrollRate(kScrollStepX, rate);
    UpdateRowsSize();
    m_rows->Refresh();
}

wxSize CListViewEx::IconCellSize() const {
    const int image = m_largeImages.list ? m_largeImages.height : kLargeImageSide;
    return wxSize(kIconCellWidth, image + 3 * kIconGap + m_rows->GetCharHeight() + 2);
}

int CListViewEx::GetItemsPerLine() const {
    return m_iconLayout ? std::max(1, m_rows->GetClientSize().x / IconCellSize().x) : 1;
}

wxRect CListViewEx::GetItemRect(long item) const {
    if (item < 0 || item >= m_count)
        return wxRect();
    const long top = m_rows->GetViewStart().y;
    if (m_iconLayout) {
        const wxSize cell = IconCellSize();
        const int perLine = GetItemsPerLine();
        return wxRect(static_cast<int>(item % perLine) * cell.x,
                      static_cast<int>(item / perLine - top) * cell.y, cell.x, cell.y);
    }
    const int xOffset = m_rows->GetViewStart().x * kScrollStepX;
    return wxRect(0, static_cast<int>(item - top) * m_rowHeight,
                  std::max(TotalWidth() - xOffset, m_rows->GetClientSize().x), m_rowHeight);
}

long CListViewEx::ItemAt(const wxPoint& p) const {
    if (p.x < 0 || p.y < 0)
        return -1;
    long item = 0;
    if (m_iconLayout) {
        const wxSize cell = IconCellSize();
        const int perLine = GetItemsPerLine();
        const int column = p.x / cell.x;
        if (column >= perLine)
            return -1;
        item = (m_rows->GetViewStart().y + p.y / cell.y) * perLine + column;
    } else {
        item = m_rows->GetViewStart().y + p.y / m_rowHeight;
    }
    return item < m_count ? item : -1;
}

bool CListViewEx::HasRowsFocus() const {
    return wxWindow::FindFocus() == m_rows;
}

wxBitmap CListViewEx::DrawPicture() {
    const wxSize size = m_rows->GetClientSize();
    wxBitmap picture(size, 24);
    {
        wxMemoryDC memory(picture);
        wxGCDC dc(memory);
        Paint(dc, wxRect(size));
    }
    return picture;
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
    return m_rows->GetViewStart().y * GetItemsPerLine();
}

int CListViewEx::GetCountPerPage() const {
    const int lineHeight = m_iconLayout ? IconCellSize().y : m_rowHeight;
    return std::max(1, m_rows->GetClientSize().y / lineHeight) * GetItemsPerLine();
}

bool CListViewEx::EnsureVisible(long item) {
    if (item < 0 || item >= m_count)
        return false;
    // Scrolled by lines: rows, or rows of items in the large-icon layout.
    const int perLine = GetItemsPerLine();
    const long line = item / perLine;
    const long top = m_rows->GetViewStart().y;
    const long lines = GetCountPerPage() / perLine;
    if (line < top)
        m_rows->Scroll(-1, static_cast<int>(line));
    else if (line >= top + lines)
        m_rows->Scroll(-1, static_cast<int>(line - lines + 1));
    return true;
}

void CListViewEx::OnSize(wxSizeEvent&) {
    const wxSize size = GetClientSize();
    const int headerHeight = m_iconLayout ? 0 : m_header->GetBestSize().y;
    m_header->SetSize(0, 0, size.x, headerHeight);
    m_rows->SetSize(0, headerHeight, std::max(kLeastRows, size.x),
                    std::max(kLeastRows, size.y - headerHeight));
}

int CListViewEx::TotalWidth() const {
    int total = 0;
    for (const Column& c : m_columns)
        total += c.width;
    return total;
}

void CListViewEx::UpdateRowsSize() {
    wxSize size(TotalWidth(), static_cast<int>(m_count) * m_rowHeight);
    if (m_iconLayout) {
        const wxSize cell = IconCellSize();
        const int perLine = GetItemsPerLine();
        const long lines = (m_count + perLine - 1) / perLine;
        size = wxSize(perLine * cell.x, static_cast<int>(lines) * cell.y);
    }
    // Setting the same size again would only set the toolkit's scroll bars up again.
    if (size == m_rowsSize)
        return;
    m_rowsSize = size;
    m_rows->SetVirtualSize(size);
}

void CListViewEx::Paint(wxDC& dc, const wxRect& update) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(m_textBackColour));
    dc.DrawRectangle(update);
    if (m_iconLayout)
        PaintIcons(dc, update);
    else
        PaintRows(dc, update);
}

void CListViewEx::DrawImage(wxDC& dc, wxGraphicsContext* gc, Images& images, int image, int x,
                            int y, bool blend) {
    if (!gc) {
        images.list->Draw(image, dc, x, y, wxIMAGELIST_DRAW_TRANSPARENT);
        return;
    }
    if (images.made.size() <= static_cast<size_t>(image))
        images.made.resize(static_cast<size_t>(image) + 1);
    wxGraphicsBitmap& made = images.made[static_cast<size_t>(image)];
    if (made.IsNull())
        made = gc->CreateBitmap(images.list->GetBitmap(image));
    gc->DrawBitmap(made, x, y, images.width, images.height);
    if (blend) {
        const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(wxColour(highlight.Red(), highlight.Green(), highlight.Blue(), 128)));
        gc->DrawRectangle(x, y, images.width, images.height);
    }
}

void CListViewEx::PaintIcons(wxDC& dc, const wxRect& update) {
    const bool focus = HasRowsFocus();
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour highlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    dc.SetFont(m_rows->GetFont());
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    const wxSize cell = IconCellSize();
    const int perLine = GetItemsPerLine();
    const long top = m_rows->GetViewStart().y;
    const int imageSide = m_largeImages.list ? m_largeImages.height : kLargeImageSide;
    const int charHeight = dc.GetCharHeight();
    auto measure = [&dc](const wxString& s) { return dc.GetTextExtent(s).x; };
    for (long line = top + update.y / cell.y; line <= top + update.GetBottom() / cell.y; ++line) {
        for (int column = 0; column < perLine; ++column) {
            const long item = line * perLine + column;
            if (item >= m_count)
                return;
            const wxRect r = GetItemRect(item);
            const bool highlighted = m_selected[static_cast<size_t>(item)] && focus;
            const int image = OnGetItemImage(item);
            const int iy = r.y + kIconGap;
            if (m_largeImages.Has(image))
                DrawImage(dc, gc, m_largeImages, image, r.x + (r.width - m_largeImages.width) / 2,
                          iy, highlighted);
            // The name, centred under the image, shortened to the item's width less a gap to
            // the next name.
            const wxString shown = ShortenToFit(OnGetItemText(item, 0),
                                                r.width - 2 * (kIconGap + kLabelMargin), measure);
            const int textWidth = measure(shown);
            const wxRect label(r.x + (r.width - textWidth) / 2 - kLabelMargin,
                               iy + imageSide + kIconGap, textWidth + 2 * kLabelMargin,
                               charHeight + 2);
            if (highlighted) {
                dc.SetBrush(wxBrush(highlight));
                dc.DrawRectangle(label);
            }
            dc.SetTextForeground(highlighted ? highlightText : m_textColour);
            dc.DrawText(shown, label.x + kLabelMargin, label.y + 1);
            if (focus && item == m_focused)
                wxRendererNative::Get().DrawFocusRect(m_rows, dc, label);
        }
    }
}

void CListViewEx::PaintRows(wxDC& dc, const wxRect& update) {
    static_assert(sizeof(Glyph) == sizeof(cairo_glyph_t) &&
                      offsetof(Glyph, x) == offsetof(cairo_glyph_t, x) &&
                      offsetof(Glyph, y) == offsetof(cairo_glyph_t, y),
                  "a kept glyph is drawn as a cairo glyph");
    const wxSize client = m_rows->GetClientSize();
    const int xOffset = m_rows->GetViewStart().x * kScrollStepX;
    const long top = GetTopItem();
    const bool focus = HasRowsFocus();
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour highlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);

    const long first = top + update.y / m_rowHeight;
    const long last = std::min(m_count - 1, top + (update.GetBottom()) / m_rowHeight);
    // Texts are drawn through the graphics context where there is one: the device context's
    // own text drawing measures every text again.
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    const wxFont font = m_rows->GetFont();
    dc.SetFont(font);
    // The height of the font's text as the paint measures it, once for the font.
    if (m_charHeightFont != font) {
        m_charHeight = dc.GetCharHeight();
        m_charHeightFont = font;
    }
    const int charHeight = m_charHeight;
    // Where the context draws through cairo, texts are laid out by the control's own Pango
    // context and each cell's layout is kept for the next paint.
    cairo_t* cr = nullptr;
    if (gc && gc->GetRenderer() == wxGraphicsRenderer::GetCairoRenderer())
        cr = static_cast<cairo_t*>(gc->GetNativeContext());
    PangoContext* pango = nullptr;
    if (cr) {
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
            ++m_pangoGeneration;
        }
        const PangoFontDescription* desc = font.GetNativeFontInfo()->description;
        const PangoFontDescription* had = pango_context_get_font_description(pango);
        if (!had || !pango_font_description_equal(had, desc)) {
            pango_context_set_font_description(pango, desc);
            ++m_pangoGeneration;
        }
    }
    LayoutPtr scratch;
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
    // The width of the ellipsis, measured when first needed.
    int ellipsisWidth = -1;
    const int rowWidth = std::max(TotalWidth() - xOffset, client.x);
    CharWidthTable& charWidths = CharWidthsOf(font);
    bool highlightedFont = false;
    if (gc)
        gc->SetFont(font, m_textColour);
    auto setColour = [&](bool highlighted) {
        const wxColour& colour = highlighted ? highlightText : m_textColour;
        cairo_set_source_rgba(cr, colour.Red() / 255.0, colour.Green() / 255.0,
                              colour.Blue() / 255.0, colour.Alpha() / 255.0);
    };
    // The glyphs of this paint in RUNFONT, highlighted or not (the runs keep their room from
    // paint to paint).
    for (GlyphRun& run : m_glyphRuns) {
        run.font.reset();
        run.glyphs.clear();
    }
    auto glyphRun = [&](cairo_scaled_font_t* runFont, bool highlighted) -> GlyphRun& {
        GlyphRun* unused = nullptr;
        for (GlyphRun& run : m_glyphRuns) {
            if (run.font.get() == runFont && run.highlighted == highlighted)
                return run;
            if (!run.font && !unused)
                unused = &run;
        }
        if (!unused)
            unused = &m_glyphRuns.emplace_back();
        unused->font.reset(cairo_scaled_font_reference(runFont));
        unused->highlighted = highlighted;
        return *unused;
    };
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
        // A selected row is highlighted only while the list has the focus.
        const bool highlighted = m_selected[static_cast<size_t>(row)] != 0 && focus;
        if (highlighted) {
            dc.SetBrush(wxBrush(highlight));
            dc.DrawRectangle(rowRect);
        }
        if (gc && highlighted != highlightedFont) {
            gc->SetFont(font, highlighted ? highlightText : m_textColour);
            highlightedFont = highlighted;
        }
        dc.SetTextForeground(highlighted ? highlightText : m_textColour);
        const void* key = OnGetItemKey(row);
        std::vector<Cell>* cache = nullptr;
        if (key) {
            cache = &m_widths[key];
            cache->resize(m_columns.size());
        }
        int left = -xOffset;
        for (size_t c = 0; c < m_columns.size(); ++c) {
            const Column& col = m_columns[c];
            int cellLeft = left;
            int cellWidth = col.width;
            left += col.width;
            if (cellLeft >= client.x || cellLeft + cellWidth <= 0)
                continue;
            int margin = kSubitemMargin;
            if (c == 0) {
                margin = kLabelMargin;
                // The state image at the row's left, then the small image, blended with the
                // highlight colour when the row is highlighted.
                const int state = OnGetItemStateImage(row) - 1;
                if (m_stateImages.Has(state))
                    DrawImage(dc, gc, m_stateImages, state, cellLeft,
                              y + (m_rowHeight - m_stateImages.height) / 2, false);
                cellLeft += m_stateImageOffset;
                cellWidth -= m_stateImageOffset;
                const int image = OnGetItemImage(row);
                if (m_images.Has(image)) {
                    DrawImage(dc, gc, m_images, image, cellLeft,
                              y + (m_rowHeight - m_images.height) / 2, highlighted);
                    cellLeft += m_images.width;
                    cellWidth -= m_images.width;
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
                cell = Cell();
                cell.text = text;
            }
            const CellAlign align = AlignOfFormat(col.format);
            // A left-aligned text whose characters' widths add up to well within the room fits
            // without measuring it; others are measured once.
            const bool estimateWill = align == CellAlign::kLeft && !cell.exact;
            if (cell.width < 0 ||
                (!cell.exact && !(estimateWill && cell.width + kEstimateSlack <= room))) {
                const int estimate = estimateWill ? EstimatedWidth(text, charWidths, measure) : -1;
                if (estimate >= 0 && estimate + kEstimateSlack <= room) {
                    cell.width = estimate;
                } else {
                    cell.width = pango ? LayoutWidth(layoutOf(cell, -1)) : measure(text);
                    cell.exact = true;
                }
            }
            int shownWidth = cell.width;
            const bool shorten = cell.width > room;
            if (shorten) {
                if (cell.room != room) {
                    // The text is wider than its room (so its width is exact); where the whole
                    // text is laid out, its characters' places give the likely length, and the
                    // width of the last text measured is the shown one's.
                    wxString last;
                    int lastWidth = 0;
                    auto measureLast = [&](const wxString& s) {
                        last = s;
                        lastWidth = measure(s);
                        return lastWidth;
                    };
                    if (pango && ellipsisWidth < 0)
                        ellipsisWidth = measure(kEllipsis);
                    const long guess =
                        pango ? LikelyFittingLength(layoutOf(cell, -1), room, ellipsisWidth) : -1;
                    const size_t kept = FittingLength(text, room, measureLast, guess);
                    const wxString s = text.Left(kept) + kEllipsis;
                    cell.room = room;
                    cell.kept = static_cast<int>(kept);
                    if (s == last) {
                        cell.shownWidth = lastWidth;
                        // The scratch layout holds the shown text laid out: the cell keeps it.
                        if (pango) {
                            std::swap(cell.layout, scratch);
                            cell.layoutKept = static_cast<int>(kept);
                        }
                    } else {
                        cell.shownWidth = measure(s);
                    }
                }
                shownWidth = cell.shownWidth;
            }
            const int x = AlignedTextX(cellLeft, cellWidth, margin, shownWidth, align);
            const int ty = y + (m_rowHeight - charHeight) / 2;
            const bool clip = shownWidth > room;
            if (clip)
                dc.SetClippingRegion(cellLeft + margin, y, room, m_rowHeight);
            const int kept = shorten ? std::max(0, cell.kept) : -1;
            if (pango) {
                PangoLayout* layout = layoutOf(cell, kept);
                if (cell.glyphsOf != m_pangoGeneration || cell.glyphsKept != kept) {
                    cairo_scaled_font_t* glyphFont = nullptr;
                    LayoutGlyphs(layout, cell.glyphs, glyphFont);
                    cell.glyphFont.reset(glyphFont);
                    cell.glyphsOf = m_pangoGeneration;
                    cell.glyphsKept = kept;
                }
                if (cell.glyphFont && !clip) {
                    // Drawn with the other cells of its font and colour after the rows.
                    GlyphRun& run = glyphRun(cell.glyphFont.get(), highlighted);
                    for (const Glyph& g : cell.glyphs)
                        run.glyphs.push_back({g.index, g.x + x, g.y + ty});
                } else {
                    setColour(highlighted);
                    cairo_move_to(cr, x, ty);
                    pango_cairo_show_layout(cr, layout);
                }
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
        if (focus && row == m_focused)
            wxRendererNative::Get().DrawFocusRect(m_rows, dc, rowRect);
    }
    // The texts of the rows, a few calls for all (each call of its own costs more than
    // drawing its glyphs).
    if (cr) {
        cairo_save(cr);
        for (GlyphRun& run : m_glyphRuns) {
            if (run.glyphs.empty())
                continue;
            setColour(run.highlighted);
            cairo_set_scaled_font(cr, run.font.get());
            cairo_show_glyphs(cr, reinterpret_cast<const cairo_glyph_t*>(run.glyphs.data()),
                              static_cast<int>(run.glyphs.size()));
        }
        cairo_restore(cr);
    }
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
    const long at = m_focused;
    // Up and down go a line: a row, or a row of items in the large-icon layout, where left and
    // right go an item.
    const long line = GetItemsPerLine();
    switch (code) {
    case WXK_UP:
        MoveTo(at < 0 ? 0 : at - line, ctrl, shift);
        return true;
    case WXK_DOWN:
        MoveTo(at < 0 ? 0 : at + line, ctrl, shift);
        return true;
    case WXK_LEFT:
    case WXK_RIGHT:
        if (!m_iconLayout)
            return false;
        MoveTo(at < 0 ? 0 : at + (code == WXK_LEFT ? -1 : 1), ctrl, shift);
        return true;
    case WXK_PAGEUP:
        MoveTo(at - page + 1, ctrl, shift);
        return true;
    case WXK_PAGEDOWN:
        MoveTo(at < 0 ? page - 1 : at + page - 1, ctrl, shift);
        return true;
    case WXK_HOME:
        MoveTo(0, ctrl, shift);
        return true;
    case WXK_END:
        MoveTo(m_count - 1, ctrl, shift);
        return true;
    case WXK_SPACE:
        if (ctrl && at >= 0) {
            ClickRow(at, true, false);
            return true;
        }
        return false;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        if (at >= 0)
            SendListEvent(wxEVT_LIST_ITEM_ACTIVATED, at);
        return true;
    default:
        if (ctrl && (code == 'A' || code == 'a')) {
            SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            return true;
        }
        return false;
    }
}

} // namespace zorvik
