// The encoding of an imported text file: found from a byte-order mark or from the bytes (valid
// UTF-8 with at least one multi-byte sequence), or named by the user; and the conversion of
// each line into the phonebook's code page (CP1252, CP1253 for Greek phonebooks) with iconv.
#pragma once

#include "Platform/framework/archive.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

enum class TextEncoding {
    codePage, // the phonebook's own code page: bytes taken as they are
    utf8,
    utf16le,
    utf16be,
    cp1252,
    cp850,
    cp1253,
};

// The character put in place of one that the phonebook's code page lacks (ASCII SUB); the
// entry checks refuse it like any other control character.
inline constexpr char kNoPlaceChar = '\x1a';

// "CP1252", "CP850", "CP1253", "UTF-8" (any case; "UTF8" and "WINDOWS-125x" too).
bool ParseEncodingName(std::string_view name, TextEncoding& encoding);
// A name for the log: "UTF-8", "UTF-16LE", "CP1252", ...
const char* EncodingName(TextEncoding encoding, bool greek);

// What a file holds and where its text starts.
struct DetectedEncoding {
    TextEncoding encoding = TextEncoding::codePage;
    // Length of the byte-order mark (0 when none).
    size_t bomLength = 0;
};
// Looks at the whole file through a buffer; the file's position is undefined afterwards.
DetectedEncoding DetectEncoding(CFile& file);
// Only the byte-order mark at the start of FILE (for an encoding the user named).
size_t ByteOrderMarkLength(CFile& file, TextEncoding encoding);

// True when TEXT is valid UTF-8 (overlong forms and surrogates refused).
bool IsValidUtf8(std::string_view text);

// The whole of a UTF-16 file from byte FROM on, as UTF-8 (a broken unit becomes kNoPlaceChar).
std::string Utf16FileToUtf8(CFile& file, uint64_t from, bool bigEndian);

// Converts lines from an encoding into the phonebook's code page. The tables of the conversion
// are made with iconv (a UTF-8 source's once for the program run); the lines then go through
// them.
class CLineDecoder {
public:
    // SOURCE is the encoding of the lines (UTF-16 files arrive here as UTF-8); GREEK picks
    // CP1253 as the target.
    CLineDecoder(TextEncoding source, bool greek);

    // Whether lines pass unchanged.
    bool PassThrough() const { return mode_ == Mode::pass; }
    // LINE in the target code page; a character without a place becomes kNoPlaceChar.
    void Convert(std::string& line) const;
    // The same for the LEN bytes at P, converted in place: the length of the result.
    size_t Convert(char* p, size_t len) const;
    // The same into OUT, which has room for LEN bytes (P and OUT apart).
    size_t ConvertTo(const char* p, size_t len, char* out) const;

private:
    enum class Mode { pass, singleByte, fromUtf8 };

    // The target byte of the UTF-8 sequence (or broken byte) at P[I], and its length into N.
    char FromSequence(const char* p, size_t i, size_t len, size_t& n) const;

    Mode mode_ = Mode::pass;
    // Single-byte source: the target byte of each source byte.
    std::array<char, 256> byteTable_{};
    // UTF-8 source: the target byte of each code point below 0x10000, 0 for none (one table for
    // each target, made once for the program run).
    const std::vector<uint8_t>* codePointTable_ = nullptr;
};

} // namespace zorvik
