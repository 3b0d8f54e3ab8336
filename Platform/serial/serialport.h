// Serial platform layer: what the serial port library needs of one port, on termios.
//
// A Port is an open terminal device driven without blocking: reads and writes take what the
// driver has or can take at once, and waitable objects of the kernel layer (Platform/kernel)
// tell when reading, writing or a line event is due, so that one I/O thread can wait for all of
// them together with its own events and timers in a single WaitForMultipleObjects.
//
// Ports without modem lines (pseudo-terminals, some USB adapters): the output-line calls succeed
// and change nothing, the modem inputs read as off, no line events come, and the line-error
// counters read as zero. HasModemLines() tells which kind a port is.
//
// Errors: every call that can fail returns false (or null) and leaves a Win32-numbered code in
// *error or in the calling thread's last-error value of the kernel layer, as documented per call:
//   kErrorFileNotFound (2)     no such port
//   kErrorAccessDenied (5)     no permission, or the port is held by another process or handle
//   kErrorInvalidHandle (6)    the port has vanished (adapter pulled out, far side of a
//                              pseudo-terminal closed) or was closed
//   kErrorNotSupported (50)    the driver cannot make this setting at all
//   kErrorInvalidParameter (87) a value out of range, or an adopted descriptor that is no terminal
// and otherwise the code nearest to the system's errno.
//
// Threads: a Port is used by one thread at a time (the library's I/O thread); the waitable
// objects it hands out may be waited on by that thread only. Helper threads the port starts for
// itself (modem line watch, transmitter-empty watch) end in its destructor.
//
// The waitable objects belong to the port and stay valid until it is destroyed (do not close
// them); after Close they stay signalled, and the next call fails with kErrorInvalidHandle.
#pragma once

#include "Platform/kernel/kernel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zk::serial {

// Line events, by their bit in the status word of the serial library.
inline constexpr uint32_t kEventRxChar = 0x0001;  // bytes arrived
inline constexpr uint32_t kEventTxEmpty = 0x0004; // the transmitter has sent every byte
inline constexpr uint32_t kEventCts = 0x0008;     // CTS changed
inline constexpr uint32_t kEventDsr = 0x0010;     // DSR changed
inline constexpr uint32_t kEventDcd = 0x0020;     // DCD changed
inline constexpr uint32_t kEventBreak = 0x0040;   // a break was received
inline constexpr uint32_t kEventError = 0x0080;   // a line error (framing, overrun, parity)
inline constexpr uint32_t kEventRing = 0x0100;    // ring indicator changed

// Modem inputs, by their bit in the status word.
inline constexpr uint32_t kModemCts = 0x0008;
inline constexpr uint32_t kModemDsr = 0x0010;
inline constexpr uint32_t kModemDcd = 0x0020;
inline constexpr uint32_t kModemRing = 0x0100;

// Line errors, by their bit in the status word.
inline constexpr uint32_t kLineBreak = 0x0040;
inline constexpr uint32_t kLineFraming = 0x0200;
inline constexpr uint32_t kLineOverrun = 0x0400;
inline constexpr uint32_t kLineParity = 0x0800;

// The settings of a line. Fields Linux cannot make are accepted and kept: they come back from
// GetSettings as they were given, and have no effect on the line.
struct LineSettings {
    uint32_t baudRate = 9600; // any rate the driver takes; non-standard ones through BOTHER
    uint8_t dataBits = 8;     // 5 to 8
    uint8_t parity = 0;       // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t stopBits = 0;     // 0 one, 2 two (1, one and a half, cannot be made)
    bool parityCheck = false; // check and mark parity on input
    bool rtsCtsHandshake = false;
    bool dtrDsrHandshake = false; // kept only: Linux has no DTR/DSR flow control
    bool xonXoffOutput = false;   // transmit stops on XOFF, goes on at XON
    bool xonXoffInput = false;    // the driver sends XOFF/XON when its queue fills/drains
    uint8_t xonChar = 0x11;
    uint8_t xoffChar = 0x13;
    uint16_t xonLimit = 0;  // kept only: the driver's thresholds are fixed
    uint16_t xoffLimit = 0; // kept only
};

// Queue sizes as the driver reports them; SetQueueSizes is kept only (a termios driver's buffers
// have fixed sizes).
struct QueueSizes {
    uint32_t receive = 4096;
    uint32_t transmit = 4096;
    uint32_t maxReceive = 0; // 0: no maximum given
    uint32_t maxTransmit = 0;
};

