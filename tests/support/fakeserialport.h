// A serial port in memory for the tests of the serial port library and its fuzz target.
//
// The test keeps a FakePortState and installs OpenFakePort as the library's port opener; the
// library owns the FakeSerialPort it gets, and the state outlives it, so the test can look at
// what happened after the object is gone. The state records every write call (size and bytes)
// and every DTR / RTS / break change with its time, lets the test feed received bytes, set the
// modem inputs, raise line events and line errors, limit how many bytes a write takes, hold the
// transmitter, delay the reads, make the DTR and RTS switches fail, and make the port vanish. Its
// readiness and line-event objects are kernel-layer events kept in step with the state.
#pragma once

#include "Platform/kernel/handle.h"
#include "Platform/serial/serialport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zorvik::test {

struct FakeLineChange {
    char line; // 'D' DTR, 'R' RTS, 'B' break
    bool on;
    std::chrono::steady_clock::time_point at;
};

class FakePortState {
public:
    FakePortState();

    // ---- Test side ----
    void Feed(const std::vector<uint8_t>& bytes);
    // Sets the modem inputs (kModem... bits) and, with RAISE, the line events of the changed bits.
    void SetModem(uint32_t bits, bool raise = true);
    // Raises line events (kEvent... bits; only those in the port's mask are seen).
    void RaiseEvents(uint32_t events);
    // Adds line errors (kLine... bits) and raises the error event.
    void AddLineErrors(uint32_t errors);
    // Each write call takes at most LIMIT bytes (0: the queue is full, nothing is taken);
    // SIZE_MAX: everything.
    void SetWriteLimit(size_t limit);
    // While held, the transmitter never counts as empty.
    void HoldTransmitter(bool hold);
    // Each read that takes bytes hands them over MS milliseconds later, as a reading thread that
    // runs late (0: at once).
    void DelayReads(uint32_t ms);
    // The port vanishes: every later call fails with kErrorInvalidHandle.
    void Vanish();
    // The DTR and RTS switches after the next AFTER fail with CODE (kErrorNotSupported: a
    // driver without modem control); 0: they work again.
    void FailLineSwitches(uint32_t code, size_t after = 0);

    // The bytes each write call took, and the number each asked to write.
    std::vector<std::vector<uint8_t>> WriteCalls() const;
    std::vector<size_t> WriteSizes() const;
    std::vector<uint8_t> Written() const;
    std::vector<FakeLineChange> LineChanges() const;
    zk::serial::LineSettings Settings() const;
    uint32_t EventMask() const;
    uint32_t PurgeCount() const;
    bool Opened() const;
    bool Closed() const;
    // Waits up to MS milliseconds until PRED (called under the state's lock) holds.
    bool WaitFor(const std::function<bool()>& pred, uint32_t ms) const;
    bool WaitForWritten(size_t bytes, uint32_t ms) const;
    bool WaitForWriteCalls(size_t calls, uint32_t ms) const;
    bool WaitForLineChanges(size_t changes, uint32_t ms) const;
    bool WaitForClosed(uint32_t ms) const;

private:
    friend class FakeSerialPort;
    void UpdateObjectsLocked();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<uint8_t> rx_;
    std::vector<std::vector<uint8_t>> writes_;
    std::vector<size_t> writeSizes_;
    std::vector<FakeLineChange> lineChanges_;
    zk::serial::LineSettings settings_;
    uint32_t modem_ = 0;
    uint32_t errors_ = 0;
    uint32_t mask_ = 0;
    uint32_t events_ = 0;
    bool txEmptyArmed_ = false;
    bool holdTransmitter_ = false;
    size_t writeLimit_ = SIZE_MAX;
    uint32_t readDelayMs_ = 0;
    bool vanished_ = false;
    uint32_t lineSwitchError_ = 0;
    size_t lineSwitchesToPass_ = 0;
    bool opened_ = false;
    bool closed_ = false;
    uint32_t purges_ = 0;
    zk::UniqueHandle readReady_;
    zk::UniqueHandle writeReady_;
    zk::UniqueHandle lineEvent_;
};

// A port on STATE, named PATH.
std::unique_ptr<zk::serial::Port> MakeFakePort(std::shared_ptr<FakePortState> state,
                                               const std::string& path);

// The port opener for the library's test hook: the state registered under NAME, refused with
// kErrorAccessDenied while a port on it is open, kErrorFileNotFound for a name not registered.
std::unique_ptr<zk::serial::Port> OpenFakePort(const char* name, bool readWrite, uint32_t* error);
void RegisterFakePort(const std::string& name, std::shared_ptr<FakePortState> state);
void ClearFakePorts();

} // namespace zorvik::test
