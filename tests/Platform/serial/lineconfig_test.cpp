// The line configuration on a driver that does not take every setting: a pseudo-terminal forces
// eight data bits and no parity, which a framed line must report as a refusal.
#include "Platform/serial/serialport_internal.h"
#include "tests/Platform/serial/ptyline.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace zk::serial::detail {
namespace {

class LineConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        fd = pty.OpenSlave();
        ASSERT_GE(fd, 0);
        old.baudRate = 4800;
        ASSERT_EQ(WriteLineSettings(fd, old, true), kErrorSuccess);
    }
    void TearDown() override {
        if (fd >= 0)
            close(fd);
    }

    test::Pty pty;
    int fd = -1;
    LineSettings old; // 4800, 8 data bits, no parity: what the pseudo-terminal holds
};

TEST_F(LineConfigTest, SettingNotTakenRestoresOldSettings) {
    LineSettings want;
    want.baudRate = 19200;
    want.dataBits = 7;
    want.parity = 2;
    EXPECT_EQ(WriteLineSettings(fd, want, true), kErrorNotSupported);
    LineSettings got;
    ASSERT_EQ(ReadLineSettings(fd, &got), kErrorSuccess);
    EXPECT_EQ(got.baudRate, 4800u);
    EXPECT_EQ(got.dataBits, 8);
    EXPECT_EQ(got.parity, 0);
    EXPECT_EQ(test::DriverRate(fd), 4800u);
}

TEST_F(LineConfigTest, LineWithoutFramingTakesAnyFraming) {
    LineSettings want;
    want.baudRate = 19200;
    want.dataBits = 7;
    want.parity = 2;
    want.stopBits = 2;
    EXPECT_EQ(WriteLineSettings(fd, want, false), kErrorSuccess);
    LineSettings got;
    ASSERT_EQ(ReadLineSettings(fd, &got), kErrorSuccess);
    EXPECT_EQ(got.baudRate, 19200u);
    EXPECT_EQ(got.stopBits, 2);
    EXPECT_EQ(got.dataBits, 8); // what the pseudo-terminal makes of it
}

TEST_F(LineConfigTest, RawModeKeepsOrResetsTheLine) {
    LineSettings flow = old;
    flow.xonXoffOutput = true;
    ASSERT_EQ(WriteLineSettings(fd, flow, true), kErrorSuccess);
    ASSERT_EQ(MakeRaw(fd, true), kErrorSuccess);
    LineSettings got;
    ASSERT_EQ(ReadLineSettings(fd, &got), kErrorSuccess);
    EXPECT_TRUE(got.xonXoffOutput);
    ASSERT_EQ(MakeRaw(fd, false), kErrorSuccess);
    ASSERT_EQ(ReadLineSettings(fd, &got), kErrorSuccess);
    EXPECT_FALSE(got.xonXoffOutput);
    EXPECT_EQ(got.baudRate, 4800u);
}

} // namespace
} // namespace zk::serial::detail
