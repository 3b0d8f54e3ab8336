// The faults the simulator injects on request. Each run has at most one fault; it hits one
// exchange of the transfer: exchange 0 is the opening record, exchange k the k-th record after
// it. In that exchange the fault acts on the telephone's frame: the record it sends, or its answer
// to the record it receives.
#pragma once

#include <cstdint>
#include <string>

namespace zorvik::phonesim {

enum class FaultKind {
    none,
    checksum,    // the record is sent with wrong checksum letters
    drop,        // the frame is not sent
    nak,         // the received record is answered with NAK and the reason
    silent,      // the telephone answers nothing at all
    eot,         // EOT in place of the frame: the telephone ends the transfer
    otherFamily, // the opening record names the other family's device type
    oversize,    // the frame goes out with a length byte of 40
    hangup,      // the pseudo-terminal is closed in place of the frame
    cut,         // only the first half of the frame is sent
    stray,       // noise goes out before the frame
    refuse,      // Brisca: the identification acknowledgement is answered with a poll refusal
    shortText,   // the record goes out without its last text byte (Brisca: L = 28)
    address,     // Brisca: the record goes out addressed 1
    early,       // receiving: a frame in the program's pause after the opening record
};

// The option value of each kind, for --fault and the messages.
const char* FaultName(FaultKind kind);
// The kind named TEXT; false when there is none.
bool ParseFaultKind(const std::string& text, FaultKind& kind);
// The list of names, separated by ", ".
std::string FaultNames();

class CFaultPlan {
public:
    FaultKind kind = FaultKind::none;
    int at = 1;         // the exchange it hits
    int times = 1;      // how many attempts of that exchange in a row; 0: every attempt
    uint8_t reason = 4; // of --fault nak

    // Whether the fault hits this attempt of exchange INDEX; counts the hit.
    bool Hits(FaultKind k, int index);
    // Whether the fault hits this Brisca identification acknowledgement; counts the hit.
    bool HitsRefusal() { return Hits(FaultKind::refuse, at); }
    // Starts the count afresh for the next transfer.
    void Reset() { used_ = 0; }
    // Writes "fault injected: WHAT" on standard error and keeps WHAT.
    void Report(const std::string& what);
    // "fault injected: " with the last report, "; " and OUTCOME: the last line of a transfer
    // that the fault ended.
    std::string Ended(const std::string& outcome) const;

private:
    int used_ = 0;
    std::string last_;
};

} // namespace zorvik::phonesim
