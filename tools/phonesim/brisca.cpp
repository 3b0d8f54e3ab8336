// The Brisca telephone: it answers the program's poll with its identification, reports ready
// once that is acknowledged, sends its opening record, then sends or takes every entry as five
// records of 22 characters.
#include "tools/phonesim/telephone.h"

namespace zorvik::phonesim {
namespace {

constexpr uint8_t kFieldCodes[5] = {'7', '8', '9', ':', ';'};
constexpr uint8_t kRecordLength = 29;
constexpr size_t kRecordText = 22;
constexpr int kIdentificationWaitMs = 3000;

bool IsPoll(const Frame& f) {
    return f.bytes.size() == 3 && f.bytes[0] == 0x01 && f.bytes[1] == 1 && f.bytes[2] == kSoh;
}

bool IsIdentificationAck(const Frame& f) {
    return f.bytes.size() == 4 && f.bytes[0] == 0x02 && f.bytes[1] == 2 && f.bytes[2] == kSoh &&
           f.bytes[3] == kAck;
}

class CBriscaPhone : public CTelephone {
public:
    CBriscaPhone(CLine& line, const PhoneOptions& options, CFaultPlan& faults)
        : CTelephone(line, MakeBriscaFraming(), options, faults) {}

protected:
    Step Opening() override {
        bool pendingPoll = false;
        for (;;) {
            if (!pendingPoll) {
                lastFrame_ = Frame{};
                const ReadStatus s = framing_->ReadFrame(line_, -1, lastFrame_);
                if (s == ReadStatus::stopped)
                    return Step::stopped;
                if (s == ReadStatus::hangup)
                    return Step::hangup;
                // The wake-up frame needs no answer; polls before --answer-after go unanswered.
                if (!IsPoll(lastFrame_) || !AnswerTimeReached())
                    continue;
            }
            pendingPoll = false;
            line_.Send(BriscaLine({0x01, 4, 0x00, options_.typeNumber, options_.typeCode, 0x00}));
            Answer a;
            const ReadStatus s = AwaitAnswer(kIdentificationWaitMs, a);
            if (s == ReadStatus::stopped)
                return Step::stopped;
            if (s == ReadStatus::hangup)
                return Step::hangup;
            if (s != ReadStatus::byte)
                continue;
            if (IsPoll(lastFrame_)) {
                pendingPoll = true;
                continue;
            }
            if (!IsIdentificationAck(lastFrame_))
                continue;
            if (faults_.HitsRefusal()) {
                faults_.Report("the poll refused after the identification");
                line_.Send(BriscaLine({0x02, 2, kSoh, kNak}));
                continue;
            }
            line_.Send(BriscaLine({0x02, 2, kSoh, kSoh}));
            // After three failures the program wakes the telephone again.
            const Step step = SendRecord(0, OpeningRecord(), 3);
            if (step == Step::restart) {
                pendingPoll = IsPoll(lastFrame_);
                continue;
            }
            if (step != Step::failed)
                return step;
        }
    }

    std::vector<Record> RecordsOf(const Book& book) const override {
        std::vector<Record> out;
        for (const BookEntry& e : book.entries) {
            for (size_t f = 0; f < 5; ++f) {
                std::string text = e.fields[f].substr(0, kRecordText);
                text.resize(kRecordText, ' ');
                out.push_back({kFieldCodes[f], text, f == 4});
            }
        }
        return out;
    }

    Accept AcceptRecord(const Received& r, Book& book, uint8_t& reason) override {
        if (book.entries.empty())
            next_ = 0;
        if (r.code != kFieldCodes[next_]) {
            reason = kReasonCode;
            return Accept::refused;
        }
        if (r.length != kRecordLength) {
            reason = kReasonLength;
            return Accept::refused;
        }
        if (next_ == 0) {
            if (options_.capacity > 0 &&
                book.entries.size() >= static_cast<size_t>(options_.capacity))
                return Accept::full;
            book.entries.push_back(book.NewEntry());
        }
        book.entries.back().fields[next_] = StoredText(r.text, FieldMax(Family::brisca));
        next_ = (next_ + 1) % 5;
        return Accept::ok;
    }

private:
    size_t next_ = 0; // the field whose record comes next
};

} // namespace

std::unique_ptr<CTelephone> MakeBriscaPhone(CLine& line, const PhoneOptions& options,
                                            CFaultPlan& faults) {
    return std::make_unique<CBriscaPhone>(line, options, faults);
}

} // namespace zorvik::phonesim
