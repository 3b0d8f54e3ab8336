// One import on a worker thread, the one road of every import that fills a new phonebook while
// the log window shows the run (the text import, the contact import): the phonebook is made
// without a window, the worker fills it and posts ImportFinished to the main thread; there the
// phonebook is shown at once (a clean result) or kept until the user's ImportDecision (keep or
// discard) comes back through the same queue. The importRunning flag (importlog.h) is set and
// cleared on the main thread.
#pragma once

#include "ImportExport/importlog.h"
#include "Platform/framework/document.h"
#include "Platform/kernel/kernel.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zorvik {

class CZorvikDoc;

// Messages to the main thread: wParam the result (low 16 bits), or 1 keep / 0 discard; lParam
// the number of the import they belong to.
inline constexpr uint32_t kImportFinished = 1066;
inline constexpr uint32_t kImportDecision = 1068;

// The log window of the imports, as the run uses it (main thread only, except Log(), which the
// job fills from the worker).
class CImportRunView {
public:
    virtual ~CImportRunView() = default;
    virtual CImportLog& Log() = 0;
    // Shows the window and resets it for SOURCE (the file's path, or "MAPI").
    virtual void ShowForImport(const std::string& source) = 0;
    // The run is over without a question: the window closes.
    virtual void CloseLog() = 0;
    // The run is over with RESULT (not clean): the user is offered keep and discard, or close.
    virtual void OnResult(uint16_t result) = 0;
};

// What the worker runs: fills DOC and answers the import's result.
using ImportJob = std::function<uint16_t(CZorvikDoc& doc, CImportLog& log)>;

// Starts an import into a new phonebook of TMPL: nothing when an import runs already (false);
// otherwise the phonebook is made (false when it cannot be), VIEW is shown for SOURCE and JOB
// runs on a worker thread, which posts kImportFinished to MAINTHREAD, a target whose messages
// the main thread hands to OnImportFinished and OnImportDecision.
bool StartImport(CDocTemplate* tmpl, const std::string& source, ImportJob job, CImportRunView& view,
                 zk::TargetId mainThread);

// Main thread, on kImportFinished of import NUMBER: a clean result shows the phonebook and closes
// the log (error 18 and the phonebook discarded when no window can be made); any other asks the
// user.
void OnImportFinished(uint16_t result, uintptr_t number);
// Main thread, on kImportDecision: keep shows the phonebook as for a clean result, discard
// throws it away.
void OnImportDecision(bool keep, uintptr_t number);
// The log window's buttons: posts the user's decision to the main thread.
void PostImportDecision(bool keep);

// Ends an import at once, running or waiting for the decision (the program is ending, every
// phonebook is being closed): cancels it, waits for the worker and discards its phonebook.
void AbortImport();

// The phonebook being filled or waiting for the decision; null when no import runs.
CZorvikDoc* ImportDocument();

} // namespace zorvik
