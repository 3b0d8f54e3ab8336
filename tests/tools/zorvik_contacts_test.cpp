// The zorvik commands import-contacts and export-vcard: the committed contact tree imported
// through the tool, the folders named or all of them, the file written only after a clean import
// (or with --keep-warnings), and a phonebook exported as vCards and imported again.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace zorvik::test {
namespace {

const std::string kTree = std::string(ZORVIK_FIXTURE_DIR) + "/contacts";

struct Result {
    int code;
    std::string out, err;
};

class ZorvikContacts : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("clicontacts");
        setenv("ZORVIK_DATA_DIR", (dir + "/data").c_str(), 1);
        setenv("ZORVIK_CONTACTS", kTree.c_str(), 1);
        ASSERT_EQ(As({"user", "add", "anna"}).code, 0);
    }
    void TearDown() override { unsetenv("ZORVIK_CONTACTS"); }
    // Runs the tool as anna with ARGS; stopped after a minute.
    Result As(const std::vector<std::string>& args) {
        const std::string in = Path("stdin"), out = Path("stdout"), err = Path("stderr");
        EXPECT_TRUE(WriteFile(in, "pw1\n"));
        std::string cmd =
            std::string("timeout -k 5 60 '") + ZORVIK_CLI_PATH + "' --user anna --password-stdin";
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        cmd += " <'" + in + "' >'" + out + "' 2>'" + err + "'";
        const int status = std::system(cmd.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    // The lines that "list" shows of the phonebook NAME.
    std::string List(const std::string& name) {
        const Result r = As({"list", Path(name)});
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    }
    std::string dir;
};

TEST_F(ZorvikContacts, ImportOfNamedFolders) {
    // The office folder has a contact without any name: a warning.
    Result r = As({"import-contacts", "--folder", "office", Path("office.lum")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("MAPI: Items found: 9, folders: 1."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--keep-warnings"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFile(Path("office.lum")).empty());
    r = As({"import-contacts", "--folder", "office", "--keep-warnings", Path("office.lum")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(List("office.lum"),
              "Bobby\t\t\t555\t\t\t\t\n"
              "Dr. Karl Schmidt\t\t0171 111\t\t\t\t\t\n"
              "J\u00fcrgen M\u00fcller\t+49 (89) 12345\t+49 (171) 2345678\t+49 (30) 1234-56\t"
              "B\u00e4ckerei M\u00fcller\tVerkauf\t+49 (89) 12399\tj.mueller@example.de\n"
              "Meier, Anna\t+49 89 1234567\t\t089 55555\tAcme; Co\tVertrieb\t\tanna@example.com\n"
              "Stadtwerke\t0800 1\t\t\tStadtwerke\tTechnik\t\t\n"
              "Zo\u00eb Zed\t+49-89-1234567\t+43-1-5555555\t\t\t\t\tzoe@example.org\n");

    // A folder named twice is read once; a subfolder by its path.
    r = As({"import-contacts", "--folder", "private", "--folder", "office/archive", "--folder",
            "private", Path("two.lum")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("MAPI: Items found: 2, folders: 2."), std::string::npos) << r.err;
    EXPECT_EQ(List("two.lum"),
              "Alt Eintrag\t1\t\t\t\t\t\t\nPaula\t\t\t+49 (89) 9999-123\t\t\t\t\n");
}

TEST_F(ZorvikContacts, ImportRefusals) {
    Result r = As({"import-contacts", "--folder", "nope", Path("x.lum")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("has no folder nope"), std::string::npos) << r.err;
    setenv("ZORVIK_CONTACTS", Path("missing").c_str(), 1);
    r = As({"import-contacts", Path("x.lum")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot be read: No such file or directory"), std::string::npos) << r.err;
    // A store without folders: nothing chosen.
    ASSERT_EQ(::system(("mkdir '" + Path("flat") + "'").c_str()), 0);
    ASSERT_TRUE(WriteFile(Path("flat/loose.vcf"), "BEGIN:VCARD\nFN:x\nEND:VCARD\n"));
    setenv("ZORVIK_CONTACTS", Path("flat").c_str(), 1);
    r = As({"import-contacts", Path("x.lum")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("MAPI: Error: No folder has been chosen."), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFile(Path("x.lum")).empty());
}

// A long run shows how far it has come on a terminal (the tool's standard error on the
// pseudo-terminal of script), each percentage wiped before the next line; not into a file.
TEST_F(ZorvikContacts, ProgressOnATerminal) {
    std::string cards;
    for (int i = 0; i < 1500; ++i)
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + std::to_string(i) +
                 "\r\nTEL;TYPE=WORK:+49 89 " + std::to_string(100000 + i) + "\r\nEND:VCARD\r\n";
    ASSERT_EQ(::system(("mkdir -p '" + Path("big/many") + "'").c_str()), 0);
    ASSERT_TRUE(WriteFile(Path("big/many/all.vcf"), cards));
    setenv("ZORVIK_CONTACTS", Path("big").c_str(), 1);
    ASSERT_TRUE(WriteFile(Path("pw"), "pw1\n"));
    const std::string tool = std::string("'") + ZORVIK_CLI_PATH +
                             "' --user anna --password-stdin " +
                             "import-contacts --keep-warnings '" + Path("big.lum") + "' <'" +
                             Path("pw") + "' >/dev/null";
    const std::string cmd =
        "timeout -k 5 60 script -qec \"" + tool + "\" /dev/null </dev/null >'" + Path("tty") + "'";
    ASSERT_EQ(::system(cmd.c_str()), 0);
    const std::string tty = ReadFile(Path("tty"));
    EXPECT_NE(tty.find("\r  0%\r  1%"), std::string::npos) << tty;
    EXPECT_NE(tty.find("\r 50%"), std::string::npos) << tty;
    // The percentage is wiped before the closing line.
    EXPECT_NE(tty.find("%\r    \rMAPI: The contact import has finished."), std::string::npos)
        << tty;
    // Standard error into a file: the lines only.
    const Result r = As({"import-contacts", "--keep-warnings", Path("file.lum")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find('%'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("MAPI: Items found: 1500, folders: 1."), std::string::npos) << r.err;
}

TEST_F(ZorvikContacts, ExportedVCardsImportAgain) {
    ASSERT_EQ(As({"import-contacts", "--keep-warnings", Path("all.lum")}).code, 0);
    const std::string original = List("all.lum");
    // One file with all entries, and one file an entry into a folder.
    Result r = As({"export-vcard", Path("all.lum"), Path("store/one/all.vcf")});
    EXPECT_EQ(r.code, 1); // the folder does not exist
    r = As({"export-vcard", Path("all.lum"), Path("store/each/")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(NamesIn(Path("store/each")).size(), 8u);
    ASSERT_EQ(::system(("mkdir -p '" + Path("store/one") + "'").c_str()), 0);
    r = As({"export-vcard", Path("all.lum"), Path("store/one/all.vcf")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(Path("store/one/all.vcf")).rfind("BEGIN:VCARD\r\nVERSION:4.0\r\n", 0), 0u);
    setenv("ZORVIK_CONTACTS", Path("store").c_str(), 1);
    for (const char* folder : {"one", "each"}) {
        r = As({"import-contacts", "--folder", folder, Path(std::string(folder) + ".lum")});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(List(std::string(folder) + ".lum"), original) << folder;
    }
}

} // namespace
} // namespace zorvik::test
