// The commands that import the older tool's files.
#include "ImportExport/oldercmds_wx.h"

#include "Common/commands_wx.h"
#include "Common/filedlg_wx.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/settings.h"
#include "DocVwIF/famdoc.h"
#include "DocVwIF/zorvkdoc.h"
#include "ImportExport/olderlines.h"
#include "ImportExport/olderrecords.h"

#include <wx/generic/filectrlg.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>

namespace zorvik {

namespace {

constexpr uint32_t kCaptionImportPhonebook = 61388;
constexpr uint32_t kFilterRecordFiles = 61324;
constexpr uint32_t kFilterLineFiles = 61325;
constexpr uint32_t kFilterAllFiles = 61442;
// Has to equal the number of filter pairs joined in AskOlderImportFile, because the stored filter
// index is clamped to it.
constexpr int kFilterCount = 3;

// A filter line of the dialog: the string's text and the pattern it names.
wxString FilterLine(uint32_t textId, const char* pattern) {
    return ResString(textId) + "|" + pattern;
}

// A cancelled choice of template ends the command before any document exists. Otherwise the
// template is handed on together with a callback that fills the new document.
void RunOlderImport(wxWindow* frame, OlderForm form) {
    CDocTemplate* tmpl = ChooseTemplate(kCaptionImportPhonebook, kPreselectedImport285);
    if (!tmpl)
        return;
    // The steps are chained with &&: a document of another type or a cancelled file dialog gives
    // false before anything is read. That result, or the import's own, is what NewDocumentThen
    // gets back.
    NewDocumentThen(tmpl, [frame, form](CDocument& doc) {
        auto* phonebook = dynamic_cast<CZorvikDoc*>(&doc);
        std::string path;
        return phonebook && AskOlderImportFile(frame, path) &&
               ImportOlderFileShown(*phonebook, path, form);
    });
}

} // namespace

bool AskOlderImportFile(wxWindow* parent, std::string& path) {
    const wxString wildcard = FilterLine(kFilterRecordFiles, "*.dat") + "|" +
                              FilterLine(kFilterLineFiles, "*.285") + "|" +
                              FilterLine(kFilterAllFiles, "*");
    CFileDlg dlg(parent, ResString(kCaptionOpenFile), CFileDlg::kOpen, wildcard, wxString());
    // Without the setting object the first filter is used.
    const int stored = g_setFileDlgFilterIdx285 ? g_setFileDlgFilterIdx285->ReadNumber() : 0;
    // The stored number may lie outside the list, so it is brought into 0 to 2: a stored 7 selects
    // filter 2, a stored -1 filter 0.
    dlg.FileCtrl()->SetFilterIndex(std::clamp(stored, 0, kFilterCount - 1));
    if (dlg.ShowModal() != wxID_OK)
        return false;
    // Reached only after OK, so cancelling leaves the stored filter as it was.
    if (g_setFileDlgFilterIdx285)
        g_setFileDlgFilterIdx285->WriteNumber(dlg.FileCtrl()->GetFilterIndex());
    path = CorePath(dlg.GetPath());
    return true;
}

bool ImportOlderFileShown(CZorvikDoc& doc, const std::string& path, OlderForm form) {
    CImportLog log;
    log.Reset(path);
    uint16_t result;
    {
        // The wait cursor lasts as long as this object. The inner block ends it before the closing
        // message box opens, which is why the result is declared outside.
        wxBusyCursor wait;
        result = form == OlderForm::records ? ReadOlderRecords(doc, path, log)
                                            : ReadOlderLines(doc, path, log);
    }
    return ShowOlderImportEnd(log, result);
}

// Both handlers capture the frame's pointer by value and differ only in the form they pass on to
// the common import.
void BindOlderImportCommands(wxWindow* frame) {
    frame->Bind(
        wxEVT_MENU, [frame](wxCommandEvent&) { RunOlderImport(frame, OlderForm::records); },
        WxIdFromCommand(ID_IMPORT_OLDER_RECORDS));
    frame->Bind(
        wxEVT_MENU, [frame](wxCommandEvent&) { RunOlderImport(frame, OlderForm::lines); },
        WxIdFromCommand(ID_IMPORT_OLDER_LINES));
}

} // namespace zorvik
