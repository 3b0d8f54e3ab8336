// The messages of an import run and its outcome: message lines with their prefixes and their
// item data (source line in the upper 16 bits, position in the lower 16), whether warnings or
// errors came (listed or not), the cancel flag, the one-import-at-a-time flag, and which decision
// an import's result leaves to the user. Every import (text, contacts, the older tool's files)
// fills one; the log window shows its lines, the command line prints them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zorvik {

// Message types.
enum : int {
    kLogInfo = 0,
    kLogSummary = 1,
    kLogWarning = 2,
    kLogError = 3,
};

// Results of an import run.
inline constexpr uint16_t kImportClean = 0;
inline constexpr uint16_t kImportWarnings = 1;
inline constexpr uint16_t kImportCancelled = 2;
inline constexpr uint16_t kImportFailed = 0xFFFF;

struct ImportLogLine {
    int type;
    std::string text;  // prefix and message, CP1252
    uint32_t itemData; // the source line in the upper 16 bits, the position in the lower 16
    uint32_t line;     // the source line or record in full (0: none)
    uint32_t id;       // the message's string id (0 for a text given as it is)
};

class CImportLog {
public:
    // How the numbers given with the messages count: lines of a text (the log window opens the
    // source at one), or records of a binary file, which no prefix and no item data name.
    enum class Numbering { lines, records };

    virtual ~CImportLog() = default;

    // Empties the list, clears the cancel flag, the warnings and errors so far and the closing
    // message, counts lines again and reads which types are shown (the settings
    // diagImportWarnings and diagImportErrors).
    virtual void Reset(const std::string& source);
    // Which types are shown, instead of the settings.
    void SetShown(bool warnings, bool errors);
    const std::string& Source() const { return source_; }
    void SetNumbering(Numbering numbering) { numbering_ = numbering; }
    Numbering GetNumbering() const { return numbering_; }

    // The message ID (a string resource) of TYPE for source line LINE at POSITION.
    void Log(int type, uint32_t id, uint32_t line, uint32_t position);
    // Message ID with each "%s" or "%d" replaced by the next of ARGS.
    void LogArgs(int type, uint32_t id, const std::vector<std::string>& args, uint32_t line = 0,
                 uint32_t position = 0);
    // A message TEXT of TYPE: with its prefix, when its type is shown.
    void LogText(int type, const std::string& text, uint32_t line, uint32_t position);

    // Whether a warning or an error has been logged since Reset, listed or not.
    bool Warned() const;
    bool Failed() const;

    // The message of the box that closes the run (the older tool's imports show one); 0 while
    // there is none.
    void SetClosingMessage(uint32_t id) { closingMessage_ = id; }
    uint32_t ClosingMessage() const { return closingMessage_; }

    virtual void SetRange(uint64_t /*low*/, uint64_t /*high*/) {}
    virtual void SetPos(uint64_t /*position*/) {}

    bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }

    // The lines so far (a copy: the import thread may be adding).
    std::vector<ImportLogLine> Lines() const;

protected:
    // A line was added (called on the thread that logs).
    virtual void OnLine(const ImportLogLine& /*line*/) {}

private:
    void Add(int type, uint32_t id, const std::string& text, uint32_t line, uint32_t position);

    mutable std::mutex mutex_;
    std::vector<ImportLogLine> lines_;
    std::string source_;
    std::atomic<bool> cancelled_{false};
    bool showWarnings_ = false;
    bool showErrors_ = true;
    bool warned_ = false;
    bool failed_ = false;
    Numbering numbering_ = Numbering::lines;
    uint32_t closingMessage_ = 0;
};

// The prefix of a message of TYPE for LINE (0: none).
std::string LogPrefix(int type, uint32_t line);

// What the result of an import leaves to do.
struct ImportOutcome {
    bool showAtOnce; // 0: the phonebook is shown and the log closes
    bool offerKeep;  // 1: keep and discard are offered
    bool offerClose; // 2 and 0xFFFF: only close, which discards
};
ImportOutcome OutcomeOf(uint16_t result);

// Non-zero from the start of an import until its phonebook is shown or discarded; the import
// commands do nothing meanwhile. Set and cleared on the main thread.
bool ImportRunning();
// Sets the flag; false (and nothing changes) when an import runs already.
bool BeginImport();
void EndImport();

} // namespace zorvik
