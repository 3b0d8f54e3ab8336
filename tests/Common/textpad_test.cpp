// The text pad's selection of a source position and its document's hand-over to the view.
#include "Common/textpad.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvik {
namespace {

TEST(TextPadSelection, SelectsTheLineOrTheCharacterAtThePosition) {
    struct Case {
        const wchar_t* text;
        unsigned line, position;
        long from, to; // -1: no selection
    };
    const Case cases[] = {
        {L"one\ntwo\nthree", 1, 0, 0, 4},     // the first line with its line break
        {L"one\ntwo\nthree", 2, 0, 4, 8},     // a middle line
        {L"one\ntwo\nthree", 3, 0, 8, 13},    // the last line without a break: to the end
        {L"one\ntwo\nthree", 3, 2, 10, 11},   // one character
        {L"one\ntwo\nthree\n", 4, 0, -1, -1}, // nothing after the last break
        {L"one\ntwo", 9, 0, -1, -1},          // beyond the end
        {L"one", 0, 0, -1, -1},               // there is no line 0
        {L"", 1, 0, 0, 0},                    // an empty file has one empty line
    };
    for (const Case& c : cases) {
        auto range = SourcePositionRange(c.text, c.line, c.position);
        if (c.from < 0) {
            EXPECT_FALSE(range) << c.line;
            continue;
        }
        ASSERT_TRUE(range) << c.line;
        EXPECT_EQ(range->from, c.from) << c.line << "," << c.position;
        EXPECT_EQ(range->to, c.to) << c.line << "," << c.position;
    }
}

TEST(TextPadSelection, TheLineStartIsASixteenBitNumber) {
    // A line that starts at character 65540 is found at character 4.
    std::wstring text(65539, L'x');
    text += L"\nend\n";
    auto range = SourcePositionRange(text, 2, 0);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->from, 4);
}

// Keeps what the document hands it.
class CRecordingTextView final : public CTextView {
public:
    std::string bytes;
    void SerializeRaw(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.Write(bytes.data(), bytes.size());
            return;
        }
        char c;
        while (ar.Read(&c, 1) == 1)
            bytes += c;
    }
    void OnUpdate(CView*, uint32_t, void*) override {}
};

TEST(TextPadDocument, ReadsAndWritesThroughItsFirstView) {
    std::unique_ptr<CDocTemplate> t = CreateTextPadTemplate();
    EXPECT_EQ(t->GetResourceId(), 7u);
    auto* doc = dynamic_cast<CTextPadDoc*>(t->CreateNewDocument());
    ASSERT_NE(doc, nullptr);
    CRecordingTextView view;
    doc->AddView(&view);
    EXPECT_EQ(doc->GetTextView(), &view);

    const std::string text = "a\r\nb\xFC\n";
    CMemFile in;
    in.Write(text.data(), text.size());
    in.Seek(0);
    CArchive load(in, CArchive::load);
    doc->Serialize(load);
    EXPECT_EQ(view.bytes, text);

    CMemFile out;
    CArchive store(out, CArchive::store);
    doc->Serialize(store);
    std::string written(out.GetLength(), '\0');
    out.Seek(0);
    out.Read(written.data(), written.size());
    EXPECT_EQ(written, text);
    doc->RemoveView(&view);
}

} // namespace
} // namespace zorvik
