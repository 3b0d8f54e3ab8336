// The text import and export commands of the zorvik tool.
#include "Common/settings.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>

namespace zorvik::test {
namespace {

// Runs the zorvik command line program as a child process on small CSV files and checks its exit
// codes, messages and written files. SetUp prepares a data directory with the user anna; the tests
// call As, which adds her login options and passes on to Run, and get a Result back. Data moves
// between runs through files in the test's directory, so a phonebook must be imported before it is
// listed or exported.
struct Result {
    int code;
    std::string out, err;
};

class ZorvikTextIo : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("clitext");
        // Set before the settings are opened and before the first run, because the child process
        // inherits the environment.
        setenv("ZORVIK_DATA_DIR", (dir + "/data").c_str(), 1);
        // The import log lists warnings too.
        ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0);
        g_setDiagImportWarnings->WriteNumber(1);
        SettingsTearDown();
        ASSERT_EQ(Run({"user", "add", "anna", "--password-stdin"}, "pw1\n").code, 0);
    }

    // Runs the tool as anna with ARGS; a tool that hangs is stopped after a minute.
    Result Run(const std::vector<std::string>& args, const std::string& input = "pw1\n") {
        // The next run overwrites these files, so Result takes copies of the text.
        const std::string in = dir + "/stdin", out = dir + "/stdout", err = dir + "/stderr";
        EXPECT_TRUE(WriteFile(in, input));
        // Single quotes carry spaces through the shell unchanged, so an argument must not contain
        // a single quote itself. A hanging tool is ended by timeout and shows up as a nonzero
        // code.
        std::string cmd = std::string("timeout -k 5 60 '") + ZORVIK_CLI_PATH + "'";
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        cmd += " <'" + in + "' >'" + out + "' 2>'" + err + "'";
        const int status = std::system(cmd.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
    }
    // Run's default input supplies the password line that SetUp registered for anna.
    Result As(std::vector<std::string> args) {
        args.insert(args.begin(), {"--user", "anna", "--password-stdin"});
        return Run(args);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    bool Exists(const std::string& name) const {
        struct stat st {};
        return stat(Path(name).c_str(), &st) == 0;
    }

    std::string dir;
};

TEST_F(ZorvikTextIo, ImportExportAndImportBack) {
    // The umlaut is two bytes in UTF-8. No --encoding is given, yet the import must succeed and
    // name UTF-8 on the error stream.
    ASSERT_TRUE(WriteFile(Path("in.csv"), "Anna,0301,,,,,,\nM\xC3\xBCller,089,,,x,,,\n"));
    Result r = As({"import-text", "--family", "lumetra", Path("in.csv"), Path("pb.lum")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("UTF-8"), std::string::npos) << r.err;
    r = As({"list", Path("pb.lum")});
    EXPECT_NE(r.out.find("Anna\t0301"), std::string::npos) << r.out;

    r = As({"export-text", Path("pb.lum"), Path("out.csv")});
    ASSERT_EQ(r.code, 0) << r.err;
    // Export writes the umlaut as the single byte FC and leaves out trailing empty fields: Anna's
    // eight fields shrink to two, while the second row keeps two empty ones so that x stays in
    // column five.
    EXPECT_EQ(ReadFile(Path("out.csv")), "\"Anna\",\"0301\"\r\n\"M\xFCller\",\"089\",,,\"x\"\r\n");
    r = As({"import-text", "--family", "lumetra", Path("out.csv"), Path("back.lum")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;

    ASSERT_TRUE(WriteFile(Path("b.csv"), "Anna,0301,,,\n"));
    ASSERT_EQ(As({"import-text", "--family", "brisca", Path("b.csv"), Path("pb.bri")}).code, 0);
    r = As({"export-plainvox", "--english", Path("pb.bri"), Path("pv.csv")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(Path("pv.csv")),
              "\"Name\";\"Phone\";\"Info 1\";\"Info 2\";\"Info 3\"\r\n\"Anna\";\"0301\"\r\n");
}

// Warnings name their source line; the phonebook is written only when they are to be kept.
TEST_F(ZorvikTextIo, WarningsKeepTheFileUnwrittenUnlessKept) {
    ASSERT_TRUE(WriteFile(Path("in.csv"), "Anna,1,,,\nBert,2\n"));
    const std::vector<std::string> args = {"import-text", "--family", "brisca", Path("in.csv"),
                                           Path("pb.bri")};
    Result r = As(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(Path("in.csv") + ":2: Warning in line 2: "), std::string::npos) << r.err;
    EXPECT_FALSE(Exists("pb.bri"));
    std::vector<std::string> keep = args;
    keep.insert(keep.begin() + 1, "--keep-warnings");
    r = As(keep);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Exists("pb.bri"));

    // The explicit length of 12 (ten bytes for the first row with its newline, then B and the zero
    // byte) keeps the zero byte in the string. It causes an error, not a warning, so
    // --keep-warnings does not get the file written.
    ASSERT_TRUE(WriteFile(Path("nul.csv"), std::string("Anna,1,,,\nB\0", 12)));
    r = As(
        {"import-text", "--keep-warnings", "--family", "brisca", Path("nul.csv"), Path("nul.bri")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(":2: Error in line 2: "), std::string::npos) << r.err;
    EXPECT_FALSE(Exists("nul.bri"));
}

TEST_F(ZorvikTextIo, ColumnsEncodingAndConfigurationOptions) {
    ASSERT_TRUE(
        WriteFile(Path("book.csv"), "First Name,Last Name,Mobile Phone\r\nAnna,Albers,0171\r\n"));
    Result r = As({"import-text", "--family", "lumetra", "--columns", "auto", Path("book.csv"),
                   Path("book.lum")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("Column 3 (\"Mobile Phone\") goes into"), std::string::npos) << r.err;
    r = As({"list", Path("book.lum")});
    EXPECT_NE(r.out.find("Anna Albers\t0171"), std::string::npos) << r.out;

    ASSERT_TRUE(WriteFile(Path("pos.csv"), "Phone;Name\n0301;M\x81ller\n"));
    // The value 2,1 takes the name from the second column and the number from the first.
    r = As({"import-text", "--family", "lumetra", "--config", "2", "--columns", "2,1", "--encoding",
            "cp850", Path("pos.csv"), Path("pos.lum")});
    ASSERT_EQ(r.code, 0) << r.err;
    r = As({"list", Path("pos.lum")});
    // "Müller" from CP850, as the terminal's encoding shows it.
    EXPECT_NE(r.out.find("ller\t0301"), std::string::npos) << r.out;
    // Byte 81 is the CP850 umlaut; finding it here would mean the text had passed through
    // unconverted.
    EXPECT_EQ(r.out.find("\x81"), std::string::npos) << r.out;

    // Unusable option values exit with 2, a failed import or export with 1. The first element
    // spells out its type because the loop deduces the list's type from it.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--columns", "0"},
                                                {"--encoding", "latin9"},
                                                {"--config", "4"}}) {
        std::vector<std::string> args = {"import-text", "--family", "brisca"};
        args.insert(args.end(), bad.begin(), bad.end());
        args.insert(args.end(), {Path("pos.csv"), Path("x.bri")});
        EXPECT_EQ(As(args).code, 2) << bad[0];
    }
    // This export accepted a brisca phonebook earlier; a lumetra one is refused.
    r = As({"export-plainvox", Path("book.lum"), Path("pv.csv")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Brisca"), std::string::npos) << r.err;
}

} // namespace
} // namespace zorvik::test
