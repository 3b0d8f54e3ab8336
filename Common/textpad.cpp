/*
 * Connects a document that owns no text with the view that does, and turns a line and position
 * into a selection. Serialize passes the archive to the first view; without a text view it neither
 * reads nor writes.
 */
#include "Common/textpad.h"

#include "Common/resource.h"

namespace zorvik {

void CTextPadDoc::Serialize(CArchive& ar) {
    if (CTextView* view = GetTextView())
        view->SerializeRaw(ar);
}

CTextView* CTextPadDoc::GetTextView() const {
    return dynamic_cast<CTextView*>(GetView(0));
}

std::unique_ptr<CDocTemplate> CreateTextPadTemplate() {
    // The Lumetra template's resources: text pad windows share its menu and icon.
    return std::make_unique<CMultiDocTemplate>(IDR_LUMETRATYPE,
                                               [] { return std::make_unique<CTextPadDoc>(); });
}

std::optional<TextRange> SourcePositionRange(std::wstring_view text, unsigned line,
                                             unsigned position) {
    if (line == 0)
        return std::nullopt;
    size_t start = 0;
    for (unsigned n = 1; n < line; ++n) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring_view::npos)
            return std::nullopt;
        start = end + 1;
    }
    // A last line break ends the text: no line follows it.
    if (start == text.size() && line > 1)
        return std::nullopt;
    const long first = static_cast<uint16_t>(start);
    if (position != 0)
        return TextRange{first + static_cast<long>(position),
                         first + static_cast<long>(position) + 1};
    size_t next = text.find(L'\n', static_cast<size_t>(first));
    long to = next == std::wstring_view::npos ? static_cast<long>(text.size())
                                              : static_cast<long>(next) + 1;
    return TextRange{first, to};
}

} // namespace zorvik
