#include "ImportExport/encoding.h"

#include "Entries/codepage.h"
#include "ImportExport/bytescan.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <vector>

namespace zorvik {
namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The index of the first byte from I on, below N, that is not ASCII (N when there is none):
// sixteen bytes at a time, then eight, then one.
size_t FirstNonAscii(const unsigned char* p, size_t i, size_t n) {
    for (; i + kScanBlock <= n; i += kScanBlock)
        if (const uint32_t m =
                CScanBlock(reinterpret_cast<const char*>(p + i), kScanBlock).NonAscii())
            return i + LowestBit(m);
    uint64_t w;
    while (i + 8 <= n && (std::memcpy(&w, p + i, 8), (w & 0x8080808080808080ull) == 0))
        i += 8;
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// Incremental UTF-8 check across buffer boundaries.
class CUtf8Check {
public:
    // False once a byte breaks the form.
    bool Feed(const unsigned char* p, size_t n) {
        for (size_t i = 0, blockEnd = 0; i < n; ++i) {
            // Between sequences, whole blocks of ASCII and two-byte sequences at once; a block
            // with any other byte, or with a sequence that runs over its end, goes byte by byte.
            while (need_ == 0 && i >= blockEnd && i + kScanBlock <= n) {
                const CScanBlock block(reinterpret_cast<const char*>(p + i), kScanBlock);
                const uint32_t high = block.NonAscii();
                if (high != 0) {
                    const uint32_t leads = block.InRange(0xC2, 0xDF);
                    const uint32_t follows = block.InRange(0x80, 0xBF);
                    // Each lead followed, each follower led; a lead in the last byte asks for
                    // a follower past the block, which no mask has.
                    if ((leads | follows) != high || follows != leads << 1) {
                        blockEnd = i + kScanBlock;
                        break;
                    }
                    multiByte_ = true;
                }
                i += kScanBlock;
            }
            if (i == n)
                break;
            // Runs of ASCII at once.
            if (need_ == 0) {
                i = FirstNonAscii(p, i, n);
                if (i == n)
                    break;
            }
            const unsigned char c = p[i];
            if (need_ == 0) {
                if (c < 0x80)
                    continue;
                multiByte_ = true;
                // A two-byte sequence whole in this block (every Latin letter).
                if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
                    ++i;
                    continue;
                }
                lo_ = 0x80;
                hi_ = 0xBF;
                if (c >= 0xC2 && c <= 0xDF) {
                    need_ = 1;
                } else if (c >= 0xE0 && c <= 0xEF) {
                    need_ = 2;
                    if (c == 0xE0)
                        lo_ = 0xA0;
                    else if (c == 0xED)
                        hi_ = 0x9F;
                } else if (c >= 0xF0 && c <= 0xF4) {
                    need_ = 3;
                    if (c == 0xF0)
                        lo_ = 0x90;
                    else if (c == 0xF4)
                        hi_ = 0x8F;
                } else {
                    return false;
                }
                continue;
            }
            if (c < lo_ || c > hi_)
                return false;
            lo_ = 0x80;
            hi_ = 0xBF;
            --need_;
        }
        return true;
    }
    bool Complete() const { return need_ == 0; }
    bool MultiByte() const { return multiByte_; }

private:
    int need_ = 0;
    unsigned char lo_ = 0x80, hi_ = 0xBF;
    bool multiByte_ = false;
};

// Length of the valid UTF-8 sequence at P (1 when it is not one).
size_t SequenceLength(const char* p, size_t left) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (n > left)
        return 1;
    CUtf8Check check;
    return check.Feed(reinterpret_cast<const unsigned char*>(p), n) && check.Complete() ? n : 1;
}

// The index of the first byte from I on that is not ASCII (LEN when there is none).
size_t SkipAscii(const char* p, size_t i, size_t len) {
    return FirstNonAscii(reinterpret_cast<const unsigned char*>(p), i, len);
}

const char* IconvName(TextEncoding e) {
    switch (e) {
    case TextEncoding::utf8:
        return "UTF-8";
    case TextEncoding::utf16le:
        return "UTF-16LE";
    case TextEncoding::utf16be:
        return "UTF-16BE";
    case TextEncoding::cp1252:
        return "CP1252";
    case TextEncoding::cp850:
        return "CP850";
    case TextEncoding::cp1253:
        return "CP1253";
    case TextEncoding::codePage:
        break;
    }
    return nullptr;
}

} // namespace

