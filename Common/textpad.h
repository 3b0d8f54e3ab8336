// The text pad's document: a plain text file shown in an edit view, opened by its private
// template (resource 7, never offered by File New or Open) to show a place in an import's source
// file. The document holds no data: its view keeps the text and reads and writes it unchanged.
#pragma once

#include "Platform/framework/document.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace zorvik {

// A view that keeps its document's text and reads or writes it as the file's raw bytes.
class CTextView : public CView {
public:
    virtual void SerializeRaw(CArchive& ar) = 0;
};

class CTextPadDoc : public CDocument {
public:
    // Hands the archive to the first view's raw text serialisation.
    void Serialize(CArchive& ar) override;
    // The first view, when it is a text view.
    CTextView* GetTextView() const;
};

// The private template of the text pad documents.
std::unique_ptr<CDocTemplate> CreateTextPadTemplate();

// A selection from character FROM up to, not including, TO.
struct TextRange {
    long from = 0;
    long to = 0;
};

// The selection that shows LINE (1-based) of TEXT, whose lines end with '\n': the single
// character POSITION characters after the start of the line, or with POSITION 0 the whole line
// with its line break (to the end of the text for the last line). The start of the line is taken
// as a 16-bit number. None when the line does not exist.
std::optional<TextRange> SourcePositionRange(std::wstring_view text, unsigned line,
                                             unsigned position);

} // namespace zorvik
