#include "tools/phonesim/frames.h"

namespace zorvik::phonesim {

uint8_t RecordSum(uint8_t code, const std::string& text) {
    unsigned sum = code;
    for (unsigned char c : text)
        sum += c;
    return static_cast<uint8_t>(sum);
}

namespace {

// The record code, text, ETB, checksum letters and ETX of a data frame.
void AppendRecord(Bytes& out, uint8_t code, const std::string& text, int checksum) {
    const uint8_t sum = checksum < 0 ? RecordSum(code, text) : static_cast<uint8_t>(checksum);
    out.push_back(code);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(kEtb);
    out.push_back(ChecksumHigh(sum));
    out.push_back(ChecksumLow(sum));
    out.push_back(kEtx);
}

// The answer of a control frame with the length byte LENGTH and the control code at CODE (a
// NAK's reason behind it).
Answer ControlAnswer(size_t length, const uint8_t* code) {
    if (length == 2) {
        switch (code[0]) {
        case kAck:
            return Answer::Of(Answer::ack);
        case kNak:
            return Answer::Of(Answer::nak);
        case kEot:
            return Answer::Of(Answer::eot);
        }
    }
    if (length == 3 && code[0] == kNak)
        return Answer::Of(Answer::nak, code[1]);
    return {};
}

// Checks the record of data frame F with the length byte L: the record code at CODEAT, then the
// text, ETB, the two checksum letters and ETX at the frame's end.
Received CheckData(const Bytes& f, size_t codeAt, size_t L) {
    const size_t end = f.size();
    if (L < 7 || f[end - 4] != kEtb || f[end - 1] != kEtx)
        return Received::Of(Received::refused, kReasonFraming);
    unsigned sum = 0;
    for (size_t i = codeAt; i < end - 4; ++i)
        sum += f[i];
    if (f[end - 3] != ChecksumHigh(static_cast<uint8_t>(sum)) ||
        f[end - 2] != ChecksumLow(static_cast<uint8_t>(sum)))
        return Received::Of(Received::refused, kReasonChecksum);
    Received r = Received::Of(Received::record);
    r.code = f[codeAt];
    r.length = static_cast<uint8_t>(L);
    r.text.assign(f.begin() + static_cast<long>(codeAt) + 1,
                  f.begin() + static_cast<long>(end) - 4);
    return r;
}

// Reads COUNT further bytes of a frame into FRAME; a pause of kByteGapMs drops the frame (the
// answer is then timeout with the frame empty, and the caller reads on).
ReadStatus ReadRest(CLine& line, int64_t deadline, size_t count, Bytes& frame) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = 0;
        int64_t gap = NowMs() + kByteGapMs;
        ReadStatus s = line.ReadByte(b, deadline >= 0 && deadline < gap ? deadline : gap);
        if (s != ReadStatus::byte) {
            frame.clear();
            return s;
        }
        frame.push_back(b);
    }
    return ReadStatus::byte;
}

class CLumetraFraming : public CFraming {
public:
    Bytes Control(uint8_t code) const override { return {2, kStx, code}; }
    Bytes Nak(uint8_t reason) const override { return {3, kStx, kNak, reason}; }
    Bytes Data(uint8_t code, const std::string& text, int checksum) const override {
        Bytes out{static_cast<uint8_t>(text.size() + 7), kStx, kStx};
        AppendRecord(out, code, text, checksum);
        return out;
    }
    Bytes Oversize(const Bytes& lineFrame) const override {
        Bytes out{kOversizeLength};
        out.insert(out.end(), lineFrame.begin() + 1, lineFrame.end());
        out.resize(kOversizeLength + 1u, ' ');
        return out;
    }
    Bytes Stray() const override { return {0, 0, 0}; }

    ReadStatus ReadFrame(CLine& line, int64_t deadline, Frame& frame) const override {
        for (;;) {
            uint8_t length = 0;
            ReadStatus s = line.ReadByte(length, deadline);
            if (s != ReadStatus::byte)
                return s;
            if (length == 0) // a zero byte where a length byte is expected is skipped
                continue;
            frame.bytes.assign(1, length);
            frame.oversize = length > kMaxLength;
            s = ReadRest(line, deadline, length, frame.bytes);
            if (s == ReadStatus::byte)
                return s;
            if (s != ReadStatus::timeout || (deadline >= 0 && NowMs() >= deadline))
                return s;
        }
    }

