// A port on a pseudo-terminal: the test opens the slave as the port and drives the master side.
#include "Platform/serial/serialport.h"
#include "tests/Platform/serial/ptyline.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zk::serial {
namespace {

using test::DriverRate;
using test::Pty;

// Every wait of these tests ends within this bound.
constexpr uint32_t kWaitMs = 2000;

// Every test starts with a port opened for writing on the slave of a fresh pseudo-terminal. Tests
// that need another kind of port, or none, reset this one first, because the path is refused as
// long as it is open.
class PtyPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        // A value no success would leave behind, so the check below proves that OpenPort writes
        // the error on success too.
        uint32_t error = 12345;
        port = OpenPort(pty.slavePath(), true, &error);
        ASSERT_TRUE(port) << "error " << error;
        EXPECT_EQ(error, kErrorSuccess);
    }

    // Waits for HANDLE together with an unsignalled event, as the library's I/O thread does.
    bool Signalled(Handle handle, uint32_t ms = kWaitMs) {
        Handle idle = CreateEvent(true, false);
        Handle handles[] = {idle, handle};
        uint32_t result = WaitForMultipleObjects(2, handles, ms);
        CloseHandle(idle);
        // HANDLE sits at index 1, behind the idle event that nobody signals. Only kWaitObject0 + 1
        // means it was signalled; a time-out or a failed wait gives false.
        return result == kWaitObject0 + 1;
    }

    // Reads COUNT bytes from the port, waiting for its read readiness.
    std::string ReadPort(size_t count) {
        std::string got;
        // Readiness that does not come within kWaitMs ends the loop, so the caller gets a short
        // string instead of a hang. A read may also bring more than COUNT bytes, and these are
        // returned too, so comparing the result reveals surplus input.
        while (got.size() < count && Signalled(port->ReadReadiness())) {
            char buffer[64];
            long n = port->Read(buffer, sizeof buffer);
            if (n < 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

    Pty pty;
    // Declared after pty and therefore destroyed before it: the port closes while the master is
    // still open.
    std::unique_ptr<Port> port;
};

TEST_F(PtyPortTest, IsPortWithoutModemLines) {
    EXPECT_EQ(port->Path(), pty.slavePath());
    EXPECT_GE(port->Descriptor(), 0);
    EXPECT_FALSE(port->HasModemLines());
}

TEST_F(PtyPortTest, BytesGoBothWaysWithReadiness) {
    // A wait of 0 ms only asks for the present state: with nothing sent, the port must not claim
    // to be readable.
    EXPECT_FALSE(Signalled(port->ReadReadiness(), 0));
    ASSERT_TRUE(pty.Send("hello"));
    EXPECT_EQ(ReadPort(5), "hello");
    uint32_t waiting = 99;
    ASSERT_TRUE(port->BytesWaiting(&waiting));
    EXPECT_EQ(waiting, 0u);
    char byte;
    EXPECT_EQ(port->Read(&byte, 1), 0); // nothing there: no blocking, no failure

    ASSERT_TRUE(Signalled(port->WriteReadiness()));
    EXPECT_EQ(port->Write("world", 5), 5);
    EXPECT_EQ(pty.Receive(5, kWaitMs), "world");
}

// The 256 values include carriage return, newline, interrupt and the flow control characters,
// which a terminal in its usual mode would translate, act on or swallow. They pass only if the
// port has switched such processing off in both directions.
TEST_F(PtyPortTest, BinaryBytesPassUnchanged) {
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    ASSERT_TRUE(pty.Send(all));
    EXPECT_EQ(ReadPort(all.size()), all);
    EXPECT_EQ(port->Write(all.data(), all.size()), static_cast<long>(all.size()));
    EXPECT_EQ(pty.Receive(all.size(), kWaitMs), all);
}

TEST_F(PtyPortTest, FullQueueTakesNothingUntilDrained) {
    std::string block(4096, 'x');
    long total = 0;
    // The master reads nothing, so the output queue fills up; the pseudo-terminal moves bytes
    // to the master side a little later, so fill until it stays full.
    for (int round = 0; round < 50 && (round == 0 || Signalled(port->WriteReadiness(), 50));
         ++round) {
        long n;
        // Write may take part of a block, so its results are summed. The loop ends on 0, which
        // means a full queue, or on -1, which the assertion below turns into a failure.
        while ((n = port->Write(block.data(), block.size())) > 0)
            total += n;
        ASSERT_EQ(n, 0);
    }
    EXPECT_GT(total, 0);
    // Readiness has to agree with Write: after a result of 0 a waiter must sleep, not spin.
    EXPECT_FALSE(Signalled(port->WriteReadiness(), 0));
    // Draining exactly TOTAL bytes shows that the counts Write returned were true.
    EXPECT_EQ(pty.Receive(static_cast<size_t>(total), kWaitMs).size(), static_cast<size_t>(total));
    EXPECT_TRUE(Signalled(port->WriteReadiness()));
}

TEST_F(PtyPortTest, SecondOpenIsRefused) {
    uint32_t error = 0;
    EXPECT_FALSE(OpenPort(pty.slavePath(), true, &error));
    EXPECT_EQ(error, kErrorAccessDenied);
    // The refusal also holds for an open without write access, so a status-only port cannot be had
    // beside a writing one.
    EXPECT_FALSE(OpenPort(pty.slavePath(), false, &error));
    EXPECT_EQ(error, kErrorAccessDenied);
}

TEST_F(PtyPortTest, OpenFromOtherProcessIsRefused) {
    // The child inherits the parent's open port, yet its own open of the same path has to be
    // refused like that of a stranger.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        uint32_t error = 0;
        auto other = OpenPort(pty.slavePath(), true, &error);
        // The exit code carries the result to the parent: 0 for a refusal with the right error, 1
        // for a port that opened, 2 for another error. _exit skips destructors and exit handlers,
        // so the child does not tear down its copy of the fixture or of the test framework.
        _exit(other ? 1 : (error == kErrorAccessDenied ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PtyPortTest, ClosedPortCanBeOpenedAgain) {
    port.reset();
    uint32_t error = 0;
    // The new port is a temporary that closes at the end of the check.
    EXPECT_TRUE(OpenPort(pty.slavePath(), true, &error));
    EXPECT_EQ(error, kErrorSuccess);
}

TEST_F(PtyPortTest, StatusOnlyPortDoesNotWrite) {
    port.reset();
    uint32_t error = 0;
    // The false asks for a port without write access. Its modem status can still be read.
    port = OpenPort(pty.slavePath(), false, &error);
    ASSERT_TRUE(port);
    EXPECT_EQ(port->Write("x", 1), -1);
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    // Starts nonzero so that the 0 below must have been written by the call.
    uint32_t status = 1;
    EXPECT_TRUE(port->GetModemStatus(&status));
    EXPECT_EQ(status, 0u);
}

TEST_F(PtyPortTest, CloseFailsLaterCallsAndWakesWaiters) {
    port->Close();
    EXPECT_EQ(port->Descriptor(), -1);
    // Both readiness handles end up signalled after Close, though there is nothing to read. A
    // thread waiting on one of them wakes, calls Read or Write and learns from the failure that
    // the port is gone.
    EXPECT_TRUE(Signalled(port->ReadReadiness()));
    EXPECT_TRUE(Signalled(port->WriteReadiness()));
    char byte;
    EXPECT_EQ(port->Read(&byte, 1), -1);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    EXPECT_EQ(port->Write("x", 1), -1);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    LineSettings s;
    EXPECT_FALSE(port->GetSettings(&s));
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    port->Close(); // a second close does nothing
    uint32_t error = 0;
    // The closed Port object still exists here, so it is Close and not the destructor that gives
    // the path free.
    EXPECT_TRUE(OpenPort(pty.slavePath(), true, &error)) << error;
}

// The far side of a pseudo-terminal closed: the port has vanished.
TEST_F(PtyPortTest, FarSideClosedIsReportedOnce) {
    ASSERT_TRUE(port->SetEventMask(kEventRxChar));
    pty.CloseMaster();
    // No byte came, but the hang-up has to wake a reader and also whoever waits for line events.
    EXPECT_TRUE(Signalled(port->ReadReadiness()));
    EXPECT_TRUE(Signalled(port->LineEvent()));
    char buffer[8];
    EXPECT_EQ(port->Read(buffer, sizeof buffer), -1);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    // Clears the code left by the first failure, so the second Read must set it again by itself.
    SetLastError(0);
    EXPECT_EQ(port->Read(buffer, sizeof buffer), -1);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    EXPECT_EQ(port->Write("x", 1), -1);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    uint32_t status;
    EXPECT_FALSE(port->GetModemStatus(&status));
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
}

TEST_F(PtyPortTest, FarSideClosedFailsWrite) {
    pty.CloseMaster();
    EXPECT_TRUE(Signalled(port->WriteReadiness()));
    // Here Write is the first call to meet the hang-up and Read follows, the reverse of the test
    // above. Either one must find out by itself.
    EXPECT_EQ(port->Write("x", 1), -1);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    char byte;
    EXPECT_EQ(port->Read(&byte, 1), -1);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
}

// Parity checking follows the parity argument: on for any nonzero value. Fields not named here
// keep the defaults of LineSettings.
LineSettings Settings(uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits) {
    LineSettings s;
    s.baudRate = baud;
    s.dataBits = dataBits;
    s.parity = parity;
    s.stopBits = stopBits;
    s.parityCheck = parity != 0;
    return s;
}

// Compares field by field. A field added to LineSettings has to be added here as well, or the
// round trip and refusal tests will not notice when it is lost.
bool Same(const LineSettings& a, const LineSettings& b) {
    return a.baudRate == b.baudRate && a.dataBits == b.dataBits && a.parity == b.parity &&
           a.stopBits == b.stopBits && a.parityCheck == b.parityCheck &&
           a.rtsCtsHandshake == b.rtsCtsHandshake && a.dtrDsrHandshake == b.dtrDsrHandshake &&
           a.xonXoffOutput == b.xonXoffOutput && a.xonXoffInput == b.xonXoffInput &&
           a.xonChar == b.xonChar && a.xoffChar == b.xoffChar && a.xonLimit == b.xonLimit &&
           a.xoffLimit == b.xoffLimit;
}

// The flow characters differ from the customary 0x11 and 0x13, so a port that ignored them and
// returned the usual pair would fail.
LineSettings Flow(LineSettings s) {
    s.rtsCtsHandshake = true;
    s.xonXoffOutput = true;
    s.xonXoffInput = true;
    s.xonChar = 0x01;
    s.xoffChar = 0x02;
    return s;
}

// Two different limits, so that an exchange of one for the other shows in the comparison.
LineSettings KeptOnly(LineSettings s) {
    s.dtrDsrHandshake = true;
    s.xonLimit = 1234;
    s.xoffLimit = 567;
    return s;
}

class SettingsRoundTrip : public PtyPortTest, public ::testing::WithParamInterface<LineSettings> {};

TEST_P(SettingsRoundTrip, AppliesAndReturnsSettings) {
    const LineSettings& want = GetParam();
    ASSERT_TRUE(port->ApplySettings(want)) << GetLastError();
    LineSettings got;
    ASSERT_TRUE(port->GetSettings(&got));
    EXPECT_TRUE(Same(got, want));
    // The driver holds the rate, also one without a code of its own: a pseudo-terminal takes
    // any rate through BOTHER.
    EXPECT_EQ(DriverRate(port->Descriptor()), want.baudRate);
}

// 12345 and 250000 have no rate constant on Linux, while 50, 4800, 9600, 19200 and 115200 do, so
// both ways of setting a rate are covered.
INSTANTIATE_TEST_SUITE_P(Lines, SettingsRoundTrip,
                         ::testing::Values(Settings(9600, 8, 0, 0), Settings(115200, 7, 2, 2),
                                           Settings(12345, 5, 1, 0), Settings(250000, 6, 3, 2),
                                           Settings(50, 8, 4, 0), Flow(Settings(19200, 8, 0, 0)),
                                           KeptOnly(Settings(4800, 8, 0, 0))));

struct RefusedCase {
    LineSettings settings;
    uint32_t error;
};

class RefusedSettings : public PtyPortTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSettings, RefusesAndKeepsOldSettings) {
    // The old rate, 2400, occurs in no refused case. If a refused call had applied a part of its
    // settings, the comparison or the driver's rate would show it.
    LineSettings old = KeptOnly(Settings(2400, 7, 2, 0));
    ASSERT_TRUE(port->ApplySettings(old));
    EXPECT_FALSE(port->ApplySettings(GetParam().settings));
    EXPECT_EQ(GetLastError(), GetParam().error);
    LineSettings got;
    ASSERT_TRUE(port->GetSettings(&got));
    EXPECT_TRUE(Same(got, old));
    EXPECT_EQ(DriverRate(port->Descriptor()), 2400u);
}

// With one character for both stop and resume the two could not be told apart, so these settings
// are refused although each field is valid alone.
LineSettings SameXonXoff() {
    LineSettings s = Settings(57600, 8, 0, 0);
    s.xonXoffOutput = true;
    s.xonChar = s.xoffChar = 0x11;
    return s;
}

// Two kinds of refusal are kept apart. Four data bits and stop bits value 1 give
// kErrorNotSupported; values outside the ranges, such as 3 or 9 data bits, parity 5, stop bits 3
// or a rate of 0, give kErrorInvalidParameter.
INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedSettings,
    ::testing::Values(RefusedCase{Settings(57600, 4, 0, 0), kErrorNotSupported},
                      RefusedCase{Settings(57600, 8, 0, 1), kErrorNotSupported},
                      RefusedCase{Settings(57600, 9, 0, 0), kErrorInvalidParameter},
                      RefusedCase{Settings(57600, 3, 0, 0), kErrorInvalidParameter},
                      RefusedCase{Settings(57600, 8, 5, 0), kErrorInvalidParameter},
                      RefusedCase{Settings(57600, 8, 0, 3), kErrorInvalidParameter},
                      RefusedCase{Settings(0, 8, 0, 0), kErrorInvalidParameter},
                      RefusedCase{SameXonXoff(), kErrorInvalidParameter}));

TEST_F(PtyPortTest, QueueSizesAreKept) {
    QueueSizes sizes;
    ASSERT_TRUE(port->GetQueueSizes(&sizes));
    EXPECT_EQ(sizes.receive, 4096u);
    EXPECT_EQ(sizes.transmit, 4096u);
    // Receive comes first, then transmit; the unequal sizes would reveal a swap.
    ASSERT_TRUE(port->SetQueueSizes(8192, 1280));
    ASSERT_TRUE(port->GetQueueSizes(&sizes));
    EXPECT_EQ(sizes.receive, 8192u);
    EXPECT_EQ(sizes.transmit, 1280u);
    EXPECT_EQ(sizes.maxReceive, 0u);
}

TEST_F(PtyPortTest, OutputLinesChangeNothingAndInputsReadOff) {
    // The order matters: each setting ends off, so no break is left on when bytes are written
    // below.
    for (bool on : {true, false}) {
        EXPECT_TRUE(port->SetDtr(on));
        EXPECT_TRUE(port->SetRts(on));
        EXPECT_TRUE(port->SetBreak(on));
    }
    EXPECT_TRUE(port->ResumeOutput());
    // Nonzero at the start, so a call that succeeded without filling it in would be caught.
    uint32_t status = 0xFFFF;
    ASSERT_TRUE(port->GetModemStatus(&status));
    EXPECT_EQ(status, 0u);
    uint32_t errors = 0xFFFF;
    ASSERT_TRUE(port->TakeLineErrors(&errors));
    EXPECT_EQ(errors, 0u);
    // Bytes still pass after the break.
    EXPECT_EQ(port->Write("ab", 2), 2);
    EXPECT_EQ(pty.Receive(2, kWaitMs), "ab");
}

TEST_F(PtyPortTest, NoLineEventsCome) {
    // The mask is accepted although the line has no modem lines: watching for events that cannot
    // come is no error. The changes below are the port's own outputs, which must not come back as
    // events.
    ASSERT_TRUE(port->SetEventMask(kEventCts | kEventDsr | kEventDcd | kEventRing | kEventBreak |
                                   kEventError));
    ASSERT_TRUE(port->SetDtr(true));
    ASSERT_TRUE(port->SetBreak(true));
    ASSERT_TRUE(port->SetBreak(false));
    EXPECT_FALSE(Signalled(port->LineEvent(), 50));
    EXPECT_EQ(port->TakeEvents(), 0u);
}

TEST_F(PtyPortTest, EventMaskOutsideEventsIsRefused) {
    // A bit that is no event of the port fails the whole call instead of being dropped silently.
    EXPECT_FALSE(port->SetEventMask(0x0002));
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST_F(PtyPortTest, PurgeDropsReceivedBytes) {
    ASSERT_TRUE(pty.Send("stale bytes"));
    // Purging before the bytes have arrived would drop nothing, and they would turn up later in
    // front of "new". Waiting for readiness rules that out.
    ASSERT_TRUE(Signalled(port->ReadReadiness()));
    // The second argument selects the received bytes. Asking for both directions or for neither
    // also succeeds, as the end of the test shows.
    ASSERT_TRUE(port->Purge(false, true));
    uint32_t waiting = 99;
    ASSERT_TRUE(port->BytesWaiting(&waiting));
    EXPECT_EQ(waiting, 0u);
    char buffer[16];
    EXPECT_EQ(port->Read(buffer, sizeof buffer), 0);
    ASSERT_TRUE(pty.Send("new"));
    EXPECT_EQ(ReadPort(3), "new");
    EXPECT_TRUE(port->Purge(true, true));
    EXPECT_TRUE(port->Purge(false, false));
}

TEST_F(PtyPortTest, BytesArrivedIsAnEvent) {
    ASSERT_TRUE(port->SetEventMask(kEventRxChar));
    EXPECT_FALSE(Signalled(port->LineEvent(), 0));
    ASSERT_TRUE(pty.Send("x"));
    ASSERT_TRUE(Signalled(port->LineEvent()));
    EXPECT_EQ(port->TakeEvents(), kEventRxChar);
    // The byte is still unread here, yet the event stays quiet: taking the report does not bring
    // it up again for the same input.
    EXPECT_FALSE(Signalled(port->LineEvent(), 0));
    EXPECT_EQ(ReadPort(1), "x");
}

// Bytes-arrived comes again for new bytes once its report was taken and the reader has looked
// at the input, in either order: by reading it or by purging it.
TEST_F(PtyPortTest, BytesArrivedComesAgainAfterReaderLooked) {
    ASSERT_TRUE(port->SetEventMask(kEventRxChar));
    // Succeeds only if one read returns both bytes of "ab". It captures nothing, so it converts to
    // the plain function pointer the cases take.
    auto read = [](Port& p) {
        char buffer[8];
        return p.Read(buffer, sizeof buffer) == 2;
    };
    using TakeAndLook = bool (*)(Port&, bool (*)(Port&));
    // The && fixes the order within each case, since its left side runs first: report then read,
    // read then report, and report then purge. The last case ignores the reader it is given.
    TakeAndLook cases[] = {
        [](Port& p, bool (*r)(Port&)) { return p.TakeEvents() == kEventRxChar && r(p); },
        [](Port& p, bool (*r)(Port&)) { return r(p) && p.TakeEvents() == kEventRxChar; },
        [](Port& p, bool (*)(Port&)) {
            return p.TakeEvents() == kEventRxChar && p.Purge(false, true);
        }};
    for (TakeAndLook takeAndLook : cases) {
        ASSERT_TRUE(pty.Send("ab"));
        ASSERT_TRUE(Signalled(port->LineEvent()));
        EXPECT_TRUE(takeAndLook(*port, read));
        // The line must be quiet before the next round; otherwise a leftover signal could pass for
        // the report of the new bytes.
        EXPECT_FALSE(Signalled(port->LineEvent(), 20));
    }
    // One more byte after the loop checks that the event also comes back after the last case, the
    // purge.
    ASSERT_TRUE(pty.Send("c"));
    ASSERT_TRUE(Signalled(port->LineEvent()));
    EXPECT_EQ(port->TakeEvents(), kEventRxChar);
    EXPECT_EQ(ReadPort(1), "c");
}

TEST_F(PtyPortTest, TransmitterEmptyComesOnceAfterWrite) {
    ASSERT_TRUE(port->SetEventMask(kEventTxEmpty));
    ASSERT_EQ(port->Write("abc", 3), 3);
    // Armed after the write, so the report belongs to these three bytes. One arming gives one
    // report, which the quiet wait below confirms.
    ASSERT_TRUE(port->ArmTransmitterEmpty());
    ASSERT_TRUE(Signalled(port->LineEvent()));
    EXPECT_EQ(port->TakeEvents(), kEventTxEmpty);
    EXPECT_FALSE(Signalled(port->LineEvent(), 20));
    EXPECT_EQ(port->TakeEvents(), 0u);
    bool empty = false;
    ASSERT_TRUE(port->TransmitterEmpty(&empty));
    EXPECT_TRUE(empty);
    // The master reads only now, after the report: an empty transmitter means the bytes have left
    // the port's queue, not that the far side has read them.
    EXPECT_EQ(pty.Receive(3, kWaitMs), "abc");
}

struct BadPath {
    const char* name;
    std::string (*path)();
};

class OpenRefused : public ::testing::TestWithParam<BadPath> {};

TEST_P(OpenRefused, NamesNoPort) {
    std::string path = GetParam().path();
    uint32_t error = 0;
    EXPECT_FALSE(OpenPort(path, true, &error));
    EXPECT_EQ(error, kErrorFileNotFound);
    // The reason is given twice, in the out parameter and as the last error, and the two must
    // agree.
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

// Existing is not enough to be a port: /dev/null is a character device and /dev a directory, and
// both get the same error as a path that is not there. The names become part of the test names, so
// they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Paths, OpenRefused,
    ::testing::Values(BadPath{"Empty", [] { return std::string(); }},
                      BadPath{"Printer", [] { return std::string("LPT1"); }},
                      BadPath{"Missing", [] { return std::string("/dev/zorvik-no-such-port"); }},
                      BadPath{"NoSuchCom", [] { return std::string("COM9999"); }},
                      BadPath{"DevNull", [] { return std::string("/dev/null"); }},
                      BadPath{"Directory", [] { return std::string("/dev"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenPortTest, RefusesRegularFile) {
    std::string path = std::filesystem::temp_directory_path() / "zorvik-serial-XXXXXX";
    // mkstemp replaces the X characters inside the string itself, so PATH names the created file
    // afterwards.
    int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    // Only the descriptor goes; the file stays until unlink, so the open below meets an existing
    // regular file.
    close(fd);
    uint32_t error = 0;
    EXPECT_FALSE(OpenPort(path, true, &error));
    EXPECT_EQ(error, kErrorFileNotFound);
    unlink(path.c_str());
}

TEST(AdoptPortTest, RefusesNonTerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    uint32_t error = 0;
    // A pipe end is a valid descriptor but no terminal, and it is refused with the same error as
    // -1 below.
    EXPECT_FALSE(AdoptPort(fds[0], "pipe", &error));
    EXPECT_EQ(error, kErrorInvalidParameter);
    EXPECT_NE(fcntl(fds[0], F_GETFD), -1); // still the caller's
    close(fds[0]);
    close(fds[1]);
    EXPECT_FALSE(AdoptPort(-1, "none", &error));
    EXPECT_EQ(error, kErrorInvalidParameter);
}

TEST(AdoptPortTest, TakesTerminalAndClosesIt) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    int fd = pty.OpenSlave();
    ASSERT_GE(fd, 0);
    uint32_t error = 1;
    auto port = AdoptPort(fd, "Unknown", &error);
    ASSERT_TRUE(port);
    EXPECT_EQ(error, kErrorSuccess);
    // The name is kept as given and need not be a path, because the descriptor is already open.
    EXPECT_EQ(port->Path(), "Unknown");
    EXPECT_EQ(port->Descriptor(), fd);
    EXPECT_FALSE(port->HasModemLines());
    ASSERT_TRUE(pty.Send("in"));
    char buffer[4];
    Handle ready = port->ReadReadiness();
    ASSERT_EQ(WaitForSingleObject(ready, kWaitMs), kWaitObject0);
    // Read returns the 2 bytes that are there and does not wait to fill all 4.
    EXPECT_EQ(port->Read(buffer, sizeof buffer), 2);
    EXPECT_EQ(port->Write("out", 3), 3);
    EXPECT_EQ(pty.Receive(3, kWaitMs), "out");
    port.reset();
    // After a successful adoption the descriptor belongs to the port, so destroying the port has
    // closed it and the caller must not close it again.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

} // namespace
} // namespace zk::serial
