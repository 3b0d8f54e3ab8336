// The edges of both protocols with the telephone played byte by byte on a bare pseudo-terminal:
// what the program sends and how it answers frames that the simulator does not make.
#include "tests/Comm/commfixture.h"

#include "Comm/briscaframe.h"
#include "Comm/lumetracomm.h"
#include "Comm/lumetraframe.h"
#include "Common/textpad.h"

namespace zorvik::test {
namespace {

// Whole frames as they stand on the line: Lumetra's begin with the length byte, Brisca's with 0x10
// 0x02 before the address and the length.
const Bytes kLumAck{2, 2, 6}, kLumNak{2, 2, 0x15}, kLumEot{2, 2, 4};
const Bytes kBriAck{0x10, 2, 0, 2, 1, 6}, kBriEot{0x10, 2, 0, 2, 1, 4};

Bytes Lum(uint8_t code, const std::string& text) {
    // The frame array has a fixed size, so only the announced bytes and the length byte itself are
    // taken: for "abc" 10 + 1 = 11.
    const lumetra::Frame f = lumetra::DataFrame(code, text);
    return Bytes(f.begin(), f.begin() + f[0] + 1);
}
Bytes Bri(const brisca::Frame& f) {
    // Puts 0x10 0x02 in front, as the encoder does on the program's side. The length byte leaves
    // out the address and itself, hence the 2.
    return Cat({0x10, 0x02}, Bytes(f.begin(), f.begin() + f[1] + 2));
}
// N is the width of the text field, not the length of TEXT: 21 makes a record one byte too short,
// 8 the opening record.
Bytes Bri(uint8_t code, const std::string& text, size_t n = brisca::kRecordText) {
    return Bri(brisca::DataFrame(code, text, n));
}

class RawTest : public CommTest {
protected:
    // The Lumetra telephone's opening: ready frames until the program answers, then the opening
    // record. True when the program has acknowledged it.
    bool LumOpen() {
        bool acked = false;
        // A ready frame sent before the program listens is lost, so it is repeated every 300 ms
        // until the ACK comes, for 5 s at most.
        for (const int64_t end = NowMs() + 5000; !acked && NowMs() < end;) {
            line.Send({2, 0x30, 0x01});
            acked = line.LumFrame(300) == kLumAck;
        }
        // The explicit length 8 keeps the zero bytes, at which a plain literal would end. The
        // record is sent even without an ACK; the result is then false.
        line.Send(Lum('0', std::string("\x09\x01\0\0\0\0\0\0", 8)));
        return acked && line.LumFrame() == kLumAck;
    }
    // The Brisca telephone's opening: the wake-up and the poll, the identification, ready and
    // the opening record; REFUSE answers the first identification acknowledgement with a poll
    // refusal. The frames the program sent, up to its answer to the opening record.
    std::vector<Bytes> BriOpen(bool refuse = false) {
        std::vector<Bytes> sent;
        const Bytes poll{0x10, 2, 1, 1, 1};
        for (int round = 0; round < (refuse ? 2 : 1); ++round) {
            // Collects what comes before the poll, which is the wake-up in the first round. An
            // empty frame ends the opening early, so that the caller's comparison fails instead of
            // the test waiting on.
            for (Bytes f; (f = line.BriFrame()) != poll;) {
                if (f.empty())
                    return sent;
                sent.push_back(f);
            }
            sent.push_back(poll);
            line.Send({0x10, 2, 1, 4, 0, 7, 0xB3, 0});
            sent.push_back(line.BriFrame());
            // Just the first round can be refused, with 0x15; the second is answered with 0x01,
            // ready. The cast is needed because braces allow no narrowing from int to a byte.
            line.Send({0x10, 2, 2, 2, 1, Bytes::value_type(refuse && round == 0 ? 0x15 : 0x01)});
        }
        line.Send(Bri('0', std::string("D\x01\0\0\0\0\0\0", 8), 8));
        sent.push_back(line.BriFrame());
        return sent;
    }

