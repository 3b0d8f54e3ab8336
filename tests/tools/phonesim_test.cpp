// Runs the telephone simulator as a child process and plays the program's side of the line
// against it with raw bytes: both directions of both families, and each injected fault as it
// shows on the line.
#include "Common/security.h"
#include "DocVwIF/briscadoc.h"
#include "DocVwIF/docusers.h"

#include "tests/DocVwIF/docfixture.h"
#include "tests/support/phonesim.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zorvik::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Milliseconds of the monotonic clock, so that a change of the system time can't distort the waits
// and the intervals measured with it.
int64_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Takes ints so that lengths, characters and control codes mix in one list; each is cut to its low
// eight bits.
Bytes B(std::initializer_list<int> v) {
    Bytes out;
    for (int b : v)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

// A is a copy, so the shared constants passed as the first part stay as they are.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The program's frames, built here from the line rules.
uint8_t Sum(uint8_t code, const std::string& text) {
    // The sum runs over the code and the text and is kept modulo 256: '1' with "abc" gives 0x31 +
    // 0x61 + 0x62 + 0x63 = 0x157, of which 0x57 remains.
    unsigned s = code;
    for (unsigned char c : text)
        s += c;
    return static_cast<uint8_t>(s);
}
// Builds code, text, 0x17, two checksum letters and 0x03, five bytes more than the text. With
// swapLetters the letters change places, which spoils the record only if the two halves of its sum
// differ.
Bytes Record(uint8_t code, const std::string& text, bool swapLetters = false) {
    const uint8_t s = Sum(code, text);
    // Each half of the sum, 0 to 15, becomes a letter from 'A' to 'P': 0x57 gives 'F' and 'H'.
    uint8_t hi = 'A' + (s >> 4), lo = 'A' + (s & 15);
    if (swapLetters)
        std::swap(hi, lo);
    Bytes r{code};
    r.insert(r.end(), text.begin(), text.end());
    return Cat(r, {0x17, hi, lo, 0x03});
}
// The first byte counts what follows it: the two bytes 2, 2 and the record, so text length + 7.
// "abc" gives 10 in a frame of 11 bytes.
Bytes LumData(uint8_t code, const std::string& text, bool swap = false) {
    return Cat(B({int(text.size()) + 7, 2, 2}), Record(code, text, swap));
}
// The count stands in the fourth byte and covers only what comes after it. A padded text of 22
// gives 29 in a frame of 33 bytes. The third byte is the address, which the checksum leaves out.
Bytes BriData(uint8_t code, const std::string& text, bool swap = false) {
    return Cat(B({0x10, 0x02, 0, int(text.size()) + 7, 1, 2}), Record(code, text, swap));
}
// Brisca texts have a fixed width of 22: shorter ones are filled with blanks, longer ones would be
// cut.
std::string Pad(std::string s) {
    s.resize(22, ' ');
    return s;
}
// The short frames follow the same counting as the data frames: the first byte is 2 for the two
// bytes after it. The last byte is the control code, 6 for ACK and 4 for EOT; tests write 0x15
// there for NAK, with or without a reason after it.
const Bytes kLumAck = B({2, 2, 6}), kLumEot = B({2, 2, 4});
const Bytes kBriAck = B({0x10, 2, 0, 2, 1, 6}), kBriEot = B({0x10, 2, 0, 2, 1, 4});
const Bytes kWake = B({0x10, 2, 0xFF, 1, 1}), kPoll = B({0x10, 2, 1, 1, 1});
const Bytes kIdentAck = B({0x10, 2, 2, 2, 1, 6});

// One simulator and the program's end of its line.
class Sim {
public:
    // A failed ASSERT may leave a test with the simulator still running, so it is ended here.
    // After Exit this does nothing, because the child no longer has a process id.
    ~Sim() {
        child_.Kill();
        if (fd_ >= 0)
            close(fd_);
    }

    // Starts phonesim with ARGS (standard input: INPUT) and opens the port it prints.
    bool Start(const std::vector<std::string>& args, const std::string& input = "") {
        // Each Sim gets an input file in a folder of its own, written before the start because the
        // child opens it as it is spawned.
        const std::string in = MakeTempDir("sim") + "/in";
        WriteFile(in, input);
        // On failure fd_ stays -1, but Exit and LastLine still work; the tests of refused options
        // rely on that.
        if (!child_.Start(args, in))
            return false;
        path = child_.path;
        // O_NOCTTY keeps the port from becoming the controlling terminal of the test; O_NONBLOCK
        // keeps reads from blocking, since the waiting is done by poll in Fill.
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        if (fd_ < 0 || tcgetattr(fd_, &t) != 0)
            return false;
        // Without raw mode the terminal driver would collect lines, echo, and act on bytes such as
        // 0x03 and 0x04, which are ordinary parts of these frames.
        cfmakeraw(&t);
        return tcsetattr(fd_, TCSANOW, &t) == 0;
    }

    // A short write counts as a failure. ASSERT_EQ leaves only this function, so the calling test
    // goes on to its next check.
    void Send(const Bytes& b) { ASSERT_EQ(write(fd_, b.data(), b.size()), ssize_t(b.size())); }

    // Up to N bytes, waiting at most MS for each; fewer on a time-out or a hang-up.
    Bytes Read(size_t n, int ms = 2000) {
        // Bytes left over from an earlier read are used first. One Fill may bring in more than N
        // bytes; the surplus stays in pending_ for the next call.
        Bytes out;
        while (out.size() < n) {
            if (pending_.empty() && !Fill(ms))
                break;
            out.push_back(pending_.front());
            pending_.erase(pending_.begin());
        }
        return out;
    }
    // Every byte until the line has been quiet for QUIETMS (at most 5 s in all).
    Bytes ReadQuiet(int quietMs) {
        // The limit is tested only between reads. Silence from the beginning ends the loop after
        // QUIETMS too, and the result then holds just what was already pending.
        const int64_t end = Now() + 5000;
        while (Now() < end && Fill(quietMs)) {
        }
        Bytes out;
        // The swap hands over the collected bytes and leaves pending_ empty, so that a following
        // frame read starts at the next byte of the line.
        out.swap(pending_);
        return out;
    }
    // One Lumetra frame (a zero byte before it skipped); empty on a time-out.
    Bytes LumFrame(int ms = 2000) {
        // The wait starts anew for every zero byte skipped. The count byte stays in the result so
        // that it can be compared directly with LumData; a frame broken off comes back short and
        // fails that comparison.
        Bytes len = Read(1, ms);
        while (len.size() == 1 && len[0] == 0)
            len = Read(1, ms);
        if (len.empty())
            return {};
        return Cat(len, Read(len[0], ms));
    }
    // One Brisca frame with its DLE STX; empty on a time-out.
    Bytes BriFrame(int ms = 2000) {
        // Takes four bytes as they come, without looking for DLE STX, since the fourth holds the
        // count. Stray bytes ahead of a frame would shift everything, so tests that expect them
        // use ReadQuiet.
        Bytes head = Read(4, ms);
        if (head.size() < 4)
            return {};
        return Cat(head, Read(head[3], ms));
    }
    // Whether the line hung up (a read fails with EIO or gives the end).
    bool HungUp(int ms) {
        // Makes a single read attempt, so the hang-up is noticed only if no unread data comes
        // before it; otherwise that data goes to pending_ and the answer is false.
        Fill(ms);
        return hup_;
    }

    // The program's opening of a Lumetra transfer: the ready frame, ACK, the opening record.
    Bytes LumOpen() {
        // Here the telephone speaks first, so nothing is sent before the ready frame has come. The
        // checks are EXPECT because ASSERT can't be used in a function that returns a value.
        Bytes ready = LumFrame(3000);
        EXPECT_EQ(ready.size(), 3u);
        // The size is tested before the index, so that a time-out fails the check instead of
        // reading past the end.
        EXPECT_EQ(ready.size() == 3 ? ready[2] : 0, 0x01);
        Send(kLumAck);
        return LumFrame();
    }
    // The program's opening of a Brisca transfer: wake-up, poll, identification, its
    // acknowledgement, ready, the opening record (returned); IDENT receives the identification.
    Bytes BriOpen(Bytes* ident = nullptr) {
        // In this family the program speaks first. The ready frame comes only after the
        // identification has been acknowledged, and the opening record follows it without another
        // frame from the program. The caller must still acknowledge that record.
        Send(kWake);
        Send(kPoll);
        Bytes id = BriFrame();
        if (ident)
            *ident = id;
        Send(kIdentAck);
        EXPECT_EQ(BriFrame(), B({0x10, 2, 2, 2, 1, 1}));
        return BriFrame();
    }

    // Waits up to MS for the simulator to end; its exit status, or -1 (then it is killed).
    int Exit(int ms = 5000) { return child_.Exit(ms); }
    void Terminate() { child_.Terminate(); }
    // The last line on standard error.
    std::string LastLine() const {
        std::string e = child_.Log();
        // Trailing newlines go first, or the last line would be empty. The log is read afresh on
        // each call, so call this after Exit to see the closing message.
        while (!e.empty() && e.back() == '\n')
            e.pop_back();
        return e.substr(e.rfind('\n') == std::string::npos ? 0 : e.rfind('\n') + 1);
    }
    std::string Errors() const { return child_.Log(); }

    std::string path;

private:
    // Does one poll and one read and appends up to 256 bytes to pending_. False means a time-out,
    // a read error or a hang-up; hup_ tells the last apart.
    bool Fill(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return false;
        uint8_t buf[256];
        ssize_t r = read(fd_, buf, sizeof buf);
        if (r <= 0) {
            hup_ = r == 0 || errno == EIO;
            // On a hung-up line poll returns at once; the sleep makes such a call last at least
            // MS, as it would on a quiet line.
            if (hup_)
                usleep(ms * 1000);
            return false;
        }
        pending_.insert(pending_.end(), buf, buf + r);
        return true;
    }

    PhonesimProcess child_;
    int fd_ = -1;
    // Set by Fill alone, and only when a read fails or gives the end; a time-out leaves it
    // unchanged.
    bool hup_ = false;
    // Bytes read from the port but not yet handed out, in line order; Read and ReadQuiet both draw
    // on it.
    Bytes pending_;
};

class PhonesimTest : public ::testing::Test {
protected:
    // Each book gets a new folder, so several books in one test don't overwrite each other.
    std::string Book(const std::string& text) {
        const std::string p = MakeTempDir("book") + "/book.txt";
        EXPECT_TRUE(WriteFile(p, text));
        return p;
    }
};

// A Lumetra phonebook of the text form: titles, an entry with every field kind (number 2
// preferred, number 3 empty, a device code 29, a text of 25 and a byte above 0x7F), an entry with
// a name only.
const char* const kLumetraText =
    "=Name\tOffice\tMobile\tHome\tCompany\tDept\tStreet\tCity\n"
    "Anna\tabc\t0171\t\tACME\t\\x1D1\tzzzzzzzzzzzzzzzzzzzzzzzzz\t\xE9t\xE9\t2\n"
    "Bob\n";

TEST_F(PhonesimTest, LumetraSendsItsPhonebookRecordByRecord) {
    Sim sim;
    ASSERT_TRUE(sim.Start({"lumetra", "--send", Book(kLumetraText), "--once", "--baud", "0",
                           "--language", "2", "--override", "20,x"}));
    // The opening record carries the device information: type 9, language 2, the override.
    EXPECT_EQ(sim.LumOpen(), LumData('0', std::string("\x09\x02\x14x\0\0\0\0", 8)));
    sim.Send(kLumAck);
    // The title records come first, then the fields of each entry. Empty fields send nothing:
    // Anna's third number is missing and Bob is a single record. The preferred second number goes
    // out with code '4'. The device code literal is split because "\x1D1" would be read as one
    // escape.
    const std::vector<Bytes> expected = {
        LumData('G', "Name"),
        LumData('A', "Office"),
        LumData('C', "Mobile"),
        LumData('E', "Home"),
        LumData('I', "Company"),
        LumData('J', "Dept"),
        LumData('K', "Street"),
        LumData('L', "City"),
        LumData('7', "Anna"),
        LumData('1', "abc"),
        LumData('4', "0171"),
        LumData('9', "ACME"),
        LumData(':', "\x1D"
                     "1"),
        LumData(';', std::string(25, 'z')),
        LumData('<', "\xE9t\xE9"),
        LumData('7', "Bob"),
    };
    // ASSERT stops at the first wrong frame; acknowledging further would only report every later
    // record as wrong as well.
    for (const Bytes& e : expected) {
        ASSERT_EQ(sim.LumFrame(), e);
        sim.Send(kLumAck);
    }
    // The known answer: text abc with code '1' carries the letters F and H.
    EXPECT_EQ(expected[9], B({10, 2, 2, '1', 'a', 'b', 'c', 0x17, 'F', 'H', 3}));
    EXPECT_EQ(sim.LumFrame(), kLumEot);
    sim.Send(kLumAck);
    EXPECT_EQ(sim.Exit(), 0);
    EXPECT_EQ(sim.LastLine(), "phonesim: sent 2 entries");
}

TEST_F(PhonesimTest, LumetraReceivesChecksEveryRecordAndSavesText) {
    const std::string out = MakeTempDir("out") + "/got.txt";
    Sim sim;
    ASSERT_TRUE(sim.Start({"lumetra", "--receive", "--save", out, "--once", "--baud", "0"}));
    // The length 8 is given because the text contains zero bytes, at which a plain literal would
    // end. Without options the language is 1 and no override is set.
    EXPECT_EQ(sim.LumOpen(), LumData('0', std::string("\x09\x01\0\0\0\0\0\0", 8)));
    sim.Send(kLumAck);
    // Only the closing 0x03 is replaced; count and checksum letters remain right, so the refusal
    // can come from the end byte alone (reason 3).
    Bytes noEtx = LumData('9', "x");
    noEtx.back() = 0;
    // The count of 40 is honest, with 40 bytes following it, so the frame is refused for its
    // length (reason 2) and the next one is still read from its proper start.
    Bytes oversize{40};
    oversize.resize(41, 'x');
    const std::string long25(25, 'y');
    // The order matters, since the simulator keeps its place between frames. A refused record does
    // not move it on: the number with swapped letters is accepted when repeated correctly, and the
    // entry continues after the two malformed frames.
    const std::vector<std::pair<Bytes, Bytes>> exchanges = {
        {LumData('G', "Name"), kLumAck},
        {LumData('1', "x"), B({3, 2, 0x15, 6})}, // an ordinary number after the title entry
        {LumData('7', "Anna"), kLumAck},
        {LumData('1', "abc", true), B({3, 2, 0x15, 4})}, // checksum letters swapped
        {LumData('1', "abc"), kLumAck},
        {LumData('4', "0171"), kLumAck}, // number 2, preferred
        {noEtx, B({3, 2, 0x15, 3})},
        {oversize, B({3, 2, 0x15, 2})},
        {LumData(':', long25), kLumAck},
        {LumData('7', "Bob"), kLumAck},
    };
    for (const auto& [frame, answer] : exchanges) {
        sim.Send(frame);
        ASSERT_EQ(sim.LumFrame(), answer);
    }
    sim.Send(kLumEot);
    EXPECT_EQ(sim.Exit(), 0);
    EXPECT_EQ(sim.LastLine(), "phonesim: received 2 entries, saved to " + out);
    // Eight columns and then the preferred number. The 25 letters received for the fifth text
    // column are saved as 24.
    EXPECT_EQ(ReadFile(out), "# lumetra phonebook, 2 entries\n=Name\t\t\t\t\t\t\t\n"
                             "Anna\tabc\t0171\t\t\t" +
                                 std::string(24, 'y') + "\t\t\t2\nBob\t\t\t\t\t\t\t\n");
}

TEST_F(PhonesimTest, BriscaSendsFiveRecordsAnEntry) {
    Sim sim;
    ASSERT_TRUE(sim.Start({"brisca", "--send", Book("Abel\t0301234\tKunde\t\tA&B $\nZora\n"),
                           "--once", "--baud", "0", "--device-type", "C", "--language", "2",
                           "--type-code", "0xA5", "--type-number", "9"}));
    Bytes ident;
    EXPECT_EQ(sim.BriOpen(&ident), BriData('0', std::string("C\x02\0\0\0\0\0\0", 8)));
    // Four bytes follow the count: 0, the type number 9, the type code 0xA5 and 0. The address is
    // 1, the one that was polled.
    EXPECT_EQ(ident, B({0x10, 2, 1, 4, 0, 9, 0xA5, 0}));
    sim.Send(kBriAck);
    // Unlike Lumetra, empty fields are sent as 22 blanks, so Zora takes five records although she
    // has only a name.
    const char* fields[] = {"Abel", "0301234", "Kunde", "", "A&B $", "Zora", "", "", "", ""};
    // The code follows the position within the entry: record 6 is i = 5, and 5 % 5 = 0 gives '7'
    // for Zora's name.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(sim.BriFrame(), BriData("789:;"[i % 5], Pad(fields[i]))) << i;
        sim.Send(kBriAck);
    }
    EXPECT_EQ(sim.BriFrame(), kBriEot);
    // The program answers this family's EOT with an EOT, where Lumetra expects an ACK.
    sim.Send(kBriEot);
    EXPECT_EQ(sim.Exit(), 0);
    EXPECT_EQ(sim.LastLine(), "phonesim: sent 2 entries");
}

