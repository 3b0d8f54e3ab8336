// The Brisca wake-up's DTR switch on a port in memory: a port whose switch works, one without
// modem control (the switch answers "not supported", 50), which is no failure, and one whose
// switch fails for real, which is reported and shown. In each the telephone then answers and
// the read goes through.
#include "Comm/briscaframe.h"
#include "DocVwIF/briscadoc.h"
#include "tests/Comm/fakeportfixture.h"

#include <atomic>

namespace zorvik::test {
namespace {

Bytes FrameBytes(const brisca::Frame& f) {
    return Cat({brisca::kDle, brisca::kStx},
               Bytes(f.begin(), f.begin() + brisca::FrameLength(f.data())));
}

// The scripted interface, counting the message boxes shown (the general error among them).
class CBoxCountingUi : public CScriptedUi {
public:
    std::atomic<int> boxes{0};
    int MessageBox(const std::string& caption, const std::string& text, unsigned style) override {
        ++boxes;
        return CScriptedUi::MessageBox(caption, text, style);
    }
};

struct SwitchCase {
    const char* name;
    uint32_t switchError; // what the port's DTR and RTS switches fail with; 0: they work
    int reports;          // one a failed switch: DTR and RTS off, then DTR on
};
const SwitchCase kSwitchCases[] = {
    {"Works", 0, 0},
    {"NoModemControl", zk::kErrorNotSupported, 0},
    {"Fails", zk::kErrorAccessDenied, 2},
};

class WakeUpTest : public FakePortTest, public ::testing::WithParamInterface<SwitchCase> {
protected:
    void SetUp() override {
        FakePortTest::SetUp();
        SetUserInterface(&boxUi);
    }

    CBoxCountingUi boxUi;
};

TEST_P(WakeUpTest, AFailedDtrSwitchIsReportedOnlyWhenThePortHasModemControl) {
    using namespace brisca;
    const SwitchCase& c = GetParam();
    // The port's creation switches DTR and RTS off; the wake-up's switches come after.
    port->FailLineSwitches(c.switchError, 2);
    auto doc = NewDoc<CBriscaDoc>();
    int result = 1;
    std::thread t = RunAsync(*doc, false, "FAKE1", result);

    // Wake-up and poll; the telephone answers with its identification, ready and opening.
    EXPECT_TRUE(Wrote(Cat(FrameBytes(ShortFrame(0xFF)), FrameBytes(ShortFrame(0x01)))));
    port->Feed({kDle, kStx, 0x01, 4, 0, 7, 0xB3, 0});
    EXPECT_TRUE(Wrote(FrameBytes(ControlFrame(kAck, 0x02))));
    port->Feed(FrameBytes(ControlFrame(kSoh, 0x02)));
    port->Feed(FrameBytes(DataFrame('0', std::string("C\x01\0\0\0\0\0\0", 8), 8)));
    EXPECT_TRUE(Wrote(FrameBytes(ControlFrame(kAck))));
    port->Feed(FrameBytes(ControlFrame(kEot)));
    t.join();
    EXPECT_EQ(result, kCommResultOk);

    std::vector<FakeLineChange> lines = port->LineChanges();
    ASSERT_GE(lines.size(), 2u);
    lines.erase(lines.begin(), lines.begin() + 2); // the creation's
    if (c.switchError == 0) {
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(std::string({lines[0].line, lines[1].line, lines[2].line}), "DRD");
        EXPECT_EQ(std::vector<bool>({lines[0].on, lines[1].on, lines[2].on}),
                  std::vector<bool>({false, false, true}));
    } else {
        EXPECT_TRUE(lines.empty());
    }
    const std::string log = NewLog();
    int reports = 0;
    for (size_t at = log.find("Error ID: 15"); at != std::string::npos;
         at = log.find("Error ID: 15", at + 1))
        ++reports;
    EXPECT_EQ(reports, c.reports) << log;
    EXPECT_EQ(boxUi.boxes.load(), c.reports);
    if (c.reports > 0) {
        EXPECT_NE(log.find("Error ID: 15 (LastError=0x5)"), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(DtrSwitch, WakeUpTest, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorvik::test
