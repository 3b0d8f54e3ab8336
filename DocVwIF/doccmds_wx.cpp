// Handlers of the active document's commands.
#include "DocVwIF/doccmds_wx.h"

#include "Common/commands_wx.h"
#include "Common/resource.h"
#include "DocVwIF/docinfodlg_wx.h"
#include "DocVwIF/docsave.h"
#include "DocVwIF/docwindows_wx.h"
#include "DocVwIF/lumetradoc.h"
#include "DocVwIF/pbframe_wx.h"

#include <wx/window.h>

namespace zorvik {

void BindDocumentCommands(wxWindow* frame, std::function<void(const std::string&)> saved) {
    auto save = [saved](bool saveAs) {
        CDocument* doc = ActiveDocument();
        if (!doc)
            return;
        const std::string before = doc->GetPathName();
        if (SaveDocument(*doc, saveAs) && saved && doc->GetPathName() != before)
            saved(doc->GetPathName());
    };
    frame->Bind(
        wxEVT_MENU, [save](wxCommandEvent&) { save(false); }, WxIdFromCommand(ID_FILE_SAVE));
    frame->Bind(
        wxEVT_MENU, [save](wxCommandEvent&) { save(true); }, WxIdFromCommand(ID_FILE_SAVE_AS));
    frame->Bind(
        wxEVT_MENU, [](wxCommandEvent&) { CloseDocument(ActiveDocument()); },
        WxIdFromCommand(ID_FILE_CLOSE));
    frame->Bind(
        wxEVT_MENU,
        [frame](wxCommandEvent&) {
            CZorvikDoc* doc = ActivePhonebookDocument();
            CDocInfoDlg dlg;
            if (doc && dlg.Create(frame, *doc))
                dlg.ShowModal();
        },
        WxIdFromCommand(ID_DOCUMENT_INFO));
    frame->Bind(
        wxEVT_MENU,
        [](wxCommandEvent&) {
            if (auto* doc = dynamic_cast<CLumetraDoc*>(ActiveDocument()))
                doc->ExportCsv();
        },
        WxIdFromCommand(ID_EXPORT_CSV));
    frame->Bind(
        wxEVT_MENU,
        [](wxCommandEvent&) {
            if (CZorvikDoc* doc = ActivePhonebookDocument(); doc && doc->CanMerge())
                doc->CompareAndMerge();
        },
        WxIdFromCommand(ID_COMPARE_MERGE));

    auto whileActive = [](wxUpdateUIEvent& event) {
        event.Enable(ActivePhonebookDocument() != nullptr);
    };
    for (uint32_t command : {ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_DOCUMENT_INFO})
        frame->Bind(wxEVT_UPDATE_UI, whileActive, WxIdFromCommand(command));
    frame->Bind(
        wxEVT_UPDATE_UI,
        [](wxUpdateUIEvent& event) {
            event.Enable(dynamic_cast<CLumetraDoc*>(ActiveDocument()) != nullptr);
        },
        WxIdFromCommand(ID_EXPORT_CSV));
    frame->Bind(
        wxEVT_UPDATE_UI,
        [](wxUpdateUIEvent& event) {
            CZorvikDoc* doc = ActivePhonebookDocument();
            event.Enable(doc && doc->CanMerge());
        },
        WxIdFromCommand(ID_COMPARE_MERGE));
}

} // namespace zorvik
