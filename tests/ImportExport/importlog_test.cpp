// The import log's lines (prefixes, item data, the types shown) and what a result leaves to do.
#include "Common/settings.h"
#include "tests/ImportExport/iefixture.h"

namespace zorvik::test {
namespace {

// The base class loads the English language file before a test runs, which is why whole prefixes
// can be compared as literal text here.
class ImportLog : public ImportExportTest {};

TEST_F(ImportLog, LinesCarryTheirPrefixAndItemData) {
    CKeepingLog log;
    log.LogText(kLogWarning, "w", 3, 7);
    log.LogText(kLogWarning, "w", 0, 0);
    log.LogText(kLogError, "e", 70000, 1);
    log.LogText(kLogError, "e", 0, 0);
    log.LogText(kLogInfo, "i", 0, 0);
    log.LogText(kLogSummary, "s", 0, 0);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 6u);
    const char* texts[] = {"Warning in line 3: w",
                           "Warning: w",
                           "Error in line 70000: e",
                           "Error: e",
                           "i",
                           "Summary: s"};
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].text, texts[i]);
    EXPECT_EQ(lines[0].itemData, (3u << 16) | 7u);
    // 70000 does not fit in 16 bits, so the full number is checked in the line field and not in
    // the item data.
    EXPECT_EQ(lines[2].line, 70000u);
}

// Types not shown are dropped; the settings decide at each Reset.
TEST_F(ImportLog, WarningsAndErrorsAreShownAsTheSettingsSay) {
    ASSERT_NE(SettingsSetUp(kRegistryKeyStringId), 0);
    struct Case {
        int warnings, errors;
        size_t lines;
    };
    // The info and summary lines stay whatever the settings say, so the expected count is 2 plus
    // one for each setting that is on.
    for (const Case& c : {Case{0, 1, 3}, Case{1, 0, 3}, Case{0, 0, 2}, Case{1, 1, 4}}) {
        g_setDiagImportWarnings->WriteNumber(c.warnings);
        g_setDiagImportErrors->WriteNumber(c.errors);
        CImportLog log;
        log.Reset("file");
        for (int type : {kLogInfo, kLogSummary, kLogWarning, kLogError})
            log.Log(type, kMsgEmptyLine, 1, 0);
        EXPECT_EQ(log.Lines().size(), c.lines) << c.warnings << c.errors;
    }
    SettingsTearDown();
}

TEST_F(ImportLog, AResultLeavesItsDecisionAndOneImportRunsAtATime) {
    EXPECT_TRUE(OutcomeOf(kImportClean).showAtOnce);
    EXPECT_TRUE(OutcomeOf(kImportWarnings).offerKeep);
    EXPECT_FALSE(OutcomeOf(kImportWarnings).offerClose);
    for (uint16_t r : {kImportCancelled, kImportFailed}) {
        EXPECT_TRUE(OutcomeOf(r).offerClose);
        EXPECT_FALSE(OutcomeOf(r).offerKeep || OutcomeOf(r).showAtOnce);
    }
    // The running state is shared by the whole process: a second BeginImport is refused until
    // EndImport, and a test that left it set would block later imports.
    ASSERT_TRUE(BeginImport());
    EXPECT_TRUE(ImportRunning());
    EXPECT_FALSE(BeginImport());
    EndImport();
    EXPECT_FALSE(ImportRunning());
}

} // namespace
} // namespace zorvik::test