TEST_F(PhonesimTest, BriscaReceivesWithReasonsAndSavesAPhonebookFile) {
    // Set before the user list is loaded and before the start, because the child inherits the
    // environment as it stands then.
    setenv("ZORVIK_DATA_DIR", MakeTempDir("data").c_str(), 1);
    // The simulator checks the password at the program's own cost, so the user is made at it.
    LoadUserList();
    ASSERT_TRUE(AddNewUser("anna", "secret"));
    // The simulator is another process and can't see the list in memory, so the user has to be
    // saved before it starts.
    ASSERT_TRUE(SaveUserList());
    const std::string out = MakeTempDir("out") + "/got.bpb";
    Sim sim;
    ASSERT_TRUE(
        sim.Start({"brisca", "--receive", "--save", out, "--user", "anna", "--once", "--baud", "0"},
                  "secret\n"));
    EXPECT_EQ(sim.BriOpen(), BriData('0', std::string("D\x01\0\0\0\0\0\0", 8)));
    sim.Send(kBriAck);
    // The checksum doesn't cover the address, so changing it leaves a frame whose only fault is
    // the address (reason 255).
    Bytes otherAddress = BriData('7', Pad("Abel"));
    otherAddress[2] = 1;
    // Five refusals come first, for length (21 + 7 = 28 instead of 29), checksum, an ACK where a
    // record is due, address and order. None of them may leave a trace: the five good records
    // after them must give exactly one entry.
    const std::vector<std::pair<Bytes, Bytes>> exchanges = {
        {BriData('7', Pad("Abel").substr(0, 21)), B({0x10, 2, 0, 3, 1, 0x15, 2})}, // L = 28
        {BriData('7', Pad("Abel"), true), B({0x10, 2, 0, 3, 1, 0x15, 4})},
        {kBriAck, B({0x10, 2, 0, 3, 1, 0x15, 0})},
        {otherAddress, B({0x10, 2, 0, 3, 1, 0x15, 255})},
        {BriData('8', Pad("0301234")), B({0x10, 2, 0, 3, 1, 0x15, 6})},
        {BriData('7', Pad("Abel")), B({0x10, 2, 0, 2, 1, 6})},
        {BriData('8', Pad("0301234")), kBriAck},
        {BriData('9', Pad("Kunde")), kBriAck},
        {BriData(':', Pad("")), kBriAck},
        {BriData(';', Pad("A&B $")), kBriAck},
    };
    for (const auto& [frame, answer] : exchanges) {
        sim.Send(frame);
        ASSERT_EQ(sim.BriFrame(), answer);
    }
    sim.Send(kBriEot);
    EXPECT_EQ(sim.Exit(), 0);
    EXPECT_EQ(sim.LastLine(), "phonesim: received 1 entry, saved to " + out);

    // The file is opened with the program's own document class, so the check does not rest on the
    // simulator reading back its own output. The user is logged in first, since the phonebook was
    // saved for that user.
    CScriptedUi ui;
    SetUserInterface(&ui);
    ASSERT_GE(LoginUser("anna", "secret"), 0);
    CBriscaDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(out));
    EXPECT_EQ(doc.GetDeviceType(), 'D');
    ASSERT_EQ(doc.GetEntryCount(), 1);
    const char* want[] = {"Abel", "0301234", "Kunde", "", "A&B $"};
    // The fields come back without the blanks that filled them up to 22 on the line.
    for (int f = 0; f < 5; ++f)
        EXPECT_EQ(doc.GetEntry(0)->GetField(f), want[f]);
    LogoutUser();
    // ui is a local object, so the pointer to it is withdrawn before it goes out of scope.
    SetUserInterface(nullptr);

    // The saved phonebook file goes out again as it came in, with its device information.
    Sim again;
    ASSERT_TRUE(again.Start({"brisca", "--send", out, "--user", "anna", "--once", "--baud", "0"},
                            "secret\n"));
    EXPECT_EQ(again.BriOpen(), BriData('0', std::string("D\x01\0\0\0\0\0\0", 8)));
    again.Send(kBriAck);
    for (int f = 0; f < 5; ++f) {
        ASSERT_EQ(again.BriFrame(), BriData("789:;"[f], Pad(want[f])));
        again.Send(kBriAck);
    }
    EXPECT_EQ(again.BriFrame(), kBriEot);
    again.Send(kBriEot);
    EXPECT_EQ(again.Exit(), 0);
}

