/*
 * Simulates a serial port in memory by letting a test and the code under test work on one shared
 * state. Calls on the port take the state's mutex, check that the port is still usable, then read
 * or change the fields; the test feeds input and reads records under the same mutex. Changes that
 * affect readiness or a wait end in UpdateObjectsLocked, which derives the three event objects
 * from the fields and wakes waiting tests. A name must be registered before it can be opened, and
 * closing a port leaves its state and records in place for inspection or another open.
 */
#include "tests/support/fakeserialport.h"

#include <algorithm>
#include <map>
#include <thread>

namespace zorvik::test {

using namespace zk::serial;

// The initial states match the default fields, as UpdateObjectsLocked has not run yet: nothing to
// read, room to write, no line event.
FakePortState::FakePortState()
    : readReady_(zk::CreateEvent(true, false)), writeReady_(zk::CreateEvent(true, true)),
      lineEvent_(zk::CreateEvent(true, false)) {}

// The caller holds mutex_. The objects are recomputed from the fields rather than toggled, so an
// extra call does no harm and a setter need not know which object its field affects.
void FakePortState::UpdateObjectsLocked() {
    auto set = [](const zk::UniqueHandle& h, bool on) {
        if (on)
            zk::SetEvent(h.get());
        else
            zk::ResetEvent(h.get());
    };
    set(readReady_, vanished_ || !rx_.empty());
    set(writeReady_, vanished_ || writeLimit_ > 0);
    // Arming is one-shot and stays pending while the transmitter is held, so the
    // HoldTransmitter(false) that releases it raises the event here. This precedes the line
    // event's update so that the new bit signals in the same pass.
    if (txEmptyArmed_ && !holdTransmitter_) {
        txEmptyArmed_ = false;
        events_ |= kEventTxEmpty;
    }
    set(lineEvent_, (events_ & mask_) != 0);
    changed_.notify_all();
}

void FakePortState::Feed(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    rx_.insert(rx_.end(), bytes.begin(), bytes.end());
    // An empty feed leaves the receive event alone, as nothing arrived.
    if (!bytes.empty())
        events_ |= kEventRxChar;
    UpdateObjectsLocked();
}

void FakePortState::SetModem(uint32_t bits, bool raise) {
    std::lock_guard lock(mutex_);
    // Compares with the old modem_, so it must come before the assignment. The XOR keeps inputs
    // that changed either way: going from CTS to CTS and DSR raises DSR alone, and dropping CTS
    // raises CTS. The modem bits go into events_ unchanged, so both share one numbering.
    if (raise)
        events_ |= (bits ^ modem_) & (kModemCts | kModemDsr | kModemDcd | kModemRing);
    modem_ = bits;
    UpdateObjectsLocked();
}

void FakePortState::RaiseEvents(uint32_t events) {
    std::lock_guard lock(mutex_);
    events_ |= events;
    UpdateObjectsLocked();
}

void FakePortState::AddLineErrors(uint32_t errors) {
    std::lock_guard lock(mutex_);
    errors_ |= errors;
    // A break and the other errors raise separate events, so a call with both kinds raises both.
    events_ |= (errors & kLineBreak) ? kEventBreak : 0;
    events_ |= (errors & ~kLineBreak) ? kEventError : 0;
    UpdateObjectsLocked();
}

void FakePortState::SetWriteLimit(size_t limit) {
    std::lock_guard lock(mutex_);
    writeLimit_ = limit;
    UpdateObjectsLocked();
}

void FakePortState::HoldTransmitter(bool hold) {
    std::lock_guard lock(mutex_);
    holdTransmitter_ = hold;
    UpdateObjectsLocked();
}

// Nothing resets this flag, so a port opened later on the same state fails as well. Both readiness
// objects become set, which wakes a waiting thread to meet the error in its next call.
void FakePortState::Vanish() {
    std::lock_guard lock(mutex_);
    vanished_ = true;
    UpdateObjectsLocked();
}

void FakePortState::DelayReads(uint32_t ms) {
    std::lock_guard lock(mutex_);
    readDelayMs_ = ms;
}

// With AFTER 2, two DTR or RTS switches pass and the third and later ones fail, until this is
// called again.
void FakePortState::FailLineSwitches(uint32_t code, size_t after) {
    std::lock_guard lock(mutex_);
    lineSwitchError_ = code;
    lineSwitchesToPass_ = after;
}

std::vector<std::vector<uint8_t>> FakePortState::WriteCalls() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<size_t> FakePortState::WriteSizes() const {
    std::lock_guard lock(mutex_);
    return writeSizes_;
}

std::vector<uint8_t> FakePortState::Written() const {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> all;
    for (const auto& w : writes_)
        all.insert(all.end(), w.begin(), w.end());
    return all;
}

std::vector<FakeLineChange> FakePortState::LineChanges() const {
    std::lock_guard lock(mutex_);
    return lineChanges_;
}

LineSettings FakePortState::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

uint32_t FakePortState::EventMask() const {
    std::lock_guard lock(mutex_);
    return mask_;
}

uint32_t FakePortState::PurgeCount() const {
    std::lock_guard lock(mutex_);
    return purges_;
}

bool FakePortState::Opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

bool FakePortState::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

// PRED must read the fields directly: the getters lock mutex_, which is not recursive. A condition
// that already holds returns at once, and on timeout the result is PRED's last value.
bool FakePortState::WaitFor(const std::function<bool()>& pred, uint32_t ms) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

bool FakePortState::WaitForWritten(size_t bytes, uint32_t ms) const {
    return WaitFor(
        [&] {
            // Adds up the sizes here because Written() would lock the mutex that WaitFor already
            // holds.
            size_t n = 0;
            for (const auto& w : writes_)
                n += w.size();
            return n >= bytes;
        },
        ms);
}

// Counts calls that took no bytes too, since Write records the requested size even at limit 0.
bool FakePortState::WaitForWriteCalls(size_t calls, uint32_t ms) const {
    return WaitFor([&] { return writeSizes_.size() >= calls; }, ms);
}

bool FakePortState::WaitForLineChanges(size_t changes, uint32_t ms) const {
    return WaitFor([&] { return lineChanges_.size() >= changes; }, ms);
}

bool FakePortState::WaitForClosed(uint32_t ms) const {
    return WaitFor([&] { return closed_; }, ms);
}

class FakeSerialPort : public Port {
public:
    FakeSerialPort(std::shared_ptr<FakePortState> state, std::string path)
        : s_(std::move(state)), path_(std::move(path)) {
        // Clearing closed_ lets a state be opened again after Close; earlier writes and line
        // changes stay recorded.
        std::lock_guard lock(s_->mutex_);
        s_->opened_ = true;
        s_->closed_ = false;
    }
    ~FakeSerialPort() override { Close(); }

