// Runs the zorvik tool's telephone transfers against the telephone simulator: a read and a write
// of each family compared entry by entry, Ctrl-C during a read, and a write into several
// telephones at once with one of them hanging up.
#include "tests/Comm/commfixture.h"

#include <sys/stat.h>

namespace zorvik::test {
namespace {

// Starts the zorvik tool and a telephone simulator, joins them by the simulator's port path, and
// checks what passes between them. A Tool forks the program with its streams in files of the
// test's directory, and Wait collects the exit status and the text as a ToolRun. The fixture
// registers a user first, since Start logs in as that user. A typical test starts the simulator,
// runs the tool on its port, waits for the tool, and then checks the simulator's exit status and
// the files left behind.
struct ToolRun {
    int code = -1; // the exit status; -1 when it did not exit in time (then it was killed)
    std::string out, err;
};

// The zorvik tool as a child process, its output in files of DIR.
class Tool {
public:
    // Tools started in one directory share these file names, so a run's output must be read before
    // the next one starts. The same password line serves both the creation of the user and the
    // later logins.
    Tool(std::string dir, std::vector<std::string> args) : dir_(std::move(dir)) {
        const std::string in = dir_ + "/stdin";
        WriteFile(in, "secret\n");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(open(in.c_str(), O_RDONLY), 0);
            dup2(open((dir_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            dup2(open((dir_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            // The pointers refer into args, which stays alive in the child until execv replaces
            // the program.
            std::vector<char*> argv{const_cast<char*>(ZORVIK_CLI_PATH)};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(ZORVIK_CLI_PATH, argv.data());
            // Reached when execv fails. _exit leaves without running the exit handlers inherited
            // from the test program or flushing its copied buffers a second time.
            _exit(127);
        }
    }
    // Wait(0) kills and reaps a tool that is still running, so the child does not outlive the
    // object. After an earlier Wait, pid_ is -1 and just the output files are read again.
    ~Tool() { Wait(0); }
    // For use before Wait, which sets pid_ to -1 once the child is collected.
    void Signal(int sig) const { kill(pid_, sig); }
    std::string Err() const { return ReadFile(dir_ + "/stderr"); }
    // Waits up to MS for the tool to end.
    ToolRun Wait(int ms = 30000) {
        ToolRun r;
        const int64_t end = NowMs() + ms;
        while (pid_ > 0) {
            int status = 0;
            // Polled before the deadline is checked, so a tool that has already ended gives its
            // real status even when MS is 0.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                pid_ = -1;
                break;
            }
            if (NowMs() >= end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
                break;
            }
            usleep(10000);
        }
        r.out = ReadFile(dir_ + "/stdout");
        r.err = Err();
        return r;
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

// Makes saved text comparable by dropping empty lines and those starting with #: a # line, an
// empty line and a line A give just A. A line is taken when its newline is seen, so text after the
// last newline is not returned.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
        if (c != '\n') {
            line += c;
        } else {
            if (!line.empty() && line[0] != '#')
                out.push_back(line);
            line.clear();
        }
    }
    return out;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

// The line starting with = names eight fields and is not an entry, so this book has three entries.
// Rows keep the tabs of their empty fields because whole lines are compared.
const std::vector<std::string> kLumetraBook = {
    "=Name\tPhone\tMobile\tFax\tStreet\tCity\tMail\tNote",
    "Anna Berg\t0301234\t0171555\t0309999\tMain St 1\tBerlin\tanna@example.org\tfriend\t2",
    "Bert\t0402\t\t\t\t\t\t",
    "Carl Dorn\t\t\t0891\t\t\t\tcousin\t3",
};
const std::vector<std::string> kBriscaBook = {
    "Anna Berg\t0301234\tMain St 1\tBerlin\tfriend",
    "Bert\t0402\t\t\t",
    "Solo\t\t\t\t",
};

class ZorvikTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("xfer");
        setenv("ZORVIK_DATA_DIR", (dir + "/data").c_str(), 1);
        ASSERT_EQ(Tool(dir, {"user", "add", "ann", "--password-stdin"}).Wait().code, 0);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    // The tool run as the user with ARGS.
    std::unique_ptr<Tool> Start(std::vector<std::string> args) {
        args.insert(args.begin(), {"--user", "ann", "--password-stdin"});
        return std::make_unique<Tool>(dir, args);
    }
    std::string Book(const std::string& name, const std::vector<std::string>& lines) {
        EXPECT_TRUE(WriteFile(Path(name), Joined(lines)));
        return Path(name);
    }
    // Reads LINES out of a simulated telephone of FAMILY into the phonebook file OUT.
    void ReadInto(const std::string& family, const std::vector<std::string>& lines,
                  const std::string& out, const std::vector<std::string>& simArgs = {}) {
        PhonesimProcess sim;
        std::vector<std::string> args{family, "--send", Book("send.txt", lines), "--once"};
        args.insert(args.end(), simArgs.begin(), simArgs.end());
        ASSERT_TRUE(sim.Start(args));
        const ToolRun r = Start({"read", "--family", family, "--port", sim.path, out})->Wait();
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(sim.Exit(), 0) << sim.Log();
    }

    std::string dir;
};

struct FamilyCase {
    const char* family;
    const char* file;
    const std::vector<std::string>* book;
};

class ZorvikTransferFamily : public ZorvikTransfer,
                             public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(ZorvikTransferFamily, ReadsAndWritesTheSamePhonebook) {
    const FamilyCase& c = GetParam();
    const std::string file = Path(c.file);
    ReadInto(c.family, *c.book, file);
    // A failed ASSERT inside ReadInto ends that helper but not this test, so the file is checked
    // before it is written to the second simulator.
    ASSERT_EQ(access(file.c_str(), F_OK), 0);

    PhonesimProcess sim;
    const std::string got = Path("got.txt");
    ASSERT_TRUE(sim.Start({c.family, "--receive", "--save", got, "--once", "--baud", "0"}));
    const ToolRun r = Start({"write", "--port", sim.path, file})->Wait();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sim.Exit(), 0) << sim.Log();
    // The book has now gone from one simulator into a file and on to another, so equality covers
    // both directions. Both books have three entries, hence the "of 3" below.
    EXPECT_EQ(Lines(ReadFile(got)), *c.book);
    // Without a terminal, progress comes as plain lines.
    EXPECT_NE(r.err.find("Entries sent 1 of 3\n"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Families, ZorvikTransferFamily,
                         ::testing::Values(FamilyCase{"lumetra", "book.lpb", &kLumetraBook},
                                           FamilyCase{"brisca", "book.bpb", &kBriscaBook}),
                         [](const auto& info) { return std::string(info.param.family); });

TEST_F(ZorvikTransfer, FailedReadWritesNoFileAndExitsWithItsCode) {
    PhonesimProcess sim;
    ASSERT_TRUE(sim.Start({"lumetra", "--send", Book("send.txt", kLumetraBook), "--once", "--baud",
                           "0", "--fault", "other-family", "--fault-at", "0"}));
    const std::string out = Path("book.lpb");
    const ToolRun r = Start({"read", "--family", "lumetra", "--port", sim.path, out})->Wait();
    // The code tells the causes apart: 12 for the other-family fault, 10 for the port that cannot
    // be opened.
    EXPECT_EQ(r.code, 12) << r.err;
    EXPECT_NE(access(out.c_str(), F_OK), 0);
    // A port that cannot be opened fails the transfer.
    const ToolRun none =
        Start({"read", "--family", "brisca", "--port", Path("no-such-port"), out})->Wait();
    EXPECT_EQ(none.code, 10) << none.err;
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

TEST_F(ZorvikTransfer, CtrlCStopsTheReadWithoutAFile) {
    std::vector<std::string> many;
    // Two hundred entries give the signal time to land in the middle of the transfer. Entry 0
    // becomes "Name 0" with the number 100000 and six empty fields.
    for (int i = 0; i < 200; ++i)
        many.push_back("Name " + std::to_string(i) + "\t" + std::to_string(100000 + i) +
                       "\t\t\t\t\t\t");
    PhonesimProcess sim;
    ASSERT_TRUE(sim.Start({"lumetra", "--send", Book("send.txt", many), "--once"}));
    const std::string out = Path("book.lpb");
    auto tool = Start({"read", "--family", "lumetra", "--port", sim.path, out});
    // Once entries arrive, the read is under way.
    for (const int64_t end = NowMs() + 10000;
         tool->Err().find("Entries received") == std::string::npos && NowMs() < end;)
        usleep(20000);
    tool->Signal(SIGINT);
    const ToolRun r = tool->Wait(15000);
    // 130 is 128 plus 2, the number of SIGINT, following the shell convention. A tool that did not
    // stop within the 15 seconds would be killed and give -1 instead.
    EXPECT_EQ(r.code, 130) << r.err;
    EXPECT_NE(r.err.find("-1"), std::string::npos) << r.err;
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

TEST_F(ZorvikTransfer, MultiPortWriteGoesOnPastATelephoneThatHangsUp) {
    const std::string file = Path("book.lpb");
    ReadInto("lumetra", kLumetraBook, file, {"--baud", "0"});
    PhonesimProcess sims[3];
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> args{"lumetra", "--receive", "--save",
                                      Path("got" + std::to_string(i) + ".txt"), "--once"};
        // The fault goes to the middle telephone, so the test sees both an earlier and a later
        // port carry on.
        if (i == 1)
            args.insert(args.end(), {"--fault", "hangup", "--fault-at", "2"});
        ASSERT_TRUE(sims[i].Start(args));
    }
    const ToolRun r = Start({"write", "--port", sims[0].path, "--port", sims[1].path, "--port",
                             sims[2].path, file})
                          ->Wait();
    // One failed port decides the exit code although two succeed: its result -10 becomes 10. The
    // output lines follow the order of the --port options.
    EXPECT_EQ(r.code, 10) << r.err;
    EXPECT_EQ(Lines(r.out),
              (std::vector<std::string>{sims[0].path + ": 0 done",
                                        sims[1].path + ": -10 The transfer has failed.",
                                        sims[2].path + ": 0 done"}))
        << r.err;
    for (int i : {0, 2}) {
        EXPECT_EQ(sims[i].Exit(), 0) << sims[i].Log();
        EXPECT_EQ(Lines(ReadFile(Path("got" + std::to_string(i) + ".txt"))), kLumetraBook);
    }
    EXPECT_NE(sims[1].Exit(), 0);
}

} // namespace
} // namespace zorvik::test
