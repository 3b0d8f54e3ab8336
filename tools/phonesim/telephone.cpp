#include "tools/phonesim/telephone.h"

#include <cstdio>

namespace zorvik::phonesim {
namespace {

std::string Entries(size_t n) {
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

std::string DeviceTypeText(uint8_t type) {
    if (type >= 0x21 && type < 0x7F)
        return std::string(1, static_cast<char>(type));
    return std::to_string(type);
}

std::string Exchange(int index) {
    return index == 0 ? std::string("the opening record") : "record " + std::to_string(index);
}

} // namespace

std::string StoredText(std::string text, size_t max) {
    if (text.size() > max)
        text.resize(max);
    while (!text.empty()) {
        const uint8_t c = static_cast<uint8_t>(text.back());
        if (c != ' ' && (c < '\t' || c > '\r'))
            break;
        text.pop_back();
    }
    return text;
}

CTelephone::CTelephone(CLine& line, std::unique_ptr<CFraming> framing, const PhoneOptions& options,
                       CFaultPlan& faults)
    : line_(line), framing_(std::move(framing)), options_(options), faults_(faults) {}

bool CTelephone::AnswerTimeReached() const {
    return NowMs() - startMs_ >= options_.answerAfterMs;
}

ReadStatus CTelephone::AwaitAnswer(int ms, Answer& answer) {
    lastFrame_ = Frame{};
    ReadStatus s = framing_->ReadFrame(line_, NowMs() + ms, lastFrame_);
    if (s == ReadStatus::byte)
        answer = framing_->ClassifyAnswer(lastFrame_);
    return s;
}

CTelephone::Step CTelephone::StaySilent() {
    uint8_t b = 0;
    for (;;) {
        ReadStatus s = line_.ReadByte(b, -1);
        if (s == ReadStatus::stopped)
            return Step::stopped;
        if (s == ReadStatus::hangup)
            return Step::hangup;
    }
}

Record CTelephone::OpeningRecord() {
    DeviceInfo info = options_.deviceInfo;
    if (faults_.kind == FaultKind::otherFamily) {
        info[0] = options_.family == Family::lumetra ? kDeviceTypeC : kDeviceTypeUnrestricted;
        faults_.Report("the opening record names device type " + DeviceTypeText(info[0]) +
                       " of the other family");
    }
    return {'0', std::string(info.begin(), info.end())};
}

CTelephone::Step CTelephone::SendRecord(int index, const Record& rec, int attempts) {
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        Bytes frame = framing_->Data(rec.code, rec.text);
        const std::string what = Exchange(index) + " (attempt " + std::to_string(attempt) + ")";
        if (faults_.Hits(FaultKind::checksum, index)) {
            frame = framing_->Data(rec.code, rec.text,
                                   static_cast<uint8_t>(RecordSum(rec.code, rec.text) + 1));
            faults_.Report("wrong checksum letters in " + what);
        } else if (faults_.Hits(FaultKind::drop, index)) {
            frame.clear();
            faults_.Report(what + " not sent");
        } else if (faults_.Hits(FaultKind::shortText, index)) {
            frame =
                framing_->Data(rec.code, rec.text.substr(0, rec.text.size() - !rec.text.empty()));
            faults_.Report(what + " sent without its last text byte");
        } else if (faults_.Hits(FaultKind::address, index)) {
            frame[2] = 0x01;
            faults_.Report(what + " addressed 1");
        } else if (faults_.Hits(FaultKind::oversize, index)) {
            frame = framing_->Oversize(frame);
            faults_.Report(what + " sent with the length byte 40");
        } else if (faults_.Hits(FaultKind::cut, index)) {
            frame.resize(frame.size() / 2);
            faults_.Report(what + " cut after " + std::to_string(frame.size()) + " bytes");
        } else if (faults_.Hits(FaultKind::stray, index)) {
            Bytes stray = framing_->Stray();
            frame.insert(frame.begin(), stray.begin(), stray.end());
            faults_.Report("stray bytes before " + what);
        } else if (faults_.Hits(FaultKind::eot, index)) {
            faults_.Report("EOT in place of " + what);
            line_.Send(framing_->Control(kEot));
            // The program's answer to the EOT is read and not judged.
            Answer a;
            AwaitAnswer(options_.answerTimeoutMs, a);
            return Step::faultEnd;
        } else if (faults_.Hits(FaultKind::hangup, index)) {
            faults_.Report("line hung up in place of " + what);
            line_.HangUp();
            return Step::faultEnd;
        }
        line_.Send(frame);
        Answer a;
        switch (AwaitAnswer(options_.answerTimeoutMs, a)) {
        case ReadStatus::stopped:
            return Step::stopped;
        case ReadStatus::hangup:
            return Step::hangup;
        case ReadStatus::timeout:
            continue;
        case ReadStatus::byte:
            break;
        }
        if (a.kind == Answer::ack)
            return Step::ok;
        if (a.kind == Answer::eot)
            return Step::programEot;
        if (a.kind == Answer::poll)
            return Step::restart;
    }
    return Step::failed;
}

Outcome CTelephone::Ended(Step step, const std::string& where) {
    switch (step) {
    case Step::stopped:
        return {kExitStopped, "terminated " + where};
    case Step::hangup:
        return {kExitFailed, "the line was closed " + where, true};
    case Step::programEot:
        return {kExitFailed, "the program ended the transfer with EOT " + where};
    default:
        return {kExitFailed, "no acknowledgement from the program " + where};
    }
}

Outcome CTelephone::Transfer(Book& book) {
    faults_.Reset();
    startMs_ = NowMs();
    const Step opened = faults_.kind == FaultKind::silent ? StaySilent() : Opening();
    if (opened == Step::faultEnd)
        return {kExitEndedEarly, faults_.Ended("the transfer ended in its opening"),
                !line_.IsOpen()};
    if (opened == Step::programEot) {
        if (faults_.kind == FaultKind::otherFamily)
            return {kExitEndedEarly, faults_.Ended("the program refused the opening record")};
        return {kExitFailed, "the program refused the opening record (device type " +
                                 DeviceTypeText(options_.deviceInfo[0]) + ")"};
    }
    if (opened != Step::ok)
        return Ended(opened, "before the transfer began");
    if (!options_.send && faults_.Hits(FaultKind::early, faults_.at)) {
        faults_.Report("a frame in the program's pause after the opening record");
        line_.Send(framing_->Control(kAck));
    }
    return options_.send ? Send(book) : Receive(book);
}

Outcome CTelephone::Send(const Book& book) {
    const std::vector<Record> records = RecordsOf(book);
    size_t sent = 0;
    for (size_t k = 0; k < records.size(); ++k) {
        const Step step = SendRecord(static_cast<int>(k) + 1, records[k], 5);
        if (step == Step::faultEnd)
            return {kExitEndedEarly, faults_.Ended("sent " + Entries(sent)), !line_.IsOpen()};
        if (step != Step::ok)
            return Ended(step, "after " + Entries(sent) + " were sent");
        if (records[k].lastOfEntry)
            ++sent;
    }
    line_.Send(framing_->Control(kEot));
    Answer a;
    const ReadStatus s = AwaitAnswer(options_.answerTimeoutMs, a);
    if (s == ReadStatus::stopped)
        return Ended(Step::stopped, "after " + Entries(sent) + " were sent");
    if (s != ReadStatus::byte || (a.kind != Answer::ack && a.kind != Answer::eot))
        return {kExitFailed, "sent " + Entries(sent) + ", but the program did not answer the EOT"};
    return {kExitDone, "sent " + Entries(sent)};
}

Outcome CTelephone::Receive(Book& book) {
    book.entries.clear();
    book.hasTitles = false;
    int position = 1;
    for (;;) {
        Frame f;
        const ReadStatus s = framing_->ReadFrame(line_, NowMs() + options_.recordTimeoutMs, f);
        const std::string after = "after " + Entries(book.entries.size()) + " were received";
        if (s == ReadStatus::timeout)
            return {kExitFailed, "no record from the program for " +
                                     std::to_string(options_.recordTimeoutMs) + " ms " + after};
        if (s == ReadStatus::stopped)
            return Ended(Step::stopped, after);
        if (s == ReadStatus::hangup)
            return Ended(Step::hangup, after);
        const Received r = framing_->CheckRecord(f);
        if (r.kind == Received::eot)
            return {kExitDone, "received " + Entries(book.entries.size())};
        if (r.kind == Received::refused) {
            line_.Send(framing_->Nak(r.reason));
            continue;
        }
        const std::string what = "the answer to " + Exchange(position);
        Bytes ack = framing_->Control(kAck);
        if (faults_.Hits(FaultKind::nak, position)) {
            faults_.Report("NAK with reason " + std::to_string(faults_.reason) + " as " + what);
            line_.Send(framing_->Nak(faults_.reason));
            continue;
        }
        if (faults_.Hits(FaultKind::drop, position)) {
            faults_.Report(what + " not sent");
            continue;
        }
        if (faults_.Hits(FaultKind::oversize, position)) {
            faults_.Report(what + " sent with the length byte 40");
            line_.Send(framing_->Oversize(ack));
            continue;
        }
        if (faults_.Hits(FaultKind::cut, position)) {
            ack.resize(ack.size() / 2);
            faults_.Report(what + " cut after " + std::to_string(ack.size()) + " bytes");
            line_.Send(ack);
            continue;
        }
        if (faults_.Hits(FaultKind::eot, position)) {
            faults_.Report("EOT as " + what);
            line_.Send(framing_->Control(kEot));
            return {kExitEndedEarly, faults_.Ended("received " + Entries(book.entries.size()))};
        }
        if (faults_.Hits(FaultKind::hangup, position)) {
            faults_.Report("line hung up in place of " + what);
            line_.HangUp();
            return {kExitEndedEarly, faults_.Ended("received " + Entries(book.entries.size())),
                    true};
        }
        if (faults_.Hits(FaultKind::stray, position)) {
            faults_.Report("stray bytes before " + what);
            Bytes stray = framing_->Stray();
            ack.insert(ack.begin(), stray.begin(), stray.end());
        }
        uint8_t reason = 0;
        switch (AcceptRecord(r, book, reason)) {
        case Accept::refused:
            line_.Send(framing_->Nak(reason));
            break;
        case Accept::full:
            line_.Send(framing_->Control(kEot));
            return {kExitEndedEarly, "telephone full: received " + Entries(book.entries.size()) +
                                         ", the next entry was refused with EOT"};
        case Accept::ok:
            line_.Send(ack);
            ++position;
            break;
        }
    }
}

} // namespace zorvik::phonesim
