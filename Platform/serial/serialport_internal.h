// Serial platform layer, inside: the pieces the port is built from. The line configuration
// (lineconfig.cpp) works on the kernel's termios2 and so keeps <asm/termbits.h> to itself; the
// line state queries (linestate.cpp) serve both the port and its watch thread (linewatch.cpp).
#pragma once

#include "Platform/serial/serialport.h"

#include <cstdint>

namespace zk::serial::detail {

// A code for an errno the named codes do not cover: a device that does not work.
inline constexpr uint32_t kErrorGenFailure = 31;

// The Win32-numbered code for a system errno.
uint32_t ErrorFromErrno(int err);
// Whether ERR is how a driver answers a request for a line or facility it does not have (a
// pseudo-terminal's modem lines), rather than a failure.
bool IsNoSuchLine(int err);
// Whether ERR says the device is gone (hung up, unplugged).
bool IsVanished(int err);

// Line configuration. Each returns 0 or a Win32-numbered code.
// Switches the line to raw binary mode (no echo, no line editing, no special characters, no
// output processing, reads return what is there), receiver on, modem control of the local
// line off. KEEPLINE keeps rate, framing and flow control as the driver has them; otherwise the
// line gets eight data bits, no parity and no XON/XOFF at its rate and hardware handshake.
uint32_t MakeRaw(int fd, bool keepLine);
// Reads the rate, framing and flow control the driver holds into SETTINGS (the fields kept only
// are left as they are).
uint32_t ReadLineSettings(int fd, LineSettings* settings);
// Checks SETTINGS for what any line can make (kErrorNotSupported, kErrorInvalidParameter).
uint32_t ValidateLineSettings(const LineSettings& settings);
// Makes SETTINGS on the line, all of them or none: the driver's answer is read back and, where
// it did not take a setting, the old settings are restored and kErrorNotSupported returned.
// FRAMED false is a line without framing of its own (a pseudo-terminal forces eight data bits
// and no parity whatever is asked): data bits and parity are then not checked.
uint32_t WriteLineSettings(int fd, const LineSettings& settings, bool framed);

// The driver's line-error counters.
struct LineCounters {
    int frame = 0;
    int overrun = 0; // hardware overrun and receive queue overflow together
    int parity = 0;
    int brk = 0;
};

// What a port's driver has, found once at open.
struct LineCaps {
    bool modemLines = false; // TIOCMGET works
    bool counters = false;   // TIOCGICOUNT works
    bool lineStatus = false; // TIOCSERGETLSR works
};

// Line state queries; each returns 0 or an errno.
LineCaps ProbeLineCaps(int fd, int* err);
int ReadModemStatus(int fd, const LineCaps& caps, uint32_t* status);
int ReadLineCounters(int fd, const LineCaps& caps, LineCounters* counters);
int ReadTransmitterEmpty(int fd, const LineCaps& caps, bool* empty);
// The kLine... bits for the counters that grew from BEFORE to AFTER.
uint32_t LineErrorBits(const LineCounters& before, const LineCounters& after);

} // namespace zk::serial::detail
