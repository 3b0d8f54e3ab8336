// The communication channel: the base of the two telephone protocols. One channel lives for one
// transfer. It opens the telephone's serial port through the serial port library with the
// family's frame encoder and decoder installed, makes the two channel FIFOs and the protocol
// timer, and runs the family's transfer procedure on a worker thread. The worker speaks to the
// telephone through the library's command and result FIFOs and to the transfer dialog through
// the channel FIFOs; the dialog is woken by window message 1066 for each message it is sent.
#pragma once

#include "Comm/commmsg.h"

#include "Entries/charset.h"
#include "Platform/kernel/kernel.h"
#include "qelsfifo/qelsfifo.h"
#include "qelsrcom/qelsrcom.h"
#include "qeltimer/qeltimer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

class CZorvikDoc;

// The window message that tells the dialog a message waits in the to-dialog FIFO (WM_USER + 42).
inline constexpr uint32_t kCommNotifyMessage = 1066;
// String resources of the channel.
inline constexpr uint32_t kTextPortNotAvailable = 61353;
inline constexpr uint32_t kTextHeading = 61392;

// The values a family gives the channel.
struct CommFamilyValues {
    uint16_t receiveBufferSize; // reading the result FIFO: 46 or 47
    uint16_t constant;          // 34 or 35
    uint16_t portBufferSize;    // B: 35 or 36
    uint16_t maxFrameLength;    // M: 33 or 34
};

class CComm {
public:
    CComm() = default;
    virtual ~CComm();
    CComm(const CComm&) = delete;
    CComm& operator=(const CComm&) = delete;

    // Sets the channel up on PORTPATH for a transfer of DOC (READ: from the telephone into the
    // document) and starts the worker, which waits for Start. DIALOG is the message target that
    // receives kCommNotifyMessage. False after tearing down what was made.
    bool Create(const std::string& portPath, bool read, CZorvikDoc* doc, zk::TargetId dialog);
    // Stops and joins the worker, then releases the timer, the port and both FIFOs.
    void Teardown();
    // Message 1 (start) and message 2 (stop) to the worker.
    bool Start();
    bool Stop();
    // Takes one message from the to-dialog FIFO; false when none waits.
    bool ReadDialogMessage(CCommMsg& msg);
    // The worker's exit code once Teardown has joined it (the result, -1 when stopped before
    // start); 1 while it has not ended.
    int ExitCode() const { return exitCode_; }
    bool WorkerRunning() const { return worker_ != nullptr; }

    virtual const CommFamilyValues& FamilyValues() const = 0;

protected:
    // The family interface.
    // The transfer procedures, run on the worker after the start message; each finishes by
    // posting the finished message and returns the result.
    virtual int ReadProcedure() = 0;
    virtual int WriteProcedure() = 0;
    virtual QelSerialCommEncoder Encoder() const = 0;
    virtual QelSerialCommDecoder Decoder() const = 0;
    // The user values given to the encoder and decoder (0 for none).
    virtual uintptr_t CodecState() { return 0; }
    // The length of FRAME (as built or decoded) from its length byte.
    virtual size_t FrameLength(const uint8_t* frame) const = 0;

    // For the procedures (worker thread only).
    // The single wait: the message type (the message in MSG), 0 on an error.
    uint32_t NextEvent(CCommMsg& msg);
    // The next time-out or frame (kCommMsgTimeout, kCommMsgFrame), passing over other
    // messages; kCommResultStopped for a stop, kCommResultFailed when the line is lost.
    int NextAnswer(CCommMsg& msg);
    // Sends FRAME through the family's encoder.
    bool SendFrame(const uint8_t* frame);
    // Drops what the port and the decoder hold, in both directions.
    void Purge();
    void StartTimer(uint32_t milliseconds);
    void StopTimer();
    // Sets the port's output lines; a port without modem lines is no failure.
    bool SetOutputs(uint32_t outputs);
    // Waits MILLISECONDS and drops every frame that arrives meanwhile: 0 when the time is up,
    // kCommResultStopped on a stop, kCommResultFailed when the line is lost.
    int DropFor(uint32_t milliseconds);
    // The pause after a transfer has finished: as DropFor, but a stop is only remembered (the
    // worker then ends without waiting for another).
    void Pause(uint32_t milliseconds);
    // Messages to the dialog.
    void Finished(int result);
    void Progress(uint32_t done, uint32_t total);
    void Heading();
    void TypeText(const std::string& text);

    // The telephone's device information from the text of its opening record (bytes 0-7).
    static DeviceInfo OpeningDeviceInfo(std::string_view text);

    // The serial port's thread has ended (the port vanished): the procedures end at once.
    bool LineLost() const { return lineLost_; }
    // A stop message has been taken during a pause.
    bool StopSeen() const { return stopSeen_; }

    CZorvikDoc* doc_ = nullptr;

private:
    static uint32_t WorkerMain(void* self);
    uint32_t WorkerBody();
    void WaitForStop();
    bool WriteDialog(const CCommMsg& msg, bool mustArrive);
    bool WriteWorker(uint32_t type);
    void FillParameterBlock();

    bool read_ = true;
    QelSerialCommHandle port_ = nullptr;
    QelSFifoHandle commandFifo_ = nullptr;
    QelSFifoHandle resultFifo_ = nullptr;
    QelSFifoHandle workerFifo_ = nullptr;
    QelSFifoHandle dialogFifo_ = nullptr;
    QelTimerHandle timer_ = nullptr;
    zk::Handle worker_ = nullptr;
    zk::Handle waitHandles_[3] = {};
    uint8_t parameterBlock_[QELSRCOM_PB_LENGTH] = {};
    std::vector<uint8_t> receiveBuffer_;
    std::vector<uint8_t> sendBuffer_;
    bool lineLost_ = false;
    bool stopSeen_ = false;
    bool procedureDone_ = false; // the procedure has told its result (Finished)
    int exitCode_ = 1;
};

} // namespace zorvik
