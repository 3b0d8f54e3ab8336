// The splitter's four states and the line reader's line ends.
#include "ImportExport/linereader.h"
#include "ImportExport/splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvik {
namespace {

// A count of zero or more is the number of fields, and then the fields are compared. A negative
// count is an error code, and then only the position is.
struct SplitCase {
    const char* line;
    int count;
    std::vector<std::string> fields;
    // Counted from 0: in x,"a" ,y the blank after the closing quote is byte 5, and for the
    // unterminated "ab it is the last byte, 2.
    size_t position;
};

// An empty line is one empty field, not none, and a separator at the end opens one more. A quote
// counts as a delimiter only at the start of a field, so a"b keeps its quote.
TEST(Splitter, TheTableOfItsStates) {
    const SplitCase cases[] = {
        {"a,b", 2, {"a", "b"}, 0},
        {"\"a\",\"b\"", 2, {"a", "b"}, 0},
        {"\"a\",b", 2, {"a", "b"}, 0},
        {"\"a\"\"b\"", 1, {"a\"b"}, 0},
        {"a,", 2, {"a", ""}, 0},
        {",", 2, {"", ""}, 0},
        {"", 1, {""}, 0},
        {"a\"b", 1, {"a\"b"}, 0},
        {"\"a,b\",c", 2, {"a,b", "c"}, 0},
        {"\"\",x", 2, {"", "x"}, 0},
        {"\"ab", kSplitUnterminated, {}, 2},
        {"\"", kSplitUnterminated, {}, 0},
        {"\"a\"x", kSplitBadAfterQuote, {}, 3},
        {"x,\"a\" ,y", kSplitBadAfterQuote, {}, 5},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> fields;
        const SplitResult r = SplitLine(c.line, ',', fields);
        EXPECT_EQ(r.count, c.count);
        if (r.count >= 0)
            EXPECT_EQ(fields, c.fields);
        else
            EXPECT_EQ(r.position, c.position);
    }
}

TEST(Splitter, OtherSeparatorsAndTheExportForm) {
    std::vector<std::string> fields;
    EXPECT_EQ(SplitLine("a\tb,c", '\t', fields).count, 2);
    EXPECT_EQ(fields[1], "b,c");
    // The empty middle field has no quotes and still leaves allQuoted true; the bare b in the next
    // line makes it false.
    EXPECT_TRUE(SplitLine("\"a\",,\"b\"", ',', fields).allQuoted);
    EXPECT_FALSE(SplitLine("\"a\",b", ',', fields).allQuoted);
}

struct ReadCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    CLineReader::State end;
};

// With the two-byte buffer the first filling of the CR LF case is a and CR, so the reader can't
// judge the CR before it has fetched the next byte. A last line without a line end counts as a
// regular line.
TEST(LineReader, LineEndsInvalidCharactersAndTheLastLine) {
    const ReadCase cases[] = {
        {"LF", "a\nb\n", {"a", "b"}, CLineReader::stateEnd},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}, CLineReader::stateEnd},
        {"no end", "a\nb", {"a", "b"}, CLineReader::stateEnd},
        {"empty lines", "\n\na\n", {"", "", "a"}, CLineReader::stateEnd},
        {"lone CR", "a\rb\n", {}, CLineReader::stateInvalid},
        {"CR at the end", "a\nb\r", {"a"}, CLineReader::stateInvalid},
        {"NUL", std::string("a\nb\0c\n", 6), {"a"}, CLineReader::stateInvalid},
        {"empty file", "", {}, CLineReader::stateEnd},
    };
    for (const ReadCase& c : cases) {
        // A buffer of two bytes puts CR LF and the line ends across its refills.
        for (size_t buffer : {2u, 4096u}) {
            SCOPED_TRACE(std::string(c.what) + " buffer " + std::to_string(buffer));
            CMemFile file(c.bytes);
            CLineReader reader(file, buffer);
            std::vector<std::string> lines;
            std::string line;
            while (reader.ReadLine(line))
                lines.push_back(line);
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(reader.GetState(), c.end);
        }
    }
}

// Lines given back come out last in, first out, before the file's own. To restore several lines in
// their order, the last of them has to be given back first.
TEST(LineReader, LinesGivenBackComeFirst) {
    CMemFile file(std::string("c\n"));
    CLineReader reader(file);
    reader.PushBack("b");
    reader.PushBack("a");
    std::string a, b, c;
    ASSERT_TRUE(reader.ReadLine(a) && reader.ReadLine(b) && reader.ReadLine(c));
    EXPECT_EQ(a + b + c, "abc");
}

} // namespace
} // namespace zorvik
