// The zorvik commands import-older and dial: the committed files of the older tool imported
// through the tool, the owner's password, warnings and failures on standard error with their
// record and line numbers, the file written only after a clean import (or with --keep-warnings).
#include "Common/scramble.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace zorvik::test {
namespace {

const std::string kFixtures = ZORVIK_FIXTURE_DIR;

struct Result {
    int code;
    std::string out, err;
};

class ZorvikOlder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("cliolder");
        setenv("ZORVIK_DATA_DIR", (dir + "/data").c_str(), 1);
        ASSERT_EQ(Run({"--password-stdin", "user", "add", "anna"}, "pw1\n").code, 0);
    }
    // Runs the tool with ARGS, feeding INPUT on standard input; stopped after a minute.
    Result Run(const std::vector<std::string>& args, const std::string& input = "") {
        const std::string in = Path("stdin"), out = Path("stdout"), err = Path("stderr");
        EXPECT_TRUE(WriteFile(in, input));
        std::string cmd = std::string("timeout -k 5 60 '") + ZORVIK_CLI_PATH + "'";
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        cmd += " <'" + in + "' >'" + out + "' 2>'" + err + "'";
        const int status = std::system(cmd.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
    }
    // As anna; INPUT follows her password.
    Result As(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"--user", "anna", "--password-stdin"});
        return Run(args, "pw1\n" + input);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    bool Exists(const std::string& name) const { return !ReadFile(Path(name)).empty(); }
    // The names (first field) that "list" shows of the phonebook NAME.
    std::vector<std::string> Names(const std::string& name) {
        const Result r = As({"list", Path(name)});
        EXPECT_EQ(r.code, 0) << r.err;
        std::vector<std::string> out;
        for (size_t at = 0; at < r.out.size();) {
            const size_t end = r.out.find('\n', at);
            const std::string line = r.out.substr(at, end - at);
            out.push_back(line.substr(0, line.find('\t')));
            at = end == std::string::npos ? r.out.size() : end + 1;
        }
        return out;
    }

    std::string dir;
};

TEST_F(ZorvikOlder, ImportsTheCommittedFiles) {
    // The record form into a Brisca phonebook: the record without a name is left out with a
    // warning, so the file is written only with --keep-warnings.
    const std::vector<std::string> records = {
        "import-older", "--records", "--family", "brisca", kFixtures + "/oldertool.dat",
        Path("b.pb")};
    Result r = As(records, "alt285\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists("b.pb"));
    auto keep = records;
    keep.insert(keep.begin() + 1, "--keep-warnings");
    r = As(keep, "alt285\n");
    EXPECT_EQ(r.code, 0) << r.err;
    // (The letters of the second name depend on the language's character set.)
    const std::vector<std::string> names = Names("b.pb");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Albers, Anna");
    EXPECT_EQ(names[2], "Zacharias Zimmermann-X");

    // The line form into a Lumetra phonebook, which takes all four records: a clean import.
    r = As({"import-older", "--lines", "--family", "lumetra", kFixtures + "/oldertool.285",
            Path("l.pb")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Names("l.pb").size(), 4u);
}

TEST_F(ZorvikOlder, WrongOwnerPasswordIsRefused) {
    Result r = As({"import-older", "--records", "--family", "lumetra", kFixtures + "/oldertool.dat",
                   Path("l.pb")},
                  "secret\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists("l.pb"));
}

TEST_F(ZorvikOlder, FailuresNameTheirRecordOrLine) {
    // The fixture cut after its third record, and a line-form file whose second group has the
    // class letter "P".
    const std::string cut = ReadFile(kFixtures + "/oldertool.dat").substr(0, 332 + 3 * 202);
    ASSERT_TRUE(WriteFile(Path("cut.dat"), cut));
    std::string lines = "____N____\r\nAnna\r\n1\r\n\r\n\r\n\r\n\r\n"
                        "____N____\r\nBert\r\n2\r\nP\r\n\r\n\r\n\r\n";
    for (char& c : lines)
        c = static_cast<char>(SwapBitPairs(static_cast<uint8_t>(c)));
    ASSERT_TRUE(WriteFile(Path("p.285"), lines));
    struct Case {
        std::vector<std::string> args;
        std::string input, where;
    };
    const Case cases[] = {
        {{"--records", Path("cut.dat")}, "alt285\n", Path("cut.dat") + ": record 4: "},
        {{"--lines", Path("p.285")}, "", Path("p.285") + ": "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"import-older", "--family", "lumetra"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(Path("out.pb"));
        const Result r = As(args, c.input);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.where), std::string::npos) << r.err;
        EXPECT_FALSE(Exists("out.pb"));
    }
    // The line form's failure carries the line of the class letter.
    const Result r =
        As({"import-older", "--lines", "--family", "brisca", Path("p.285"), Path("out.pb")});
    EXPECT_NE(r.err.find(" 11: "), std::string::npos) << r.err;
}

TEST_F(ZorvikOlder, WrongCommandLines) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"import-older", "--family", "brisca", "in", "out"},
             {"import-older", "--records", "--lines", "--family", "brisca", "in", "out"},
             {"import-older", "--records", "--family", "nokia", "in", "out"},
             {"import-older", "--records", "--family", "brisca", "in"},
             {"dial"}}) {
        EXPECT_EQ(Run(args).code, 2) << args[1];
    }
}

TEST_F(ZorvikOlder, DialConvertsWithTheSettings) {
    struct Case {
        const char* number;
        int code;
        const char* out;
    };
    const Case cases[] = {
        {"+49 (30) 1234-56", 0, "00301234-56\n"},
        {"+49 171 2345678", 0, "001712345678\n"},
        {"+49 (89) 9999-123", 0, "-123\n"},
        {"089 12345", 1, ""},
        {"+49 (89) 12x", 1, ""},
    };
    for (const Case& c : cases) {
        const Result r = Run({"dial", "--", c.number});
        EXPECT_EQ(r.code, c.code) << c.number << r.err;
        EXPECT_EQ(r.out, c.out) << c.number;
    }
}

} // namespace
} // namespace zorvik::test