    // The test framework builds a new fixture object for each test, so no test sees bytes left on
    // the line by another.
    RawLine line;
};

TEST_F(RawTest, StopBeforeStartEndsTheWorkerWithoutTouchingThePort) {
    auto doc = NewDoc<CLumetraDoc>();
    const zk::TargetId target = zk::CreateMessageTarget();
    CLumetraComm channel;
    ASSERT_TRUE(channel.Create(line.path, true, doc.get(), target));
    // The channel has been created but not started, so the stop has to reach a worker that has not
    // begun its transfer.
    EXPECT_TRUE(channel.Stop());
    channel.Teardown();
    EXPECT_EQ(channel.ExitCode(), kCommResultStopped);
    // Nothing may have gone out on the line, not even the first bytes of a handshake.
    EXPECT_TRUE(line.ReadQuiet(300).empty());
    CCommMsg m;
    EXPECT_FALSE(channel.ReadDialogMessage(m));
    // Comes after the teardown, when the worker can no longer post to the target.
    zk::DestroyMessageTarget(target);
}

TEST_F(RawTest, LumetraReadCutsLongTextsAndAnswersABadChecksumWithNak) {
    auto doc = NewDoc<CLumetraDoc>();
    int result = 1;
    std::thread run = RunAsync(*doc, false, line.path, result);
    ASSERT_TRUE(LumOpen());
    line.Send(Lum('G', "Titles"));
    EXPECT_EQ(line.LumFrame(), kLumAck);
    // 25 characters for a field that keeps 24: the record is acknowledged all the same, and the
    // last 5 is cut off.
    line.Send(Lum('A', "1234567890123456789012345"));
    EXPECT_EQ(line.LumFrame(), kLumAck);
    Bytes swapped = Lum('7', "Anna");
    // The two check sum letters stand before the closing byte. For '7' and "Anna" the sum is
    // 0x1B5, so the letters are 'L' and 'F'; as they differ, the swap does spoil the check.
    std::swap(swapped[swapped.size() - 3], swapped[swapped.size() - 2]);
    line.Send(swapped);
    EXPECT_EQ(line.LumFrame(), kLumNak);
    // The repeated record must be the one that counts: a single entry is expected below. Its
    // trailing blanks are not stored.
    line.Send(Lum('7', "Anna   "));
    EXPECT_EQ(line.LumFrame(), kLumAck);
    line.Send(Lum('4', "555"));
    EXPECT_EQ(line.LumFrame(), kLumAck);
    line.Send(kLumEot);
    EXPECT_EQ(line.LumFrame(), kLumAck);
    // The transfer's thread fills both RESULT and the document, so neither may be read before the
    // join.
    run.join();
    EXPECT_EQ(result, kCommResultOk);
    EXPECT_EQ(doc->GetTitleEntry()->GetStored(0), "Titles");
    EXPECT_EQ(doc->GetTitleEntry()->GetStored(1), "123456789012345678901234");
    ASSERT_EQ(doc->GetEntryCount(), 1);
    const auto* anna = static_cast<const CLumetraEntry*>(doc->GetEntry(0));
    EXPECT_EQ(anna->GetStored(0), "Anna");
    EXPECT_EQ(anna->GetStored(2), "555");
    // Counted from 0: the number sent with code '4' is the second one, and the code marks it as
    // preferred.
    EXPECT_EQ(anna->GetPreferredNumber(), 1);
}

TEST_F(RawTest, LumetraReadOfTheTitlesAloneAddsNoEntry) {
    auto doc = NewDoc<CLumetraDoc>();
    AddLumetra(*doc, "Kept");
    int result = 1;
    std::thread run = RunAsync(*doc, false, line.path, result);
    ASSERT_TRUE(LumOpen());
    line.Send(Lum('G', "Name"));
    EXPECT_EQ(line.LumFrame(), kLumAck);
    line.Send(kLumEot);
    EXPECT_EQ(line.LumFrame(), kLumAck);
    run.join();
    EXPECT_EQ(result, kCommResultOk);
    EXPECT_EQ(doc->GetTitleEntry()->GetStored(0), "Name");
    EXPECT_EQ(doc->GetEntryCount(), 1);
    // The titles are reported as record 0, and there is no further step, since no entry arrived.
    EXPECT_EQ(view.progress, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}}));
}

