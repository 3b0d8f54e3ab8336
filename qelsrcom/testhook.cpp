// The test variant's hooks (qelsrcom_testhook.h).
#include "qelsrcom/qelsrcom_testhook.h"

#include "qelsrcom/portopen.h"
#include "qelsrcom/synccall.h"

extern "C" {

QELSRCOM_API void QelSerialCommHookSetPortOpener(QelSerialCommPortOpener opener) {
    qelsrcom::SetPortOpener(opener);
}

// Holds for the calls of all objects; a mutex wait already under way keeps the limit it began
// with.
QELSRCOM_API void QelSerialCommHookSetSyncWait(uint32_t milliseconds) {
    qelsrcom::SetSyncMutexWait(milliseconds);
}
}
