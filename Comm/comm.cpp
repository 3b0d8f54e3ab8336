#include "Comm/comm.h"

#include "Common/errlog.h"
#include "Common/langres.h"
#include "Common/uiface.h"

#include <algorithm>
#include <cstring>

namespace zorvik {
namespace {

// Each channel FIFO holds four channel messages.
constexpr uint32_t kChannelFifoCapacity = 564;
constexpr uint32_t kChannelFifoMaxMessage = 140;
// How long the finished message waits for room in the to-dialog FIFO, per removal.
constexpr uint32_t kFinishedRoomWaitMs = 10000;

uint32_t Get32(const uint8_t* p) {
    return QelSerialCommGet32(p);
}

} // namespace

CComm::~CComm() {
    Teardown();
}

void CComm::FillParameterBlock() {
    const CommFamilyValues& v = FamilyValues();
    uint8_t* b = parameterBlock_;
    std::memset(b, 0, sizeof parameterBlock_);
    QelSerialCommPut32(b + QELSRCOM_PB_SIZE, QELSRCOM_PB_LENGTH);
    QelSerialCommPut32(b + QELSRCOM_PB_BAUD_RATE, 9600);
    b[QELSRCOM_PB_DATA_BITS] = 8;
    b[QELSRCOM_PB_PARITY] = 0;
    b[QELSRCOM_PB_STOP_BITS] = 0;
    b[QELSRCOM_PB_DTR_CONTROL] = 0;
    b[QELSRCOM_PB_RTS_CONTROL] = 0;
    QelSerialCommPut16(b + QELSRCOM_PB_ENCODER_KIND, 1);
    QelSerialCommPutEncoder(b, Encoder());
    QelSerialCommPut16(b + QELSRCOM_PB_DECODER_KIND, 1);
    QelSerialCommPutDecoder(b, Decoder());
    QelSerialCommPut16(b + QELSRCOM_PB_DECODER_MAX, v.maxFrameLength);
    // The codec state of this channel, as the callbacks' two user values (low and high half).
    const uint64_t state = CodecState();
    for (uint32_t at : {QELSRCOM_PB_ENCODER_USER1, QELSRCOM_PB_DECODER_USER1})
        QelSerialCommPut32(b + at, static_cast<uint32_t>(state));
    for (uint32_t at : {QELSRCOM_PB_ENCODER_USER2, QELSRCOM_PB_DECODER_USER2})
        QelSerialCommPut32(b + at, static_cast<uint32_t>(state >> 32));
}

bool CComm::Create(const std::string& portPath, bool read, CZorvikDoc* doc, zk::TargetId dialog) {
    doc_ = doc;
    read_ = read;
    const CommFamilyValues& v = FamilyValues();
    receiveBuffer_.assign(v.receiveBufferSize, 0);
    sendBuffer_.assign(v.maxFrameLength + 1u, 0);
    FillParameterBlock();

    QelSerialCommCreateRecord record{};
    record.port = portPath.c_str();
    record.maxMessageLength = v.maxFrameLength;
    record.bufferSize = v.portBufferSize;
    record.parameterBlock = parameterBlock_;
    port_ = QelSerialCommCreate(QELSRCOM_MODE_CONTINUOUS_READ, &record);
    if (!port_) {
        const uint32_t code = zk::GetLastError();
        if (code == QELSRCOM_E_PORT)
            UserInterface().MessageBoxById(0, kTextPortNotAvailable, MB_OK | MB_ICONINFORMATION);
        else
            ZORVIK_REPORT_SYSTEM_ERROR(12, code);
        Teardown();
        return false;
    }
    commandFifo_ = record.commandFifo;
    resultFifo_ = record.resultFifo;

    workerFifo_ = QelSFifoCreate(0, kChannelFifoCapacity, kChannelFifoMaxMessage, nullptr);
    if (!workerFifo_) {
        ZORVIK_REPORT_SYSTEM_ERROR(11, zk::GetLastError());
        Teardown();
        return false;
    }
    const uintptr_t signal[4] = {dialog, kCommNotifyMessage, 0, 0};
    dialogFifo_ = QelSFifoCreate(QELSFIFO_MODE_POST_MESSAGE, kChannelFifoCapacity,
                                 kChannelFifoMaxMessage, signal);
    if (!dialogFifo_) {
        ZORVIK_REPORT_SYSTEM_ERROR(11, zk::GetLastError());
        Teardown();
        return false;
    }
    timer_ = QelTimerCreate(0);
    if (!timer_) {
        ZORVIK_REPORT_SYSTEM_ERROR(10, zk::GetLastError());
        Teardown();
        return false;
    }
    waitHandles_[0] = static_cast<zk::Handle>(QelSFifoGetEventHandle(resultFifo_));
    waitHandles_[1] = static_cast<zk::Handle>(QelSFifoGetEventHandle(workerFifo_));
    waitHandles_[2] = static_cast<zk::Handle>(QelTimerGetEventHandle(timer_));
    if (!waitHandles_[0] || !waitHandles_[1] || !waitHandles_[2]) {
        ZORVIK_REPORT_SYSTEM_ERROR(11, zk::GetLastError());
        Teardown();
        return false;
    }
    zk::ThreadId id = 0;
    worker_ = zk::CreateThread(&CComm::WorkerMain, this, 0, &id);
    if (!worker_) {
        ZORVIK_REPORT_SYSTEM_ERROR(9, zk::GetLastError());
        Teardown();
        return false;
    }
    return true;
}

void CComm::Teardown() {
    if (worker_) {
        if (!WriteWorker(kCommMsgStop) && workerFifo_) {
            // A full FIFO: the worker empties it, so the stop gets in once there is room.
            const auto bytes = [] {
                CCommMsg m;
                m.Set(kCommMsgStop, nullptr, 0);
                return m.ToBytes();
            }();
            QelSFifoWriteWait(workerFifo_, bytes.data(), CCommMsg::kSize);
        }
        if (zk::WaitForSingleObject(worker_, zk::kInfinite) != zk::kWaitObject0)
            ZORVIK_REPORT_SYSTEM_ERROR(3, zk::GetLastError());
        uint32_t code = 1;
        if (zk::GetExitCodeThread(worker_, &code))
            exitCode_ = static_cast<int>(code);
        zk::CloseHandle(worker_);
        worker_ = nullptr;
    }
    if (timer_) {
        QelTimerDestroy(timer_);
        timer_ = nullptr;
    }
    if (port_) {
        QelSerialCommDestroy(port_);
        port_ = nullptr;
        commandFifo_ = resultFifo_ = nullptr;
    }
    if (workerFifo_) {
        QelSFifoDestroy(workerFifo_);
        workerFifo_ = nullptr;
    }
    if (dialogFifo_) {
        QelSFifoDestroy(dialogFifo_);
        dialogFifo_ = nullptr;
    }
    std::fill(std::begin(waitHandles_), std::end(waitHandles_), nullptr);
}

bool CComm::WriteWorker(uint32_t type) {
    if (!workerFifo_)
        return false;
    CCommMsg m;
    m.Set(type, nullptr, 0);
    const auto bytes = m.ToBytes();
    if (QelSFifoWrite(workerFifo_, bytes.data(), CCommMsg::kSize))
        return true;
    const uint32_t code = zk::GetLastError();
    if (code != QELSFIFO_E_NO_ROOM)
        ZORVIK_REPORT_SYSTEM_ERROR(1, code);
    return false;
}

bool CComm::Start() {
    return WriteWorker(kCommMsgStart);
}

bool CComm::Stop() {
    return WriteWorker(kCommMsgStop);
}

bool CComm::ReadDialogMessage(CCommMsg& msg) {
    if (!dialogFifo_)
        return false;
    uint8_t bytes[kChannelFifoMaxMessage];
    uint32_t n = 0;
    if (!QelSFifoRead(dialogFifo_, bytes, sizeof bytes, &n))
        return false;
    return msg.FromBytes(bytes, n);
}

bool CComm::WriteDialog(const CCommMsg& msg, bool mustArrive) {
    const auto bytes = msg.ToBytes();
    if (QelSFifoWrite(dialogFifo_, bytes.data(), CCommMsg::kSize))
        return true;
    uint32_t code = zk::GetLastError();
    // The finished message is the one the dialog cannot do without: it waits for room.
    if (code == QELSFIFO_E_NO_ROOM && mustArrive) {
        if (QelSFifoWriteWaitTimeOut(dialogFifo_, bytes.data(), CCommMsg::kSize,
                                     kFinishedRoomWaitMs))
            return true;
        code = zk::GetLastError();
    }
    if (code != QELSFIFO_E_NO_ROOM)
        ZORVIK_REPORT_SYSTEM_ERROR(1, code);
    return false;
}

void CComm::Finished(int result) {
    procedureDone_ = true; // what follows (a closing EOT, a pause) cannot change the result
    CCommMsg m;
    m.SetValue(kCommMsgFinished, result);
    WriteDialog(m, true);
}

void CComm::Progress(uint32_t done, uint32_t total) {
    CCommMsg m;
    m.SetValues(kCommMsgProgress, done, total);
    WriteDialog(m, false);
}

void CComm::Heading() {
    CCommMsg m;
    m.SetText(kCommMsgHeading, LoadResString(kTextHeading));
    WriteDialog(m, false);
}

void CComm::TypeText(const std::string& text) {
    CCommMsg m;
    m.SetText(kCommMsgTypeText, text);
    WriteDialog(m, false);
}

uint32_t CComm::WorkerMain(void* self) {
    return static_cast<CComm*>(self)->WorkerBody();
}

uint32_t CComm::WorkerBody() {
    CCommMsg m;
    for (;;) {
        const uint32_t type = NextEvent(m);
        if (type == kCommMsgStart)
            break;
        if (type == kCommMsgStop)
            return static_cast<uint32_t>(kCommResultStopped);
    }
    const int result = read_ ? ReadProcedure() : WriteProcedure();
    procedureDone_ = true;
    WaitForStop();
    return static_cast<uint32_t>(result);
}

void CComm::WaitForStop() {
    StopTimer();
    CCommMsg m;
    while (!stopSeen_) {
        if (NextEvent(m) == kCommMsgStop)
            stopSeen_ = true;
    }
}

uint32_t CComm::NextEvent(CCommMsg& msg) {
    for (;;) {
        const uint32_t r = zk::WaitForMultipleObjects(3, waitHandles_, zk::kInfinite);
        if (r == zk::kWaitObject0) {
            std::fill(receiveBuffer_.begin(), receiveBuffer_.end(), 0);
            uint32_t n = 0;
            if (!QelSFifoRead(resultFifo_, receiveBuffer_.data(),
                              static_cast<uint32_t>(receiveBuffer_.size()), &n)) {
                const uint32_t code = zk::GetLastError();
                if (code == QELSFIFO_E_EMPTY)
                    continue;
                ZORVIK_REPORT_SYSTEM_ERROR(0, code);
                return 0;
            }
            switch (receiveBuffer_[0]) {
            case QELSRCOM_RES_DECODED:
                msg.Set(kCommMsgFrame, receiveBuffer_.data() + 1, FamilyValues().maxFrameLength);
                return kCommMsgFrame;
            case QELSRCOM_RES_STATUS:
                continue;
            case QELSRCOM_RES_FATAL:
                lineLost_ = true;
                // Once the procedure has told its result, a line that goes away (a telephone
                // that hangs up after the transfer) changes nothing and is not reported.
                if (!procedureDone_)
                    ZORVIK_REPORT_SYSTEM_ERROR(0, Get32(receiveBuffer_.data() + 1));
                return 0;
            default:
                return 0;
            }
        }
        if (r == zk::kWaitObject0 + 1) {
            uint8_t bytes[kChannelFifoMaxMessage];
            uint32_t n = 0;
            if (!QelSFifoRead(workerFifo_, bytes, sizeof bytes, &n)) {
                const uint32_t code = zk::GetLastError();
                if (code != QELSFIFO_E_EMPTY)
                    ZORVIK_REPORT_SYSTEM_ERROR(0, code);
                return 0;
            }
            if (n <= 7) {
                ZORVIK_REPORT_ERROR(13);
                return 0;
            }
            msg.FromBytes(bytes, n);
            return msg.type;
        }
        if (r == zk::kWaitObject0 + 2) {
            msg.Set(kCommMsgTimeout, nullptr, 0);
            return kCommMsgTimeout;
        }
        if (r == zk::kWaitFailed)
            ZORVIK_REPORT_SYSTEM_ERROR(3, zk::GetLastError());
        else
            ZORVIK_REPORT_ERROR(14);
        return 0;
    }
}

int CComm::NextAnswer(CCommMsg& msg) {
    for (;;) {
        const uint32_t type = NextEvent(msg);
        if (type == kCommMsgTimeout || type == kCommMsgFrame)
            return static_cast<int>(type);
        if (type == kCommMsgStop)
            return kCommResultStopped;
        if (type == 0 && lineLost_)
            return kCommResultFailed;
    }
}

bool CComm::SendFrame(const uint8_t* frame) {
    const size_t length = std::min(FrameLength(frame), sendBuffer_.size() - 1);
    sendBuffer_[0] = QELSRCOM_CMD_SEND_ENCODED;
    std::memcpy(sendBuffer_.data() + 1, frame, length);
    if (QelSFifoWrite(commandFifo_, sendBuffer_.data(), static_cast<uint32_t>(length + 1)))
        return true;
    const uint32_t code = zk::GetLastError();
    if (code == QELSFIFO_E_NO_ROOM)
        ZORVIK_REPORT_ERROR(2);
    else
        ZORVIK_REPORT_SYSTEM_ERROR(1, code);
    return false;
}

void CComm::Purge() {
    if (!QelSerialCommSyncReset(port_, QELSRCOM_PURGE_TRANSMIT | QELSRCOM_PURGE_RECEIVE)) {
        const uint32_t code = zk::GetLastError();
        // A port whose thread has ended is reported once, by the fatal result.
        if (code == QELSRCOM_E_THREAD_ENDED)
            lineLost_ = true;
        else
            ZORVIK_REPORT_SYSTEM_ERROR(15, code);
    }
}

void CComm::StartTimer(uint32_t milliseconds) {
    if (!QelTimerStart(timer_, milliseconds))
        ZORVIK_REPORT_SYSTEM_ERROR(16, zk::GetLastError());
}

void CComm::StopTimer() {
    if (!QelTimerStop(timer_)) {
        const uint32_t code = zk::GetLastError();
        if (code != QELTIMER_E_NOT_RUNNING)
            ZORVIK_REPORT_SYSTEM_ERROR(17, code);
    }
}

bool CComm::SetOutputs(uint32_t outputs) {
    if (QelSerialCommSyncSetOutputs(port_, outputs))
        return true;
    const uint32_t code = zk::GetLastError();
    // A port without modem lines (a pseudo-terminal, some USB adapters) has nothing to switch.
    if (code == zk::kErrorNotSupported)
        return true;
    if (code == QELSRCOM_E_THREAD_ENDED)
        lineLost_ = true;
    else
        ZORVIK_REPORT_SYSTEM_ERROR(15, code);
    return false;
}

DeviceInfo CComm::OpeningDeviceInfo(std::string_view text) {
    DeviceInfo info{};
    std::memcpy(info.data(), text.data(), std::min(text.size(), info.size()));
    return info;
}

int CComm::DropFor(uint32_t milliseconds) {
    StartTimer(milliseconds);
    CCommMsg m;
    for (;;) {
        const uint32_t type = NextEvent(m);
        if (type == kCommMsgTimeout)
            return 0;
        if (type == kCommMsgStop) {
            StopTimer();
            return kCommResultStopped;
        }
        if (type == 0 && lineLost_) {
            StopTimer();
            return kCommResultFailed;
        }
    }
}

void CComm::Pause(uint32_t milliseconds) {
    StartTimer(milliseconds);
    CCommMsg m;
    for (;;) {
        const uint32_t type = NextEvent(m);
        if (type == kCommMsgTimeout)
            return;
        if (type == kCommMsgStop)
            stopSeen_ = true;
        if (type == 0 && lineLost_) {
            StopTimer();
            return;
        }
    }
}

} // namespace zorvik
