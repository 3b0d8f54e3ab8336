// Serial platform layer: the line's rate, framing and flow control on the kernel's termios2,
// which takes any rate the driver can make (BOTHER). <asm/termbits.h> defines its own termios and
// so cannot meet <termios.h>: this file alone includes it.
#include "Platform/serial/serialport_internal.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>
#include <cstdlib>
#include <sys/ioctl.h>

namespace zk::serial::detail {

namespace {

struct StandardRate {
    uint32_t rate;
    tcflag_t code;
};
// The rates with a code of their own: drivers that know no BOTHER still take these.
constexpr StandardRate kStandardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000}};

// A rate the driver reads back counts as taken within this many parts in a thousand (drivers
// may report the rate their divisor makes).
constexpr uint64_t kRateTolerancePerMille = 20;

int Get(int fd, termios2* t) {
    for (;;) {
        if (ioctl(fd, TCGETS2, t) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

int Set(int fd, const termios2& t) {
    for (;;) {
        if (ioctl(fd, TCSETS2, &t) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

void SetRate(termios2* t, uint32_t rate) {
    tcflag_t code = BOTHER;
    for (const StandardRate& s : kStandardRates) {
        if (s.rate == rate)
            code = s.code;
    }
    t->c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t->c_cflag |= code;
    t->c_ispeed = rate;
    t->c_ospeed = rate;
}

bool RateTaken(uint32_t asked, uint32_t got) {
    uint64_t diff = asked > got ? asked - got : got - asked;
    return diff * 1000 <= static_cast<uint64_t>(asked) * kRateTolerancePerMille;
}

void SetRaw(termios2* t) {
    t->c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXANY |
                    IUCLC | IMAXBEL);
    t->c_oflag &= ~OPOST;
    t->c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE | ICANON | ISIG | IEXTEN);
    t->c_cflag |= CLOCAL | CREAD;
    // Reads return at once with what is there (the descriptor does not block); a read of 0 bytes
    // then means the line has hung up.
    t->c_cc[VMIN] = 1;
    t->c_cc[VTIME] = 0;
}

tcflag_t SizeFlag(uint8_t dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

constexpr tcflag_t kParityFlags = PARENB | PARODD | CMSPAR;

tcflag_t ParityFlags(uint8_t parity) {
    switch (parity) {
    case 1:
        return PARENB | PARODD;
    case 2:
        return PARENB;
    case 3:
        return PARENB | CMSPAR | PARODD;
    case 4:
        return PARENB | CMSPAR;
    default:
        return 0;
    }
}

uint8_t ParityOf(tcflag_t cflag) {
    if (!(cflag & PARENB))
        return 0;
    if (cflag & CMSPAR)
        return (cflag & PARODD) ? 3 : 4;
    return (cflag & PARODD) ? 1 : 2;
}

uint8_t DataBitsOf(tcflag_t cflag) {
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

void Compose(termios2* t, const LineSettings& s) {
    SetRaw(t);
    SetRate(t, s.baudRate);
    t->c_cflag &= ~(CSIZE | kParityFlags | CSTOPB | CRTSCTS);
    t->c_cflag |= SizeFlag(s.dataBits) | ParityFlags(s.parity);
    if (s.stopBits == 2)
        t->c_cflag |= CSTOPB;
    if (s.rtsCtsHandshake)
        t->c_cflag |= CRTSCTS;
    // A byte with a parity error then reads as 0: PARMRK would mark it, but would also double
    // every 0xFF data byte of a binary stream.
    t->c_iflag &= ~(INPCK | IXON | IXOFF);
    if (s.parityCheck && s.parity != 0)
        t->c_iflag |= INPCK;
    if (s.xonXoffOutput)
        t->c_iflag |= IXON;
    if (s.xonXoffInput)
        t->c_iflag |= IXOFF;
    t->c_cc[VSTART] = s.xonChar;
    t->c_cc[VSTOP] = s.xoffChar;
}

bool Taken(const termios2& want, const termios2& got, bool framed) {
    tcflag_t cflags = CRTSCTS | (framed ? (CSIZE | kParityFlags | CSTOPB) : 0);
    tcflag_t iflags = INPCK | IXON | IXOFF;
    return (want.c_cflag & cflags) == (got.c_cflag & cflags) &&
           (want.c_iflag & iflags) == (got.c_iflag & iflags) &&
           RateTaken(want.c_ospeed, got.c_ospeed) && want.c_cc[VSTART] == got.c_cc[VSTART] &&
           want.c_cc[VSTOP] == got.c_cc[VSTOP];
}

} // namespace

uint32_t MakeRaw(int fd, bool keepLine) {
    termios2 t{};
    int err = Get(fd, &t);
    if (err == 0) {
        SetRaw(&t);
        if (!keepLine) {
            // Eight data bits, no parity, no software flow control: terminals start with XON/XOFF
            // on, which would swallow two byte values of a binary stream.
            t.c_cflag &= ~(CSIZE | kParityFlags);
            t.c_cflag |= CS8;
            t.c_iflag &= ~(INPCK | IXON | IXOFF);
        }
        err = Set(fd, t);
    }
    return ErrorFromErrno(err);
}

uint32_t ReadLineSettings(int fd, LineSettings* s) {
    termios2 t{};
    if (int err = Get(fd, &t))
        return ErrorFromErrno(err);
    s->baudRate = t.c_ospeed;
    s->dataBits = DataBitsOf(t.c_cflag);
    s->parity = ParityOf(t.c_cflag);
    s->stopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
    s->parityCheck = (t.c_iflag & INPCK) != 0;
    s->rtsCtsHandshake = (t.c_cflag & CRTSCTS) != 0;
    s->xonXoffOutput = (t.c_iflag & IXON) != 0;
    s->xonXoffInput = (t.c_iflag & IXOFF) != 0;
    s->xonChar = t.c_cc[VSTART];
    s->xoffChar = t.c_cc[VSTOP];
    return kErrorSuccess;
}

uint32_t ValidateLineSettings(const LineSettings& s) {
    // Four data bits and one and a half stop bits are settings no termios driver can make.
    if (s.dataBits == 4 || s.stopBits == 1)
        return kErrorNotSupported;
    if (s.baudRate == 0 || s.dataBits < 5 || s.dataBits > 8 || s.parity > 4 ||
        (s.stopBits != 0 && s.stopBits != 2))
        return kErrorInvalidParameter;
    if ((s.xonXoffOutput || s.xonXoffInput) && s.xonChar == s.xoffChar)
        return kErrorInvalidParameter;
    return kErrorSuccess;
}

uint32_t WriteLineSettings(int fd, const LineSettings& s, bool framed) {
    if (uint32_t code = ValidateLineSettings(s))
        return code;
    termios2 old{};
    if (int err = Get(fd, &old))
        return ErrorFromErrno(err);
    termios2 want = old;
    Compose(&want, s);
    if (int err = Set(fd, want))
        return ErrorFromErrno(err);
    termios2 got{};
    int err = Get(fd, &got);
    if (err == 0 && Taken(want, got, framed))
        return kErrorSuccess;
    Set(fd, old);
    return err ? ErrorFromErrno(err) : kErrorNotSupported;
}

} // namespace zk::serial::detail
