// The view of a Brisca phonebook: five columns with fixed headings.
#include "DocVwIF/entrydlg_wx.h"
#include "DocVwIF/pbview_wx.h"
#include "DocVwIF/zorvkdoc.h"

#include "Common/resources_wx.h"

namespace zorvik {

wxString CBriscaView::GetColumnTitle(int column) const {
    // Name, number, texts 1 to 3.
    return column >= 0 && column < 5 ? ResString(61243 + static_cast<uint32_t>(column))
                                     : wxString();
}

int CBriscaView::EditEntry(int index) {
    CZorvikDoc* doc = GetDocument();
    return doc ? RunEntryEditDialog(this, *doc, index) : -1;
}

} // namespace zorvik
