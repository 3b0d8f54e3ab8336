#include "Common/version.h"

#include "Common/errlog.h"
#include "Common/langres.h"
#include "tests/Common/language_files.h"
#include "tests/Common/recording_ui.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace zorvik {
namespace {

std::string Fixture(const char* name) {
    return std::string(ZORVIK_TEST_MODULE_DIR) + "/" + name;
}

std::string ProjectVersion() {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", ZORVIK_VERSION_MAJOR, ZORVIK_VERSION_MINOR,
                  ZORVIK_VERSION_RELEASE, ZORVIK_VERSION_BUILD);
    return buf;
}

// Loads a fixture module for one test.
class Module {
public:
    // The handle is null when loading fails, so each test asserts it first. That matters because a
    // null handle stands for the program itself in the version calls.
    explicit Module(const char* name) : m_handle(dlopen(Fixture(name).c_str(), RTLD_NOW)) {}
    ~Module() {
        if (m_handle)
            dlclose(m_handle);
    }
    void* Handle() const { return m_handle; }

private:
    void* m_handle;
};

class Version : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixed time makes the start of a log line predictable: these values come out as
        // "01.02.2020 03:04:05,6".
        SetLogClock([] { return LogTime{1, 2, 2020, 3, 4, 5, 6}; });
        std::remove(LogFilePath().c_str());
    }
    void TearDown() override { SetLogClock({}); }
    test::RecordingInterface m_ui;
};

TEST_F(Version, ProgramAndModuleVersionsComeFromTheirRecords) {
    uint16_t a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(GetFileVersion(nullptr, a, b, c, d)); // this test program carries a record
    EXPECT_EQ(std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
                  std::to_string(d),
              ProjectVersion());
    // The product version has three parts, and the third is the release number.
    uint16_t pa = 0, pb = 0, pc = 0;
    ASSERT_TRUE(GetProductVersion(nullptr, pa, pb, pc));
    EXPECT_EQ(pa, ZORVIK_VERSION_MAJOR);
    EXPECT_EQ(pc, ZORVIK_VERSION_RELEASE);

    Module lib("ZorvkLE.dll");
    ASSERT_NE(lib.Handle(), nullptr);
    FixedFileInfo info;
    ASSERT_TRUE(ReadFixedFileInfo(lib.Handle(), info));
    EXPECT_EQ(info.signature, kFixedFileInfoSignature);
    EXPECT_EQ(info.fileType, 2u); // a library
    // The major number is in the upper 16 bits and the minor one in the lower: 2.5 would be
    // 0x00020005.
    EXPECT_EQ(info.productVersionMS,
              (uint32_t(ZORVIK_VERSION_MAJOR) << 16) | uint32_t(ZORVIK_VERSION_MINOR));
    // A successful read is silent: no message box and no log line.
    EXPECT_TRUE(m_ui.Boxes().empty());
    EXPECT_EQ(test::ReadFile(LogFilePath()), "");
}

TEST_F(Version, UnreadableRecordsAreReported) {
    struct Case {
        const char* module;
        // LastError is written in hexadecimal: 0x3D is 61, which is ENODATA on Linux, and 0x16 is
        // 22, EINVAL.
        const char* line;
    } cases[] = {
        {"ZorvkLG.dll", "Error ID: 5 (LastError=0x3D))"},       // no record (ENODATA)
        {"broken_record.so", "Error ID: 22 (LastError=0x16))"}, // record too short (EINVAL)
    };
    for (const auto& c : cases) {
        // Removed in each round, so that the line at the very start of the log belongs to this
        // module.
        std::remove(LogFilePath().c_str());
        Module lib(c.module);
        ASSERT_NE(lib.Handle(), nullptr) << c.module;
        uint16_t a = 0, b = 0, r = 0, d = 0;
        EXPECT_FALSE(GetFileVersion(lib.Handle(), a, b, r, d)) << c.module;
        const std::string log = test::ReadFile(LogFilePath());
        EXPECT_EQ(log.rfind("01.02.2020 03:04:05,6 : I Common/version.cpp(", 0), 0u) << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    // One box per module: the log is removed between the rounds, but the boxes add up.
    ASSERT_EQ(m_ui.Boxes().size(), 2u);
    EXPECT_EQ(m_ui.Boxes()[0].style, MB_OK | MB_ICONEXCLAMATION);
}

TEST_F(Version, ReportListsOnlyLoadedModulesInOrder) {
    std::string report = "old";
    BuildModuleReport(report);
    // Neither the program nor the fixtures are loaded; a language file only when loaded before.
    for (const char* absent : {"ZorvikE.EXE", "ZorvkLE.dll", "ZorvkLG.dll"})
        EXPECT_EQ(report.find(absent), std::string::npos) << report;
    for (const char* language : {kLanguageFileEnglish, kLanguageFileGerman})
        EXPECT_EQ(report.find(language) != std::string::npos, test::LanguageFileLoaded(language))
            << language << "\n"
            << report;
    EXPECT_EQ(report.find("old"), std::string::npos);

    Module withoutRecord("ZorvkLG.dll");
    Module withRecord("ZorvkLE.dll");
    ASSERT_NE(withoutRecord.Handle(), nullptr);
    ASSERT_NE(withRecord.Handle(), nullptr);
    BuildModuleReport(report);
    const std::string le = "ZorvkLE.dll Version: " + ProjectVersion() + "\r\n";
    const std::string lg = "ZorvkLG.dll Version: N/A\r\n";
    ASSERT_NE(report.find(le), std::string::npos) << report;
    ASSERT_NE(report.find(lg), std::string::npos) << report;
    EXPECT_LT(report.find(le), report.find(lg)); // the list's order, not the loading order
    EXPECT_EQ(report.find(kLanguageFileGerman) != std::string::npos,
              test::LanguageFileLoaded(kLanguageFileGerman));
    EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
    // One error line and one message for the module without a record.
    EXPECT_EQ(m_ui.Boxes().size(), 1u);
    EXPECT_NE(test::ReadFile(LogFilePath()).find("Error ID: 5 (LastError=0x3D))"),
              std::string::npos);
}

#ifdef ZORVIK_QELSRCOM_LIBRARY
// The program's three libraries: the serial port library brings the FIFO and timer libraries, and
// the report lists each with its own record, in the list's order.
TEST_F(Version, ReportListsTheThreeLibrariesWhenLoaded) {
    void* serial = dlopen(ZORVIK_QELSRCOM_LIBRARY, RTLD_NOW | RTLD_NODELETE);
    ASSERT_NE(serial, nullptr) << dlerror();
    std::string report;
    BuildModuleReport(report);
    const std::string version = " Version: " + ProjectVersion() + "\r\n";
    size_t srcom = report.find("QELSRCOM.DLL" + version);
    size_t fifo = report.find("QELSFIFO.DLL" + version);
    size_t timer = report.find("QELTIMER.DLL" + version);
    EXPECT_NE(srcom, std::string::npos) << report;
    EXPECT_NE(fifo, std::string::npos) << report;
    EXPECT_NE(timer, std::string::npos) << report;
    EXPECT_LT(srcom, fifo);
    EXPECT_LT(fifo, timer);
    // They stay loaded, as in the program: unloading the timer library while its thread's
    // records are alive is not what this test is about.
}
#endif

} // namespace
} // namespace zorvik