TEST_F(RawTest, LumetraReadEndsAsAFailureWhenARecordDoesNotFitThePendingEntry) {
    // The title entry's number record while an ordinary entry is pending: the read stops, and
    // the phonebook cut short is not given as a success.
    auto doc = NewDoc<CLumetraDoc>();
    int result = 1;
    std::thread run = RunAsync(*doc, false, line.path, result);
    ASSERT_TRUE(LumOpen());
    line.Send(Lum('7', "Anna"));
    EXPECT_EQ(line.LumFrame(), kLumAck);
    line.Send(Lum('A', "title number"));
    // The program answers with EOT instead of ACK or NAK: repeating the record would not help, so
    // it ends the transfer itself.
    EXPECT_EQ(line.LumFrame(), kLumEot);
    run.join();
    EXPECT_EQ(result, kCommResultFailed);
    EXPECT_NE(NewLog().find("does not belong to the pending entry"), std::string::npos);
    EXPECT_EQ(view.beeps, 1);
    EXPECT_EQ(view.statuses.back(), "The transfer has failed.");
}

TEST_F(RawTest, LumetraHandshakeFindsTheFrameStartAfterAStrayByte) {
    // The last byte of a ready frame cut by the purge arrives alone; the ready frames that
    // follow at line rate must still be read from their start.
    auto doc = NewDoc<CLumetraDoc>();
    int result = 1;
    std::thread run = RunAsync(*doc, false, line.path, result, 3000);
    // Leaves time for the purge at the program's start, which would otherwise remove the stray
    // byte and with it the case under test.
    usleep(400000);
    line.Send({0x02});
    usleep(200000);
    bool acked = false;
    // 400 + 200 + 2000 ms stay below the 3000 ms after which the transfer is stopped, so the ACK
    // is looked for while the program still runs.
    for (const int64_t end = NowMs() + 2000; !acked && NowMs() < end;) {
        for (uint8_t b : {0x02, 0x30, 0x01}) {
            line.Send({b});
            usleep(1000);
        }
        acked = line.LumFrame(200) == kLumAck;
    }
    EXPECT_TRUE(acked);
    run.join();
    // The opening record is never sent, so the read can end only by being stopped.
    EXPECT_EQ(result, kCommResultStopped);
}

TEST_F(RawTest, LumetraWriteSendsNoEmptyNumberAndMarksThePreferredOne) {
    auto doc = NewDoc<CLumetraDoc>();
    CLumetraEntry titles(&doc->GetCharset(), true);
    titles.SetStored(0, "Name");
    titles.SetStored(2, "Mobile");
    doc->SetTitles(titles);
    AddLumetra(*doc, "Solo");
    auto pref = std::make_unique<CLumetraEntry>();
    pref->SetName("Pref");
    pref->SetNumber(1, "0171");
    pref->SetPreferredNumber(1);
    doc->AddEntry(std::move(pref), 1, false);
    int result = 1;
    std::thread run = RunAsync(*doc, true, line.path, result);
    ASSERT_TRUE(LumOpen());
    std::string codes;
    // A data frame carries its code at index 3. A control frame has just 3 bytes, so the closing
    // frame ends the loop, as does an empty one.
    for (Bytes f; (f = line.LumFrame(3000)).size() > 3;) {
        codes += char(f[3]);
        line.Send(kLumAck);
    }
    run.join();
    EXPECT_EQ(result, kCommResultOk);
    // 'G' and 'C' are the two titles that are set, the first '7' is Solo without a number record,
    // and '7' '4' are Pref and its preferred second number.
    EXPECT_EQ(codes, "GC77"
                     "4");
}

