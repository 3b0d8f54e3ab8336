// The serial port object: everything one port's I/O thread and its clients share.
//
// After creation only the I/O thread touches the port, the buffers, the callbacks and the state
// below "I/O thread only"; clients reach the thread through the two FIFOs and the synchronous
// hand-over (request and done events, mutex, the request fields).
#pragma once

#include "qelsrcom/qelsrcom.h"

#include "Platform/kernel/handle.h"
#include "Platform/kernel/kernel.h"
#include "Platform/serial/serialport.h"
#include "qeltimer/qeltimer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qelsrcom {

inline constexpr uint32_t kObjectTag = 0x4D4F4353u; // "SCOM"

// Synchronous request kinds.
inline constexpr uint32_t kRequestReset = 0;
inline constexpr uint32_t kRequestOutputs = 1;
inline constexpr uint32_t kRequestParams = 2;
inline constexpr uint32_t kRequestInputs = 7;
inline constexpr uint32_t kRequestPortHandle = 253;
inline constexpr uint32_t kRequestQueryParams = 254;
inline constexpr uint32_t kRequestReopen = 255;

// Who frees the object when destroy could not wait for the thread (see destroy.cpp).
enum class ThreadState : int { Running, Ended, Orphaned };

struct SerialComm {
    std::atomic<uint32_t> tag{0};
    uint32_t mode = 0; // 1, 2 or 3 (adopt bit kept apart)
    bool adopted = false;
    bool readWrite = false;  // access: false in status-only mode
    uint16_t maxMessage = 0; // M
    uint16_t bufferSize = 0; // B
    std::string name;        // port name as given (or the adopted port's display name)
    bool usb = false;        // the name holds "USB" in any letter case
    std::string commandFifoName;
    std::string resultFifoName;

    // Kernel objects.
    zk::UniqueHandle thread;
    zk::ThreadId threadId = 0;
    std::atomic<ThreadState> threadState{ThreadState::Running};
    std::atomic<bool> threadEnded{false}; // set when the thread ended (fatal result or stop)
    zk::UniqueHandle stopEvent;           // auto-reset
    zk::UniqueHandle requestEvent;        // auto-reset
    zk::UniqueHandle doneEvent;           // auto-reset
    zk::UniqueHandle syncMutex;
    QelTimerHandle pollTimer = nullptr;
    QelSFifoHandle commandFifo = nullptr;
    QelSFifoHandle resultFifo = nullptr;
    zk::Handle commandEvent = nullptr; // the command FIFO's data event (owned by the FIFO)

    // The synchronous request, written by the caller under the mutex before the request event
    // is set and read by the thread after it; result and error go back before the done event.
    uint32_t requestKind = 0;
    void* requestData = nullptr;
    uint32_t requestValue = 0;
    uint32_t requestResult = 0;
    uint32_t requestError = 0;

    // ---- I/O thread only (and creation / destroy while the thread does not run) ----
    std::unique_ptr<zk::serial::Port> port;
    std::atomic<bool> portClosed{false};
    uint8_t params[QELSRCOM_PB_LENGTH] = {};
    uint32_t receiveQueue = 0; // the driver's receive queue size, for the flow limits

    std::vector<uint8_t> commandBuffer; // M + 1
    uint32_t commandLength = 0;
    std::vector<uint8_t> decodeBuffer; // M + 1: byte 0 is the type of result 4
    uint16_t decodedLength = 0;
    std::vector<uint8_t> readBuffer;  // B
    std::vector<uint8_t> writeBuffer; // B
    uint16_t writeFill = 0;

    // Status.
    uint32_t status = 0;
    uint32_t pending = 0;
    uint32_t lastReported = 0;
    uint32_t selection = 0;
    uint32_t eventMask = 0;

    // Outputs as last set.
    bool dtrOn = false;
    bool rtsOn = false;

    // Transmission.
    bool transmitterEmpty = true;
    bool confirmationOwed = false;
    bool encoding = false;
    uint16_t encodeConsumed = 0;
    bool writeOutstanding = false;
    uint32_t writeTotal = 0;    // bytes of the transmission
    uint32_t writeProgress = 0; // bytes of earlier parts written
    uint32_t partLength = 0;    // bytes the current part asks for
    uint32_t partDone = 0;      // bytes of the current part written
    bool writeDeadlineArmed = false;
    uint32_t writeDeadline = 0;
    uint32_t writeConstant = 0; // write total time-out, when switched on
    uint32_t writeMultiplier = 0;

    // Reception.
    uint32_t readRequest = 0; // bytes a read asks for (mode 1), 1 in mode 2, 0: not reading
    bool readRetryArmed = false;
    uint32_t readRetryDue = 0;
    bool gapInForce = false;
    uint32_t gapTimeout = 0;
    bool gapArmed = false;
    uint32_t gapDeadline = 0;

    // Callbacks as installed.
    QelSerialCommEncoder encoder = nullptr;
    uint32_t encoderUser1 = 0, encoderUser2 = 0;
    QelSerialCommDecoder decoder = nullptr;
    uint16_t decoderMax = 0;
    uint32_t decoderUser1 = 0, decoderUser2 = 0;

    bool stopRequested = false; // the thread leaves its loop
};

// The object behind a client handle (no check).
inline SerialComm* FromHandle(QelSerialCommHandle handle) {
    return reinterpret_cast<SerialComm*>(handle);
}
inline QelSerialCommHandle ToHandle(SerialComm* object) {
    return reinterpret_cast<QelSerialCommHandle>(object);
}
// True for a non-null pointer to an object carrying the tag.
bool IsValid(const SerialComm* object);

// True when the port is open for data (a port that is open and not status-only).
inline bool PortOpenForData(const SerialComm& c) {
    return c.port && !c.portClosed.load(std::memory_order_relaxed) && c.readWrite;
}

} // namespace qelsrcom
