// The Lumetra telephone: it announces itself with its ready frame until the program answers,
// sends its opening record, then sends or takes the entries one record per frame.
#include "tools/phonesim/telephone.h"

namespace zorvik::phonesim {
namespace {

// Record codes of the ordinary entry and of the column-title entry, by field; numbers have a
// further code when they are the preferred one.
constexpr uint8_t kEntryCodes[8] = {'7', '1', '3', '5', '9', ':', ';', '<'};
constexpr uint8_t kTitleCodes[8] = {'G', 'A', 'C', 'E', 'I', 'J', 'K', 'L'};
constexpr uint8_t kPreferredCodes[3] = {'8', '4', '6'};
constexpr int kReadyIntervalMs = 1000;

class CLumetraPhone : public CTelephone {
public:
    CLumetraPhone(CLine& line, const PhoneOptions& options, CFaultPlan& faults)
        : CTelephone(line, MakeLumetraFraming(), options, faults) {}

protected:
    Step Opening() override {
        while (!AnswerTimeReached()) {
            Pause(50);
            if (StopRequested())
                return Step::stopped;
        }
        for (;;) {
            line_.Send(framing_->Control(kSoh));
            const int64_t next = NowMs() + kReadyIntervalMs;
            for (;;) {
                Answer a;
                const int64_t left = next - NowMs();
                const ReadStatus s =
                    left > 0 ? AwaitAnswer(static_cast<int>(left), a) : ReadStatus::timeout;
                if (s == ReadStatus::stopped)
                    return Step::stopped;
                if (s == ReadStatus::hangup)
                    return Step::hangup;
                if (s == ReadStatus::timeout)
                    break;
                if (a.kind != Answer::ack)
                    continue;
                // The program has answered the ready frame: the opening record follows; after
                // three failures the telephone announces itself again, as the program expects.
                const Step step = SendRecord(0, OpeningRecord(), 3);
                if (step != Step::failed)
                    return step;
                break;
            }
        }
    }

    std::vector<Record> RecordsOf(const Book& book) const override {
        std::vector<Record> out;
        auto add = [&](const BookEntry& e, bool title) {
            const uint8_t* codes = title ? kTitleCodes : kEntryCodes;
            out.push_back({codes[0], e.fields[0]});
            for (int f = 1; f < 8; ++f) {
                const std::string& text = e.fields[static_cast<size_t>(f)];
                if (text.empty())
                    continue;
                uint8_t code = codes[f];
                if (!title && f <= 3 && e.preferred == f - 1)
                    code = kPreferredCodes[f - 1];
                out.push_back({code, text});
            }
            if (!title)
                out.back().lastOfEntry = true;
        };
        if (book.hasTitles)
            add(book.titles, true);
        for (const BookEntry& e : book.entries)
            add(e, false);
        return out;
    }

    Accept AcceptRecord(const Received& r, Book& book, uint8_t& reason) override {
        reason = kReasonCode;
        if (r.code == kEntryCodes[0]) {
            if (options_.capacity > 0 &&
                book.entries.size() >= static_cast<size_t>(options_.capacity))
                return Accept::full;
            book.entries.push_back(book.NewEntry());
            current_ = static_cast<int>(book.entries.size()) - 1;
        } else if (r.code == kTitleCodes[0]) {
            book.hasTitles = true;
            book.titles = book.NewEntry();
            current_ = kTitles;
        } else {
            int field = -1;
            bool title = false;
            for (int f = 1; f < 8; ++f) {
                if (r.code == kEntryCodes[f] || (f <= 3 && r.code == kPreferredCodes[f - 1]))
                    field = f;
                else if (r.code == kTitleCodes[f])
                    field = f, title = true;
            }
            // A field record belongs to the pending entry of its own kind.
            BookEntry* pending = Pending(book);
            if (field < 0 || !pending || title != (current_ == kTitles))
                return Accept::refused;
            pending->fields[static_cast<size_t>(field)] =
                StoredText(r.text, FieldMax(Family::lumetra));
            if (field <= 3 && r.code == kPreferredCodes[field - 1])
                pending->preferred = field - 1;
            return Accept::ok;
        }
        Pending(book)->fields[0] = StoredText(r.text, FieldMax(Family::lumetra));
        return Accept::ok;
    }

private:
    static constexpr int kTitles = -2;

    // The entry the field records go to: the last entry started, or null.
    BookEntry* Pending(Book& book) const {
        if (current_ == kTitles)
            return book.hasTitles ? &book.titles : nullptr;
        if (current_ >= 0 && static_cast<size_t>(current_) < book.entries.size())
            return &book.entries[static_cast<size_t>(current_)];
        return nullptr;
    }

    int current_ = -1;
};

} // namespace

std::unique_ptr<CTelephone> MakeLumetraPhone(CLine& line, const PhoneOptions& options,
                                             CFaultPlan& faults) {
    return std::make_unique<CLumetraPhone>(line, options, faults);
}

} // namespace zorvik::phonesim
