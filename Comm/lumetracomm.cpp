/*
 * Runs the Lumetra transfers on the worker thread, one record at a time, each waiting for its ACK.
 * Both procedures begin with Opening, which returns 1 with the opening record still
 * unacknowledged; the caller prepares a character set and then sends the ACK. Reading gathers
 * records in record_ and stores an entry when the next name or the EOT shows that it is complete.
 * Writing sends the title entry and then the ordinary ones through SendEntry and SendAndAwait. In
 * these helpers 1 means go on; other values are results for Finished.
 */
#include "Comm/lumetracomm.h"

#include "Comm/framecheck.h"
#include "Common/errlog.h"
#include "DocVwIF/lumetradoc.h"

#include <cstring>
#include <functional>

namespace zorvik {
namespace {

using namespace lumetra;

const CommFamilyValues kLumetraValues{46, 34, 35, 33};

// Record codes by field (0 the name, 1-3 the numbers, 4-7 the texts).
constexpr uint8_t kEntryCodes[8] = {'7', '1', '3', '5', '9', ':', ';', '<'};
constexpr uint8_t kTitleCodes[8] = {'G', 'A', 'C', 'E', 'I', 'J', 'K', 'L'};
// Each replaces the ordinary code of the same number: '8' for '1', '4' for '3', '6' for '5'.
constexpr uint8_t kPreferredCodes[3] = {'8', '4', '6'};
constexpr uint8_t kOpeningCode = '0';

// The field a record code fills, whether it belongs to the title entry and whether it marks the
// preferred number; -1 for a code that is no field record.
int FieldOfCode(uint8_t code, bool& title, bool& preferred) {
    preferred = false;
    for (int f = 0; f < 8; ++f) {
        if (code == kEntryCodes[f] || code == kTitleCodes[f]) {
            title = code == kTitleCodes[f];
            return f;
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (code == kPreferredCodes[k]) {
            title = false;
            preferred = true;
            // The numbers are fields 1 to 3, so '4', found at k = 1, gives field 2.
            return k + 1;
        }
    }
    return -1;
}

void ClearRecord(std::array<uint8_t, CLumetraEntry::kBlockSize>& record) {
    record.fill(0);
    // Preferred numbers are stored from 0, so a zeroed value would mark the first number.
    QelSerialCommPut32(record.data() + CLumetraEntry::kPreferredOffset, 0xFFFFFFFFu);
}

} // namespace

const CommFamilyValues& CLumetraComm::FamilyValues() const {
    return kLumetraValues;
}

void CLumetraComm::SendControl(uint8_t code) {
    const Frame f = ControlFrame(code);
    SendFrame(f.data());
}

int CLumetraComm::Opening(DeviceInfo& info) {
    CCommMsg m;
    for (;;) {
        // Handshake: a quiet start, then the telephone's ready frame.
        Purge();
        if (const int r = DropFor(kReadyDropMs); r != 0)
            return r;
        // This wait has no limit of its own: a time-out is passed over, and a negative answer
        // (stop or lost line) ends the procedure.
        for (int t = 0; t != kCommMsgFrame;) {
            if ((t = NextAnswer(m)) < 0)
                return t;
        }
        if (!IsReadyFrame(m.data.data()))
            continue;

        // The opening record, with its retries.
        SendControl(kAck);
        int retries = 0;
        // A silent telephone gets 3000 ms, then 5000 ms after each of two NAKs; the third failure,
        // about 13 seconds in, leads back to the handshake.
        StartTimer(kOpeningWaitMs);
        for (;;) {
            const int t = NextAnswer(m);
            if (t < 0)
                return t;
            const uint8_t* f = m.data.data();
            if (t == kCommMsgFrame) {
                StopTimer();
                if (IsValidDataFrame(f) && RecordCode(f) == kOpeningCode) {
                    info = OpeningDeviceInfo(FrameText(f));
                    if (info[0] != kDeviceTypeUnrestricted) {
                        SendControl(kEot);
                        return kCommResultWrongFamily;
                    }
                    return 1;
                }
            } else {
                Purge();
            }
            if (++retries == kAttempts)
                break; // the handshake again
            SendControl(kNak);
            StartTimer(kRecordWaitMs);
        }
    }
}

void CLumetraComm::StoreEntry(bool title) {
    CLumetraEntry entry(record_.data(), &lumetraDoc_->GetCharset());
    if (title)
        lumetraDoc_->SetTitles(entry);
    else
        lumetraDoc_->AddCopyDevice(entry);
}

int CLumetraComm::ReadProcedure() {
    lumetraDoc_ = dynamic_cast<CLumetraDoc*>(doc_);
    DeviceInfo info{};
    int result = lumetraDoc_ ? Opening(info) : kCommResultFailed;
    if (result == 1) {
        // Must come before the first StoreEntry, which builds its entries with this character set.
        lumetraDoc_->GetCharset().Init(info);
        lumetraDoc_->SetDeviceInfo(info);
        SendControl(kAck);
        Heading();
        result = kCommResultOk;

        ClearRecord(record_);
        bool pending = false, pendingTitle = false;
        uint32_t stored = 0;
        int retries = 0;
        CCommMsg m;
        StartTimer(kRecordWaitMs);
        for (bool done = false; !done;) {
            const int t = NextAnswer(m);
            const uint8_t* f = m.data.data();
            bool failure = false;
            if (t < 0) {
                result = t;
                break;
            }
            if (t == kCommMsgTimeout) {
                Purge();
                failure = true;
            } else if (StopTimer(); !IsDataFrame(f)) {
                if (f[0] == 2 && f[2] == kEot) {
                    // The count does not yet include the pending entry: for three entries the
                    // dialog is told 0, 1 and, here, 2.
                    Progress(stored, 0);
                    // No further name record follows the last entry, so the EOT has to store it.
                    // The other ways out of the loop leave the pending entry unstored, while those
                    // stored before stay in the document.
                    if (pending)
                        StoreEntry(pendingTitle);
                    SendControl(kAck);
                    Pause(kEndPauseMs);
                    result = kCommResultOk;
                    break;
                }
                failure = true;
            } else if (!IsValidDataFrame(f)) {
                failure = true;
            } else {
                bool title = false, preferred = false;
                const uint8_t code = RecordCode(f);
                const int field = FieldOfCode(code, title, preferred);
                // Cut to one less than the field width, so the zeroed record keeps a NUL after
                // even the longest text.
                const std::string text =
                    StoredFrameText(reinterpret_cast<const uint8_t*>(FrameText(f).data()),
                                    FrameText(f).size(), CLumetraEntry::kFieldWidth - 1);
                if (field == 0) {
                    SendControl(kAck);
                    // Each accepted record clears the count, so the limit applies to failures in a
                    // row.
                    retries = 0;
                    if (pending) {
                        Progress(stored, 0);
                        StoreEntry(pendingTitle);
                        ++stored;
                    }
                    // The new entry may lack fields that the last one had; their text and
                    // preferred number must not carry over.
                    ClearRecord(record_);
                    std::memcpy(record_.data(), text.data(), text.size());
                    pending = true;
                    pendingTitle = title;
                    StartTimer(kRecordWaitMs);
                } else if (field > 0) {
                    // A preferred-number code always comes with title false, so inside a title
                    // entry it ends the read too.
                    if (!pending || title != pendingTitle) {
                        // A record of another entry than the pending one: the telephone and the
                        // program are out of step, and the phonebook would be cut short.
                        WriteLogLine(std::string("Telephone read: record code '") +
                                     static_cast<char>(code) +
                                     "' does not belong to the pending entry; the read is ended");
                        SendControl(kEot);
                        Pause(kEndPauseMs);
                        result = kCommResultFailed;
                        break;
                    }
                    std::memcpy(record_.data() + size_t(field) * CLumetraEntry::kFieldWidth,
                                text.data(), text.size());
                    // Code '6' gives field 3 and stores 2.
                    if (preferred)
                        QelSerialCommPut32(record_.data() + CLumetraEntry::kPreferredOffset,
                                           static_cast<uint32_t>(field - 1));
                    SendControl(kAck);
                    retries = 0;
                    StartTimer(kRecordWaitMs);
                } else {
                    failure = true;
                }
            }
            if (failure) {
                // Two failures in a row are answered with a NAK; the third ends the read.
                if (++retries == kAttempts) {
                    result = kCommResultFailed;
                    done = true;
                } else {
                    SendControl(kNak);
                    StartTimer(kRecordWaitMs);
                }
            }
        }
    }
    StopTimer();
    Finished(result);
    return result;
}

int CLumetraComm::SendAndAwait(const Frame& frame, const std::function<void()>& afterSend) {
    SendFrame(frame.data());
    // Runs once, after the first sending and not after repeats, so progress is not reported twice
    // for one frame.
    if (afterSend)
        afterSend();
    StartTimer(kRecordWaitMs);
    int failures = 0;
    CCommMsg m;
    for (;;) {
        const int t = NextAnswer(m);
        const uint8_t* f = m.data.data();
        if (t < 0)
            return t;
        // A two-byte control frame other than NAK settles the matter at once: ACK goes on, EOT
        // means the telephone ended the transfer, and another code fails without a retry.
        if (t == kCommMsgFrame && f[0] == 2 && f[2] != kNak) {
            StopTimer();
            if (f[2] == kAck)
                return 1;
            return f[2] == kEot ? kCommResultEndedByPhone : kCommResultFailed;
        }
        if (t == kCommMsgTimeout)
            Purge();
        // A time-out, a NAK or a frame that is no answer.
        if (++failures == kAttempts)
            return kCommResultFailed;
        SendFrame(frame.data());
        StartTimer(kRecordWaitMs);
    }
}

int CLumetraComm::SendEntry(const CLumetraEntry& entry, bool title, uint32_t index,
                            uint32_t total) {
    const uint8_t* codes = title ? kTitleCodes : kEntryCodes;
    // The name is sent even when empty, because its record is what opens a new entry.
    int r = SendAndAwait(DataFrame(codes[0], entry.GetStored(0)), [&] { Progress(index, total); });
    const int preferred = entry.GetPreferredNumber();
    for (int field = 1; field < CLumetraEntry::kFieldCount && r == 1; ++field) {
        const std::string text = entry.GetStored(field);
        // An empty field is not sent; if it is the preferred number, its mark is not sent either.
        if (text.empty())
            continue;
        // With preferred 1, field 2 goes out under '4' instead of '3'. Title entries have no such
        // codes.
        uint8_t code = codes[field];
        if (!title && field <= 3 && preferred == field - 1)
            code = kPreferredCodes[field - 1];
        r = SendAndAwait(DataFrame(code, text));
    }
    return r;
}

// Every way out of the write passes here, failures and stops included, so the dialog gets its
// result and the telephone an EOT each time.
int CLumetraComm::FinishWrite(int result) {
    StopTimer();
    Finished(result);
    SendControl(kEot);
    Pause(kEndPauseMs);
    return result;
}

int CLumetraComm::WriteProcedure() {
    lumetraDoc_ = dynamic_cast<CLumetraDoc*>(doc_);
    if (!lumetraDoc_)
        return FinishWrite(kCommResultFailed);
    DeviceInfo info{};
    const int opened = Opening(info);
    if (opened != 1)
        return FinishWrite(opened);
    // The telephone's set is kept apart from the document's, which the write leaves as it is.
    channelCharset_.Init(info);
    SendControl(kAck);
    Heading();

    // A pause before the first record: the telephone must stay quiet.
    StartTimer(kWritePauseMs);
    CCommMsg m;
    const int t = NextAnswer(m);
    // Here the time-out is the good outcome; a frame within the 1000 ms ends the write as failed.
    if (t < 0)
        return FinishWrite(t);
    if (t == kCommMsgFrame)
        return FinishWrite(kCommResultFailed);
    Purge();

    const uint32_t total = static_cast<uint32_t>(lumetraDoc_->GetEntryCount());
    CLumetraEntry title;
    title.CopyFrom(*lumetraDoc_->GetTitleEntry());
    int r = SendEntry(title, true, 0, total);
    for (int i = 0; r == 1 && i < lumetraDoc_->GetEntryCount(); ++i) {
        CLumetraEntry entry;
        lumetraDoc_->GetEntryCopy(i, entry);
        // Converts the local entry from the document's character set to the telephone's before its
        // texts are framed.
        entry.Recode(&lumetraDoc_->GetCharset(), &channelCharset_);
        r = SendEntry(entry, false, static_cast<uint32_t>(i + 1), total);
    }
    // The helpers' 1 for success becomes kCommResultOk, which is 0; other values are already
    // result codes.
    return FinishWrite(r == 1 ? kCommResultOk : r);
}

} // namespace zorvik
