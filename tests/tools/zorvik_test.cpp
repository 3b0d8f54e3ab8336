// Runs the zorvik command-line tool on files it and the core write.
#include "Common/security.h"
#include "DocVwIF/docusers.h"
#include "DocVwIF/lumetradoc.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace zorvik::test {
namespace {

struct Result {
    int code;
    std::string out, err;
};

class ZorvikTool : public ::testing::Test {
protected:
    // Each test has its own user file.
    void SetUp() override {
        dir = MakeTempDir("cli");
        setenv("ZORVIK_DATA_DIR", (dir + "/data").c_str(), 1);
    }

    // Runs the tool with ARGS (each quoted) in CWD (empty: this directory), feeding INPUT on
    // standard input.
    Result Run(const std::vector<std::string>& args, const std::string& input = "",
               const std::string& cwd = "") {
        const std::string in = dir + "/stdin", out = dir + "/stdout", err = dir + "/stderr";
        EXPECT_TRUE(WriteFile(in, input));
        std::string cmd = cwd.empty() ? std::string() : "cd '" + cwd + "' && ";
        cmd += std::string("'") + ZORVIK_CLI_PATH + "'";
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        cmd += " <'" + in + "' >'" + out + "' 2>'" + err + "'";
        int status = std::system(cmd.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
    }
    Result As(const std::string& user, const std::vector<std::string>& args,
              const std::string& input) {
        std::vector<std::string> all{"--user", user, "--password-stdin"};
        all.insert(all.end(), args.begin(), args.end());
        return Run(all, input);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    void AddUser(const std::string& name, const std::string& pw) {
        ASSERT_EQ(Run({"user", "add", name, "--password-stdin"}, pw + "\n").code, 0);
    }

    // Starts the tool with ARGS once the write end of the pipe GO is closed, its standard input the
    // file INPUT and its output in the files NAME.out and NAME.err; the process id.
    pid_t Start(const std::vector<std::string>& args, int input, const std::string& name,
                const int go[2]) {
        const std::string out = Path(name + ".out"), err = Path(name + ".err");
        const pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char c;
            while (read(go[0], &c, 1) < 0 && errno == EINTR) {
            }
            dup2(input, 0);
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            std::vector<char*> argv{const_cast<char*>(ZORVIK_CLI_PATH)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(ZORVIK_CLI_PATH, argv.data());
            _exit(127);
        }
        return pid;
    }
    // An open descriptor of a file holding BYTES.
    int InputFile(const std::string& name, const std::string& bytes) {
        EXPECT_TRUE(WriteFile(Path(name), bytes));
        return open(Path(name).c_str(), O_RDONLY | O_CLOEXEC);
    }
    // Runs every command of RUNS (arguments, standard input) at the same moment; their exit
    // codes, and their error output in ERRORS.
    std::vector<int>
    RunTogether(const std::vector<std::pair<std::vector<std::string>, std::string>>& runs,
                std::vector<std::string>& errors) {
        int go[2];
        EXPECT_EQ(pipe(go), 0);
        std::vector<pid_t> pids;
        std::vector<int> inputs;
        for (size_t i = 0; i < runs.size(); ++i) {
            inputs.push_back(InputFile("in" + std::to_string(i), runs[i].second));
            pids.push_back(Start(runs[i].first, inputs.back(), "run" + std::to_string(i), go));
        }
        close(go[0]);
        close(go[1]); // all start now
        std::vector<int> codes;
        for (size_t i = 0; i < pids.size(); ++i) {
            int status = 0;
            EXPECT_EQ(waitpid(pids[i], &status, 0), pids[i]);
            codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            errors.push_back(ReadFile(Path("run" + std::to_string(i) + ".err")));
            close(inputs[i]);
        }
        return codes;
    }
    // Saves, through the core as USER, a Lumetra phonebook at PATH with one entry that FILL
    // makes.
    void SaveOneEntry(const std::string& user, const std::string& password, const std::string& path,
                      void (*fill)(CLumetraEntry&)) {
        LoadUserList();
        ASSERT_GE(LoginUser(user, password), 0);
        CLumetraDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        auto e = std::make_unique<CLumetraEntry>();
        fill(*e);
        doc.AddEntry(std::move(e), 1, false);
        EXPECT_TRUE(doc.DoSave(path));
        Users().Clear();
    }
    // The names in the user file.
    std::vector<std::string> StoredUsers() {
        LoadUserList();
        std::vector<std::string> names;
        for (int i = 0; i < Users().GetCount(); ++i)
            names.push_back(Users().GetUser(i)->GetName());
        Users().Clear();
        return names;
    }

    std::string dir;
};

TEST_F(ZorvikTool, NewInfoConvertAndList) {
    AddUser("anna", "pw1");
    ASSERT_EQ(As("anna", {"new", "--family", "lumetra", Path("a.pb")}, "pw1\n").code, 0);
    EXPECT_EQ(ReadFile(Path("a.pb")).size(), 280u);
    Result info = As("anna", {"info", Path("a.pb")}, "pw1\n");
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("family: lumetra\n"), std::string::npos);
    EXPECT_NE(info.out.find("owner: anna\n"), std::string::npos);
    EXPECT_NE(info.out.find("entries: 0\n"), std::string::npos);

    // A phonebook with entries, written by the core as the same user.
    LoadUserList();
    ASSERT_GE(LoginUser("anna", "pw1"), 0);
    {
        CLumetraDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        for (const char* n : {"Zora", "Adam"}) {
            auto e = std::make_unique<CLumetraEntry>();
            e->SetName(n);
            e->SetNumber(1, "0815");
            e->SetPreferredNumber(1);
            doc.AddEntry(std::move(e), 1, false);
        }
        ASSERT_TRUE(doc.DoSave(Path("two.pb")));
    }
    Users().Clear();
    Result list = As("anna", {"list", Path("two.pb")}, "pw1\n");
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out, "Adam\t\t0815\t\t\t\t\t\nZora\t\t0815\t\t\t\t\t\n");
    Result csv = As("anna", {"export-csv", Path("two.pb"), Path("enbdata.csv")}, "pw1\n");
    ASSERT_EQ(csv.code, 0) << csv.err;
    EXPECT_NE(ReadFile(Path("enbdata.csv")).find("\"Adam\",,,\"0815\",,,,,,,1,0\r\n"),
              std::string::npos);

