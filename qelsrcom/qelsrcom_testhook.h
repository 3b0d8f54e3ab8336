// Test-only hooks of qelsrcom, exported by libqelsrcom_testing.so alone. They let a test put a
// port of its own under the library and shorten the wait for the synchronous-call mutex; a
// program never calls them.
#ifndef QELSRCOM_QELSRCOM_TESTHOOK_H
#define QELSRCOM_QELSRCOM_TESTHOOK_H

#include "qelsrcom/qelsrcom.h"

#include "Platform/serial/serialport.h"

#include <cstdint>
#include <memory>

// Opens the port NAME as QelSerialCommCreate and QelSerialCommSyncReopenPort would (READ_WRITE
// false in status-only mode); null with a Win32-numbered code in *ERROR.
using QelSerialCommPortOpener = std::unique_ptr<zk::serial::Port> (*)(const char* name,
                                                                      bool readWrite,
                                                                      uint32_t* error);

extern "C" {

// OPENER replaces how ports are opened by name from now on, for every object; null restores the
// serial platform layer.
QELSRCOM_API void QelSerialCommHookSetPortOpener(QelSerialCommPortOpener opener);
// The wait for the synchronous-call mutex in milliseconds; 0 restores 5000.
QELSRCOM_API void QelSerialCommHookSetSyncWait(uint32_t milliseconds);
}

#endif /* QELSRCOM_QELSRCOM_TESTHOOK_H */
