// The channel of the Lumetra family: the telephone announces itself with ready frames, sends an
// opening record naming its character set, and then sends its entries or takes the program's,
// one record per frame, each acknowledged.
#pragma once

#include "Comm/comm.h"
#include "Comm/lumetraframe.h"

#include "Entries/charset.h"
#include "Entries/lumetraentry.h"

#include <array>
#include <functional>

namespace zorvik {

class CLumetraDoc;

class CLumetraComm : public CComm {
public:
    static constexpr uint32_t kReadyDropMs = 100;
    static constexpr uint32_t kOpeningWaitMs = 3000;
    static constexpr uint32_t kRecordWaitMs = 5000;
    static constexpr uint32_t kWritePauseMs = 1000;
    static constexpr uint32_t kEndPauseMs = 100;
    static constexpr int kAttempts = 3;

    // The worker and the serial thread use this object's members: they end first.
    ~CLumetraComm() override { Teardown(); }

    const CommFamilyValues& FamilyValues() const override;

protected:
    int ReadProcedure() override;
    int WriteProcedure() override;
    QelSerialCommEncoder Encoder() const override { return &lumetra::Encoder; }
    QelSerialCommDecoder Decoder() const override { return &lumetra::Decoder; }
    uintptr_t CodecState() override { return reinterpret_cast<uintptr_t>(&decoderState_); }
    size_t FrameLength(const uint8_t* frame) const override { return lumetra::FrameLength(frame); }

private:
    // The common opening: handshake and opening record. 1 with INFO taken, or the result to
    // finish with.
    int Opening(DeviceInfo& info);
    void SendControl(uint8_t code);
    // Sends FRAME (then runs AFTERSEND) and awaits the telephone's answer, sending it again
    // after a failure: 1 for ACK, else the result to finish with.
    int SendAndAwait(const lumetra::Frame& frame, const std::function<void()>& afterSend = {});
    // Sends the records of one entry; 1 when all were acknowledged.
    int SendEntry(const CLumetraEntry& entry, bool title, uint32_t index, uint32_t total);
    int FinishWrite(int result);
    // Stores the pending entry of the read: the column-title entry or an ordinary one.
    void StoreEntry(bool title);

    lumetra::DecoderState decoderState_;
    CLumetraDoc* lumetraDoc_ = nullptr;
    CDeviceCharset channelCharset_;
    std::array<uint8_t, CLumetraEntry::kBlockSize> record_{};
};

} // namespace zorvik
