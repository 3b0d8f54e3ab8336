// Handlers of the export commands.
#include "ImportExport/exportcmds_wx.h"

#include "Common/commands_wx.h"
#include "Common/errlog.h"
#include "Common/filedlg_wx.h"
#include "Common/resource.h"
#include "Common/resources_wx.h"
#include "Common/uiface.h"
#include "DocVwIF/briscadoc.h"
#include "DocVwIF/docwindows_wx.h"
#include "DocVwIF/pbframe_wx.h"
#include "DocVwIF/zorvkdoc.h"
#include "ImportExport/ieconfig.h"
#include "ImportExport/plainvox.h"
#include "ImportExport/plainvoxdlg_wx.h"
#include "ImportExport/textexport.h"
#include "ImportExport/textfiledlg_wx.h"
#include "ImportExport/textimport.h"
#include "ImportExport/vcardexport.h"

#include <wx/window.h>

#include <string>

namespace zorvik {

namespace {

// Error number of a file dialog whose panel is missing from the language file.
constexpr int kErrorExportPanel = 5;

// After a failed write: the system's text for ERR, else string 60440.
void ShowExportFailure(int err) {
    // ERR starts at 0 in each caller and is passed to the writer by address, so a failure that
    // sets no system error still brings up a message.
    UserInterface().MessageBox("", FileErrorText(err), MB_OK | MB_ICONEXCLAMATION);
}

// Runs DLG (READY: its panel is there): true and the chosen PATH on OK.
bool ChooseExportFile(CFileDlg& dlg, bool ready, std::string& path) {
    // A missing panel goes to the error log and ends like a cancel: the callers see false, write
    // nothing and show no failure box.
    if (!ready) {
        ZORVIK_REPORT_ERROR(kErrorExportPanel);
        return false;
    }
    if (dlg.ShowModal() != wxID_OK)
        return false;
    path = CorePath(dlg.GetPath());
    return true;
}

void ExportTextFile(wxWindow* parent, CZorvikDoc& doc) {
    // Selected before the dialog opens, so that the dialog and the export after it both run under
    // this document's configuration.
    SelectIEConfig(ConfigKeyOf(doc));
    TextFileChoice choice;
    if (!RunTextFileDialog(parent, CFileDlg::kSave, doc.GetPathName(), doc.IsLumetra(), choice))
        return;
    int err = 0;
    if (!ExportTextTo(doc, choice.path, &err))
        ShowExportFailure(err);
}

void ExportPlainvoxFile(wxWindow* parent, CBriscaDoc& doc) {
    CPlainvoxFileDlg dlg(parent, PathWithoutExtension(doc.GetPathName()));
    std::string path;
    int err = 0;
    // The order of the conditions matters: the export runs only once a path is chosen, and the
    // failure box needs both a chosen path and a failed write. DLG must outlive its closing
    // because the language choice is read from it here.
    if (ChooseExportFile(dlg, dlg.IsReady(), path) &&
        !ExportPlainvox(doc, dlg.English(), path, &err))
        ShowExportFailure(err);
}

void ExportVCardFile(wxWindow* parent, CZorvikDoc& doc) {
    // A document never saved has no path, and the dialog then starts without a name instead of
    // with a bare ".vcf". Otherwise "/data/book.abc" suggests "/data/book.vcf".
    const wxString initial =
        doc.GetPathName().empty() ? wxString() : PathWithoutExtension(doc.GetPathName()) + ".vcf";
    // The filter alternates label and pattern, separated by bars: first the vCard files, then all
    // files.
    CFileDlg dlg(parent, ResString(IDS_VCARD_CAPTION), CFileDlg::kSave,
                 ResString(IDS_VCARD_FILTER) + "|*.vcf|" + ResString(61359) + "|*", initial);
    dlg.SetDefaultExtension(".vcf");
    std::string path;
    int err = 0;
    // This dialog is built without a panel from the language file, so it counts as ready.
    if (ChooseExportFile(dlg, true, path) && !ExportVCard(doc, path, false, &err))
        ShowExportFailure(err);
}

} // namespace

void BindExportCommands(wxWindow* frame) {
    frame->Bind(
        wxEVT_MENU,
        [frame](wxCommandEvent&) {
            // The document is looked up at each click, not at binding, because the active one
            // changes while the frame lives. The null check stays necessary although the menu item
            // is greyed, since that state is only refreshed by update events.
            if (CZorvikDoc* doc = ActivePhonebookDocument())
                ExportTextFile(frame, *doc);
        },
        WxIdFromCommand(ID_EXPORT_TEXT));
    frame->Bind(
        wxEVT_MENU,
        [frame](wxCommandEvent&) {
            // The cast gives null both for no document and for one of another type, so either way
            // nothing happens.
            if (auto* doc = dynamic_cast<CBriscaDoc*>(ActiveDocument()))
                ExportPlainvoxFile(frame, *doc);
        },
        WxIdFromCommand(ID_EXPORT_PLAINVOX));
    frame->Bind(
        wxEVT_MENU,
        [frame](wxCommandEvent&) {
            if (CZorvikDoc* doc = ActivePhonebookDocument())
                ExportVCardFile(frame, *doc);
        },
        WxIdFromCommand(ID_EXPORT_VCARD));

    // It captures nothing, so both Bind calls below can keep their own copy.
    auto whileActive = [](wxUpdateUIEvent& event) {
        event.Enable(ActivePhonebookDocument() != nullptr);
    };
    frame->Bind(wxEVT_UPDATE_UI, whileActive, WxIdFromCommand(ID_EXPORT_TEXT));
    frame->Bind(wxEVT_UPDATE_UI, whileActive, WxIdFromCommand(ID_EXPORT_VCARD));
    frame->Bind(
        wxEVT_UPDATE_UI,
        [](wxUpdateUIEvent& event) {
            event.Enable(dynamic_cast<CBriscaDoc*>(ActiveDocument()) != nullptr);
        },
        WxIdFromCommand(ID_EXPORT_PLAINVOX));
}

} // namespace zorvik