    const std::string& Path() const override { return path_; }
    int Descriptor() const override {
        std::lock_guard lock(s_->mutex_);
        return s_->closed_ ? -1 : 1000;
    }
    bool HasModemLines() const override { return true; }

    long Read(void* buffer, size_t size) override {
        size_t n = 0;
        uint32_t delayMs = 0;
        {
            std::lock_guard lock(s_->mutex_);
            if (!Usable())
                return -1;
            // With 10 bytes queued and room for 4, 4 are taken and 6 stay, so the read object
            // remains set. An empty queue gives 0, distinct from the -1 of an unusable port.
            n = std::min(size, s_->rx_.size());
            std::copy_n(s_->rx_.begin(), n, static_cast<uint8_t*>(buffer));
            s_->rx_.erase(s_->rx_.begin(), s_->rx_.begin() + static_cast<long>(n));
            s_->UpdateObjectsLocked();
            delayMs = n > 0 ? s_->readDelayMs_ : 0;
        }
        // Sleeps after the lock is released, so the test can feed or inspect the state meanwhile.
        // The bytes have already left the queue and no longer count as waiting.
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        return static_cast<long>(n);
    }
    long Write(const void* data, size_t size) override {
        std::lock_guard lock(s_->mutex_);
        if (!Usable())
            return -1;
        // The limit applies to each call and is not used up. At limit 3, a write of 8 bytes
        // records 3 bytes and the size 8, and returns 3.
        size_t n = std::min(size, s_->writeLimit_);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        s_->writes_.emplace_back(p, p + n);
        s_->writeSizes_.push_back(size);
        s_->UpdateObjectsLocked();
        return static_cast<long>(n);
    }
    bool BytesWaiting(uint32_t* count) override {
        std::lock_guard lock(s_->mutex_);
        if (!Usable())
            return false;
        *count = static_cast<uint32_t>(s_->rx_.size());
        return true;
    }
    // The state owns the handles, so they stay valid after this port is destroyed, for as long as
    // the state lives.
    zk::Handle ReadReadiness() override { return s_->readReady_.get(); }
    zk::Handle WriteReadiness() override { return s_->writeReady_.get(); }

