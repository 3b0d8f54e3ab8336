#include "ImportExport/importrun.h"

#include "Common/errlog.h"
#include "DocVwIF/famdoc.h"
#include "DocVwIF/zorvkdoc.h"

#include <thread>

namespace zorvik {
namespace {

// The import in progress; empty while none runs.
struct ImportState {
    CDocTemplate* tmpl = nullptr;
    CZorvikDoc* doc = nullptr;
    CImportRunView* view = nullptr;
    zk::TargetId mainThread = 0;
    std::thread worker;
    // Counts the imports, so that a message of an import that was aborted is not taken for one
    // of the next (carried in lParam).
    uintptr_t number = 0;
};

ImportState g_run;

void JoinWorker() {
    if (g_run.worker.joinable())
        g_run.worker.join();
}

// The import is over: the flag is cleared and the state forgotten.
void EndRun() {
    JoinWorker();
    g_run.tmpl = nullptr;
    g_run.doc = nullptr;
    g_run.view = nullptr;
    EndImport();
}

void ShowDocument() {
    if (!ShowFamilyDocument(g_run.doc, g_run.tmpl)) {
        ZORVIK_REPORT_ERROR(18);
        DiscardFamilyDocument(g_run.tmpl, g_run.doc);
    }
}

} // namespace

bool StartImport(CDocTemplate* tmpl, const std::string& source, ImportJob job, CImportRunView& view,
                 zk::TargetId mainThread) {
    if (!tmpl || !BeginImport())
        return false;
    auto* doc = dynamic_cast<CZorvikDoc*>(CreateFamilyDocument(tmpl));
    if (!doc) {
        EndImport();
        return false;
    }
    g_run.tmpl = tmpl;
    g_run.doc = doc;
    g_run.view = &view;
    g_run.mainThread = mainThread;
    const uintptr_t number = ++g_run.number;
    view.ShowForImport(source);
    CImportLog& log = view.Log();
    // The phonebook is the worker's until its result has been posted.
    g_run.worker = std::thread([doc, &log, mainThread, number, job = std::move(job)] {
        const uint16_t result = job(*doc, log);
        zk::PostMessage(mainThread, kImportFinished, result, number);
    });
    return true;
}

void OnImportFinished(uint16_t result, uintptr_t number) {
    if (!g_run.doc || number != g_run.number)
        return;
    JoinWorker();
    if (OutcomeOf(result).showAtOnce) {
        g_run.view->CloseLog();
        ShowDocument();
        EndRun();
        return;
    }
    g_run.view->OnResult(result);
}

void OnImportDecision(bool keep, uintptr_t number) {
    // A decision counts only once the worker has finished.
    if (!g_run.doc || number != g_run.number || g_run.worker.joinable())
        return;
    if (keep)
        ShowDocument();
    else
        DiscardFamilyDocument(g_run.tmpl, g_run.doc);
    EndRun();
}

void PostImportDecision(bool keep) {
    if (g_run.doc)
        zk::PostMessage(g_run.mainThread, kImportDecision, keep ? 1 : 0, g_run.number);
}

void AbortImport() {
    if (!g_run.doc)
        return;
    g_run.view->Log().Cancel();
    JoinWorker();
    g_run.view->CloseLog();
    DiscardFamilyDocument(g_run.tmpl, g_run.doc);
    EndRun();
}

CZorvikDoc* ImportDocument() {
    return g_run.doc;
}

} // namespace zorvik
