/*
 * Carries an import of the older tool's files from opening to the closing message. ReadOlderFile
 * opens the file and hands it to a reader function, which pulls bytes through the buffer and
 * passes each record on to become an entry of the document. Readers return nothing: success,
 * warnings and failure travel through the log, from which the numeric result and the closing
 * message are taken. The log must therefore have its closing message set by the success or failure
 * step before the message box is shown.
 */
#include "ImportExport/olderimport.h"

#include "Common/uiface.h"
#include "DocVwIF/zorvkdoc.h"
#include "ImportExport/textimport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace zorvik {

bool COlderFile::Open(const std::string& path) {
    int err = 0;
    fd_ = OpenRegularFile(path, err);
    // The descriptor alone does not prove write permission, so the path is checked for both
    // reading and writing; a file that may only be read is refused.
    return fd_ && ::access(path.c_str(), R_OK | W_OK) == 0;
}

// Overwrites the whole buffer, so it is called only once pos_ has reached end_.
bool COlderFile::Fill() {
    if (ended_ || !fd_)
        return false;
    ssize_t n;
    // A read interrupted by a signal is repeated and not taken for the end of the file.
    do
        n = ::read(fd_.get(), buffer_.data(), buffer_.size());
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // End of file and read error are treated alike and remembered, so later calls return at
        // once without reading again.
        ended_ = true;
        return false;
    }
    pos_ = 0;
    end_ = static_cast<size_t>(n);
    return true;
}

// Takes what the buffer holds and refills as often as needed. With 20 bytes left and 68 wanted, it
// copies 20, refills, then copies 48. Callers detect a truncated file by comparing the returned
// count with N.
size_t COlderFile::Read(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n && (pos_ < end_ || Fill())) {
        const size_t take = std::min(n - done, end_ - pos_);
        std::memcpy(out + done, buffer_.data() + pos_, take);
        pos_ += take;
        done += take;
    }
    return done;
}

int COlderFile::Get() {
    if (pos_ == end_ && !Fill())
        return -1;
    // Bytes come back as 0 to 255, so a byte 0xFF stays distinct from the -1 of the end.
    return buffer_[pos_++];
}

namespace {

// The entry of DOC's family that RECORD makes; none when it makes none.
std::unique_ptr<CPBEntry> OlderEntry(CZorvikDoc& doc, const COlderRecord& record,
                                     const COlderClassTable& classes) {
    std::unique_ptr<CPBEntry> entry = doc.CreateEntry();
    if (!entry || !entry->FillFromImportRecord(record, &classes, &doc.GetCharset()))
        return nullptr;
    return entry;
}

} // namespace

bool AddOlderRecord(CZorvikDoc& doc, const COlderRecord& record, const COlderClassTable& classes) {
    std::unique_ptr<CPBEntry> entry = OlderEntry(doc, record, classes);
    if (!entry)
        return false;
    doc.AddEntry(std::move(entry), 0, false);
    return true;
}

bool AddOlderRecordLogged(CZorvikDoc& doc, const COlderRecord& record,
                          const COlderClassTable& classes, CImportLog& log, uint32_t number) {
    std::unique_ptr<CPBEntry> entry = OlderEntry(doc, record, classes);
    // The only check a record fails is that of its name.
    if (!entry) {
        log.Log(kLogWarning, kMsgInvalidName, number, 0);
        // True although nothing was added: the reader is to go on with the next record.
        return true;
    }
    // Tested after the entry is made, so a record without a valid name gets the name warning even
    // when the document is full, and does not end the run.
    if (doc.IsFull()) {
        // The telephone takes no more: the first record left out is named.
        log.Log(kLogWarning, kMsgCapacity, number, 0);
        return false;
    }
    doc.AddEntry(std::move(entry), 0, false);
    return true;
}

void FailOlderImport(CImportLog& log, uint32_t id, uint32_t number) {
    log.Log(kLogError, id, number, 0);
    log.SetClosingMessage(id);
}

void SucceedOlderImport(CImportLog& log) {
    log.Log(kLogSummary, kMsgOlderImported, 0, 0);
    if (log.Warned())
        log.Log(kLogSummary, kMsgOlderWithRemarks, 0, 0);
    log.SetClosingMessage(kMsgOlderImported);
}

uint16_t ReadOlderFile(CZorvikDoc& doc, const std::string& path, OlderReader read,
                       CImportLog& log) {
    COlderFile file;
    if (!file.Open(path))
        FailOlderImport(log, kMsgOlderCannotOpen);
    else
        read(doc, file, log);
    // Failure outranks warnings: a run that logged warnings and then an error returns
    // kImportFailed.
    return log.Failed() ? kImportFailed : log.Warned() ? kImportWarnings : kImportClean;
}

bool ShowOlderImportEnd(const CImportLog& log, uint16_t result) {
    // An import with warnings counts as a success and gets the information icon.
    const bool ok = result != kImportFailed;
    UserInterface().MessageBoxById(kStrOlderImportCaption, log.ClosingMessage(),
                                   MB_OK | (ok ? MB_ICONINFORMATION : MB_ICONEXCLAMATION));
    return ok;
}

bool ImportOlderFile(CZorvikDoc& doc, const std::string& path, OlderReader read) {
    CImportLog log;
    log.Reset(path);
    return ShowOlderImportEnd(log, ReadOlderFile(doc, path, read, log));
}

} // namespace zorvik