    bool SetEventMask(uint32_t mask) override {
        std::lock_guard lock(s_->mutex_);
        if (!Usable())
            return false;
        // Events raised earlier under a narrower mask are still pending, so widening the mask can
        // signal the line event at once.
        s_->mask_ = mask;
        s_->UpdateObjectsLocked();
        return true;
    }
    zk::Handle LineEvent() override { return s_->lineEvent_.get(); }
    uint32_t TakeEvents() override {
        std::lock_guard lock(s_->mutex_);
        uint32_t e = s_->events_ & s_->mask_;
        // Clears the events outside the mask too; a later mask change does not bring them back.
        s_->events_ = 0;
        s_->UpdateObjectsLocked();
        return e;
    }
    bool ArmTransmitterEmpty() override {
        std::lock_guard lock(s_->mutex_);
        if (!Usable())
            return false;
        // If the transmitter is not held, the update below raises the event within this call.
        s_->txEmptyArmed_ = true;
        s_->UpdateObjectsLocked();
        return true;
    }
    bool TransmitterEmpty(bool* empty) override {
        std::lock_guard lock(s_->mutex_);
        if (!Usable())
            return false;
        *empty = !s_->holdTransmitter_;
        return true;
    }
    bool GetModemStatus(uint32_t* status) override {
        std::lock_guard lock(s_->mutex_);
        if (!Usable())
            return false;
        *status = s_->modem_;
        return true;
    }
    bool TakeLineErrors(uint32_t* errors) override {
        std::lock_guard lock(s_->mutex_);
        if (!Usable())
            return false;
        *errors = s_->errors_;
        s_->errors_ = 0;
        return true;
    }
    bool SetDtr(bool on) override { return Switch('D', on); }
    bool SetRts(bool on) override { return Switch('R', on); }
    // Goes straight to Line, so FailLineSwitches does not affect breaks.
    bool SetBreak(bool on) override { return Line('B', on); }
    bool ResumeOutput() override { return Check(); }
    bool Purge(bool transmit, bool receive) override {
        std::lock_guard lock(s_->mutex_);
        if (!Usable())
            return false;
        // Counts a purge of either direction. There is no transmit queue to empty, as Write
        // records its bytes immediately.
        ++s_->purges_;
        if (receive)
            s_->rx_.clear();
        (void)transmit;
        s_->UpdateObjectsLocked();
        return true;
    }
    bool ApplySettings(const LineSettings& settings) override {
        std::lock_guard lock(s_->mutex_);
        if (!Usable())
            return false;
        // Refused settings leave the previous ones in force; 5 data bits is the lowest count
        // accepted.
        if (settings.dataBits < 5 || settings.stopBits == 1) {
            zk::SetLastError(zk::kErrorNotSupported);
            return false;
        }
        s_->settings_ = settings;
        return true;
    }
    bool GetSettings(LineSettings* settings) override {
        std::lock_guard lock(s_->mutex_);
        if (!Usable())
            return false;
        *settings = s_->settings_;
        return true;
    }
    bool GetQueueSizes(QueueSizes* sizes) override {
        if (!Check())
            return false;
        *sizes = QueueSizes{};
        return true;
    }
    bool SetQueueSizes(uint32_t, uint32_t) override { return Check(); }
    void Close() override {
        std::lock_guard lock(s_->mutex_);
        s_->closed_ = true;
        s_->opened_ = false;
        // With no mask, the update resets the line event whatever is pending; it also wakes
        // WaitForClosed.
        s_->mask_ = 0;
        s_->UpdateObjectsLocked();
    }

private:
    // Under the lock: false with kErrorInvalidHandle once vanished or closed.
    bool Usable() {
        if (s_->vanished_ || s_->closed_) {
            zk::SetLastError(zk::kErrorInvalidHandle);
            return false;
        }
        return true;
    }
    // Takes the lock itself, so a method that already holds it must call Usable instead.
    bool Check() {
        std::lock_guard lock(s_->mutex_);
        return Usable();
    }
    // A DTR or RTS switch: fails with the state's error when one is set.
    bool Switch(char line, bool on) {
        {
            // This lock must end before Line takes the same mutex. DTR and RTS share the
            // countdown: with one switch left to pass, a DTR change uses it and the next RTS
            // change fails unrecorded. An unusable port falls through to Line, which reports the
            // error.
            std::lock_guard lock(s_->mutex_);
            if (Usable() && s_->lineSwitchError_ != 0) {
                if (s_->lineSwitchesToPass_ == 0) {
                    zk::SetLastError(s_->lineSwitchError_);
                    return false;
                }
                --s_->lineSwitchesToPass_;
            }
        }
        return Line(line, on);
    }
    bool Line(char line, bool on) {
        std::lock_guard lock(s_->mutex_);
        if (!Usable())
            return false;
        // Records each accepted call, even one that repeats the line's present level.
        s_->lineChanges_.push_back({line, on, std::chrono::steady_clock::now()});
        s_->UpdateObjectsLocked();
        return true;
    }