    ASSERT_EQ(
        As("anna", {"convert", "--to", "brisca", Path("two.pb"), Path("two.bri")}, "pw1\n").code,
        0);
    EXPECT_EQ(ReadFile(Path("two.bri")).size(), 76u + 2 * 116);
    Result blist = As("anna", {"list", Path("two.bri")}, "pw1\n");
    EXPECT_EQ(blist.out, "Adam\t0815\t\t\t\nZora\t0815\t\t\t\n");
    Result bcsv = As("anna", {"export-csv", Path("two.bri"), Path("b.csv")}, "pw1\n");
    EXPECT_EQ(bcsv.code, 1);
    EXPECT_NE(bcsv.err.find("Lumetra"), std::string::npos);
}

TEST_F(ZorvikTool, OwnerRuleAndLogin) {
    AddUser("anna", "pw1");
    AddUser("bert", "pw2");
    ASSERT_EQ(As("anna", {"new", "--family", "brisca", Path("a.bri")}, "pw1\n").code, 0);
    const std::string before = ReadFile(Path("a.bri"));
    Result refused = As("bert", {"info", Path("a.bri")}, "pw2\nwrong\n");
    EXPECT_EQ(refused.code, 1);
    // The message comes from the language file next to the tool, or from the tool's fallback.
    EXPECT_NE(refused.err.find("wrong"), std::string::npos);
    EXPECT_EQ(As("bert", {"info", Path("a.bri")}, "pw2\n").code, 1);
    EXPECT_EQ(As("bert", {"info", Path("a.bri")}, "pw2\npw1\n").code, 0);
    EXPECT_EQ(ReadFile(Path("a.bri")), before);

    struct Case {
        std::vector<std::string> args;
        std::string input;
        int code;
        const char* message;
    } cases[] = {
        {{"--user", "nobody", "--password-stdin", "info", Path("a.bri")}, "x\n", 1, "unknown user"},
        {{"--user", "anna", "--password-stdin", "info", Path("a.bri")},
         "bad\n",
         1,
         "wrong password"},
        {{"info", Path("a.bri")}, "", 1, "no user given"},
        {{"--user", "anna", "--password-stdin", "info", Path("missing")},
         "pw1\n",
         1,
         "cannot open"},
        {{"--user", "anna", "--password-stdin", "new", "--family", "other", Path("n")},
         "pw1\n",
         2,
         "unknown family"},
        {{"frobnicate"}, "", 2, "unknown command"},
        {{"user", "add", "anna", "--password-stdin"}, "x\n", 1, "exists already"},
    };
    for (const Case& c : cases) {
        Result r = Run(c.args, c.input);
        EXPECT_EQ(r.code, c.code) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// On a UTF-8 terminal, names and passwords are stored in the CP1252 form the program uses, and
// phonebook text is shown in UTF-8.
TEST_F(ZorvikTool, TerminalTextIsConvertedToAndFromCp1252) {
    const char* saved = std::getenv("LC_ALL");
    const std::string before = saved ? saved : "";
    setenv("LC_ALL", "C.UTF-8", 1);
    ASSERT_EQ(Run({"user", "add", "J\xC3\xBCrgen", "--password-stdin"}, "p\xC3\xA4\n").code, 0);
    // The core, as the program, knows the user by the CP1252 name and password.
    LoadUserList();
    ASSERT_GE(LoginUser("J\xFCrgen", "p\xE4"), 0);
    {
        CLumetraDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        auto e = std::make_unique<CLumetraEntry>();
        e->SetName("M\xFCller");
        e->SetNumber(0, "1");
        doc.AddEntry(std::move(e), 1, false);
        ASSERT_TRUE(doc.DoSave(Path("j.pb")));
    }
    Users().Clear();
    Result list = As("J\xC3\xBCrgen", {"list", Path("j.pb")}, "p\xC3\xA4\n");
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out, "M\xC3\xBCller\t1\t\t\t\t\t\t\n");
    Result info = As("J\xC3\xBCrgen", {"info", Path("j.pb")}, "p\xC3\xA4\n");
    EXPECT_NE(info.out.find("owner: J\xC3\xBCrgen\n"), std::string::npos) << info.out;
    // The entries of a Greek phonebook are CP1253 text: 0xC1 is the capital alpha.
    LoadUserList();
    ASSERT_GE(LoginUser("J\xFCrgen", "p\xE4"), 0);
    {
        CLumetraDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        const DeviceInfo greek{9, 8, 0, 0, 0, 0, 0, 0};
        doc.SetDeviceInfo(greek);
        ASSERT_TRUE(doc.GetCharset().Init(greek));
        auto e = std::make_unique<CLumetraEntry>();
        e->SetName("\xC1");
        doc.AddEntry(std::move(e), 1, false);
        ASSERT_TRUE(doc.DoSave(Path("greek.pb")));
    }
    Users().Clear();
    Result glist = As("J\xC3\xBCrgen", {"list", Path("greek.pb")}, "p\xC3\xA4\n");
    EXPECT_EQ(glist.out, "\xCE\x91\t\t\t\t\t\t\t\n") << glist.err;
    // A character that CP1252 does not have is refused, not stored in some other form.
    Result omega = Run({"user", "add", "\xCE\xA9mega", "--password-stdin"}, "pw\n");
    EXPECT_EQ(omega.code, 1);
    EXPECT_NE(omega.err.find("Windows-1252"), std::string::npos) << omega.err;
    if (saved)
        setenv("LC_ALL", before.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

// Output that cannot be written is a failure, not a success.
TEST_F(ZorvikTool, UnwritableOutputFails) {
    AddUser("anna", "pw1");
    ASSERT_EQ(As("anna", {"new", "--family", "brisca", Path("a.bri")}, "pw1\n").code, 0);
    ASSERT_TRUE(WriteFile(Path("pw"), "pw1\n"));
    const std::string line = std::string("'") + ZORVIK_CLI_PATH +
                             "' --user anna --password-stdin info '" + Path("a.bri") + "' <'" +
                             Path("pw") + "' >/dev/full 2>/dev/null";
    const int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// Ctrl-C at the password prompt on a terminal leaves the terminal with its echo on.
TEST_F(ZorvikTool, InterruptedPasswordPromptRestoresTheEcho) {
    AddUser("anna", "pw1");
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slaveName = ptsname(master);
    const std::string file = Path("x");
    int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The pseudo-terminal becomes the child's controlling terminal.
        setsid();
        int tty = open(slaveName.c_str(), O_RDWR);
        dup2(tty, 0);
        dup2(tty, 1);
        dup2(tty, 2);
        execl(ZORVIK_CLI_PATH, "zorvik", "--user", "anna", "info", file.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait for the prompt and for the echo to go off.
    std::string seen;
    bool quiet = false;
    for (int i = 0; i < 200 && !quiet; ++i) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buf[256];
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0)
                seen.append(buf, static_cast<size_t>(n));
        }
        termios t{};
        quiet = seen.find("Password") != std::string::npos && tcgetattr(slave, &t) == 0 &&
                !(t.c_lflag & ECHO);
    }
    EXPECT_TRUE(quiet) << seen;
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(after.c_lflag & ECHO);
    close(slave);
    close(master);
}

// A wrong command line is told as such before any password is asked (no password is given).
TEST_F(ZorvikTool, UsageErrorsComeBeforeThePasswordQuestion) {
    AddUser("anna", "pw1");
    const std::vector<std::string> login{"--user", "anna", "--password-stdin"};
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"info"}, "info needs FILE"},
        {{"list", "a", "b"}, "list needs FILE"},
        {{"export-csv", "a"}, "export-csv needs FILE OUT"},
        {{"new", "--family", "other", Path("n")}, "unknown family"},
        {{"new", Path("n")}, "new needs"},
        {{"convert", "--to", "lumetra", Path("in")}, "convert needs"},
        {{"convert", "--to", "other", Path("in"), Path("out")}, "unknown family"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = login;
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Run(args, "");
        EXPECT_EQ(r.code, 2) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("no password given"), std::string::npos) << r.err;
    }
}