class Port {
public:
    virtual ~Port() = default;

    // The device path the port was opened from ("/dev/ttyS0"), or the display name of an
    // adopted descriptor.
    virtual const std::string& Path() const = 0;
    // The descriptor (for the library's port-handle query); -1 once closed.
    virtual int Descriptor() const = 0;
    // False for a port without modem lines (see above).
    virtual bool HasModemLines() const = 0;

    // Data. Read takes up to SIZE bytes the driver holds and returns their number, 0 when none
    // are there; Write gives the driver as many of SIZE bytes as it takes at once and returns
    // their number, 0 when its queue is full. -1 on failure (kErrorInvalidHandle once the port
    // has vanished; the failure is reported only once, later calls fail the same way quietly).
    virtual long Read(void* buffer, size_t size) = 0;
    virtual long Write(const void* data, size_t size) = 0;
    // Bytes the driver holds for reading (FIONREAD).
    virtual bool BytesWaiting(uint32_t* count) = 0;
    // Waitable objects: signalled while the port can be read (or has an error or hang-up, so
    // that the next Read reports it), while it can be written to.
    virtual Handle ReadReadiness() = 0;
    virtual Handle WriteReadiness() = 0;

    // Line events. SetEventMask chooses the kEvent... bits to watch (0 stops watching); the line
    // event object (manual-reset) is set when a watched event happened and stays set until
    // TakeEvents returns and clears the events that happened since the last call. kEventTxEmpty
    // comes once after each ArmTransmitterEmpty, when every byte written so far has left (if the
    // mask has it). kEventRxChar comes again after TakeEvents once the reader has looked at the
    // input (Read, BytesWaiting finding nothing, Purge of reception).
    virtual bool SetEventMask(uint32_t mask) = 0;
    virtual Handle LineEvent() = 0;
    virtual uint32_t TakeEvents() = 0;
    virtual bool ArmTransmitterEmpty() = 0;
    // Whether every byte written so far has left the transmitter.
    virtual bool TransmitterEmpty(bool* empty) = 0;

    // Modem inputs as kModem... bits (0 on a port without modem lines).
    virtual bool GetModemStatus(uint32_t* status) = 0;
    // Line errors (kLine... bits) that happened since the last call, from the driver's counters.
    virtual bool TakeLineErrors(uint32_t* errors) = 0;

    // Output lines and break.
    virtual bool SetDtr(bool on) = 0;
    virtual bool SetRts(bool on) = 0;
    virtual bool SetBreak(bool on) = 0;
    // Lets output go on after a received XOFF held it (tcflow TCOON).
    virtual bool ResumeOutput() = 0;

    // Drops what the driver holds to send and/or what it has received (tcflush).
    virtual bool Purge(bool transmit, bool receive) = 0;

    // Line settings: Apply makes all of them or none (kErrorNotSupported for 4 data bits or one
    // and a half stop bits, kErrorInvalidParameter for other values out of range, the driver's
    // refusal otherwise); Get returns the settings in force with the kept-only fields as given.
    virtual bool ApplySettings(const LineSettings& settings) = 0;
    virtual bool GetSettings(LineSettings* settings) = 0;
    virtual bool GetQueueSizes(QueueSizes* sizes) = 0;
    virtual bool SetQueueSizes(uint32_t receive, uint32_t transmit) = 0;

    // Closes the descriptor (also an adopted one); later calls fail with kErrorInvalidHandle.
    virtual void Close() = 0;
};

// The device path of a port name: "COMn" is /dev/ttyS(n-1), a name beginning with '/' is a
// device path as it stands, a leading "\\.\" is stripped first. Empty for a name that names no
// port this way.
std::string DevicePath(const std::string& name);

// Opens the port NAME for exclusive access (TIOCEXCL; a port another process holds is refused
// with kErrorAccessDenied), in raw mode, without blocking, without becoming the controlling
// terminal. READWRITE false opens it for the line status only. Null with *ERROR on failure:
// kErrorFileNotFound for a name that names no port or a path that is no terminal.
std::unique_ptr<Port> OpenPort(const std::string& name, bool readWrite, uint32_t* error);

// Takes over the open descriptor FD after checking that it is a terminal (kErrorInvalidParameter
// otherwise); DISPLAYNAME is what Path() returns. The port closes FD when it is destroyed.
std::unique_ptr<Port> AdoptPort(int fd, const std::string& displayName, uint32_t* error);

} // namespace zk::serial
