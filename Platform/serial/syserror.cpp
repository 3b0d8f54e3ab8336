// Serial platform layer: system errors as Win32-numbered codes, and the errors that mean a
// missing line or a vanished device rather than a failure.
#include "Platform/serial/serialport_internal.h"

#include <cerrno>

namespace zk::serial::detail {

namespace {
// The kernel's "no such ioctl" code; it should not reach user space, but some drivers leak it.
constexpr int kNoIoctlCommand = 515;
} // namespace

uint32_t ErrorFromErrno(int err) {
    switch (err) {
    case 0:
        return kErrorSuccess;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
        return kErrorAccessDenied;
    case EBADF:
    case EIO:
        return kErrorInvalidHandle;
    case ENOMEM:
    case ENOSPC:
    case EMFILE:
    case ENFILE:
        return kErrorNotEnoughMemory;
    case EINVAL:
    case ERANGE:
        return kErrorInvalidParameter;
    case ENOTTY:
    case ENOSYS:
    case EOPNOTSUPP:
    case kNoIoctlCommand:
        return kErrorNotSupported;
    default:
        return kErrorGenFailure;
    }
}

bool IsNoSuchLine(int err) {
    return err == ENOTTY || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP ||
           err == kNoIoctlCommand;
}

bool IsVanished(int err) {
    return err == EIO || err == ENXIO || err == ENODEV || err == EBADF;
}

} // namespace zk::serial::detail