bool ParseEncodingName(std::string_view name, TextEncoding& encoding) {
    const std::string n = Upper(name);
    if (n == "CP1252" || n == "WINDOWS-1252")
        encoding = TextEncoding::cp1252;
    else if (n == "CP850" || n == "IBM850")
        encoding = TextEncoding::cp850;
    else if (n == "CP1253" || n == "WINDOWS-1253")
        encoding = TextEncoding::cp1253;
    else if (n == "UTF-8" || n == "UTF8")
        encoding = TextEncoding::utf8;
    else
        return false;
    return true;
}

const char* EncodingName(TextEncoding encoding, bool greek) {
    const char* name = IconvName(encoding);
    return name ? name : greek ? "CP1253" : "CP1252";
}

bool IsValidUtf8(std::string_view text) {
    CUtf8Check check;
    return check.Feed(reinterpret_cast<const unsigned char*>(text.data()), text.size()) &&
           check.Complete();
}

size_t ByteOrderMarkLength(CFile& file, TextEncoding encoding) {
    unsigned char b[3] = {};
    file.Seek(0);
    const size_t n = file.Read(b, 3);
    if (encoding == TextEncoding::utf8)
        return n == 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    return 0;
}

DetectedEncoding DetectEncoding(CFile& file) {
    DetectedEncoding d;
    file.Seek(0);
    // Left uninitialised: only the bytes read are looked at.
    constexpr size_t kBufferSize = 64 * 1024;
    const std::unique_ptr<unsigned char[]> buf(new unsigned char[kBufferSize]);
    size_t n = file.Read(buf.get(), kBufferSize);
    if (n >= 3 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF)
        return {TextEncoding::utf8, 3};
    if (n >= 2 && buf[0] == 0xFF && buf[1] == 0xFE)
        return {TextEncoding::utf16le, 2};
    if (n >= 2 && buf[0] == 0xFE && buf[1] == 0xFF)
        return {TextEncoding::utf16be, 2};
    CUtf8Check check;
    while (n > 0) {
        if (!check.Feed(buf.get(), n))
            return d;
        n = file.Read(buf.get(), kBufferSize);
    }
    if (check.Complete() && check.MultiByte())
        d.encoding = TextEncoding::utf8;
    return d;
}

