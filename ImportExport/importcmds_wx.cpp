#include "ImportExport/importcmds_wx.h"

#include "Common/commands_wx.h"
#include "Common/msgtarget_wx.h"
#include "Common/resource.h"
#include "DocVwIF/doctmpl.h"
#include "DocVwIF/famdoc.h"
#include "DocVwIF/lumetradoc.h"
#include "ImportExport/contactimport.h"
#include "ImportExport/ieconfig.h"
#include "ImportExport/textimport.h"

namespace zorvik {

namespace {

constexpr uint32_t kCaptionImport = 61388;
// The source name the log window shows for the contact import.
constexpr const char* kContactSource = "MAPI";

// The first registered Lumetra template; null when there is none.
CDocTemplate* FirstLumetraTemplate() {
    CDocManager* manager = AppDocManager();
    for (size_t i = 0; manager && i < manager->GetTemplateCount(); ++i) {
        if (auto* tmpl = dynamic_cast<CLumetraTemplate*>(manager->GetTemplate(i)))
            return tmpl;
    }
    return nullptr;
}

} // namespace

CImportCommands::CImportCommands(wxWindow* frame)
    : m_frame(frame), m_log(std::make_unique<CImportLogWindow>(frame)) {
    Bind(wxEVT_THREAD, &CImportCommands::OnNotify, this);
    m_target = std::make_unique<CWxMessageTarget>(this, wxID_ANY);
    m_log->SetNotifyTarget(m_target->Id());
    const int text = WxIdFromCommand(ID_IMPORT_TEXT);
    frame->Bind(wxEVT_MENU, &CImportCommands::OnImportCommand, this, text);
    frame->Bind(wxEVT_UPDATE_UI, &CImportCommands::OnUpdateImport, this, text);
    const int contacts = WxIdFromCommand(ID_IMPORT_OUTLOOK);
    frame->Bind(wxEVT_MENU, &CImportCommands::OnImportContacts, this, contacts);
    frame->Bind(wxEVT_UPDATE_UI, &CImportCommands::OnUpdateImportContacts, this, contacts);
}

CImportCommands::~CImportCommands() {
    // The worker ends and its phonebook goes before the target that it posts to.
    AbortImport();
    m_target.reset();
    if (m_frame) {
        const int text = WxIdFromCommand(ID_IMPORT_TEXT);
        m_frame->Unbind(wxEVT_MENU, &CImportCommands::OnImportCommand, this, text);
        m_frame->Unbind(wxEVT_UPDATE_UI, &CImportCommands::OnUpdateImport, this, text);
        const int contacts = WxIdFromCommand(ID_IMPORT_OUTLOOK);
        m_frame->Unbind(wxEVT_MENU, &CImportCommands::OnImportContacts, this, contacts);
        m_frame->Unbind(wxEVT_UPDATE_UI, &CImportCommands::OnUpdateImportContacts, this, contacts);
    }
    m_log.reset();
}

void CImportCommands::ImportText() {
    if (ImportRunning())
        return;
    CDocTemplate* tmpl = ChooseTemplate(kCaptionImport, kPreselectedImportText);
    if (!tmpl)
        return;
    // The family's configuration is the one the dialog shows and the import reads with.
    const bool lumetra = dynamic_cast<CLumetraTemplate*>(tmpl) != nullptr;
    SelectIEConfig(FamilyConfigKey(lumetra));
    TextFileChoice choice;
    if (!RunTextFileDialog(m_frame, CFileDlg::kOpen, m_lastTextFile, lumetra, choice))
        return;
    m_lastTextFile = choice.path;
    TextImportOptions options;
    options.encodingGiven = choice.encodingGiven;
    options.encoding = choice.encoding;
    // The run reads its own copy of the configuration chosen now: the main thread may change
    // the process's set (a text export's dialog) while the worker reads.
    options.config = std::make_shared<const C_IEConfigData>(IEConfigSet().Current());
    Start(tmpl, choice.path, [path = choice.path, options](CZorvikDoc& doc, CImportLog& log) {
        return zorvik::ImportText(doc, path, log, options);
    });
}

void CImportCommands::ImportContacts() {
    if (ImportRunning())
        return;
    CDocTemplate* tmpl = FirstLumetraTemplate();
    if (!tmpl)
        return;
    CContactFolderChoice chosen;
    if (!ChooseContactFolders(m_frame, chosen, m_dialSettings))
        return;
    Start(tmpl, kContactSource,
          [folders = chosen.Folders()](CZorvikDoc& doc, CImportLog& log) -> uint16_t {
              auto* lumetra = dynamic_cast<CLumetraDoc*>(&doc);
              if (!lumetra)
                  return kImportFailed;
              return RunContactImport(*lumetra, folders, log);
          });
}

bool CImportCommands::Start(CDocTemplate* tmpl, const std::string& source, ImportJob job) {
    return StartImport(tmpl, source, std::move(job), *m_log, m_target->Id());
}

void CImportCommands::OnImportCommand(wxCommandEvent&) {
    ImportText();
}

void CImportCommands::OnUpdateImport(wxUpdateUIEvent& event) {
    event.Enable(!ImportRunning());
}

void CImportCommands::OnImportContacts(wxCommandEvent&) {
    ImportContacts();
}

void CImportCommands::OnUpdateImportContacts(wxUpdateUIEvent& event) {
    // The store is opened and let go at once, as the contact import will open it.
    event.Enable(!ImportRunning() && COutlookApplication::Create() != nullptr);
}

void CImportCommands::OnNotify(wxThreadEvent& event) {
    const auto message = static_cast<uint32_t>(event.GetInt());
    const auto wParam = static_cast<uintptr_t>(event.GetExtraLong());
    const auto number = event.GetPayload<uintptr_t>();
    switch (message) {
    case kImportLogChanged:
        m_log->Flush();
        break;
    case kImportFinished:
        OnImportFinished(static_cast<uint16_t>(wParam & 0xFFFF), number);
        break;
    case kImportDecision:
        OnImportDecision(wParam != 0, number);
        break;
    default:
        break;
    }
}

} // namespace zorvik
