// The telephone's end of the line: a pseudo-terminal whose other end the program opens as its
// serial port, bytes paced at a line rate, reads with deadlines, and the stop request of SIGTERM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvik::phonesim {

using Bytes = std::vector<uint8_t>;

// Milliseconds of the monotonic clock.
int64_t NowMs();

// Installs the handlers of SIGTERM, SIGINT and SIGHUP: each asks the simulator to stop. The
// signals stay blocked except inside the line's waits, so a stop is never missed.
void InstallStopHandlers();
bool StopRequested();
// Waits MS milliseconds or until a stop is requested.
void Pause(int ms);

enum class ReadStatus { byte, timeout, stopped, hangup };

class CLine {
public:
    CLine() = default;
    ~CLine();
    CLine(const CLine&) = delete;
    CLine& operator=(const CLine&) = delete;

    // Makes the pseudo-terminal (raw mode) and keeps both ends open; false with ERROR set.
    bool Open(std::string& error);
    // The path the program opens as its port.
    const std::string& SlavePath() const { return slavePath_; }
    // Bytes per second at BAUD (10 bits a byte); 0 sends without pacing.
    void SetBaud(unsigned baud) { baud_ = baud; }
    // Holds each byte the program sends for its line time too (at the rate of SetBaud), as a real
    // line would; otherwise the program's bytes arrive as fast as the pseudo-terminal passes them.
    void SetPaceReceived(bool on) { paceReceived_ = on; }
    // Prints every byte sent and received on standard error.
    void SetTrace(bool on) { trace_ = on; }

    // Sends BYTES, one byte time per byte. Bytes that nobody reads are lost when the buffer of the
    // other end is full, as on a line with nobody listening.
    void Send(const Bytes& bytes);
    // One received byte, waiting until DEADLINE (NowMs() time; -1 without limit).
    ReadStatus ReadByte(uint8_t& b, int64_t deadline);
    // Drops every byte received so far.
    void Discard();
    // Closes both ends: the program's port sees the line hang up.
    void HangUp();
    // Waits up to MS until the program has read every byte sent, so that closing the line does
    // not discard them.
    void Drain(int ms);
    bool IsOpen() const { return master_ >= 0; }

    // The measures of the run: bytes each way, and the reply turnaround of the program (from the
    // last byte of a frame sent to the first byte received after it, in microseconds) with the
    // time (monotonic clock, microseconds) at which the first answered frame ended.
    struct Stats {
        uint64_t sent = 0, received = 0;
        int64_t firstAnsweredUs = -1;
        // The telephone's own reply time: from the end of a frame of the program to the first
        // byte of the telephone's answer, summed.
        int64_t replyUs = 0;
        std::vector<int64_t> turnaroundsUs;
    };
    const Stats& GetStats() const { return stats_; }

private:
    void TraceBytes(const char* direction, const uint8_t* p, size_t n);
    // Notes the first byte received after the end of a frame sent.
    void NoteAnswer();
    // Waits until DUE (monotonic microseconds), noting an answer that arrives meanwhile.
    void SleepUntil(int64_t dueUs);

    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    unsigned baud_ = 9600;
    bool trace_ = false;
    bool paceReceived_ = false;
    int64_t receiveFreeUs_ = 0;   // when the line from the program has carried the bytes so far
    int64_t chunkArrivalUs_ = 0;  // when the bytes in the buffer were read
    int64_t lastReceivedUs_ = -1; // the end of the last byte taken, until the next send
    uint8_t buffer_[256] = {};
    size_t fill_ = 0, pos_ = 0;
    Stats stats_;
    int64_t frameEndUs_ = -1; // the end of the frame last sent while its answer is awaited
};

} // namespace zorvik::phonesim