std::string Utf16FileToUtf8(CFile& file, uint64_t from, bool bigEndian) {
    std::string in;
    file.Seek(from);
    std::vector<char> buf(64 * 1024);
    for (size_t n; (n = file.Read(buf.data(), buf.size())) > 0;)
        in.append(buf.data(), n);
    std::string out;
    out.reserve(in.size());
    iconv_t cd = iconv_open("UTF-8", bigEndian ? "UTF-16BE" : "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return out;
    char* src = in.data();
    size_t left = in.size();
    std::vector<char> chunk(64 * 1024);
    while (left > 0) {
        char* dst = chunk.data();
        size_t room = chunk.size();
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(chunk.data(), dst);
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // A broken unit, or half of one at the end.
            out += kNoPlaceChar;
            const size_t skip = std::min<size_t>(2, left);
            src += skip;
            left -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

namespace {

// The target byte of each code point below 0x10000 for the code page TARGET, 0 for none: the
// UTF-8 form of every byte of the target gives its code point.
std::vector<uint8_t> MakeCodePointTable(TextEncoding target) {
    std::vector<uint8_t> table(0x10000, 0);
    std::array<std::string, 256> forms;
    if (!EncodeEveryByte(IconvName(target), "UTF-8", forms))
        return table;
    for (int b = 1; b < 256; ++b) {
        const std::string& f = forms[b];
        if (f.empty() || SequenceLength(f.data(), f.size()) != f.size())
            continue;
        uint32_t cp = static_cast<unsigned char>(f[0]);
        if (f.size() > 1) {
            cp &= 0x7F >> f.size();
            for (size_t k = 1; k < f.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(f[k]) & 0x3F);
        }
        if (cp < table.size())
            table[cp] = static_cast<uint8_t>(b);
    }
    return table;
}

// The table of TARGET, made once for the program run.
const std::vector<uint8_t>& CodePointTable(TextEncoding target) {
    if (target == TextEncoding::cp1253) {
        static const std::vector<uint8_t> greek = MakeCodePointTable(target);
        return greek;
    }
    static const std::vector<uint8_t> latin = MakeCodePointTable(TextEncoding::cp1252);
    return latin;
}

} // namespace

CLineDecoder::CLineDecoder(TextEncoding source, bool greek) {
    const TextEncoding target = greek ? TextEncoding::cp1253 : TextEncoding::cp1252;
    if (source == TextEncoding::codePage || source == target)
        return;
    // UTF-16 files reach the lines as UTF-8.
    if (source == TextEncoding::utf16le || source == TextEncoding::utf16be)
        source = TextEncoding::utf8;
    if (source == TextEncoding::utf8) {
        mode_ = Mode::fromUtf8;
        codePointTable_ = &CodePointTable(target);
        return;
    }
    mode_ = Mode::singleByte;
    byteTable_.fill(kNoPlaceChar);
    std::array<std::string, 256> forms;
    if (!EncodeEveryByte(IconvName(source), IconvName(target), forms))
        return;
    for (int b = 0; b < 256; ++b)
        if (forms[b].size() == 1)
            byteTable_[b] = forms[b][0];
}

void CLineDecoder::Convert(std::string& line) const {
    line.resize(Convert(line.data(), line.size()));
}

char CLineDecoder::FromSequence(const char* p, size_t i, size_t len, size_t& n) const {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    // Two-byte sequences (every Latin letter) without the general check.
    if (c >= 0xC2 && c <= 0xDF && i + 1 < len &&
        (static_cast<unsigned char>(p[i + 1]) & 0xC0) == 0x80) {
        n = 2;
        const uint8_t b =
            (*codePointTable_)[((c & 0x1F) << 6) | (static_cast<unsigned char>(p[i + 1]) & 0x3F)];
        return b ? static_cast<char>(b) : kNoPlaceChar;
    }
    n = SequenceLength(p + i, len - i);
    if (n == 1)
        return kNoPlaceChar;
    uint32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(p[i + k]) & 0x3F);
    const uint8_t b = cp < codePointTable_->size() ? (*codePointTable_)[cp] : 0;
    return b ? static_cast<char>(b) : kNoPlaceChar;
}

size_t CLineDecoder::Convert(char* p, size_t len) const {
    if (mode_ == Mode::pass)
        return len;
    // Lines read the same in every source as long as they are ASCII.
    size_t i = SkipAscii(p, 0, len);
    if (i == len)
        return len;
    if (mode_ == Mode::singleByte) {
        for (; i < len; ++i)
            p[i] = byteTable_[static_cast<unsigned char>(p[i])];
        return len;
    }
    // The target is never longer than the UTF-8 text: it is written over it.
    size_t out = i;
    while (i < len) {
        if (static_cast<unsigned char>(p[i]) < 0x80) {
            // An ASCII run moves down at once.
            const size_t end = SkipAscii(p, i, len);
            std::memmove(p + out, p + i, end - i);
            out += end - i;
            i = end;
            continue;
        }
        size_t n;
        p[out++] = FromSequence(p, i, len, n);
        i += n;
    }
    return out;
}

size_t CLineDecoder::ConvertTo(const char* p, size_t len, char* out) const {
    if (mode_ != Mode::fromUtf8) {
        std::memcpy(out, p, len);
        return Convert(out, len);
    }
    size_t i = 0, o = 0;
    // Each block is copied whole (O never passes I, so it stays within the room); what lies past
    // its ASCII bytes is written over by what follows.
    while (i + kScanBlock <= len) {
        const uint32_t high = CScanBlock(p + i, kScanBlock).NonAscii();
        std::memcpy(out + o, p + i, kScanBlock);
        if (high == 0) {
            i += kScanBlock;
            o += kScanBlock;
            continue;
        }
        const size_t ascii = LowestBit(high);
        i += ascii;
        o += ascii;
        size_t n;
        out[o++] = FromSequence(p, i, len, n);
        i += n;
    }
    while (i < len) {
        if (static_cast<unsigned char>(p[i]) < 0x80) {
            out[o++] = p[i++];
            continue;
        }
        size_t n;
        out[o++] = FromSequence(p, i, len, n);
        i += n;
    }
    return o;
}

} // namespace zorvik