// Each fault as the program sees it on the line.
struct FaultCase {
    const char* name;
    // "L" and "B" stand for the paths of the Lumetra and the Brisca book, which are known only
    // when the test runs.
    std::vector<std::string> args;
    // A plain function pointer, so the lambdas in the table can't capture anything and work on the
    // Sim alone.
    void (*check)(Sim&);
    int exit;         // after the check; -2: not waited for
    const char* last; // the start of the last line on standard error, after "phonesim: "
};

const char* const kLumBook = "Anna\tabc\n";
const char* const kBriBook = "Abel\t123\n";

// The opening record has 8 text bytes: a count of 8 + 7 = 15 and the count byte itself make 16.
// Its content is not checked here.
void LumOpened(Sim& sim) {
    ASSERT_EQ(sim.LumOpen().size(), 16u);
    sim.Send(kLumAck);
}
// Four bytes of head and the 15 they announce make 19.
void BriOpened(Sim& sim) {
    ASSERT_EQ(sim.BriOpen().size(), 19u);
    sim.Send(kBriAck);
}

// Without further options a fault strikes the first record after the opening one, once, so a
// repeat comes out right. --fault-at 0 moves it to the opening record, 2 to the second record, and
// --fault-times 0 keeps it up on every attempt.
const FaultCase kFaults[] = {
    {"checksum",
     {"lumetra", "--send", "L", "--fault", "checksum"},
     [](Sim& sim) {
         LumOpened(sim);
         const Bytes good = LumData('7', "Anna"), bad = sim.LumFrame();
         EXPECT_EQ(bad.size(), good.size());
         EXPECT_NE(bad, good);
         sim.Send(B({2, 2, 0x15}));
         EXPECT_EQ(sim.LumFrame(), good);
     },
     -2,
     nullptr},
    {"checksum on every attempt",
     {"lumetra", "--send", "L", "--fault", "checksum", "--fault-times", "0"},
     [](Sim& sim) {
         LumOpened(sim);
         // Five refused attempts are the limit; the simulator then gives up with status 3.
         for (int i = 0; i < 5; ++i) {
             EXPECT_NE(sim.LumFrame(), LumData('7', "Anna"));
             sim.Send(B({2, 2, 0x15}));
         }
     },
     3,
     "no acknowledgement from the program after 0 entries were sent"},
    {"checksum of the opening record",
     {"lumetra", "--send", "L", "--fault", "checksum", "--fault-at", "0", "--fault-times", "3"},
     [](Sim& sim) {
         const Bytes good = LumData('0', std::string("\x09\x01\0\0\0\0\0\0", 8));
         EXPECT_NE(sim.LumOpen(), good);
         // LumOpen has already taken the first bad attempt, so two more make the three of
         // --fault-times.
         for (int i = 0; i < 2; ++i) {
             sim.Send(B({2, 2, 0x15}));
             EXPECT_NE(sim.LumFrame(), good);
         }
         // After three failures the telephone announces itself again.
         sim.Send(B({2, 2, 0x15}));
         EXPECT_EQ(sim.LumOpen(), good);
     },
     -2,
     nullptr},
    {"drop",
     {"lumetra", "--send", "L", "--fault", "drop", "--answer-timeout", "400"},
     [](Sim& sim) {
         LumOpened(sim);
         // Measured from after the ACK was sent, so the simulator's own 400 ms may have begun a
         // little earlier; the check therefore asks for 350 only.
         const int64_t t0 = Now();
         EXPECT_EQ(sim.LumFrame(3000), LumData('7', "Anna"));
         EXPECT_GE(Now() - t0, 350);
     },
     -2,
     nullptr},
    {"nak",
     {"lumetra", "--receive", "--fault", "nak", "--nak-reason", "7"},
     [](Sim& sim) {
         LumOpened(sim);
         sim.Send(LumData('G', "Name"));
         EXPECT_EQ(sim.LumFrame(), B({3, 2, 0x15, 7}));
         sim.Send(LumData('G', "Name"));
         EXPECT_EQ(sim.LumFrame(), kLumAck);
     },
     -2,
     nullptr},
    {"silent",
     {"lumetra", "--send", "L", "--fault", "silent"},
     [](Sim& sim) {
         EXPECT_TRUE(sim.Read(1, 1500).empty());
         sim.Terminate();
     },
     5,
     "terminated before the transfer began"},
    {"eot",
     {"lumetra", "--receive", "--fault", "eot", "--fault-at", "2"},
     [](Sim& sim) {
         LumOpened(sim);
         // The title is record 1 and is accepted; the name is record 2 and meets the EOT, so no
         // entry counts as received.
         sim.Send(LumData('G', "Name"));
         EXPECT_EQ(sim.LumFrame(), kLumAck);
         sim.Send(LumData('7', "Anna"));
         EXPECT_EQ(sim.LumFrame(), kLumEot);
     },
     4,
     "fault injected: EOT as the answer to record 2; received 0 entries"},
    {"other-family",
     {"lumetra", "--send", "L", "--fault", "other-family"},
     [](Sim& sim) {
         EXPECT_EQ(sim.LumOpen(), LumData('0', std::string("C\x01\0\0\0\0\0\0", 8)));
         sim.Send(kLumEot);
     },
     4,
     "fault injected: the opening record names device type C of the other family; the program "
     "refused the opening record"},
    {"oversize",
     {"brisca", "--send", "B", "--fault", "oversize"},
     [](Sim& sim) {
         BriOpened(sim);
         // Read in two steps, to check the announced 40 apart from the bytes that follow, whose
         // values are left open.
         const Bytes head = sim.Read(4);
         EXPECT_EQ(head, B({0x10, 2, 0, 40}));
         EXPECT_EQ(sim.Read(40).size(), 40u);
         sim.Send(B({0x10, 2, 0, 3, 1, 0x15, 2}));
         EXPECT_EQ(sim.BriFrame(), BriData('7', Pad("Abel")));
     },
     -2,
     nullptr},
    {"hangup",
     {"lumetra", "--send", "L", "--fault", "hangup"},
     [](Sim& sim) {
         LumOpened(sim);
         EXPECT_TRUE(sim.HungUp(2000));
     },
     4,
     "fault injected: line hung up in place of record 1 (attempt 1); sent 0 entries"},
    {"cut",
     {"brisca", "--send", "B", "--fault", "cut", "--answer-timeout", "1500"},
     [](Sim& sim) {
         BriOpened(sim);
         const Bytes good = BriData('7', Pad("Abel"));
         // 16 of the 33 bytes arrive. The 300 ms of quiet end well before the answer time-out of
         // 1500 ms, so the repeat can't mix in; it comes about 1200 ms later, within the 2000 ms
         // that BriFrame waits.
         EXPECT_EQ(sim.ReadQuiet(300), Bytes(good.begin(), good.begin() + 16));
         EXPECT_EQ(sim.BriFrame(), good);
     },
     -2,
     nullptr},
    {"short",
     {"brisca", "--send", "B", "--fault", "short"},
     [](Sim& sim) {
         BriOpened(sim);
         EXPECT_EQ(sim.BriFrame(), BriData('7', Pad("Abel").substr(0, 21))); // L = 28
         sim.Send(B({0x10, 2, 0, 3, 1, 0x15, 2}));
         EXPECT_EQ(sim.BriFrame(), BriData('7', Pad("Abel")));
     },
     -2,
     nullptr},
    {"address",
     {"brisca", "--send", "B", "--fault", "address"},
     [](Sim& sim) {
         BriOpened(sim);
         Bytes addressed1 = BriData('7', Pad("Abel"));
         addressed1[2] = 1;
         EXPECT_EQ(sim.BriFrame(), addressed1);
     },
     -2,
     nullptr},
    {"stray",
     {"brisca", "--send", "B", "--fault", "stray"},
     [](Sim& sim) {
         BriOpened(sim);
         // BriFrame would take the first four stray bytes for a head with a count of 0, so the
         // whole burst is compared at once.
         EXPECT_EQ(sim.ReadQuiet(300),
                   Cat(B({0x55, 0x10, 0x41, 0, 0x10}), BriData('7', Pad("Abel"))));
     },
     -2,
     nullptr},
    {"refuse",
     {"brisca", "--send", "B", "--fault", "refuse"},
     [](Sim& sim) {
         // A poll without the wake-up is answered too. After the identification is acknowledged,
         // NAK takes the place of the ready code, and the opening has to start over.
         sim.Send(kPoll);
         EXPECT_EQ(sim.BriFrame().size(), 8u);
         sim.Send(kIdentAck);
         EXPECT_EQ(sim.BriFrame(), B({0x10, 2, 2, 2, 1, 0x15}));
         EXPECT_EQ(sim.BriOpen().size(), 19u); // polled again: identification, ready, opening
     },
     -2,
     nullptr},
    {"early",
     {"brisca", "--receive", "--fault", "early"},
     [](Sim& sim) {
         BriOpened(sim);
         // The ACK arrives although no record has been sent yet.
         EXPECT_EQ(sim.BriFrame(), kBriAck);
     },
     -2,
     nullptr},
    {"brisca answer dropped",
     {"brisca", "--receive", "--fault", "drop"},
     [](Sim& sim) {
         BriOpened(sim);
         sim.Send(BriData('7', Pad("Abel")));
         EXPECT_TRUE(sim.Read(1, 500).empty());
         // The program repeats the record it got no answer for; it must be acknowledged and not
         // refused as out of order.
         sim.Send(BriData('7', Pad("Abel")));
         EXPECT_EQ(sim.BriFrame(), kBriAck);
     },
     -2,
     nullptr},
    {"capacity",
     {"lumetra", "--receive", "--capacity", "1"},
     [](Sim& sim) {
         LumOpened(sim);
         // Each name record begins a new entry: "A" fills the single place, "B" would need a
         // second one.
         for (const char* name : {"A", "B"}) {
             sim.Send(LumData('7', name));
             EXPECT_EQ(sim.LumFrame(), *name == 'A' ? kLumAck : kLumEot);
         }
     },
     4,
     "telephone full: received 1 entry, the next entry was refused with EOT"},
    {"answer after",
     {"lumetra", "--send", "L", "--answer-after", "800"},
     [](Sim& sim) {
         const int64_t t0 = Now();
         EXPECT_EQ(sim.LumFrame(3000), B({2, 2, 1}));
         EXPECT_GE(Now() - t0, 700);
     },
     -2,
     nullptr},
    {"pacing",
     {"lumetra", "--send", "L", "--baud", "300"},
     [](Sim& sim) {
         EXPECT_EQ(sim.LumFrame(3000).size(), 3u);
         sim.Send(kLumAck);
         // Timing starts at the first byte, so the simulator's reaction time isn't counted. At 300
         // baud and ten bits a byte the other 15 bytes take 500 ms; 450 leaves some room.
         ASSERT_EQ(sim.Read(1).size(), 1u);
         const int64_t t0 = Now();
         EXPECT_EQ(sim.Read(15).size(), 15u); // the rest of the opening record: 15 byte times
         EXPECT_GE(Now() - t0, 450);
     },
     -2,
     nullptr},
};

