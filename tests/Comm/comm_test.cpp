// The channel itself with a probe family whose procedure looks at the single wait and fills the
// to-dialog FIFO: the order of a frame and a time-out that are ready together, status reports
// kept from the procedure, four messages to a FIFO, and the finished message that waits for
// room.
#include "tests/Comm/commfixture.h"

#include "Comm/lumetraframe.h"

namespace zorvik::test {
namespace {

class ProbeComm : public CComm {
public:
    ~ProbeComm() override { Teardown(); }
    const CommFamilyValues& FamilyValues() const override {
        static const CommFamilyValues values{46, 34, 35, 33};
        return values;
    }
    std::vector<uint32_t> seen;

protected:
    int ReadProcedure() override {
        // The timer expires and the test's frame arrives while the worker is busy.
        StartTimer(30);
        zk::SleepEx(400, false);
        CCommMsg m;
        seen.push_back(NextEvent(m));
        seen.push_back(NextEvent(m));
        for (uint32_t i = 0; i < 5; ++i)
            Progress(i, 5);
        Finished(kCommResultOk);
        return kCommResultOk;
    }
    int WriteProcedure() override { return kCommResultFailed; }
    QelSerialCommEncoder Encoder() const override { return &lumetra::Encoder; }
    QelSerialCommDecoder Decoder() const override { return &lumetra::Decoder; }
    size_t FrameLength(const uint8_t* f) const override { return lumetra::FrameLength(f); }
};

TEST_F(CommTest, TheWaitServesFramesFirstAndTheFinishedMessageWaitsForRoom) {
    RawLine line;
    auto doc = NewDoc<CLumetraDoc>();
    const zk::TargetId target = zk::CreateMessageTarget();
    ProbeComm channel;
    ASSERT_TRUE(channel.Create(line.path, true, doc.get(), target));
    ASSERT_TRUE(channel.Start());
    usleep(100000);
    line.Send({2, 0, 6});
    usleep(700000);
    // Four messages fill the to-dialog FIFO: the fifth progress is dropped, the finished
    // message gets in once one has been read.
    std::vector<uint32_t> types;
    for (const int64_t end = NowMs() + 3000;
         NowMs() < end && (types.empty() || types.back() != 4);) {
        CCommMsg m;
        if (channel.ReadDialogMessage(m))
            types.push_back(m.type);
        else
            usleep(5000);
    }
    EXPECT_EQ(types, (std::vector<uint32_t>{3, 3, 3, 3, 4}));
    channel.Teardown();
    EXPECT_EQ(channel.ExitCode(), kCommResultOk);
    // The status report of the port's creation never reaches the procedure.
    EXPECT_EQ(channel.seen, (std::vector<uint32_t>{kCommMsgFrame, kCommMsgTimeout}));
    EXPECT_EQ(NewLog().find("Error ID"), std::string::npos) << NewLog();
    zk::DestroyMessageTarget(target);
}

} // namespace
} // namespace zorvik::test
