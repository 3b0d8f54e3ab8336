// The view of a Lumetra phonebook: column headings from the document's title entry.
#include "DocVwIF/entrydlg_wx.h"
#include "DocVwIF/lumetradoc.h"
#include "DocVwIF/pbview_wx.h"

#include "Common/resources_wx.h"

namespace zorvik {

namespace {
// The default titles of the eight fields: name, numbers 1 to 3, texts 1 to 4.
constexpr uint32_t kDefaultTitles[8] = {61243, 61384, 61385, 61386, 61245, 61246, 61247, 61383};
} // namespace

wxString CLumetraView::GetColumnTitle(int column) const {
    if (column < 0 || column >= 8)
        return wxString();
    const auto* doc = dynamic_cast<const CLumetraDoc*>(GetDocument());
    const std::string title = doc ? doc->GetTitleEntry()->GetField(column) : std::string();
    if (!title.empty())
        return FromCp1252(title);
    return "(" + ResString(kDefaultTitles[column]) + ")";
}

int CLumetraView::EditEntry(int index) {
    CZorvikDoc* doc = GetDocument();
    return doc ? RunEntryEditDialog(this, *doc, index) : -1;
}

} // namespace zorvik