TEST_F(PhonesimTest, FaultsShowOnTheLine) {
    const std::string lum = Book(kLumBook), bri = Book(kBriBook);
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        bool paced = false;
        for (std::string& a : args) {
            // Whole arguments are compared, so only a lone "L" or "B" is replaced by a path.
            a = a == "L" ? lum : a == "B" ? bri : a;
            paced = paced || a == "--baud";
        }
        args.push_back("--once");
        if (!paced)
            args.insert(args.end(), {"--baud", "0"});
        // A new simulator for each case; those not waited for (-2) are killed by the destructor at
        // the end of the pass.
        Sim sim;
        ASSERT_TRUE(sim.Start(args));
        c.check(sim);
        if (c.exit != -2) {
            EXPECT_EQ(sim.Exit(), c.exit) << sim.Errors();
            // The complete line is compared. Cases with -2 never get here, which is why their text
            // may be null.
            EXPECT_EQ(sim.LastLine(), std::string("phonesim: ") + c.last);
        }
    }
}

TEST_F(PhonesimTest, SeveralSimulatorsAtOnce) {
    const std::string book = Book(kLumBook);
    Sim a, b;
    ASSERT_TRUE(a.Start({"lumetra", "--send", book, "--once", "--baud", "0"}));
    ASSERT_TRUE(b.Start({"lumetra", "--send", book, "--once", "--baud", "0"}));
    EXPECT_NE(a.path, b.path);
    // b is served to its end while a is still unanswered, which shows that neither transfer waits
    // for the other.
    for (Sim* s : {&b, &a}) {
        EXPECT_EQ(s->LumOpen().size(), 16u);
        s->Send(kLumAck);
        EXPECT_EQ(s->LumFrame(), LumData('7', "Anna"));
        s->Send(kLumAck);
        EXPECT_EQ(s->LumFrame(), LumData('1', "abc"));
        s->Send(kLumAck);
        EXPECT_EQ(s->LumFrame(), kLumEot);
        s->Send(kLumAck);
        EXPECT_EQ(s->Exit(), 0);
    }
}

