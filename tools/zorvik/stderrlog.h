// The import log of the command line on standard error: each line as it comes, one that names a
// source line as FILE:LINE:, as editors read it; on a terminal, while a long run goes on, how
// much of it is done, as a percentage that the next line or the end wipes out.
#pragma once

#include "ImportExport/importlog.h"

#include <cstdint>
#include <string>

namespace zorvik::cli {

class CStderrLog : public CImportLog {
public:
    // SOURCE names the file in FILE:LINE:; a line without a source line starts with LABEL + ": "
    // (none when LABEL is empty). GREEK: the texts are CP1253. The progress is shown only on a
    // terminal and only for a run whose range is larger than LONGRUN (bytes of a file, items of a
    // contact store).
    CStderrLog(std::string source, std::string label, bool greek, uint64_t longRun);
    ~CStderrLog() override;
    CStderrLog(const CStderrLog&) = delete;
    CStderrLog& operator=(const CStderrLog&) = delete;

    void SetRange(uint64_t low, uint64_t high) override;
    void SetPos(uint64_t position) override;

protected:
    void OnLine(const ImportLogLine& line) override;

private:
    void ClearProgress();

    std::string source_;
    std::string label_;
    bool greek_;
    uint64_t longRun_;
    bool terminal_;
    uint64_t low_ = 0, high_ = 0;
    int percent_ = -1;
};

// The runs of the text import that show their progress: files above 1 MiB.
inline constexpr uint64_t kLongTextRun = 1u << 20;
// The contact imports that show it: more than 1000 items.
inline constexpr uint64_t kLongContactRun = 1000;

} // namespace zorvik::cli
