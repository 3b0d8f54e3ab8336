// The device paths of port names.
#include "Platform/serial/serialport.h"

#include <gtest/gtest.h>

namespace zk::serial {
namespace {

// A port name and the device path expected for it; an empty path means the name is refused.
struct NameCase {
    const char* name;
    const char* path;
};

class DevicePathTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(DevicePathTest, MapsName) {
    EXPECT_EQ(DevicePath(GetParam().name), GetParam().path) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, DevicePathTest,
    ::testing::Values(NameCase{"COM1", "/dev/ttyS0"}, NameCase{"COM10", "/dev/ttyS9"},
                      NameCase{"com2", "/dev/ttyS1"}, NameCase{"\\\\.\\COM3", "/dev/ttyS2"},
                      NameCase{"\\\\.\\/dev/ttyUSB0", "/dev/ttyUSB0"}, NameCase{"/dev/x", "/dev/x"},
                      NameCase{"", ""}, NameCase{"LPT1", ""}, NameCase{"COM", ""},
                      NameCase{"COM0", ""}, NameCase{"COM01", ""}, NameCase{"COM1x", ""},
                      NameCase{"\\\\.\\", ""}, NameCase{"ttyS0", ""}));

} // namespace
} // namespace zk::serial
