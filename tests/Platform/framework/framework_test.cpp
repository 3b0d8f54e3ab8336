/*
 * Exercises the document framework from archives up to files on disk. The archive tests work on a
 * memory file alone; the rest share a fixture that installs a counting host and a template
 * producing small text documents. A test gets a document from the template, fills in its text,
 * saves it through the document and then examines both the document's state and the directory. The
 * host is registered globally, so it must be removed before the fixture that holds it is
 * destroyed.
 */
#include "Platform/framework/document.h"
#include "Platform/framework/host.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik {
namespace {

TEST(Archive, NumbersAreLittleEndianAndShortReadsFail) {
    CMemFile mem;
    {
        // The block ends the storing archive before its bytes are examined and the same memory
        // file is read again.
        CArchive ar(mem, CArchive::store);
        ar.WriteByte(0xAB);
        ar.WriteU16(0x1234);
        ar.WriteU32(0xDEADBEEF);
        EXPECT_FALSE(ar.HasError());
    }
    // One byte, then two, then four make seven, with the low byte first: 0x1234 is stored as 34
    // 12.
    EXPECT_EQ(mem.Data(), std::string("\xAB\x34\x12\xEF\xBE\xAD\xDE", 7));
    // Writing left the position at the end, so loading has to start with a rewind.
    mem.Seek(0);
    CArchive in(mem, CArchive::load);
    uint8_t b = 0;
    uint16_t w = 0;
    uint32_t d = 0;
    EXPECT_TRUE(in.ReadByte(b));
    EXPECT_TRUE(in.ReadU16(w));
    EXPECT_TRUE(in.ReadU32(d));
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(d, 0xDEADBEEFu);
    EXPECT_FALSE(in.HasError());
    // All seven bytes are used up, so this read fails and, unlike the reads before it, leaves the
    // archive in error.
    EXPECT_FALSE(in.ReadU16(w));
    EXPECT_TRUE(in.HasError());
}

TEST(Archive, RawReadReportsHowManyBytesArrived) {
    CMemFile mem(std::string(5, 'x'));
    CArchive ar(mem, CArchive::load);
    char buf[8];
    // A short raw read is not an error, in contrast to the typed reads. CTextDoc relies on this
    // when it asks for a full buffer and keeps what arrives.
    EXPECT_EQ(ar.Read(buf, 8), 5u);
    EXPECT_FALSE(ar.HasError());
}

// A document whose contents are one line of text; it can be told to fail while storing.
class CTextDoc : public CDocument {
public:
    std::string text;
    bool failStore = false;
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.Write(text.data(), text.size());
            // The error is raised after the text has been written, so the save fails late, when
            // new contents already exist somewhere.
            if (failStore)
                ar.SetError();
        } else {
            // Loading takes a single buffer, so the texts used in these tests must fit in 256
            // bytes.
            char buf[256];
            size_t n = ar.Read(buf, sizeof buf);
            text.assign(buf, n);
        }
    }
};

// The number of entries in DIR (a temporary file left behind counts).
long FilesIn(const std::string& dir) {
    // The iterator leaves out the "." and ".." entries, so a directory with one file counts as 1.
    auto it = std::filesystem::directory_iterator(dir);
    return std::distance(begin(it), end(it));
}

// A host that counts the file failures the framework reports and knows one string, 1.
class CCountingHost : public CFrameworkHost {
public:
    int failures = 0;
    void ReportFileFailure(FileFailure, const std::string&, int) override { ++failures; }
    // The leading newline makes the first part empty and "From host" the second, which is the
    // document name.
    std::string LoadString(uint32_t id) override { return id == 1 ? "\nFrom host\n" : ""; }
};

class Framework : public ::testing::Test {
protected:
    void SetUp() override { SetFrameworkHost(&host); }
    // Runs before the members are destroyed, so the framework never keeps a pointer to a dead
    // host.
    void TearDown() override { SetFrameworkHost(nullptr); }
    CCountingHost host;
    // The id 1 is the one string the host knows. Every document made here is a CTextDoc, which is
    // what makes the static_casts in the tests valid.
    CMultiDocTemplate tmpl{1, [] { return std::make_unique<CTextDoc>(); }};
};