TEST_F(RawTest, BriscaReadNamesTheNakReasonsAndStoresEveryEntryOnce) {
    auto doc = NewDoc<CBriscaDoc>();
    int result = 1;
    std::thread run = RunAsync(*doc, false, line.path, result);
    const std::vector<Bytes> opening = BriOpen();
    ASSERT_FALSE(opening.empty());
    EXPECT_EQ(opening.front(), (Bytes{0x10, 2, 0xFF, 1, 1})); // the wake-up
    EXPECT_EQ(opening.back(), kBriAck);                       // 10 02 00 02 01 06
    line.Send(Bri('7', "Anna", 21));                          // L = 28
    EXPECT_EQ(line.BriFrame(), (Bytes{0x10, 2, 0, 3, 1, 0x15, 2}));
    Bytes bad = Bri('7', "Anna");
    // Changes the second check sum letter, so the length is right and the NAK reason is 4 instead
    // of 2.
    bad[bad.size() - 2] ^= 1;
    line.Send(bad);
    EXPECT_EQ(line.BriFrame(), (Bytes{0x10, 2, 0, 3, 1, 0x15, 4}));
    // Anna ends early at a new entry start; Bert at the EOT while field 4 is awaited.
    for (const auto& [code, text] : std::vector<std::pair<uint8_t, std::string>>{{'7', "Anna"},
                                                                                 {'8', "123"},
                                                                                 {'9', "Street"},
                                                                                 {'7', "Bert"},
                                                                                 {'8', "456"},
                                                                                 {'9', "x"}}) {
        line.Send(Bri(code, text));
        EXPECT_EQ(line.BriFrame(), kBriAck) << text;
    }
    line.Send(kBriEot);
    // A Brisca read answers EOT with EOT, where a Lumetra read answers with ACK.
    EXPECT_EQ(line.BriFrame(), kBriEot);
    run.join();
    EXPECT_EQ(result, kCommResultOk);
    ASSERT_EQ(doc->GetEntryCount(), 2);
    const auto* anna = static_cast<const CFieldBlockEntry*>(doc->GetEntry(0));
    const auto* bert = static_cast<const CFieldBlockEntry*>(doc->GetEntry(1));
    EXPECT_EQ(anna->GetStored(0), "Anna");
    EXPECT_EQ(anna->GetStored(2), "Street");
    EXPECT_EQ(anna->GetStored(3), "");
    EXPECT_EQ(bert->GetStored(1), "456");
    EXPECT_EQ(bert->GetStored(2), "x");
    EXPECT_EQ(bert->GetStored(3), "");
}

TEST_F(RawTest, BriscaPollRefusedIsPolledAgainWithoutAWakeUp) {
    auto doc = NewDoc<CBriscaDoc>();
    int result = 1;
    std::thread run = RunAsync(*doc, false, line.path, result);
    const std::vector<Bytes> sent = BriOpen(true);
    // An EOT straight after the opening record is a phonebook without entries, and that is a
    // success.
    line.Send(kBriEot);
    run.join();
    EXPECT_EQ(result, kCommResultOk);
    const Bytes wake{0x10, 2, 0xFF, 1, 1}, poll{0x10, 2, 1, 1, 1};
    // wake-up, poll, acknowledgement, poll, acknowledgement, ACK of the opening record
    const std::vector<Bytes> expected{
        wake, poll, {0x10, 2, 2, 2, 1, 6}, poll, {0x10, 2, 2, 2, 1, 6}, kBriAck};
    EXPECT_EQ(sent, expected);
}

TEST_F(CommTest, ThePortComesFromTheFamilysSetting) {
    g_setLumetraCommPort->WriteText("COM5");
    g_setBriscaCommPort->WriteText("/dev/ttyUSB3");
    auto lumetra = NewDoc<CLumetraDoc>();
    auto brisca = NewDoc<CBriscaDoc>();
    // The prefix is put before whatever the setting holds, even before a device path that begins
    // with a slash.
    EXPECT_EQ(CTransfer::PortPathFor(*lumetra), "\\\\.\\COM5");
    EXPECT_EQ(CTransfer::PortPathFor(*brisca), "\\\\.\\/dev/ttyUSB3");
    EXPECT_NE(dynamic_cast<CLumetraComm*>(CTransfer::MakeChannel(*lumetra).get()), nullptr);
}

TEST_F(CommTest, ADocumentOfNeitherFamilyFailsAtOnce) {
    CTextPadDoc pad;
    CTransfer transfer(pad, true, view);
    EXPECT_EQ(transfer.RunHeadless(), kCommResultFailed);
    EXPECT_TRUE(view.statuses.empty());
    // Without a family there is no channel, so the transfer fails before it can show a status.
    EXPECT_EQ(CTransfer::MakeChannel(pad), nullptr);
}

TEST_F(CommTest, APortThatIsNotThereIsToldAndFails) {
    auto doc = NewDoc<CBriscaDoc>();
    EXPECT_EQ(Run(*doc, false, "/dev/zorvik-no-such-port"), kCommResultFailed);
    EXPECT_TRUE(ui.Shown(kTextPortNotAvailable));
    // The waiting text is shown before the port is opened. The message box then tells of the
    // failure, and no further status follows.
    EXPECT_EQ(view.statuses, std::vector<std::string>{"Waiting for the Brisca telephone..."});
}

} // namespace
} // namespace zorvik::test
