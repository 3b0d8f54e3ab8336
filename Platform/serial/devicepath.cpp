// Serial platform layer: the device path of a port name.
#include "Platform/serial/serialport.h"

#include <string_view>

namespace zk::serial {

namespace {
constexpr std::string_view kDevicePrefix = "\\\\.\\";
// COMn beyond this is no port name (and would not fit the serial library's name field).
constexpr unsigned long kMaxComNumber = 9999;

bool IsComPrefix(std::string_view name) {
    return name.size() > 3 && (name[0] == 'C' || name[0] == 'c') &&
           (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm');
}
} // namespace

std::string DevicePath(const std::string& name) {
    std::string_view rest = name;
    if (rest.starts_with(kDevicePrefix))
        rest.remove_prefix(kDevicePrefix.size());
    if (rest.starts_with('/'))
        return std::string(rest);
    if (!IsComPrefix(rest))
        return {};
    std::string_view digits = rest.substr(3);
    if (digits.empty() || digits.size() > 4 || digits[0] == '0')
        return {};
    unsigned long n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return {};
        n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    if (n > kMaxComNumber)
        return {};
    return "/dev/ttyS" + std::to_string(n - 1);
}

} // namespace zk::serial
