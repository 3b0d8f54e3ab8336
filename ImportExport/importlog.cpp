/*
 * Turns the messages of an import run into finished lines: Log, LogArgs and LogText all end in
 * Add, which notes warnings and errors, drops the types that are not shown, stores the line and
 * passes it to OnLine. Reset has to come before a run, or the lines, flags and cancel state of the
 * previous one carry over. mutex_ guards lines and flags, since they can be read while another
 * thread logs. The flag that admits one import at a time stands apart and has no lock.
 */
#include "ImportExport/importlog.h"

#include "Common/langres.h"
#include "Common/settings.h"

#include <string>

namespace zorvik {
namespace {

// Prefix strings of the message types.
constexpr uint32_t kPrefixInfo = 60415;
constexpr uint32_t kPrefixSummary = 61409;
constexpr uint32_t kPrefixWarningLine = 60442;
constexpr uint32_t kPrefixWarning = 60443;
constexpr uint32_t kPrefixErrorLine = 60441;
constexpr uint32_t kPrefixError = 60416;

bool g_importRunning = false;

} // namespace

std::string LogPrefix(int type, uint32_t line) {
    switch (type) {
    case kLogInfo:
        return LoadResString(kPrefixInfo);
    case kLogSummary:
        return LoadResString(kPrefixSummary);
    case kLogWarning:
        return line ? FormatResString(kPrefixWarningLine, {std::to_string(line)})
                    : LoadResString(kPrefixWarning);
    default:
        return line ? FormatResString(kPrefixErrorLine, {std::to_string(line)})
                    : LoadResString(kPrefixError);
    }
}

void CImportLog::Reset(const std::string& source) {
    std::lock_guard<std::mutex> lock(mutex_);
    source_ = source;
    lines_.clear();
    cancelled_ = false;
    warned_ = failed_ = false;
    // A job that counts records has to call SetNumbering after Reset, because lines are the
    // default again from here.
    numbering_ = Numbering::lines;
    closingMessage_ = 0;
    // The settings are read once a run, not once a line.
    showWarnings_ = g_setDiagImportWarnings && g_setDiagImportWarnings->ReadNumber() != 0;
    // When the setting does not exist, errors are listed, whereas warnings without theirs are not.
    showErrors_ = !g_setDiagImportErrors || g_setDiagImportErrors->ReadNumber() != 0;
}

// Holds until the next Reset, which reads the settings again.
void CImportLog::SetShown(bool warnings, bool errors) {
    std::lock_guard<std::mutex> lock(mutex_);
    showWarnings_ = warnings;
    showErrors_ = errors;
}

void CImportLog::Log(int type, uint32_t id, uint32_t line, uint32_t position) {
    Add(type, id, LoadResString(id), line, position);
}

void CImportLog::LogArgs(int type, uint32_t id, const std::vector<std::string>& args, uint32_t line,
                         uint32_t position) {
    Add(type, id, FormatResString(id, args), line, position);
}

void CImportLog::LogText(int type, const std::string& text, uint32_t line, uint32_t position) {
    Add(type, 0, text, line, position);
}

// The flags are set before the filter, so a hidden warning still makes Warned true. OnLine is
// called with mutex_ released: the mutex is not recursive, and an override that calls Lines would
// otherwise block itself.
void CImportLog::Add(int type, uint32_t id, const std::string& text, uint32_t line,
                     uint32_t position) {
    bool records;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        warned_ = warned_ || type == kLogWarning;
        failed_ = failed_ || type == kLogError;
        if ((type == kLogWarning && !showWarnings_) || (type == kLogError && !showErrors_))
            return;
        records = numbering_ == Numbering::records;
    }
    // A record of a binary file is no place to open the source at.
    const uint32_t shownLine = records ? 0 : line;
    const ImportLogLine l{type, LogPrefix(type, shownLine) + text,
                          (shownLine << 16) | (position & 0xFFFF), line, id};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(l);
    }
    OnLine(l);
}

bool CImportLog::Warned() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return warned_;
}

bool CImportLog::Failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

std::vector<ImportLogLine> CImportLog::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

// A cancelled run and any unknown result fall through to the last case, so an incomplete phonebook
// is never offered for keeping.
ImportOutcome OutcomeOf(uint16_t result) {
    if (result == kImportClean)
        return {true, false, false};
    if (result == kImportWarnings)
        return {false, true, false};
    return {false, false, true};
}

bool ImportRunning() {
    return g_importRunning;
}

bool BeginImport() {
    // Test and set are separate steps without a lock, so this relies on being called from one
    // thread only. Whoever gets true owes an EndImport, or no later import can start.
    if (g_importRunning)
        return false;
    g_importRunning = true;
    return true;
}

void EndImport() {
    g_importRunning = false;
}

} // namespace zorvik
