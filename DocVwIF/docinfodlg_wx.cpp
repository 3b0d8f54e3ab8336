// Filling the document information dialog.
#include "DocVwIF/docinfodlg_wx.h"

#include "Common/resources_wx.h"
#include "DocVwIF/zorvkdoc.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <string>
#include <utility>

namespace zorvik {

bool CDocInfoDlg::Create(wxWindow* parent, const CZorvikDoc& doc) {
    if (!LoadDialogResource(this, parent, IDD_DOCUMENT_INFO))
        return false;
    // Must stay alive until the labels are set: the table below holds pointers into this
    // structure, not copies of its strings.
    const DocumentInfo info = doc.GetDocumentInfo();
    const std::pair<int, const std::string*> fields[] = {
        {IDC_INFO_TITLE, &info.title},           {IDC_INFO_OWNER, &info.ownerName},
        {IDC_INFO_COUNT, &info.entryCount},      {IDC_INFO_DEVICE_TYPE, &info.deviceTypeName},
        {IDC_INFO_LANGUAGE, &info.languageName}, {IDC_INFO_DATE, &info.createdDate},
        {IDC_INFO_TIME, &info.createdTime},      {IDC_INFO_PROTECTION, &info.protection},
    };
    // The pairs tie each control id to its text. An id that finds no control, or one that is not a
    // static text, is skipped, so the dialog still opens with the other fields filled.
    for (const auto& [id, text] : fields) {
        if (auto* label = dynamic_cast<wxStaticText*>(FindWindow(id)))
            label->SetLabel(FromCp1252(*text));
    }
    // The texts may be longer than the labels of the resource.
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    // Labels that were not found do not count as a failure; only a dialog resource that cannot be
    // loaded does.
    return true;
}

} // namespace zorvik