    Answer ClassifyAnswer(const Frame& f) const override {
        return f.oversize ? Answer{} : ControlAnswer(f.bytes[0], f.bytes.data() + 2);
    }

    Received CheckRecord(const Frame& f) const override {
        const Bytes& b = f.bytes;
        const size_t L = b[0];
        if (f.oversize)
            return Received::Of(Received::refused, kReasonLength);
        if (L == 2 && b[2] == kEot)
            return Received::Of(Received::eot);
        if (L < 2 || b[2] != kStx)
            return Received::Of(Received::refused, kReasonControl);
        return CheckData(b, 3, L);
    }
};

class CBriscaFraming : public CFraming {
public:
    Bytes Control(uint8_t code) const override { return BriscaLine({0, 2, kSoh, code}); }
    Bytes Nak(uint8_t reason) const override { return BriscaLine({0, 3, kSoh, kNak, reason}); }
    Bytes Data(uint8_t code, const std::string& text, int checksum) const override {
        Bytes proper{0, static_cast<uint8_t>(text.size() + 7), kSoh, kStx};
        AppendRecord(proper, code, text, checksum);
        return BriscaLine(proper);
    }
    Bytes Oversize(const Bytes& lineFrame) const override {
        Bytes out(lineFrame.begin(), lineFrame.begin() + 3); // DLE STX address
        out.push_back(kOversizeLength);
        out.insert(out.end(), lineFrame.begin() + 4, lineFrame.end());
        out.resize(kOversizeLength + 4u, ' ');
        return out;
    }
    Bytes Stray() const override { return {0x55, kDle, 0x41, 0x00, kDle}; }

    ReadStatus ReadFrame(CLine& line, int64_t deadline, Frame& frame) const override {
        enum { dle, stx, address, length } state = dle;
        uint8_t b = 0;
        for (;;) {
            ReadStatus s = line.ReadByte(b, deadline);
            if (s != ReadStatus::byte)
                return s;
            switch (state) {
            case dle:
                if (b == kDle)
                    state = stx;
                break;
            case stx:
                state = b == kStx ? address : b == kDle ? stx : dle;
                break;
            case address:
                frame.bytes.assign(1, b);
                state = length;
                break;
            case length:
                if (b == 0) {
                    state = dle;
                    break;
                }
                frame.bytes.push_back(b);
                frame.oversize = b > kMaxLength;
                s = ReadRest(line, deadline, b, frame.bytes);
                if (s == ReadStatus::byte)
                    return s;
                if (s != ReadStatus::timeout || (deadline >= 0 && NowMs() >= deadline))
                    return s;
                state = dle;
                break;
            }
        }
    }

    Answer ClassifyAnswer(const Frame& f) const override {
        const Bytes& p = f.bytes;
        if (f.oversize)
            return {};
        if (p[1] == 1 && p[2] == kSoh && (p[0] == 0xFF || p[0] == 0x01))
            return Answer::Of(Answer::poll);
        return p[0] != 0 ? Answer{} : ControlAnswer(p[1], p.data() + 3);
    }

    Received CheckRecord(const Frame& f) const override {
        const Bytes& p = f.bytes;
        const size_t L = p[1];
        if (f.oversize)
            return Received::Of(Received::refused, kReasonLength);
        if (p[0] != 0)
            return Received::Of(Received::refused, kReasonTimeout);
        if (L < 2 || p[3] != kStx) {
            if (L == 2 && p[3] == kEot)
                return Received::Of(Received::eot);
            return Received::Of(Received::refused, kReasonControl);
        }
        return CheckData(p, 4, L);
    }
};

} // namespace

Bytes BriscaLine(const Bytes& proper) {
    Bytes out{kDle, kStx};
    out.insert(out.end(), proper.begin(), proper.end());
    return out;
}

std::unique_ptr<CFraming> MakeLumetraFraming() {
    return std::make_unique<CLumetraFraming>();
}

std::unique_ptr<CFraming> MakeBriscaFraming() {
    return std::make_unique<CBriscaFraming>();
}

} // namespace zorvik::phonesim