TEST_F(Framework, DocumentStringPartsAndUntitledTitle) {
    // Parts are separated by newlines and picked by position. The string starts with one, so the
    // window title is empty, and an empty part is reported as false.
    tmpl.SetDocumentString("\nPhonebook\nPB\nPhonebooks (*.pbk)\n.pbk\nZ.Doc\nZ Document");
    std::string part;
    EXPECT_TRUE(tmpl.GetDocString(part, CDocTemplate::docName));
    EXPECT_EQ(part, "Phonebook");
    EXPECT_TRUE(tmpl.GetDocString(part, CDocTemplate::filterExt));
    EXPECT_EQ(part, ".pbk");
    EXPECT_FALSE(tmpl.GetDocString(part, CDocTemplate::windowTitle));
    // Now there are just two parts, so the name for new files is missing. The untitled document
    // takes its title from the document name instead.
    tmpl.SetDocumentString("\nOnly");
    EXPECT_FALSE(tmpl.GetDocString(part, CDocTemplate::fileNewName));
    // An empty path asks for a new, untitled document rather than a file.
    CDocument* doc = tmpl.OpenDocumentFile("");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "Only");
    EXPECT_EQ(doc->GetDocTemplate(), &tmpl);
    EXPECT_EQ(tmpl.GetDocumentCount(), 1u);
    tmpl.DiscardDocument(doc);
    EXPECT_EQ(tmpl.GetDocumentCount(), 0u);
}

// A template's document string comes from the installed host on first use; without a host there
// is no string.
TEST_F(Framework, DocumentStringComesFromTheHost) {
    std::string part;
    // The template was built before SetUp installed the host, so this works only because the
    // string is fetched when asked for, not in the constructor.
    EXPECT_TRUE(tmpl.GetDocString(part, CDocTemplate::docName));
    EXPECT_EQ(part, "From host");
    SetFrameworkHost(nullptr);
    // A fresh template is needed, since tmpl has already obtained its string from the host.
    CMultiDocTemplate unhosted{1, [] { return std::make_unique<CTextDoc>(); }};
    EXPECT_EQ(unhosted.GetDocumentString(), "");
}

TEST_F(Framework, SaveThenOpenRoundTripsAndFindsTheOpenDocument) {
    std::string path = test::MakeTempDir() + "/a.txt";
    auto* doc = static_cast<CTextDoc*>(tmpl.OpenDocumentFile(""));
    doc->text = "hello";
    // Set by hand, because assigning to text doesn't mark the document; otherwise the IsModified
    // check after the save would prove nothing.
    doc->SetModifiedFlag();
    ASSERT_TRUE(doc->DoSave(path));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(doc->GetTitle(), "a.txt");
    EXPECT_EQ(test::ReadFile(path), "hello");
    CDocument* match = nullptr;
    // The save gave the document its path, and that path is what the template matches against.
    EXPECT_EQ(tmpl.MatchDocType(path, match), CDocTemplate::yesAlreadyOpen);
    EXPECT_EQ(match, doc);
    auto* again = static_cast<CTextDoc*>(tmpl.OpenDocumentFile(path));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text, "hello");
}

TEST_F(Framework, FailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    std::string dir = test::MakeTempDir();
    std::string path = dir + "/keep.txt";
    ASSERT_TRUE(test::WriteFile(path, "old contents"));
    auto* doc = static_cast<CTextDoc*>(tmpl.OpenDocumentFile(""));
    doc->text = "new";
    doc->failStore = true;
    doc->SetModifiedFlag();
    EXPECT_FALSE(doc->DoSave(path));
    EXPECT_EQ(host.failures, 1);
    EXPECT_TRUE(doc->IsModified());
    // The document was untitled before, and a failed save must not make it adopt the path. It also
    // stays modified, so the unsaved text is still known to be unsaved.
    EXPECT_TRUE(doc->GetPathName().empty());
    EXPECT_EQ(test::ReadFile(path), "old contents");
    // Only keep.txt remains; a temporary file left behind would make this 2.
    EXPECT_EQ(FilesIn(dir), 1);
}

