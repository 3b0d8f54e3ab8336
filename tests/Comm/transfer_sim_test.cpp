// Transfers end to end: the channel through the serial port library on a pseudo-terminal, the
// telephone simulator on the other side. Reads and writes of both families with every field
// kind, and every fault the simulator injects, each ending with its result in bounded time.
#include "tests/Comm/commfixture.h"

#include "Comm/briscacomm.h"

namespace zorvik::test {
namespace {

std::vector<std::string> Split(const std::string& line, char sep) {
    // Starts with one empty field, so N separators give N + 1 fields and empty ones are kept.
    // Bert's Lumetra line has 7 tabs and thus 8 fields, 6 of them empty.
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// The entries of a phonebook text file (comment lines left out).
std::vector<std::string> BookLines(const std::string& text) {
    // The empty string that Split yields after the last newline is left out too.
    std::vector<std::string> out;
    for (const std::string& l : Split(text, '\n'))
        if (!l.empty() && l[0] != '#')
            out.push_back(l);
    return out;
}

// One line for each entry: 8 fields and, where a number is preferred, a ninth column from 1 to 3.
// The line with '=' holds the titles. Between them the entries cover no preferred number and each
// of the three.
const std::vector<std::string> kLumetraBook = {
    "=Name\tPhone\tMobile\tFax\tStreet\tCity\tMail\tNote",
    "Anna Berg\t0301234\t0171555\t0309999\tMain St 1\tBerlin\tanna@example.org\tfriend\t2",
    "Bert\t0402\t\t\t\t\t\t",
    "Carl Dorn\t\t\t0891\t\t\t\tcousin\t3",
    "Dora Ehrlich-Fasanenweg\t11\t22\t33\tt1\tt2\tt3\tt4\t1",
};
// Five fields each, and empty ones keep their tabs. The last entry's name and number have exactly
// 22 characters, the full width of a record's text, so they travel without any padding.
const std::vector<std::string> kBriscaBook = {
    "Anna Berg\t0301234\tMain St 1\tBerlin\tfriend",
    "Bert\t0402\t\t\t",
    "Solo\t\t\t\t",
    "Name of twenty-two ch.\t+49 (30) 1234567890123\tx\t\ty",
};

// Every line gets its newline, the last one included.
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

// The line of ENTRY as the simulator writes it: the fields, then the preferred number (1-3).
std::string LineOf(const CFieldBlockEntry& e, int fields, int preferred, bool title) {
    // Fields are joined by tabs in the order in which they are stored, so a comparison of lines
    // also finds a field that was put in the wrong place. A PREFERRED of -1 leaves the ninth
    // column out: 1 becomes "2".
    std::string line = title ? "=" : "";
    for (int f = 0; f < fields; ++f)
        line += (f ? "\t" : "") + e.GetStored(f);
    if (preferred >= 0 && preferred <= 2)
        line += "\t" + std::to_string(preferred + 1);
    return line;
}

class SimTransferTest : public CommTest {
protected:
    std::string WriteBook(const std::vector<std::string>& lines) {
        // The path belongs to the test's own directory, and the simulator reads the file itself,
        // so the book has to be written before it is started.
        const std::string path = Path("book.txt");
        EXPECT_TRUE(WriteFile(path, Joined(lines)));
        return path;
    }
    // Fills DOC from the text lines (the simulator's form).
    void FillLumetra(CLumetraDoc& doc, const std::vector<std::string>& lines) {
        for (const std::string& l : lines) {
            const bool title = l[0] == '=';
            // The '=' marks the line and is no part of the first title.
            std::vector<std::string> f = Split(title ? l.substr(1) : l, '\t');
            auto e = std::make_unique<CLumetraEntry>(&doc.GetCharset(), true);
            for (int i = 0; i < 8 && i < int(f.size()); ++i)
                e->SetStored(i, f[size_t(i)]);
            // The digit counts from 1 and the entry from 0: "2" gives 1. A line without the ninth
            // column gives -1, no preferred number.
            const int preferred = f.size() > 8 && !f[8].empty() ? f[8][0] - '1' : -1;
            // The preferred number is put straight into a copy of the entry's block, from which a
            // second entry is then made. As a 32-bit value the -1 is stored as 0xFFFFFFFF.
            std::array<uint8_t, CLumetraEntry::kBlockSize> block{};
            std::memcpy(block.data(), e->GetData(), block.size());
            QelSerialCommPut32(block.data() + CLumetraEntry::kPreferredOffset,
                               static_cast<uint32_t>(preferred));
            CLumetraEntry full(block.data(), &doc.GetCharset());
            if (title)
                doc.SetTitles(full);
            else
                doc.AddCopyDevice(full);
        }
    }
};

TEST_F(SimTransferTest, LumetraReadTakesEveryFieldTheTitlesAndThePreferredNumbers) {
    PhonesimProcess sim;
    ASSERT_TRUE(sim.Start({"lumetra", "--send", WriteBook(kLumetraBook), "--once"}));
    auto doc = NewDoc<CLumetraDoc>();
    EXPECT_EQ(Run(*doc, false, sim.path), kCommResultOk);
    // The titles have no preferred number, so -1 is passed and the line ends after the eighth
    // field, as in the book.
    std::vector<std::string> got{LineOf(*doc->GetTitleEntry(), 8, -1, true)};
    for (int i = 0; i < doc->GetEntryCount(); ++i) {
        const auto* e = static_cast<const CLumetraEntry*>(doc->GetEntry(i));
        got.push_back(LineOf(*e, 8, e->GetPreferredNumber(), false));
    }
    // One comparison covers the number of entries, their order, every field and the preferred
    // numbers.
    EXPECT_EQ(got, kLumetraBook);
    EXPECT_EQ(doc->GetDeviceInfo()[0], 9);
    EXPECT_EQ(view.headings, std::vector<std::string>{"Telephone:"});
    ASSERT_FALSE(view.progress.empty());
    // The count starts at 0 with the titles, not at 1 with the first entry.
    EXPECT_EQ(view.progress.front().first, 0u);
    EXPECT_EQ(sim.Exit(), 0) << sim.Log();
    // A transfer can succeed in spite of an error at the port, so the log is searched as well.
    EXPECT_EQ(NewLog().find("Error ID"), std::string::npos) << NewLog();
}

TEST_F(SimTransferTest, LumetraWriteSendsEveryFieldTheTitlesAndThePreferredNumbers) {
    PhonesimProcess sim;
    const std::string out = Path("received.txt");
    ASSERT_TRUE(sim.Start({"lumetra", "--receive", "--save", out, "--once", "--baud", "0"}));
    auto doc = NewDoc<CLumetraDoc>();
    FillLumetra(*doc, kLumetraBook);
    // Checked before the transfer, so that a line lost while filling the document is not taken for
    // a fault of the write.
    ASSERT_EQ(doc->GetEntryCount(), 4);
    EXPECT_EQ(Run(*doc, true, sim.path), kCommResultOk);
    EXPECT_EQ(sim.Exit(), 0) << sim.Log();
    // Built from the document and not from the book: the telephone has to receive what the entries
    // really hold.
    std::vector<std::string> expected{LineOf(*doc->GetTitleEntry(), 8, -1, true)};
    for (int i = 0; i < doc->GetEntryCount(); ++i) {
        const auto* e = static_cast<const CLumetraEntry*>(doc->GetEntry(i));
        expected.push_back(LineOf(*e, 8, e->GetPreferredNumber(), false));
    }
    EXPECT_EQ(BookLines(ReadFile(out)), expected);
    // Progress: the title entry is record 0, then one per entry, of the number of entries.
    ASSERT_EQ(view.progress.size(), 5u);
    // Four entries after the titles: the steps run from 0 to 4, which makes five reports, the last
    // being 4 of 4.
    EXPECT_EQ(view.progress.back(), std::make_pair(4u, 4u));
}

TEST_F(SimTransferTest, BriscaReadTakesEveryFieldAndShowsTheTelephoneType) {
    PhonesimProcess sim;
    ASSERT_TRUE(sim.Start({"brisca", "--send", WriteBook(kBriscaBook), "--once"}));
    auto doc = NewDoc<CBriscaDoc>();
    EXPECT_EQ(Run(*doc, false, sim.path), kCommResultOk);
    std::vector<std::string> got;
    for (int i = 0; i < doc->GetEntryCount(); ++i)
        got.push_back(
            LineOf(*static_cast<const CFieldBlockEntry*>(doc->GetEntry(i)), 5, -1, false));
    EXPECT_EQ(got, kBriscaBook);
    EXPECT_EQ(doc->GetDeviceInfo()[0], 'D');
    // Type code 0xB3 with the number 7: string 61251 with 3 and 7.
    EXPECT_EQ(view.headings, std::vector<std::string>{"Brisca 200 (model 3, version 7)"});
    EXPECT_EQ(sim.Exit(), 0) << sim.Log();
    // A pseudo-terminal has no modem lines: switching DTR is no error.
    EXPECT_EQ(NewLog().find("Error ID"), std::string::npos) << NewLog();
}

TEST_F(SimTransferTest, TheFinishedChannelIsTornDownApartAndCancelMeanwhileEndsWithTheResult) {
    PhonesimProcess sim;
    ASSERT_TRUE(sim.Start({"brisca", "--send", WriteBook(kBriscaBook), "--once", "--baud", "0"}));
    // This test drives the transfer by hand instead of through Run, so the port has to come from
    // the setting.
    g_setBriscaCommPort->WriteText(sim.path);
    auto doc = NewDoc<CBriscaDoc>();
    CTransfer transfer(*doc, false, view);
    // The order is Prepare, then a target for the notifications, then Begin; the channel's
    // messages are sent to that target.
    ASSERT_TRUE(transfer.Prepare());
    const zk::TargetId target = zk::CreateMessageTarget();
    ASSERT_NE(target, 0u);
    ASSERT_TRUE(transfer.Begin(target));
    // The notifications, as the window handles them, up to the finished message.
    auto next = [target](uint32_t message) {
        // Takes messages until the wanted one comes, for 20 s at most. The others are removed and
        // dropped, so the calls have to ask for the messages in the order in which they are sent.
        for (const int64_t end = NowMs() + 20000; NowMs() < end;) {
            zk::Message msg{};
            if (zk::GetMessage(&msg, 50) && msg.target == target && msg.message == message)
                return true;
        }
        return false;
    };
    // OnNotify returns false as long as the transfer is not finished, also when it has just begun
    // the teardown. The loop ends there or when no notification comes in time.
    while (!transfer.TearingDown() && next(kCommNotifyMessage))
        EXPECT_FALSE(transfer.OnNotify());
    // Tells the two ways out of the loop apart; after a time-out the rest of the test would mean
    // nothing.
    ASSERT_TRUE(transfer.TearingDown());
    EXPECT_FALSE(transfer.Finished());
    // Cancel now waits for the teardown and ends with the read's result.
    EXPECT_TRUE(transfer.Cancel());
    EXPECT_TRUE(transfer.Finished());
    // The read was complete before the cancel, so its result stays and does not become a stopped
    // one.
    EXPECT_EQ(transfer.Result(), kCommResultOk);
    EXPECT_EQ(doc->GetEntryCount(), int(kBriscaBook.size()));
    // The teardown's own message still comes, and changes nothing.
    EXPECT_TRUE(next(kTransferTornDownMessage));
    // Cancel has already finished the transfer, so the late message must not finish it a second
    // time.
    EXPECT_FALSE(transfer.OnTornDown());
    EXPECT_EQ(transfer.Result(), kCommResultOk);
    // Not before the last message has been taken, since that message is addressed to this target.
    zk::DestroyMessageTarget(target);
    EXPECT_EQ(sim.Exit(), 0) << sim.Log();
}

TEST_F(SimTransferTest, BriscaWriteSendsFiveRecordsForEveryEntry) {
    PhonesimProcess sim;
    const std::string out = Path("received.txt");
    // The type code 0x42 belongs to no known model, which gives the heading for an unknown
    // telephone checked below. The write goes on regardless.
    ASSERT_TRUE(sim.Start(
        {"brisca", "--receive", "--save", out, "--once", "--baud", "0", "--type-code", "0x42"}));
    auto doc = NewDoc<CBriscaDoc>();
    for (const std::string& l : kBriscaBook) {
        std::vector<std::string> f = Split(l, '\t');
        auto e = std::make_unique<CBriscaEntry>();
        // Every line of the book has 4 tabs, so the five fields are there even for Solo, whose
        // last four are empty.
        for (int i = 0; i < 5; ++i)
            e->SetField(i, f[size_t(i)]);
        doc->AddEntry(std::move(e), 1, false);
    }
    EXPECT_EQ(Run(*doc, true, sim.path), kCommResultOk);
    EXPECT_EQ(sim.Exit(), 0) << sim.Log();
    EXPECT_EQ(BookLines(ReadFile(out)), kBriscaBook);
    EXPECT_EQ(view.headings, std::vector<std::string>{"Unknown Brisca telephone"});
    // Brisca has no title record, so the entries count from 0 and the last of four is reported as
    // 3 of 4. The Lumetra write ends with 4 of 4.
    EXPECT_EQ(view.progress.back(), std::make_pair(3u, 4u));
}

// One injected fault: the family, the direction, the simulator's options, the result and the
// time the transfer may take.
struct FaultCase {
    // Also the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    bool lumetra;
    bool write;          // the program writes: the simulator receives
    // Split at each single blank: a double one would hand the simulator an empty argument.
    const char* options; // separated by blanks
    int result;
    // Measured around the transfer alone, without the start of the simulator.
    int withinMs;
};

// The test framework finds this function through the type's namespace and prints the name in its
// messages instead of the bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// The table shows the rule for repeats: one bad check sum is made good and the read ends with 0,
// three of them end it with -10. Three at the opening record are different: the transfer goes back
// to the handshake and still ends with 0.
class FaultTest : public SimTransferTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, EndsWithItsResultInTime) {
    const FaultCase& c = GetParam();
    // For LumetraWriteEot the arguments become lumetra --once --baud 0 --receive --fault eot, and
    // the write has to end with -11 within 5000 ms.
    std::vector<std::string> args{c.lumetra ? "lumetra" : "brisca", "--once", "--baud", "0"};
    if (c.write)
        args.push_back("--receive");
    else
        args.insert(args.end(), {"--send", WriteBook(c.lumetra ? kLumetraBook : kBriscaBook)});
    for (const std::string& o : Split(c.options, ' '))
        args.push_back(o);
    PhonesimProcess sim;
    ASSERT_TRUE(sim.Start(args));
    // The family is known only at run time, so the document is held through its base class, which
    // is enough for Run and the helpers that add entries.
    std::unique_ptr<CZorvikDoc> doc;
    if (c.lumetra)
        doc = NewDoc<CLumetraDoc>();
    else
        doc = NewDoc<CBriscaDoc>();
    if (c.write) {
        // Two entries with a number each, so that a write has several records in which the fault
        // can strike.
        for (const char* name : {"Anna", "Bert"}) {
            c.lumetra ? AddLumetra(*doc, name, "123") : AddBrisca(*doc, name, "123");
        }
    }
    // Taken after the simulator and the document are ready. The longest limit in the table is
    // 20000 ms, so a transfer that hangs until the 40000 ms given to Run fails the time check.
    const int64_t start = NowMs();
    // A transfer the telephone never opens is stopped by the user.
    const int result = Run(*doc, c.write, sim.path, c.result == kCommResultStopped ? 1500 : 40000);
    const int64_t took = NowMs() - start;
    EXPECT_EQ(result, c.result) << sim.Log();
    EXPECT_LT(took, c.withinMs) << sim.Log();
    // A failure is shown with its text and the beep.
    if (const uint32_t text = CTransfer::FailureTextId(c.result)) {
        // Exactly one beep: a failure must not be announced again for each repeat. Results 0 and
        // -1 have no text and skip this block.
        EXPECT_EQ(view.beeps, 1);
        ASSERT_FALSE(view.statuses.empty());
        EXPECT_EQ(view.statuses.back(), LoadResString(text));
    }
    // After a fault the simulator may still be waiting for the program, so it is ended here and
    // its exit code is not checked.
    sim.Kill();
}

// clang-format off
const FaultCase kFaults[] = {
    {"LumetraReadChecksum", true, false, "--fault checksum", 0, 5000},
    {"LumetraReadChecksumThreeTimes", true, false, "--fault checksum --fault-times 3", -10, 5000},
    {"LumetraReadOpeningRetriedFromTheHandshake", true, false, "--fault checksum --fault-at 0 --fault-times 3", 0, 12000},
    {"LumetraReadDrop", true, false, "--fault drop", 0, 10000},
    {"LumetraReadSilentLineAfterAck", true, false, "--fault drop --fault-times 0", -10, 20000},
    {"LumetraReadSilent", true, false, "--fault silent", -1, 4000},
    {"LumetraReadEot", true, false, "--fault eot --fault-at 2", 0, 5000},
    {"LumetraReadOtherFamily", true, false, "--fault other-family", -12, 5000},
    {"LumetraReadOversize", true, false, "--fault oversize", 0, 10000},
    {"LumetraReadHangup", true, false, "--fault hangup", -10, 4000},
    {"LumetraReadCut", true, false, "--fault cut", 0, 10000},
    {"LumetraReadStray", true, false, "--fault stray", 0, 5000},
    {"LumetraReadShort", true, false, "--fault short", 0, 5000},
    {"LumetraWriteNak", true, true, "--fault nak", 0, 6000},
    {"LumetraWriteNakThreeTimes", true, true, "--fault nak --fault-times 3", -10, 6000},
    {"LumetraWriteDrop", true, true, "--fault drop", 0, 11000},
    {"LumetraWriteEot", true, true, "--fault eot", -11, 5000},
    {"LumetraWriteHangup", true, true, "--fault hangup", -10, 5000},
    {"LumetraWriteOversize", true, true, "--fault oversize", 0, 11000},
    {"LumetraWriteCut", true, true, "--fault cut", 0, 11000},
    {"LumetraWriteStray", true, true, "--fault stray", 0, 6000},
    {"LumetraWriteOtherFamily", true, true, "--fault other-family", -12, 5000},
    {"LumetraWriteEarly", true, true, "--fault early", -10, 5000},
    {"BriscaReadChecksum", false, false, "--fault checksum", 0, 6000},
    {"BriscaReadChecksumThreeTimes", false, false, "--fault checksum --fault-times 3", -10, 6000},
    {"BriscaReadOpeningRetriedFromTheWakeUp", false, false, "--fault checksum --fault-at 0 --fault-times 3", 0, 12000},
    {"BriscaReadDrop", false, false, "--fault drop", 0, 11000},
    {"BriscaReadEot", false, false, "--fault eot --fault-at 3", 0, 6000},
    {"BriscaReadOtherFamily", false, false, "--fault other-family", -12, 6000},
    {"BriscaReadHangup", false, false, "--fault hangup", -10, 5000},
    {"BriscaReadOversize", false, false, "--fault oversize", 0, 11000},
    {"BriscaReadCut", false, false, "--fault cut", 0, 11000},
    {"BriscaReadStray", false, false, "--fault stray", 0, 6000},
    {"BriscaReadShort", false, false, "--fault short", 0, 6000},
    {"BriscaReadAddress", false, false, "--fault address", 0, 6000},
    {"BriscaReadRefusedPoll", false, false, "--fault refuse", 0, 6000},
    {"BriscaReadSilent", false, false, "--fault silent", -1, 4000},
    {"BriscaWriteNak", false, true, "--fault nak --nak-reason 6", 0, 7000},
    {"BriscaWriteEot", false, true, "--fault eot", -11, 6000},
    {"BriscaWriteHangup", false, true, "--fault hangup", -10, 5000},
    {"BriscaWriteDrop", false, true, "--fault drop", 0, 12000},
    {"BriscaWriteEarly", false, true, "--fault early", -10, 6000},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Phonesim, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorvik::test