    std::shared_ptr<FakePortState> s_;
    std::string path_;
};

std::unique_ptr<Port> MakeFakePort(std::shared_ptr<FakePortState> state, const std::string& path) {
    return std::make_unique<FakeSerialPort>(std::move(state), path);
}

namespace {

std::mutex g_registryMutex;
// Callers hold g_registryMutex while they use the returned map.
std::map<std::string, std::shared_ptr<FakePortState>>& Registry() {
    static std::map<std::string, std::shared_ptr<FakePortState>> registry;
    return registry;
}

} // namespace

std::unique_ptr<Port> OpenFakePort(const char* name, bool, uint32_t* error) {
    std::shared_ptr<FakePortState> state;
    {
        // The lock covers the lookup alone; the copied pointer keeps the state alive if the
        // registry is cleared meanwhile.
        std::lock_guard lock(g_registryMutex);
        auto it = Registry().find(name);
        if (it != Registry().end())
            state = it->second;
    }
    if (!state) {
        *error = zk::kErrorFileNotFound;
        return nullptr;
    }
    if (state->Opened()) {
        *error = zk::kErrorAccessDenied;
        return nullptr;
    }
    return MakeFakePort(state, name);
}

void RegisterFakePort(const std::string& name, std::shared_ptr<FakePortState> state) {
    std::lock_guard lock(g_registryMutex);
    // Registering a name again replaces its state for later opens; a port already open keeps the
    // old one.
    Registry()[name] = std::move(state);
}

void ClearFakePorts() {
    std::lock_guard lock(g_registryMutex);
    // Drops the registry's references alone, so open ports and states held by a test stay valid.
    Registry().clear();
}

} // namespace zorvik::test
