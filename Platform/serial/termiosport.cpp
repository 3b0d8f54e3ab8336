// Serial platform layer: a port on a terminal device — open by name or adopt, data, output lines,
// modem inputs, line errors, purge and line settings.
#include "Platform/serial/linewatch.h"
#include "Platform/serial/serialport_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace zk::serial {

namespace {

using detail::ErrorFromErrno;
using detail::IsNoSuchLine;
using detail::IsVanished;
using detail::LineCaps;
using detail::LineCounters;

int Control(int fd, unsigned long request, const void* argument) {
    for (;;) {
        if (ioctl(fd, request, argument) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

void Report(uint32_t* error, uint32_t code) {
    if (error)
        *error = code;
    SetLastError(code);
}

// The line as the port's driver tells it.
class DriverLine final : public detail::LineSource {
public:
    DriverLine(int fd, const LineCaps& caps) : fd_(fd), caps_(caps) {}
    int ModemStatus(uint32_t* status) override {
        return detail::ReadModemStatus(fd_, caps_, status);
    }
    int Counters(LineCounters* counters) override {
        return detail::ReadLineCounters(fd_, caps_, counters);
    }
    int TransmitterEmpty(bool* empty) override {
        return detail::ReadTransmitterEmpty(fd_, caps_, empty);
    }

private:
    const int fd_;
    const LineCaps caps_;
};

class TermiosPort final : public Port {
public:
    TermiosPort(int fd, std::string path, bool readWrite, bool adopted, const LineCaps& caps)
        : path_(std::move(path)), fd_(fd), pollFd_(fd), readWrite_(readWrite), adopted_(adopted),
          caps_(caps) {}

    ~TermiosPort() override {
        TermiosPort::Close();
        watch_.reset();
        for (Handle h : {readReady_, writeReady_, lineEvent_}) {
            if (h)
                CloseHandle(h);
        }
        if (pollFd_ >= 0)
            close(pollFd_);
    }

    // The rest of the set-up; 0 or a Win32-numbered code.
    uint32_t Start() {
        if (readWrite_) {
            if (uint32_t code = detail::MakeRaw(fd_, adopted_))
                return code;
        }
        if (uint32_t code = detail::ReadLineSettings(fd_, &settings_))
            return code;
        if (int err = detail::ReadLineCounters(fd_, caps_, &errorBase_))
            return ErrorFromErrno(err);
        readReady_ = CreateReadinessObject(fd_, POLLIN);
        writeReady_ = CreateReadinessObject(fd_, POLLOUT);
        lineEvent_ = CreateEvent(true, false);
        if (!readReady_ || !writeReady_ || !lineEvent_)
            return kErrorNotEnoughMemory;
        line_ = std::make_unique<DriverLine>(fd_, caps_);
        watch_ = std::make_unique<detail::LineWatch>(fd_, caps_, *line_, lineEvent_);
        return kErrorSuccess;
    }

    const std::string& Path() const override { return path_; }
    int Descriptor() const override { return fd_; }
    bool HasModemLines() const override { return caps_.modemLines; }

    long Read(void* buffer, size_t size) override {
        if (!Usable())
            return -1;
        long n = ReadSome(buffer, size);
        watch_->NoteRead();
        return n;
    }

    long Write(const void* data, size_t size) override {
        if (!Usable())
            return -1;
        if (!readWrite_) {
            SetLastError(kErrorAccessDenied);
            return -1;
        }
        if (size == 0)
            return 0;
        for (;;) {
            ssize_t n = write(fd_, data, size);
            if (n >= 0)
                return static_cast<long>(n);
            if (errno == EAGAIN)
                return 0;
            if (errno != EINTR) {
                Check(errno);
                return -1;
            }
        }
    }

    bool BytesWaiting(uint32_t* count) override {
        int n = 0;
        if (!Usable() || !Check(Control(fd_, FIONREAD, &n)))
            return false;
        *count = static_cast<uint32_t>(n);
        // A reader that finds nothing to read has seen the bytes-arrived report through.
        if (n == 0)
            watch_->NoteRead();
        return true;
    }

    Handle ReadReadiness() override { return readReady_; }
    Handle WriteReadiness() override { return writeReady_; }

    bool SetEventMask(uint32_t mask) override {
        return Usable() && CheckCode(watch_->SetMask(mask));
    }
    Handle LineEvent() override { return lineEvent_; }
    uint32_t TakeEvents() override { return watch_ ? watch_->Take() : 0; }
    bool ArmTransmitterEmpty() override {
        return Usable() && CheckCode(watch_->ArmTransmitterEmpty());
    }
    bool TransmitterEmpty(bool* empty) override {
        return Usable() && Check(detail::ReadTransmitterEmpty(fd_, caps_, empty));
    }

    bool GetModemStatus(uint32_t* status) override {
        return Usable() && Check(detail::ReadModemStatus(fd_, caps_, status));
    }

    bool TakeLineErrors(uint32_t* errors) override {
        LineCounters now;
        if (!Usable() || !Check(detail::ReadLineCounters(fd_, caps_, &now)))
            return false;
        *errors = detail::LineErrorBits(errorBase_, now);
        errorBase_ = now;
        return true;
    }

    bool SetDtr(bool on) override { return SetModemLine(TIOCM_DTR, on); }
    bool SetRts(bool on) override { return SetModemLine(TIOCM_RTS, on); }

    bool SetBreak(bool on) override {
        if (!Usable())
            return false;
        int err = Control(fd_, on ? TIOCSBRK : TIOCCBRK, nullptr);
        // A line without break control has nothing to change.
        if (err != 0 && !caps_.modemLines && IsNoSuchLine(err))
            return true;
        return Check(err);
    }

    bool ResumeOutput() override { return Usable() && Check(tcflow(fd_, TCOON) == 0 ? 0 : errno); }

    bool Purge(bool transmit, bool receive) override {
        if (!Usable())
            return false;
        if (!transmit && !receive)
            return true;
        int queue = transmit && receive ? TCIOFLUSH : (transmit ? TCOFLUSH : TCIFLUSH);
        if (!Check(tcflush(fd_, queue) == 0 ? 0 : errno))
            return false;
        if (receive)
            watch_->NoteRead();
        return true;
    }

    bool ApplySettings(const LineSettings& settings) override {
        if (!Usable() || !CheckCode(detail::WriteLineSettings(fd_, settings, caps_.modemLines)))
            return false;
        settings_ = settings;
        return true;
    }

    bool GetSettings(LineSettings* settings) override {
        if (!Usable())
            return false;
        *settings = settings_;
        return true;
    }

    bool GetQueueSizes(QueueSizes* sizes) override {
        if (!Usable())
            return false;
        *sizes = queues_;
        return true;
    }

    bool SetQueueSizes(uint32_t receive, uint32_t transmit) override {
        if (!Usable())
            return false;
        queues_.receive = receive;
        queues_.transmit = transmit;
        return true;
    }

    // Forgets the descriptor without closing it (a failed adoption leaves it to its owner).
    void Release() {
        if (watch_)
            watch_->Stop();
        fd_ = -1;
        pollFd_ = -1;
    }

    void Close() override {
        if (fd_ < 0)
            return;
        if (watch_)
            watch_->Stop();
        Control(fd_, TIOCNXCL, nullptr);
        // The readiness objects keep looking at this descriptor number: /dev/null takes it over,
        // always ready, so that a waiter wakes and its next call finds the port closed, and the
        // number is not handed to another file while they exist.
        int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0 && dup3(null, fd_, O_CLOEXEC) >= 0) {
            close(null);
        } else {
            if (null >= 0)
                close(null);
            close(fd_);
            pollFd_ = -1;
        }
        fd_ = -1;
    }

private:
    long ReadSome(void* buffer, size_t size) {
        for (;;) {
            ssize_t n = read(fd_, buffer, size);
            if (n > 0 || (n == 0 && size == 0))
                return static_cast<long>(n);
            if (n == 0)
                return Vanish(); // a terminal in raw mode reads 0 bytes only once hung up
            if (errno == EAGAIN)
                return 0;
            if (errno != EINTR) {
                Check(errno);
                return -1;
            }
        }
    }

    bool Usable() {
        if (fd_ >= 0 && !vanished_)
            return true;
        SetLastError(kErrorInvalidHandle);
        return false;
    }

    long Vanish() {
        vanished_ = true;
        SetLastError(kErrorInvalidHandle);
        return -1;
    }

    // True for ERR 0; else sets the last error (and marks a vanished port) and returns false.
    bool Check(int err) {
        if (err == 0)
            return true;
        if (IsVanished(err)) {
            Vanish();
            return false;
        }
        SetLastError(ErrorFromErrno(err));
        return false;
    }

    bool CheckCode(uint32_t code) {
        if (code == kErrorSuccess)
            return true;
        if (code == kErrorInvalidHandle)
            vanished_ = true;
        SetLastError(code);
        return false;
    }

    bool SetModemLine(int line, bool on) {
        if (!Usable())
            return false;
        if (!caps_.modemLines)
            return true;
        return Check(Control(fd_, on ? TIOCMBIS : TIOCMBIC, &line));
    }

    std::string path_;
    int fd_;
    int pollFd_; // the number the readiness objects look at; stays open until destruction
    bool readWrite_;
    bool adopted_; // the line settings of an adopted descriptor are left as they are
    LineCaps caps_;
    bool vanished_ = false;
    Handle readReady_ = nullptr;
    Handle writeReady_ = nullptr;
    Handle lineEvent_ = nullptr;
    std::unique_ptr<DriverLine> line_;
    std::unique_ptr<detail::LineWatch> watch_; // destroyed before line_
    LineSettings settings_;
    QueueSizes queues_;
    LineCounters errorBase_;
};

// Finds what the driver of FD has and sets the port up; null with *ERROR on failure, FD then
// closed unless ADOPTED.
std::unique_ptr<Port> MakePort(int fd, std::string path, bool readWrite, bool adopted,
                               uint32_t* error) {
    int err = 0;
    LineCaps caps = detail::ProbeLineCaps(fd, &err);
    // A device that fails the probe has no working port behind it (a serial device node without
    // its hardware answers EIO).
    uint32_t code =
        err == 0 ? kErrorSuccess : (IsVanished(err) ? kErrorFileNotFound : ErrorFromErrno(err));
    auto port = std::make_unique<TermiosPort>(fd, std::move(path), readWrite, adopted, caps);
    if (code == kErrorSuccess)
        code = port->Start();
    if (code != kErrorSuccess) {
        if (adopted)
            port->Release();
        port.reset();
        Report(error, code);
        return nullptr;
    }
    Report(error, kErrorSuccess);
    return port;
}

// The code for a failed open() of a device path.
uint32_t OpenError(int err) {
    // No hardware behind the node (ENXIO, ENODEV, or EIO from a UART that is not there).
    if (IsVanished(err))
        return kErrorFileNotFound;
    return ErrorFromErrno(err);
}

} // namespace

std::unique_ptr<Port> OpenPort(const std::string& name, bool readWrite, uint32_t* error) {
    std::string path = DevicePath(name);
    if (path.empty()) {
        Report(error, kErrorFileNotFound);
        return nullptr;
    }
    // Only a character device is opened at all: opening other files can have effects of its own.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        Report(error, OpenError(errno));
        return nullptr;
    }
    if (!S_ISCHR(st.st_mode)) {
        Report(error, kErrorFileNotFound);
        return nullptr;
    }
    int flags = (readWrite ? O_RDWR : O_RDONLY) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd;
    do {
        fd = open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Report(error, OpenError(errno));
        return nullptr;
    }
    uint32_t code = kErrorSuccess;
    if (!isatty(fd)) {
        code = kErrorFileNotFound;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another open of the device holds it. TIOCEXCL alone would not tell: root ignores it.
        code = errno == EWOULDBLOCK ? kErrorAccessDenied : ErrorFromErrno(errno);
    } else if (int err = Control(fd, TIOCEXCL, nullptr); err != 0 && !IsNoSuchLine(err)) {
        code = OpenError(err);
    }
    if (code != kErrorSuccess) {
        close(fd);
        Report(error, code);
        return nullptr;
    }
    return MakePort(fd, std::move(path), readWrite, false, error);
}

std::unique_ptr<Port> AdoptPort(int fd, const std::string& displayName, uint32_t* error) {
    if (fd < 0 || !isatty(fd)) {
        Report(error, kErrorInvalidParameter);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (!(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)) {
        Report(error, ErrorFromErrno(errno));
        return nullptr;
    }
    auto port = MakePort(fd, displayName, (flags & O_ACCMODE) == O_RDWR, true, error);
    if (!port)
        fcntl(fd, F_SETFL, flags);
    return port;
}

} // namespace zk::serial
