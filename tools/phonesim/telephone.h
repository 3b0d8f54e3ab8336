// One telephone on the line: the opening of a transfer (the family's own), then either sending its
// phonebook record by record or receiving the program's records, each frame answered, with the
// faults of the plan injected. Lumetra and Brisca supply the opening and the records.
#pragma once

#include "tools/phonesim/book.h"
#include "tools/phonesim/faults.h"
#include "tools/phonesim/frames.h"
#include "tools/phonesim/line.h"

#include <memory>
#include <string>
#include <vector>

namespace zorvik::phonesim {

// Exit statuses of the simulator; a transfer's outcome carries one of them.
enum : int {
    kExitDone = 0,       // the transfer ended as planned (serving: ended by SIGTERM)
    kExitFiles = 1,      // a file could not be read or written, or the line not made
    kExitUsage = 2,      // wrong options
    kExitFailed = 3,     // the transfer failed
    kExitEndedEarly = 4, // ended on purpose: an injected fault, or the telephone was full
    kExitStopped = 5,    // SIGTERM before the transfer ended (--once)
};

struct PhoneOptions {
    Family family = Family::lumetra;
    bool send = true;
    DeviceInfo deviceInfo{};
    uint8_t typeCode = 0xB3; // Brisca identification byte b4
    uint8_t typeNumber = 7;  // Brisca identification byte b3
    int capacity = 0;        // entries the telephone takes; 0 without limit
    int answerTimeoutMs = 6000;
    int recordTimeoutMs = 30000;
    int answerAfterMs = 0;
};

struct Outcome {
    int exitCode = kExitDone;
    std::string message;
    bool lineLost = false; // the line is closed: no further transfer
};

// A record of the transfer proper: code and text; LASTOFENTRY marks the last record of an
// ordinary entry (the entry counts as sent once it is acknowledged).
struct Record {
    uint8_t code = 0;
    std::string text;
    bool lastOfEntry = false;
};

class CTelephone {
public:
    CTelephone(CLine& line, std::unique_ptr<CFraming> framing, const PhoneOptions& options,
               CFaultPlan& faults);
    virtual ~CTelephone() = default;

    // One transfer: the opening, then the records of BOOK sent, or received into BOOK.
    Outcome Transfer(Book& book);

protected:
    enum class Step { ok, failed, programEot, restart, faultEnd, stopped, hangup };
    enum class Accept { ok, refused, full };

    // Opens the transfer: until the program has acknowledged the opening record.
    virtual Step Opening() = 0;
    virtual std::vector<Record> RecordsOf(const Book& book) const = 0;
    // Takes a received record into BOOK; REASON of a refusal.
    virtual Accept AcceptRecord(const Received& r, Book& book, uint8_t& reason) = 0;
    // The program's answer to the telephone's closing EOT is read and not judged.

    // Sends REC (exchange INDEX) until the program acknowledges it, at most ATTEMPTS times.
    Step SendRecord(int index, const Record& rec, int attempts);
    // The next frame from the program as an answer, waiting up to MS.
    ReadStatus AwaitAnswer(int ms, Answer& answer);
    // Reads and drops everything until a stop is requested.
    Step StaySilent();
    // The opening record: the device information, with the other family's type when the fault
    // asks for it.
    Record OpeningRecord();
    // Waits out --answer-after from the start of the transfer; false when stopped.
    bool AnswerTimeReached() const;

    CLine& line_;
    std::unique_ptr<CFraming> framing_;
    const PhoneOptions& options_;
    CFaultPlan& faults_;
    Frame lastFrame_;
    int64_t startMs_ = 0;

private:
    Outcome Send(const Book& book);
    Outcome Receive(Book& book);
    Outcome Ended(Step step, const std::string& where);
};

std::unique_ptr<CTelephone> MakeLumetraPhone(CLine& line, const PhoneOptions& options,
                                             CFaultPlan& faults);
std::unique_ptr<CTelephone> MakeBriscaPhone(CLine& line, const PhoneOptions& options,
                                            CFaultPlan& faults);

// Drops trailing white space below 0x80 and cuts TEXT to MAX bytes.
std::string StoredText(std::string text, size_t max);

} // namespace zorvik::phonesim