TEST_F(Framework, SaveIntoMissingDirectoryFailsAndOpenOfMissingFileFails) {
    auto* doc = static_cast<CTextDoc*>(tmpl.OpenDocumentFile(""));
    EXPECT_FALSE(doc->OnSaveDocument(test::TestRoot() + "/no/such/dir/x.txt"));
    EXPECT_EQ(tmpl.OpenDocumentFile(test::TestRoot() + "/missing.txt"), nullptr);
    // One report for the failed save and one for the failed open.
    EXPECT_EQ(host.failures, 2);
    // The untitled document is the one counted; the failed open leaves none behind in the
    // template.
    EXPECT_EQ(tmpl.GetDocumentCount(), 1u);
}

TEST_F(Framework, SaveKeepsThePermissionsOfTheReplacedFile) {
    std::string path = test::MakeTempDir() + "/perm.txt";
    ASSERT_TRUE(test::WriteFile(path, "x"));
    // The mode is set explicitly so that the result doesn't depend on the umask or on the mode a
    // new file would get.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    auto* doc = static_cast<CTextDoc*>(tmpl.OpenDocumentFile(""));
    doc->text = "y";
    ASSERT_TRUE(doc->OnSaveDocument(path));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, which stat returns in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A write-protected file is not replaced by a save: the save fails and the file stays as it was.
TEST_F(Framework, SaveOverAWriteProtectedFileFailsAndKeepsIt) {
    const std::string dir = test::MakeTempDir();
    const std::string path = dir + "/locked.txt";
    ASSERT_TRUE(test::WriteFile(path, "old contents"));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    auto* doc = static_cast<CTextDoc*>(tmpl.OpenDocumentFile(""));
    doc->text = "new";
    // The expression runs in a child process, so whatever DropFileOverride() changes ends there,
    // as do the child's failure count and document state. It has to come first because root may
    // write a file despite mode 0444. If it fails, the && chain stops before the save and the
    // child exits with 1. The parent then checks what the child left on disk.
    EXPECT_EXIT(std::_Exit(test::DropFileOverride() && !doc->DoSave(path) && host.failures == 1 &&
                                   doc->GetPathName().empty()
                               ? 0
                               : 1),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(test::ReadFile(path), "old contents");
    EXPECT_EQ(FilesIn(dir), 1);
}

// Saving under a symbolic link writes the file it points to and keeps the link.
TEST_F(Framework, SaveThroughASymbolicLinkUpdatesItsTarget) {
    const std::string dir = test::MakeTempDir();
    // The target lies in a different directory from the link, so a save that replaced the link in
    // place would leave this file with its old contents.
    const std::string shared = test::MakeTempDir() + "/shared.txt";
    const std::string link = dir + "/link.txt";
    ASSERT_TRUE(test::WriteFile(shared, "old contents"));
    ASSERT_EQ(symlink(shared.c_str(), link.c_str()), 0);
    auto* doc = static_cast<CTextDoc*>(tmpl.OpenDocumentFile(link));
    ASSERT_NE(doc, nullptr);
    doc->text = "new";
    ASSERT_TRUE(doc->DoSave(link));
    struct stat st {};
    // lstat describes the link itself; stat would follow it and report a regular file either way.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(test::ReadFile(shared), "new");
    EXPECT_EQ(test::ReadFile(link), "new");
}

// A save by someone who may write another user's file (an administrator) leaves the file its
// owner's, so that the owner can still read it.
TEST_F(Framework, SaveKeepsTheOwnerOfTheReplacedFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can hand a file to another user";
    const std::string path = test::MakeTempDir() + "/theirs.txt";
    ASSERT_TRUE(test::WriteFile(path, "x"));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // The file now belongs to a user other than the one running the test, so a replacement created
    // by root and left as it is would show up as uid 0 below.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    auto* doc = static_cast<CTextDoc*>(tmpl.OpenDocumentFile(""));
    doc->text = "y";
    ASSERT_TRUE(doc->OnSaveDocument(path));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    // With mode 0600 only the owner's entry grants access, so mode and owner have to survive
    // together.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(test::ReadFile(path), "y");
}

} // namespace
} // namespace zorvik
