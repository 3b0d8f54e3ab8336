// A Lumetra read whose serial thread hands the telephone's bytes over late: the gaps this puts
// between the bytes of a frame are not on the line, and the frame must not be lost (it was, and
// the read stood still until its 5 s time-out).
#include "Comm/lumetraframe.h"
#include "DocVwIF/lumetradoc.h"

#include "tests/Comm/fakeportfixture.h"

namespace zorvik::test {
namespace {

Bytes FrameBytes(const lumetra::Frame& f) {
    return Bytes(f.begin(), f.begin() + long(lumetra::FrameLength(f.data())));
}

using LateHandOverTest = FakePortTest;

TEST_F(LateHandOverTest, ARecordHandedOverLateIsAnsweredAtOnce) {
    using namespace lumetra;
    const Bytes ack = FrameBytes(ControlFrame(kAck));
    auto doc = NewDoc<CLumetraDoc>();
    int result = 1;
    std::thread t = RunAsync(*doc, false, "FAKE1", result);

    // The handshake: the ready frame once the program's quiet start is over, the opening record.
    for (const int64_t end = NowMs() + 5000; port->PurgeCount() == 0 && NowMs() < end;)
        usleep(10000);
    ASSERT_GT(port->PurgeCount(), 0u);
    usleep(300000);
    port->Feed({2, 0x30, kSoh});
    EXPECT_TRUE(Wrote(ack));
    port->Feed(FrameBytes(DataFrame('0', std::string("\x09\x01\0\0\0\0\0\0", 8))));
    EXPECT_TRUE(Wrote(ack));

    // Every byte of the next record reaches the decoder 80 ms after the one before it.
    port->DelayReads(80);
    port->Feed(FrameBytes(DataFrame('7', "Anna")));
    EXPECT_TRUE(Wrote(ack, 3000)); // well before the 5 s time-out
    port->DelayReads(0);
    port->Feed(FrameBytes(ControlFrame(kEot)));
    EXPECT_TRUE(Wrote(ack));
    t.join();
    EXPECT_EQ(result, kCommResultOk);
    EXPECT_EQ(Names(*doc), std::vector<std::string>{"Anna"});
}

} // namespace
} // namespace zorvik::test