TEST_F(PhonesimTest, ServesTransfersUntilSigterm) {
    Sim sim;
    ASSERT_TRUE(sim.Start({"lumetra", "--send", Book("Bob\n"), "--baud", "0"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sim.LumOpen().size(), 16u);
        sim.Send(kLumAck);
        EXPECT_EQ(sim.LumFrame(), LumData('7', "Bob"));
        sim.Send(kLumAck);
        EXPECT_EQ(sim.LumFrame(), kLumEot);
        sim.Send(kLumAck);
    }
    EXPECT_EQ(sim.LumFrame().size(), 3u); // the third transfer: the ready frame
    // The signal arrives in the middle of a third opening. With two transfers completed the status
    // is 0, whereas ending before any transfer began gives 5.
    sim.Terminate();
    EXPECT_EQ(sim.Exit(), 0);
    EXPECT_EQ(sim.LastLine(), "phonesim: terminated after 2 transfers");
    EXPECT_NE(sim.Errors().find("phonesim: sent 1 entry\nphonesim: sent 1 entry\n"),
              std::string::npos);
}

TEST_F(PhonesimTest, RefusesWrongOptionsAndFiles) {
    const std::string titles = Book("=Name\n");
    const std::string lumFile = std::string(ZORVIK_FIXTURE_DIR) + "/lumetra.lum";
    // Status 2 stands for options that are wrong or don't fit together, 1 for a phonebook file
    // that can't be used. Only a part of the message is looked for, so the rest of the wording is
    // free.
    const struct {
        std::vector<std::string> args;
        int exit;
        const char* message;
    } cases[] = {
        {{"lumetra"}, 2, "give --send FILE or --receive"},
        {{"lumetra", "--receive", "--fault", "bogus"}, 2, "unknown fault bogus"},
        {{"lumetra", "--send", titles, "--fault", "nak"}, 2, "--fault nak answers a record"},
        {{"brisca", "--send", titles}, 1, "column titles are for Lumetra phonebooks"},
        {{"brisca", "--send", lumFile}, 1, "is a Lumetra phonebook"},
        {{"lumetra", "--send", "/nonexistent/book.txt"}, 1, "cannot read /nonexistent/book.txt"},
        {{"brisca", "--receive", "--save", "x.lpb"}, 2, "saves .bpb phonebooks or text"},
        {{"brisca", "--receive", "--save", "x.bpb"}, 2, "needs --user NAME"},
    };
    for (const auto& c : cases) {
        Sim sim;
        EXPECT_FALSE(sim.Start(c.args)); // no port is offered
        EXPECT_EQ(sim.Exit(), c.exit) << c.message;
        EXPECT_NE(sim.LastLine().find(c.message), std::string::npos) << sim.LastLine();
    }
}

} // namespace
} // namespace zorvik::test
