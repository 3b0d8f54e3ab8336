#include "Comm/briscacomm.h"

#include "Comm/framecheck.h"
#include "Common/langres.h"
#include "DocVwIF/briscadoc.h"

#include <cstring>

namespace zorvik {
namespace {

using namespace brisca;

const CommFamilyValues kBriscaValues{47, 35, 36, 34};

constexpr uint8_t kFieldCodes[5] = {'7', '8', '9', ':', ';'};
constexpr uint8_t kOpeningCode = '0';
constexpr uint8_t kWakeAddress = 0xFF;
constexpr uint8_t kPollAddress = 0x01;
constexpr uint8_t kIdentAddress = 0x01;
constexpr uint8_t kReadyAddress = 0x02;

// TEXT with each "%u" (or "%lu", "%d") replaced by the next of the numbers A and B.
std::string FormatTwoNumbers(const std::string& text, unsigned a, unsigned b) {
    const unsigned numbers[2] = {a, b};
    std::string out;
    int used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && used < 2) {
            size_t j = i + 1;
            if (j < text.size() && text[j] == 'l')
                ++j;
            if (j < text.size() && (text[j] == 'u' || text[j] == 'd')) {
                out += std::to_string(numbers[used++]);
                i = j;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

uint32_t BriscaStatusStringId(uint8_t b4) {
    const unsigned high = b4 >> 4;
    return high >= 0xA && high <= 0xD ? kTextBriscaTypeFirst + (high - 0xA)
                                      : kTextBriscaTypeUnknown;
}

std::string BriscaStatusText(uint8_t b3, uint8_t b4) {
    const uint32_t id = BriscaStatusStringId(b4);
    const std::string text = LoadResString(id);
    return id == kTextBriscaTypeUnknown ? text : FormatTwoNumbers(text, b4 & 0x0Fu, b3);
}

const CommFamilyValues& CBriscaComm::FamilyValues() const {
    return kBriscaValues;
}

int CBriscaComm::WakeUp() {
    SetOutputs(kOutputsOff);
    Purge();
    if (const int r = DropFor(kWakeDropMs); r != 0)
        return r;
    Purge();
    SetOutputs(kOutputsDtrOn);
    if (const int r = DropFor(kWakeDropMs); r != 0)
        return r;
    Send(ShortFrame(kWakeAddress));
    return DropFor(kWakeDropMs);
}

int CBriscaComm::Opening(DeviceInfo& info) {
    CCommMsg m;
    const uint8_t* f = m.data.data();
    for (;;) {
        if (const int r = WakeUp(); r != 0)
            return r;
        bool wakeAgain = false;
        while (!wakeAgain) {
            // Poll; the identification.
            Send(ShortFrame(kPollAddress));
            StartTimer(kPollWaitMs);
            int t = NextAnswer(m);
            if (t < 0)
                return t;
            if (t == kCommMsgTimeout) {
                Purge();
                break;
            }
            StopTimer();
            if (f[0] != kIdentAddress || f[1] != 4)
                break;
            typeNumber_ = f[3];
            typeCode_ = f[4];
            TypeText(BriscaStatusText(typeNumber_, typeCode_));
            Send(ControlFrame(kAck, kReadyAddress));

            // Ready, or a refusal that asks for another poll.
            StartTimer(kReadyWaitMs);
            t = NextAnswer(m);
            if (t < 0)
                return t;
            if (t == kCommMsgTimeout) {
                Purge();
                break;
            }
            StopTimer();
            if (IsControl(f, kNak, kReadyAddress))
                continue;
            if (!IsControl(f, kSoh, kReadyAddress))
                break;

            // The opening record.
            int retries = 0;
            StartTimer(kOpeningWaitMs);
            for (;;) {
                t = NextAnswer(m);
                if (t < 0)
                    return t;
                int reason = kReasonTimeout;
                if (t == kCommMsgTimeout) {
                    Purge();
                } else {
                    StopTimer();
                    const int check = CheckDataFrame(f);
                    if (f[0] != 0)
                        reason = kReasonTimeout;
                    else if (check != kFrameValid)
                        reason = check;
                    else if (RecordCode(f) != kOpeningCode)
                        reason = kReasonOpening;
                    else if (f[1] != kOpeningLength)
                        reason = kReasonLength;
                    else
                        reason = kFrameValid;
                }
                if (reason == kFrameValid)
                    break;
                if (++retries == kAttempts) {
                    wakeAgain = true;
                    break;
                }
                Send(NakFrame(static_cast<uint8_t>(reason)));
                StartTimer(kRecordWaitMs);
            }
            if (wakeAgain)
                break;
            info = OpeningDeviceInfo(FrameText(f));
            if (info[0] != kDeviceTypeC && info[0] != kDeviceTypeD) {
                Send(ControlFrame(kEot));
                return kCommResultWrongFamily;
            }
            return 1;
        }
    }
}

int CBriscaComm::Finish(int result) {
    StopTimer();
    Finished(result);
    Send(ControlFrame(kEot));
    Pause(kEndPauseMs);
    return result;
}

void CBriscaComm::CopyField(int field, const uint8_t* frame) {
    const std::string_view text = FrameText(frame);
    const std::string stored = StoredFrameText(reinterpret_cast<const uint8_t*>(text.data()),
                                               text.size(), CBriscaEntry::kFieldWidth - 1);
    std::memcpy(record_.data() + size_t(field) * CBriscaEntry::kFieldWidth, stored.data(),
                stored.size());
}

void CBriscaComm::StoreEntry() {
    briscaDoc_->AddCopyDevice(CBriscaEntry(record_.data(), &briscaDoc_->GetCharset()));
}

int CBriscaComm::ReadProcedure() {
    briscaDoc_ = dynamic_cast<CBriscaDoc*>(doc_);
    if (!briscaDoc_)
        return Finish(kCommResultFailed);
    DeviceInfo info{};
    if (const int opened = Opening(info); opened != 1)
        return Finish(opened);
    briscaDoc_->GetCharset().Init(info);
    briscaDoc_->SetDeviceInfo(info);
    Send(ControlFrame(kAck));

    uint32_t stored = 0;
    int expect = 0; // the field whose record comes next; 0: an entry start
    int retries = 0;
    record_.fill(0);
    CCommMsg m;
    const uint8_t* f = m.data.data();
    StartTimer(kRecordWaitMs);
    for (;;) {
        const int t = NextAnswer(m);
        if (t < 0)
            return Finish(t);
        int reason = kReasonTimeout;
        if (t == kCommMsgTimeout) {
            Purge();
        } else {
            StopTimer();
            const int check = CheckDataFrame(f);
            if (f[0] != 0) {
                reason = kReasonTimeout;
            } else if (IsControl(f, kEot)) {
                // The telephone ends the read; an entry begun is kept with what it has.
                if (expect > 0) {
                    StoreEntry();
                    Progress(stored, 0);
                }
                return Finish(kCommResultOk);
            } else if (check != kFrameValid) {
                reason = check;
            } else if (RecordCode(f) == kFieldCodes[0] && f[1] == kRecordLength) {
                // An entry start; a begun entry is stored once, as it is.
                if (expect > 0) {
                    StoreEntry();
                    Progress(stored, 0);
                    ++stored;
                }
                record_.fill(0);
                Send(ControlFrame(kAck));
                CopyField(0, f);
                expect = 1;
                retries = 0;
                StartTimer(kRecordWaitMs);
                continue;
            } else if (expect > 0 && RecordCode(f) == kFieldCodes[expect] &&
                       f[1] == kRecordLength) {
                Send(ControlFrame(kAck));
                CopyField(expect, f);
                // Fields 3 to 5 share one retry count.
                if (expect <= 2)
                    retries = 0;
                if (++expect == CBriscaEntry::kFieldCount) {
                    Progress(stored, 0);
                    StoreEntry();
                    ++stored;
                    record_.fill(0);
                    expect = 0;
                    retries = 0;
                }
                StartTimer(kRecordWaitMs);
                continue;
            } else {
                reason = RecordCode(f) == kFieldCodes[expect] ? kReasonLength : kReasonCode;
            }
        }
        if (++retries == kAttempts)
            return Finish(kCommResultFailed);
        Send(NakFrame(static_cast<uint8_t>(reason)));
        StartTimer(kRecordWaitMs);
    }
}

int CBriscaComm::SendAndAwait(const Frame& frame, const std::function<void()>& afterSend) {
    Send(frame);
    if (afterSend)
        afterSend();
    StartTimer(kRecordWaitMs);
    int failures = 0;
    CCommMsg m;
    const uint8_t* f = m.data.data();
    for (;;) {
        const int t = NextAnswer(m);
        if (t < 0)
            return t;
        if (t == kCommMsgTimeout) {
            Purge();
        } else if (f[0] == 0 && f[1] == 2 && f[3] != kNak) {
            StopTimer();
            if (f[3] == kAck)
                return 1;
            return f[3] == kEot ? kCommResultEndedByPhone : kCommResultFailed;
        }
        // A time-out, a NAK, or a frame that is no answer.
        if (++failures == kAttempts)
            return kCommResultFailed;
        Send(frame);
        StartTimer(kRecordWaitMs);
    }
}

int CBriscaComm::WriteProcedure() {
    briscaDoc_ = dynamic_cast<CBriscaDoc*>(doc_);
    if (!briscaDoc_)
        return Finish(kCommResultFailed);
    DeviceInfo info{};
    if (const int opened = Opening(info); opened != 1)
        return Finish(opened);
    channelCharset_.Init(info);
    Send(ControlFrame(kAck));

    // A pause before the first record: the telephone must stay quiet.
    CCommMsg m;
    StartTimer(kWritePauseMs);
    const int t = NextAnswer(m);
    if (t < 0)
        return Finish(t);
    if (t == kCommMsgFrame)
        return Finish(kCommResultFailed);
    Purge();

    const uint32_t total = static_cast<uint32_t>(briscaDoc_->GetEntryCount());
    for (int i = 0; i < briscaDoc_->GetEntryCount(); ++i) {
        CBriscaEntry entry;
        briscaDoc_->GetEntryCopy(i, entry);
        entry.Recode(&briscaDoc_->GetCharset(), &channelCharset_);
        for (int field = 0; field < CBriscaEntry::kFieldCount; ++field) {
            const Frame frame = DataFrame(kFieldCodes[field], entry.GetStored(field));
            const int r =
                field == 0 ? SendAndAwait(frame, [&] { Progress(static_cast<uint32_t>(i), total); })
                           : SendAndAwait(frame);
            if (r != 1)
                return Finish(r);
        }
    }
    return Finish(kCommResultOk);
}

} // namespace zorvik
