// The reading layer's block scans at their edges: the masks of a block against the bytes they
// stand for, lines across buffer refills of every small size, and fields whose separators and
// quotes fall on the edges of the scanned blocks.
#include "ImportExport/bytescan.h"
#include "ImportExport/encoding.h"
#include "ImportExport/linereader.h"
#include "ImportExport/splitter.h"
#include "ImportExport/textimport.h"
#include "ImportExport/textsource.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace zorvik {
namespace {

// Builds the expected masks byte by byte and compares them with those of CScanBlock. Bit k stands
// for byte k of the block: for the three bytes a, comma, quote the comma mask is 2 and the quote
// mask is 4. Lengths run from 0 to kScanBlock, so an empty block must give zero masks, and bits
// past a short block's length must stay clear even though the text goes on behind it.
TEST(ScanBlock, EveryMaskMatchesItsBytesForEveryLengthAndStart) {
    // Every byte value, and the bytes the scans look for, side by side.
    std::string text;
    for (int b = 0; b < 256; ++b)
        text += static_cast<char>(b);
    // The length 18 is given because the literal holds NUL bytes, and without it the string would
    // end at the first one.
    text += std::string("\n\r\0,\"\xC3\xBC,\"\r\n\0ab\xDF\x80\xBF\xC2", 18);
    // The doubling puts ordinary bytes behind the first eighteen special ones, so that each of
    // these is met at every position of a block and not just near its end.
    text += text;
    for (size_t start = 0; start + kScanBlock <= text.size(); ++start) {
        for (size_t n = 0; n <= kScanBlock; ++n) {
            const char* p = text.data() + start;
            uint32_t comma = 0, quote = 0, breaks = 0, high = 0, leads = 0;
            for (size_t k = 0; k < n; ++k) {
                // Plain char may be signed. Without the cast a byte such as 0xC3 would compare as
                // a negative number and miss the tests for high bytes and lead bytes.
                const unsigned char c = static_cast<unsigned char>(p[k]);
                comma |= uint32_t(c == ',') << k;
                quote |= uint32_t(c == '"') << k;
                // NUL counts as a line break here beside LF and CR, as the line reader has to stop
                // at it too.
                breaks |= uint32_t(c == '\n' || c == '\r' || c == 0) << k;
                high |= uint32_t(c >= 0x80) << k;
                // 0xC2 to 0xDF are the lead bytes of two-byte UTF-8 sequences. Both bounds belong
                // to the range, and the text holds both of them.
                leads |= uint32_t(c >= 0xC2 && c <= 0xDF) << k;
            }
            // A short block read whole from its start, and as the end of the sixteen bytes
            // before it.
            for (size_t back : {size_t(0), start}) {
                SCOPED_TRACE("start " + std::to_string(start) + " length " + std::to_string(n) +
                             " back " + std::to_string(back));
                // The last argument is the number of bytes of the text that lie before p. With 0
                // none are offered; with starts of 1 to 15 there are some, but fewer than a whole
                // block, and the masks must be the same in each case.
                const CScanBlock block(p, n, back);
                EXPECT_EQ(block.Equal(','), comma);
                EXPECT_EQ(block.Equal('"'), quote);
                EXPECT_EQ(block.LineBreaks(), breaks);
                EXPECT_EQ(block.NonAscii(), high);
                EXPECT_EQ(block.InRange(0xC2, 0xDF), leads);
            }
        }
    }
}

struct LinesCase {
    const char* what;
    std::string bytes;
    // The lines returned before reading stops. The line that holds an invalid character is not
    // among them, not even the part in front of that character.
    std::vector<std::string> lines;
    CLineReader::State end;
};

// The same bytes must give the same lines and the same final state whatever the buffer holds. The
// longest line here has 33 bytes, so buffers of up to 32 bytes can't take it in one filling and
// the reader has to join its parts.
TEST(LineReader, EveryBufferSizeReadsTheSameLines) {
    const std::string a16 = "0123456789abcdef", b17 = "ABCDEFGHIJKLMNOPQ";
    const LinesCase cases[] = {
        {"long lines, both ends",
         a16 + "\r\n" + b17 + "\n\n" + a16 + a16 + "x",
         {a16, b17, "", a16 + a16 + "x"},
         CLineReader::stateEnd},
        {"CR LF after every length",
         "a\r\nbb\r\nccc\r\n" + a16 + "\r\n\r\n",
         {"a", "bb", "ccc", a16, ""},
         CLineReader::stateEnd},
        {"lone CR after a long line", a16 + "\n" + b17 + "\rx\n", {a16}, CLineReader::stateInvalid},
        {"CR as the last byte", b17 + "\r", {}, CLineReader::stateInvalid},
        {"NUL right after a quote",
         "\"a\"\n\"" + std::string(1, '\0') + "\"\n",
         {"\"a\""},
         CLineReader::stateInvalid},
        {"NUL deep in a long line",
         a16 + "\n" + b17 + std::string(1, '\0') + "\n",
         {a16},
         CLineReader::stateInvalid},
        {"non-ASCII bytes",
         "\xC3\xBC\xFF\r\n\x80",
         {"\xC3\xBC\xFF", "\x80"},
         CLineReader::stateEnd},
    };
    for (const LinesCase& c : cases) {
        // 64 KB takes each case in a single filling; the sizes 1 to 40 move the refills through
        // the lines and between CR and LF.
        std::vector<size_t> sizes = {64 * 1024};
        for (size_t s = 1; s <= 40; ++s)
            sizes.push_back(s);
        for (size_t size : sizes) {
            SCOPED_TRACE(std::string(c.what) + ", buffer " + std::to_string(size));
            CMemFile file(c.bytes);
            CLineReader reader(file, size);
            std::vector<std::string> lines;
            // A span owns no bytes, so each line is copied into a string before the next ReadLine
            // call.
            for (std::span<char> line; reader.ReadLine(line);)
                lines.emplace_back(line.data(), line.size());
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(reader.GetState(), c.end);
            // At a regular end the count covers the line ends as well: the non-ASCII case consumes
            // 6 bytes though its two lines hold only 4. After an invalid character the count is
            // not checked.
            if (c.end == CLineReader::stateEnd) {
                EXPECT_EQ(reader.Consumed(), c.bytes.size());
            }
        }
    }
}

// The line of 40 bytes needs at least three fillings of the 16-byte buffer. Given back, it must
// return whole, and the file must then go on with the line after it.
TEST(LineReader, ALineGivenBackAfterARefillComesBackWhole) {
    const std::string longLine(40, 'x');
    CMemFile file(longLine + "\nshort\n");
    CLineReader reader(file, 16);
    std::span<char> line;
    ASSERT_TRUE(reader.ReadLine(line));
    reader.PushBack(std::string(line.data(), line.size()));
    std::string again, next;
    ASSERT_TRUE(reader.ReadLine(again) && reader.ReadLine(next));
    EXPECT_EQ(again, longLine);
    EXPECT_EQ(next, "short");
}

// Convert is the yardstick for ConvertTo, so this shows that the two agree, not that the
// characters are right. Up to 36 bytes of ASCII push the sequence past two blocks. It stands a
// second time at the end of the line, where a cut sequence has nothing behind it.
TEST(LineDecoder, BlockCopyingGivesWhatConversionInPlaceGives) {
    // Whole, broken and cut sequences, moved across the 16-byte blocks by the ASCII before them.
    const std::string sequences[] = {
        "\xC3\xBC",         "\xC3",     "\xE2\x82\xAC", "\xE2\x82",
        "\xF0\x9F\x98\x80", "\xCE\xA9", "\xC0\xAF",     "\xED\xA0\x80",
        "\x80\x80",         "\xFF",     "\xC3\xBC\xC3", "\xC3\xBCx\xDF"};
    const CLineDecoder decoders[] = {
        {TextEncoding::utf8, false}, {TextEncoding::utf8, true}, {TextEncoding::cp850, false}};
    for (const CLineDecoder& decoder : decoders) {
        for (size_t before = 0; before <= 36; ++before) {
            for (const std::string& sequence : sequences) {
                for (size_t after : {size_t(0), size_t(1), size_t(15), size_t(17)}) {
                    const std::string line =
                        std::string(before, 'a') + sequence + std::string(after, 'b') + sequence;
                    SCOPED_TRACE(std::to_string(before) + " + sequence of " +
                                 std::to_string(sequence.size()) + " + " + std::to_string(after));
                    std::string inPlace = line;
                    decoder.Convert(inPlace);
                    // The target is exactly as long as the line, so ConvertTo must not write more
                    // bytes than it reads. It returns the number written, and the resize cuts off
                    // the filler behind them.
                    std::string copied(line.size(), '?');
                    copied.resize(decoder.ConvertTo(line.data(), line.size(), copied.data()));
                    EXPECT_EQ(copied, inPlace);
                }
            }
        }
    }
}

TEST(Utf8Check, EverySequenceIsJudgedAlikeWhereverItFalls) {
    // Blocks of ASCII and whole two-byte sequences are taken at once, any other byte by byte.
    const struct {
        std::string bytes;
        // The verdicts follow the UTF-8 standard: C1 BF and E0 80 80 are overlong forms, ED A0 80
        // is a surrogate, F4 90 80 80 lies beyond U+10FFFF, and FE never occurs.
        bool valid;
    } sequences[] = {
        {"\xC3\xBC", true},
        {"\xDF\xBF", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC3", false},
        {"\xC1\xBF", false},
        {"\xC2\xC2", false},
        {"\x80", false},
        {"\xE0\x80\x80", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"\xFE", false},
    };
    for (const auto& sequence : sequences) {
        for (size_t before = 0; before <= 40; ++before) {
            for (size_t after : {size_t(0), size_t(14), size_t(30)}) {
                // All the rest of the text is valid, so the sequence alone decides the result.
                // With nothing after it, it meets the lead byte C3 directly, and a cut sequence
                // must not be completed by that.
                const std::string text = std::string(before, 'a') + sequence.bytes +
                                         std::string(after, 'b') + "\xC3\xA4" +
                                         std::string(before, 'c');
                SCOPED_TRACE(std::to_string(before) + " before, " + std::to_string(after) +
                             " after");
                EXPECT_EQ(IsValidUtf8(text), sequence.valid);
            }
        }
    }
}

TEST(TextSource, LinesTakenByAnOpenQuoteAreGivenBackUnconverted) {
    // UTF-8: the open quote takes the next lines, finds no end and gives them back, to be read
    // (and converted) again as lines of their own.
    CMemFile file(std::string("\"M\xC3\xBCller,1\nB\xC3\xA4r,2\n\xC3\x9F,3\n"));
    // The code page is passed in as the encoding, yet for these bytes the source reports UTF-8.
    CTextSource source(file, false, TextEncoding::codePage, false, ',');
    EXPECT_EQ(source.EncodingText(), "UTF-8");
    std::vector<std::string> fields;
    const TextRecord first = source.Read(fields);
    EXPECT_EQ(first.error, kErrSplit);
    EXPECT_EQ(first.line, 1u);
    const TextRecord second = source.Read(fields);
    EXPECT_EQ(second.error, 0u);
    EXPECT_EQ(second.line, 2u);
    EXPECT_EQ(fields, (std::vector<std::string>{"B\xE4r", "2"}));
    const TextRecord third = source.Read(fields);
    EXPECT_EQ(third.line, 3u);
    EXPECT_EQ(fields, (std::vector<std::string>{"\xDF", "3"}));
    EXPECT_EQ(source.Read(fields).error, kErrEndOfFile);
}

// A field of a line as the file holds it.
struct FieldForm {
    std::string text;
    bool quoted;
};

// Writes the forms as one line: x,y quoted, an empty field and b"c unquoted become "x,y",,b"c. An
// unquoted text is written as it stands, so it must not hold a comma or begin with a quote, or the
// line would split into other fields than the forms say.
std::string LineOf(const std::vector<FieldForm>& forms) {
    std::string line;
    for (size_t i = 0; i < forms.size(); ++i) {
        if (i)
            line += ',';
        if (!forms[i].quoted) {
            line += forms[i].text;
            continue;
        }
        line += '"';
        // Quotes are doubled only inside a quoted field: he said "hi" becomes "he said ""hi""".
        for (char c : forms[i].text)
            line += c == '"' ? std::string("\"\"") : std::string(1, c);
        line += '"';
    }
    return line;
}

TEST(Splitter, SeparatorsAndQuotesOnTheEdgesOfTheScannedBlocks) {
    // The first field's length moves everything after it across the 16- and 64-byte blocks and
    // past the longest line whose masks are made at once (256 bytes).
    std::vector<size_t> pads;
    for (size_t pad = 0; pad <= 20; ++pad)
        pads.push_back(pad);
    for (size_t pad = 40; pad <= 70; ++pad)
        pads.push_back(pad);
    // The first kind of line adds 15 bytes to the pad, so these pads give lengths of 245 to 277,
    // on both sides of the 256-byte limit.
    for (size_t pad = 230; pad <= 262; ++pad)
        pads.push_back(pad);
    for (size_t pad : pads) {
        SCOPED_TRACE("pad " + std::to_string(pad));
        const std::string a(pad, 'a');
        const std::vector<std::vector<FieldForm>> lines = {
            {{a, false}, {"x,y", true}, {"", false}, {"b\"c", false}, {"z", true}},
            {{a, true}, {"he said \"hi\"", true}, {"", true}, {"e", false}},
            {{a, true}, {"", false}},
            {{"q", true}, {a, true}},
        };
        for (const auto& forms : lines) {
            const std::string line = LineOf(forms);
            SCOPED_TRACE(line);
            std::vector<std::string> fields;
            const SplitResult r = SplitLine(line, ',', fields);
            std::vector<std::string> expected;
            bool allQuoted = true;
            for (const FieldForm& f : forms) {
                expected.push_back(f.text);
                // An empty field without quotes does not count against allQuoted; only an unquoted
                // field with text does, such as e in the second line.
                allQuoted = allQuoted && (f.quoted || f.text.empty());
            }
            EXPECT_EQ(r.count, static_cast<int>(forms.size()));
            EXPECT_EQ(fields, expected);
            EXPECT_EQ(r.allQuoted, allQuoted);
        }
        // The errors keep their positions wherever they fall.
        std::vector<std::string> fields;
        // The position is that of the byte after the closing quote: the comma is at pad, the
        // quotes at pad + 1 and pad + 3, and the x at pad + 4.
        const std::string bad = a + ",\"q\"x";
        const SplitResult afterQuote = SplitLine(bad, ',', fields);
        EXPECT_EQ(afterQuote.count, kSplitBadAfterQuote);
        EXPECT_EQ(afterQuote.position, pad + 4);
        // An open quote is reported at the last byte of the line, not at the quote itself: with a
        // pad of 0 the line has 6 bytes and the position is 5.
        const std::string open = a + ",\"open";
        const SplitResult unterminated = SplitLine(open, ',', fields);
        EXPECT_EQ(unterminated.count, kSplitUnterminated);
        EXPECT_EQ(unterminated.position, open.size() - 1);
    }
}

} // namespace
} // namespace zorvik
