// The channel of the Brisca family: the program wakes the telephone by switching DTR, polls it,
// learns its type code (shown to the user), receives the opening record, and then reads or
// writes the entries, each as five fixed-length records; every NAK carries a reason.
#pragma once

#include "Comm/briscaframe.h"
#include "Comm/comm.h"

#include "Entries/briscaentry.h"
#include "Entries/charset.h"

#include <array>
#include <functional>
#include <string>

namespace zorvik {

class CBriscaDoc;

// The status texts of the telephone types.
inline constexpr uint32_t kTextBriscaTypeFirst = 61250; // type codes 0xA? to 0xD?
inline constexpr uint32_t kTextBriscaTypeUnknown = 61254;

// The string that names the telephone of type code B4.
uint32_t BriscaStatusStringId(uint8_t b4);
// The status text of the identification bytes B3 and B4.
std::string BriscaStatusText(uint8_t b3, uint8_t b4);

class CBriscaComm : public CComm {
public:
    static constexpr uint32_t kWakeDropMs = 100;
    static constexpr uint32_t kPollWaitMs = 3000;
    static constexpr uint32_t kReadyWaitMs = 10000;
    static constexpr uint32_t kOpeningWaitMs = 3000;
    static constexpr uint32_t kRecordWaitMs = 5000;
    static constexpr uint32_t kWritePauseMs = 1000;
    static constexpr uint32_t kEndPauseMs = 100;
    static constexpr int kAttempts = 3;
    // Output words: DTR and RTS off, DTR on.
    static constexpr uint32_t kOutputsOff = 0x22;
    static constexpr uint32_t kOutputsDtrOn = 0x01;

    // The worker and the serial thread use this object's members: they end first.
    ~CBriscaComm() override { Teardown(); }

    const CommFamilyValues& FamilyValues() const override;

protected:
    int ReadProcedure() override;
    int WriteProcedure() override;
    QelSerialCommEncoder Encoder() const override { return &brisca::Encoder; }
    QelSerialCommDecoder Decoder() const override { return &brisca::Decoder; }
    uintptr_t CodecState() override { return reinterpret_cast<uintptr_t>(&decoderState_); }
    size_t FrameLength(const uint8_t* frame) const override { return brisca::FrameLength(frame); }

private:
    // Wake-up, poll, identification, ready and opening record: 1 with INFO taken, or the
    // result to finish with.
    int Opening(DeviceInfo& info);
    // Wake-up of step 1: 0, or the result to finish with.
    int WakeUp();
    void Send(const brisca::Frame& frame) { SendFrame(frame.data()); }
    // Sends FRAME (then runs AFTERSEND) and awaits the answer, sending it again after a
    // failure: 1 for ACK, else the result to finish with.
    int SendAndAwait(const brisca::Frame& frame, const std::function<void()>& afterSend = {});
    int Finish(int result);
    void StoreEntry();
    void CopyField(int field, const uint8_t* frame);

    brisca::DecoderState decoderState_;
    CBriscaDoc* briscaDoc_ = nullptr;
    CDeviceCharset channelCharset_;
    std::array<uint8_t, CBriscaEntry::kBlockSize> record_{};
    uint8_t typeNumber_ = 0; // b3
    uint8_t typeCode_ = 0;   // b4
};

} // namespace zorvik