// The tool and each command print their generated help on standard output, with the options and
// arguments they take, and ask no password.
TEST_F(ZorvikTool, HelpOfEachCommandListsItsOptions) {
    struct Case {
        std::vector<std::string> args;
        std::vector<const char*> shown;
    } cases[] = {
        {{"--help"},
         {"Usage: zorvik [OPTIONS] COMMAND", "--user NAME", "--password-stdin", "\n  new ",
          "\n  info ", "\n  list ", "\n  export-csv ", "\n  convert ", "\n  user ",
          "with --password-stdin they are read one a line"}},
        {{"new", "--help"}, {"Usage: zorvik new [OPTIONS] OUT", "--family lumetra|brisca"}},
        {{"info", "-h"}, {"Usage: zorvik info [OPTIONS] FILE"}},
        {{"list", "--help"}, {"Usage: zorvik list [OPTIONS] FILE"}},
        {{"export-csv", "--help"}, {"Usage: zorvik export-csv [OPTIONS] FILE OUT"}},
        {{"convert", "--help"}, {"Usage: zorvik convert [OPTIONS] IN OUT", "--to lumetra|brisca"}},
        {{"user", "--help"},
         {"Usage: zorvik user [OPTIONS] COMMAND", "\n  add ", "\n  passwd ", "\n  del "}},
        {{"--user", "anna", "user", "passwd", "--help"},
         {"Usage: zorvik user passwd [OPTIONS] NAME", "--password-stdin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        Result r = Run(c.args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
        for (const char* text : c.shown)
            EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    }
}

// A wrong command line is refused with the usage status: the fault named on standard error, then
// the help of the command concerned; nothing on standard output.
TEST_F(ZorvikTool, WrongCommandLinesNameTheFaultAndShowTheHelp) {
    struct Case {
        std::vector<std::string> args;
        std::vector<const char*> told;
    } cases[] = {
        {{"frobnicate", "x"},
         {"zorvik: unknown command frobnicate\n", "Usage: zorvik [OPTIONS] COMMAND"}},
        {{"user", "frob", "x"},
         {"zorvik: unknown user command frob\n", "Usage: zorvik user [OPTIONS] COMMAND"}},
        {{"user"}, {"zorvik: user needs add|passwd|del NAME\n"}},
        // One command a command line: a surplus word is no second command.
        {{"list", Path("a"), "info"},
         {"zorvik: unexpected argument info\nzorvik: list needs FILE\n"}},
        {{"info", "--bogus", "x"},
         {"zorvik: unknown option --bogus\n", "Usage: zorvik info [OPTIONS] FILE"}},
        {{"user", "add"},
         {"zorvik: NAME is required\nzorvik: user add needs NAME\n",
          "Usage: zorvik user add [OPTIONS] NAME"}},
        {{"new", Path("n")},
         {"zorvik: --family is required\nzorvik: new needs --family lumetra|brisca OUT\n"}},
        {{"convert", "--to", "lumetra", Path("in")}, {"zorvik: OUT is required\n"}},
        {{"--user"}, {"--user"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told.front());
        Result r = Run(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        for (const char* text : c.told)
            EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    }
    // Without any command: the help alone.
    Result bare = Run({});
    EXPECT_EQ(bare.code, 2);
    EXPECT_EQ(bare.err.rfind("zorvik: phonebook files, users and telephone transfers", 0), 0u)
        << bare.err;
}

// An argument spelled as a command is an argument: "info list" shows the file "list".
TEST_F(ZorvikTool, AnArgumentNamedAsACommandIsAnArgument) {
    AddUser("anna", "pw1");
    ASSERT_EQ(As("anna", {"new", "--family", "brisca", Path("list")}, "pw1\n").code, 0);
    Result r = Run({"--user", "anna", "--password-stdin", "info", "list"}, "pw1\n", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("family: brisca\n"), std::string::npos) << r.out;
}

TEST_F(ZorvikTool, BadFilesAreRefusedAndLeftAlone) {
    AddUser("anna", "pw1");
    ASSERT_EQ(As("anna", {"new", "--family", "brisca", Path("ok.bri")}, "pw1\n").code, 0);
    const std::string good = ReadFile(Path("ok.bri"));
    for (const std::string& bytes : {std::string("random text that is no phonebook"),
                                     good.substr(0, 40), "ZORVQ" + good.substr(5)}) {
        ASSERT_TRUE(WriteFile(Path("bad"), bytes));
        Result r = As("anna", {"info", Path("bad")}, "pw1\n");
        EXPECT_EQ(r.code, 1);
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(ReadFile(Path("bad")), bytes);
    }
}

TEST_F(ZorvikTool, UserPasswordChangeAndDeletion) {
    AddUser("carl", "old");
    EXPECT_EQ(Run({"user", "passwd", "carl", "--password-stdin"}, "wrong\nnew\n").code, 1);
    ASSERT_EQ(Run({"user", "passwd", "carl", "--password-stdin"}, "old\nnew\n").code, 0);
    EXPECT_EQ(As("carl", {"new", "--family", "brisca", Path("c.bri")}, "old\n").code, 1);
    EXPECT_EQ(As("carl", {"new", "--family", "brisca", Path("c.bri")}, "new\n").code, 0);
    EXPECT_EQ(Run({"user", "add", "dan", "--password-stdin"}, "tenletters\n").code, 1);
    ASSERT_EQ(Run({"user", "del", "carl", "--password-stdin"}, "new\n").code, 0);
    Result gone = As("carl", {"info", Path("c.bri")}, "new\n");
    EXPECT_EQ(gone.code, 1);
    EXPECT_NE(gone.err.find("unknown user"), std::string::npos);
}

// Twenty processes that add a user at the same moment: each reports success and each user is
// stored.
TEST_F(ZorvikTool, ConcurrentUserAddsAreAllStored) {
    std::vector<std::pair<std::vector<std::string>, std::string>> runs;
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        expected.push_back("user" + std::to_string(i));
        runs.push_back({{"user", "add", expected.back(), "--password-stdin"}, "pw\n"});
    }
    std::vector<std::string> errors;
    const std::vector<int> codes = RunTogether(runs, errors);
    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(codes[i], 0) << errors[i];
    std::vector<std::string> stored = StoredUsers();
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
    // Two processes adding one name: one is told that the name is taken; the one stored is
    // the one that reported success.
    errors.clear();
    const std::vector<int> twice =
        RunTogether({{{"user", "add", "twin", "--password-stdin"}, "first\n"},
                     {{"user", "add", "twin", "--password-stdin"}, "second\n"}},
                    errors);
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[0] + twice[1], 1) << errors[0] << errors[1];
    LoadUserList();
    EXPECT_GE(LoginUser("twin", twice[0] == 0 ? "first" : "second"), 0);
    Users().Clear();
}

// A password change and a new user at the same moment: both are stored.
TEST_F(ZorvikTool, PasswordChangeRacingAnAddKeepsBoth) {
    AddUser("carl", "pw0");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const std::string old = "pw" + std::to_string(round),
                          next = "pw" + std::to_string(round + 1),
                          added = "dora" + std::to_string(round);
        std::vector<std::string> errors;
        const std::vector<int> codes =
            RunTogether({{{"user", "passwd", "carl", "--password-stdin"}, old + "\n" + next + "\n"},
                         {{"user", "add", added, "--password-stdin"}, "x\n"}},
                        errors);
        EXPECT_EQ(codes, (std::vector<int>{0, 0})) << errors[0] << errors[1];
        LoadUserList();
        EXPECT_GE(LoginUser("carl", next), 0);
        EXPECT_GE(LoginUser(added, "x"), 0);
        Users().Clear();
    }
}

// A line of input longer than 4096 bytes is refused without being read whole; a NUL in a
// password is refused, not cut.
TEST_F(ZorvikTool, OverlongLinesAndNulsOnStandardInputAreRefused) {
    struct Case {
        std::string input;
        const char* message;
    } cases[] = {
        {std::string(1 << 20, 'x') + "\n", "longer than 4096 bytes"},
        {std::string(1 << 20, '\0'), "longer than 4096 bytes"},
        {std::string("pw\0rest\n", 8), "NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> errors;
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        const int input = InputFile("long", c.input);
        const pid_t pid = Start({"user", "add", "zz", "--password-stdin"}, input, "long", go);
        close(go[0]);
        close(go[1]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(ReadFile(Path("long.err")).find(c.message), std::string::npos)
            << ReadFile(Path("long.err"));
        // The tool shares the file offset: it stopped reading soon after the limit.
        EXPECT_LT(lseek(input, 0, SEEK_CUR), 64 * 1024);
        close(input);
    }
    EXPECT_TRUE(StoredUsers().empty());
}

// A control character in a new user name is refused; control characters in what the tool
// prints are escaped, so that a name or a path cannot forge an output line.
TEST_F(ZorvikTool, ControlCharactersAreRefusedInNamesAndEscapedInOutput) {
    for (const char* name : {"anna\nprotected: no", "tab\tname", "cr\r", "esc\x1b[2J", "del\x7f"}) {
        Result r = Run({"user", "add", name, "--password-stdin"}, "pw\n");
        EXPECT_EQ(r.code, 1) << name;
        EXPECT_NE(r.err.find("control character"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err; // one message line
    }
    EXPECT_TRUE(StoredUsers().empty());

    AddUser("anna", "pw1");
    const std::string file = Path("two\nprotected: no.pb");
    SaveOneEntry("anna", "pw1", file, [](CLumetraEntry& e) {
        e.SetName("Line\nbreak");
        e.SetNumber(0, "1\t2");
        e.SetField(3, "back\\slash\r");
    });
    Result list = As("anna", {"list", file}, "pw1\n");
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out, "Line\\nbreak\t1\\t2\t\tback\\\\slash\\r\t\t\t\t\n");
    Result info = As("anna", {"info", file}, "pw1\n");
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("file: " + Path("two\\nprotected: no.pb") + "\n"), std::string::npos)
        << info.out;
    EXPECT_EQ(info.out.find("\nprotected: no\n"), std::string::npos) << info.out;
    Result missing = As("anna", {"info", Path("gone\nx")}, "pw1\n");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("gone\\nx"), std::string::npos) << missing.err;
}

// Saving a file under another spelling of its own path keeps its owner; a new path makes the
// saving user the owner.
TEST_F(ZorvikTool, ReSavingUnderAnotherSpellingOfThePathKeepsTheOwner) {
    AddUser("anna", "pw1");
    AddUser("bert", "pw2");
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink("g.bri", Path("link.bri").c_str()), 0);
    struct Case {
        std::string in, out;
        const char* owner;
    } cases[] = {
        {"g.bri", "g.bri", "anna"},        {"g.bri", "./g.bri", "anna"},
        {"sub/../g.bri", "g.bri", "anna"}, {Path("g.bri"), "./sub/../g.bri", "anna"},
        {"link.bri", "g.bri", "anna"},     {"g.bri", "h.bri", "bert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in + " -> " + c.out);
        ASSERT_EQ(As("anna", {"new", "--family", "brisca", Path("g.bri")}, "pw1\n").code, 0);
        Result conv =
            Run({"--user", "bert", "--password-stdin", "convert", "--to", "brisca", c.in, c.out},
                "pw2\npw1\n", dir);
        ASSERT_EQ(conv.code, 0) << conv.err;
        Result info = Run({"--user", "anna", "--password-stdin", "info", c.out}, "pw1\npw2\n", dir);
        ASSERT_EQ(info.code, 0) << info.err;
        EXPECT_NE(info.out.find(std::string("owner: ") + c.owner + "\n"), std::string::npos)
            << info.out;
    }
}

} // namespace
} // namespace zorvik::test
