#include "ImportExport/textfiledlg_wx.h"

#include "Common/help_wx.h"
#include "Common/langres.h"
#include "Common/resources_wx.h"
#include "Common/settings.h"
#include "ImportExport/columnmap.h"
#include "ImportExport/ieconfig.h"
#include "ImportExport/textpreview.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/generic/filectrlg.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zorvik {

namespace {

constexpr uint32_t kTitleImport = 61319;
constexpr uint32_t kTitleExport = 61320;
constexpr uint32_t kFilterIds[] = {61317, 61318, 61270, 61354, 61359};
constexpr const char* kFilterPatterns[] = {"*.txt", "*.ans", "*.asc", "*.csv", "*"};
constexpr uint32_t kEncodingNames = 61530;  // 61530 to 61534, in the order of kEncodings
constexpr uint32_t kColumnMapNames = 61535; // 61535 to 61537: none, automatic, positions
constexpr uint32_t kColumnInto = 61538;
constexpr uint32_t kColumnUnused = 61539;
constexpr uint32_t kPreviewReadAs = 61540;
constexpr uint32_t kPreviewCannotOpen = 61541;

// The encodings offered: found from the file, then as named.
struct EncodingChoice {
    bool given;
    TextEncoding encoding;
};
constexpr EncodingChoice kEncodings[] = {{false, TextEncoding::codePage},
                                         {true, TextEncoding::cp1252},
                                         {true, TextEncoding::cp850},
                                         {true, TextEncoding::cp1253},
                                         {true, TextEncoding::utf8}};

// Kept for the program run: the filter (first taken from the setting) and the encoding chosen.
int g_filterIndex = -1;
int g_encodingIndex = 0;

int32_t NumberSetting(CSetting* setting) {
    return setting ? setting->ReadNumber() : 0;
}

wxString Wildcard() {
    wxString wildcard;
    for (size_t i = 0; i < std::size(kFilterIds); ++i) {
        if (i)
            wildcard += "|";
        wildcard += ResString(kFilterIds[i]) + "|" + kFilterPatterns[i];
    }
    return wildcard;
}

// The choices of a configuration option in the order of their values, each value as the item's
// data, the current one selected.
void FillChoice(wxChoice* box, const std::map<std::string, int32_t>& choices, int32_t current) {
    if (!box)
        return;
    std::vector<std::pair<int32_t, std::string>> byValue;
    for (const auto& [title, value] : choices)
        byValue.emplace_back(value, title);
    std::sort(byValue.begin(), byValue.end());
    box->Clear();
    for (const auto& [value, title] : byValue) {
        const int at =
            box->Append(FromCp1252(title), reinterpret_cast<void*>(static_cast<intptr_t>(value)));
        if (value == current)
            box->SetSelection(at);
    }
}

int32_t ChoiceValue(wxChoice* box) {
    const int at = box ? box->GetSelection() : wxNOT_FOUND;
    return at == wxNOT_FOUND
               ? -1
               : static_cast<int32_t>(reinterpret_cast<intptr_t>(box->GetClientData(at)));
}

} // namespace

CTextFileDlg::CTextFileDlg(wxWindow* parent, Mode mode, const std::string& initialPath,
                           bool lumetra)
    : CFileDlg(parent, ResString(mode == kOpen ? kTitleImport : kTitleExport), mode, Wildcard(),
               PathWithoutExtension(initialPath)),
      m_textMode(mode), m_lumetra(lumetra) {
    // The panel shows the set's current record (the commands have selected the family's one).
    LoadedIEConfigSet();
    if (g_filterIndex < 0)
        g_filterIndex = std::clamp(NumberSetting(g_setFileDlgFilterIdx), 0,
                                   static_cast<int32_t>(std::size(kFilterIds)) - 1);
    FileCtrl()->SetFilterIndex(g_filterIndex);

    m_panel = new wxPanel;
    if (!LoadPanelResource(m_panel, this, IDD_TEXT_FILE_PANEL)) {
        delete m_panel;
        m_panel = nullptr;
        return;
    }
    if (!m_dial.Attach(m_panel)) {
        m_panel->Destroy();
        m_panel = nullptr;
        return;
    }
    GetSizer()->Insert(1, m_panel, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    FillChoices();
    for (int id : {IDC_TEXT_SEPARATOR, IDC_TEXT_LINE_END, IDC_TEXT_EXTRA, IDC_TEXT_ENCODING})
        m_panel->Bind(
            wxEVT_CHOICE, [this, id](wxCommandEvent&) { OnConfigChange(id); }, id);
    for (int id :
         {IDC_TEXT_HEADER, IDC_TEXT_EVALUATE_HEADER, IDC_TEXT_OMIT_TRAILING, IDC_DIAL_ACTIVE})
        m_panel->Bind(
            wxEVT_CHECKBOX, [this, id](wxCommandEvent&) { OnConfigChange(id); }, id);
    m_panel->Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnColumnMapChange(); }, IDC_TEXT_COLUMN_MAP);
    m_panel->Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { OnColumnMapChange(); }, IDC_TEXT_COLUMN_POSITIONS);
    m_panel->Bind(
        wxEVT_BUTTON, [](wxCommandEvent&) { AppHelp().ShowTopic(kHelpTopicTextFile); },
        IDC_TEXT_HELP);
    // The name box follows a click on a file and takes what is typed: the preview follows it.
    for (wxWindow* child : FileCtrl()->GetChildren()) {
        if (auto* name = dynamic_cast<wxTextCtrl*>(child))
            name->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
                event.Skip();
                OnNameChange();
            });
    }
    FileCtrl()->Bind(wxEVT_FILECTRL_SELECTIONCHANGED, [this](wxFileCtrlEvent& event) {
        event.Skip();
        OnNameChange();
    });
    EnableControls();
    SetSize(FromDIP(wxSize(940, 860)));
    Layout();
    CentreOnScreen();
    OnNameChange();
}

wxListCtrl* CTextFileDlg::Preview() const {
    return m_panel ? dynamic_cast<wxListCtrl*>(m_panel->FindWindow(IDC_TEXT_PREVIEW)) : nullptr;
}

void CTextFileDlg::FillChoices() {
    C_IEConfigSet& set = IEConfigSet();
    std::map<std::string, int32_t> choices;
    C_IEConfigSet::SeparatorChoices(choices);
    FillChoice(dynamic_cast<wxChoice*>(m_panel->FindWindow(IDC_TEXT_SEPARATOR)), choices,
               set.separator());
    choices.clear();
    C_IEConfigSet::LineEndChoices(choices);
    FillChoice(dynamic_cast<wxChoice*>(m_panel->FindWindow(IDC_TEXT_LINE_END)), choices,
               set.lineEnd());
    choices.clear();
    C_IEConfigSet::ExtraChoices(choices);
    FillChoice(dynamic_cast<wxChoice*>(m_panel->FindWindow(IDC_TEXT_EXTRA)), choices,
               set.extraChoice());
    auto check = [this](int id, bool on) {
        if (auto* box = dynamic_cast<wxCheckBox*>(m_panel->FindWindow(id)))
            box->SetValue(on);
    };
    check(IDC_TEXT_HEADER, set.headerLine() != 0);
    check(IDC_TEXT_EVALUATE_HEADER, set.evaluateHeader() != 0);
    check(IDC_TEXT_OMIT_TRAILING, set.omitTrailingEmpty() != 0);
    check(IDC_TEXT_DIAG_ERRORS, !g_setDiagImportErrors || NumberSetting(g_setDiagImportErrors));
    check(IDC_TEXT_DIAG_WARNINGS, NumberSetting(g_setDiagImportWarnings) != 0);
    m_dial.LoadSettings();
    if (auto* box = dynamic_cast<wxChoice*>(m_panel->FindWindow(IDC_TEXT_ENCODING))) {
        for (size_t i = 0; i < std::size(kEncodings); ++i)
            box->Append(ResString(kEncodingNames + static_cast<uint32_t>(i)));
        box->SetSelection(g_encodingIndex);
    }
    const CColumnMapSetting& map = set.Current().columnMap;
    if (auto* box = dynamic_cast<wxChoice*>(m_panel->FindWindow(IDC_TEXT_COLUMN_MAP))) {
        for (uint32_t i = 0; i < 3; ++i)
            box->Append(ResString(kColumnMapNames + i));
        box->SetSelection(static_cast<int>(map.mode));
    }
    if (auto* edit = dynamic_cast<wxTextCtrl*>(m_panel->FindWindow(IDC_TEXT_COLUMN_POSITIONS)))
        edit->ChangeValue(map.mode == ColumnMapMode::positions ? FromCp1252(map.Text())
                                                               : wxString());
}

void CTextFileDlg::EnableControls() {
    const bool edit = IEConfigSet().allowEdit() != 0;
    const bool import = m_textMode == kOpen;
    auto enable = [this](int id, bool on) {
        if (wxWindow* w = m_panel->FindWindow(id))
            w->Enable(on);
    };
    auto checked = [this](int id) {
        auto* box = dynamic_cast<wxCheckBox*>(m_panel->FindWindow(id));
        return box && box->GetValue();
    };
    for (int id : {IDC_TEXT_SEPARATOR, IDC_TEXT_LINE_END, IDC_TEXT_EXTRA, IDC_TEXT_HEADER,
                   IDC_TEXT_OMIT_TRAILING})
        enable(id, edit);
    enable(IDC_TEXT_EVALUATE_HEADER, edit && checked(IDC_TEXT_HEADER));
    m_dial.Enable(import);
    enable(IDC_TEXT_DIAG_ERRORS, import);
    enable(IDC_TEXT_DIAG_WARNINGS, import);
    auto* map = dynamic_cast<wxChoice*>(m_panel->FindWindow(IDC_TEXT_COLUMN_MAP));
    enable(IDC_TEXT_COLUMN_POSITIONS,
           map && map->GetSelection() == static_cast<int>(ColumnMapMode::positions));
    // The encoding, the column map and the preview concern an import only.
    for (int id : {IDC_TEXT_ENCODING, IDC_TEXT_COLUMN_MAP, IDC_TEXT_COLUMN_POSITIONS,
                   IDC_TEXT_PREVIEW, IDC_TEXT_PREVIEW_LABEL}) {
        if (wxWindow* w = m_panel->FindWindow(id))
            w->Show(import);
    }
}

void CTextFileDlg::OnConfigChange(int id) {
    C_IEConfigSet& set = IEConfigSet();
    auto checked = [this](int box) {
        auto* b = dynamic_cast<wxCheckBox*>(m_panel->FindWindow(box));
        return b && b->GetValue() ? 1 : 0;
    };
    auto chosen = [this](int box) {
        return ChoiceValue(dynamic_cast<wxChoice*>(m_panel->FindWindow(box)));
    };
    switch (id) {
    case IDC_TEXT_SEPARATOR:
        set.SetSeparator(chosen(id));
        break;
    case IDC_TEXT_LINE_END:
        set.SetLineEnd(chosen(id));
        break;
    case IDC_TEXT_EXTRA:
        set.SetExtraChoice(chosen(id));
        break;
    case IDC_TEXT_HEADER:
    case IDC_TEXT_EVALUATE_HEADER:
        set.SetHeader(checked(IDC_TEXT_HEADER), checked(IDC_TEXT_EVALUATE_HEADER));
        break;
    case IDC_TEXT_OMIT_TRAILING:
        set.SetOmitTrailingEmpty(checked(id));
        break;
    case IDC_TEXT_ENCODING:
        if (auto* box = dynamic_cast<wxChoice*>(m_panel->FindWindow(id)))
            g_encodingIndex = std::max(0, box->GetSelection());
        break;
    default:
        break;
    }
    EnableControls();
    UpdatePreview();
}

void CTextFileDlg::OnColumnMapChange() {
    auto* box = dynamic_cast<wxChoice*>(m_panel->FindWindow(IDC_TEXT_COLUMN_MAP));
    auto* edit = dynamic_cast<wxTextCtrl*>(m_panel->FindWindow(IDC_TEXT_COLUMN_POSITIONS));
    if (!box || !edit)
        return;
    const auto mode = static_cast<ColumnMapMode>(std::max(0, box->GetSelection()));
    CColumnMapSetting map;
    map.mode = mode;
    bool valid = true;
    if (mode == ColumnMapMode::positions)
        valid = CColumnMapSetting::Parse(ToCp1252(edit->GetValue()), map) &&
                map.mode == ColumnMapMode::positions;
    // Positions that do not read as a list are marked and leave the map as it was.
    edit->SetBackgroundColour(valid ? wxNullColour : wxColour(255, 220, 220));
    edit->Refresh();
    if (valid)
        IEConfigSet().SetColumnMap(map);
    EnableControls();
    UpdatePreview();
}

void CTextFileDlg::OnNameChange() {
    // The typed name (a relative one in the shown directory), else the selected file.
    const wxString path = FileCtrl()->GetPath();
    const std::string chosen = wxFileName::FileExists(path) ? CorePath(path) : std::string();
    if (chosen == m_previewPath && !chosen.empty())
        return;
    m_previewPath = chosen;
    UpdatePreview();
}

TextEncoding CTextFileDlg::ChosenEncoding(bool& given) const {
    const EncodingChoice& c =
        kEncodings[std::clamp<size_t>(g_encodingIndex, 0, std::size(kEncodings) - 1)];
    given = c.given;
    return c.encoding;
}

void CTextFileDlg::UpdatePreview() {
    wxListCtrl* list = Preview();
    if (!list || m_textMode != kOpen)
        return;
    auto* label = dynamic_cast<wxStaticText*>(m_panel->FindWindow(IDC_TEXT_PREVIEW_LABEL));
    list->Freeze();
    list->ClearAll();
    if (m_previewPath.empty()) {
        list->Thaw();
        return;
    }
    bool given = false;
    const TextEncoding encoding = ChosenEncoding(given);
    const TextPreview preview =
        PreviewTextFile(m_previewPath, m_lumetra, given, encoding, kPreviewRows);
    if (label) {
        label->SetLabelText(FromCp1252(FormatResString(
            preview.opened ? kPreviewReadAs : kPreviewCannotOpen, {preview.encoding})));
    }
    for (size_t c = 0; c < preview.targets.size(); ++c) {
        const uint32_t id = preview.targets[c].empty() ? kColumnUnused : kColumnInto;
        list->AppendColumn(
            FromCp1252(FormatResString(id, {std::to_string(c + 1), preview.targets[c]})));
    }
    for (size_t r = 0; r < preview.rows.size(); ++r) {
        const auto& row = preview.rows[r];
        const long item =
            list->InsertItem(static_cast<long>(r), row.empty() ? wxString() : FromCp1252(row[0]));
        for (size_t c = 1; c < row.size() && c < preview.targets.size(); ++c)
            list->SetItem(item, static_cast<long>(c), FromCp1252(row[c]));
        // The title line is not an entry.
        if (r == 0 && preview.titleRow) {
            list->SetItemTextColour(item, wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
            wxFont font = list->GetFont();
            font.MakeItalic();
            list->SetItemFont(item, font);
        }
    }
    // Each column as wide as its heading or its widest text, and no narrower than a short one.
    for (int c = 0; c < list->GetColumnCount(); ++c) {
        list->SetColumnWidth(c, wxLIST_AUTOSIZE_USEHEADER);
        if (list->GetColumnWidth(c) < FromDIP(90))
            list->SetColumnWidth(c, FromDIP(90));
    }
    list->Thaw();
}

TextFileChoice CTextFileDlg::Choice() const {
    TextFileChoice choice;
    choice.path = CorePath(GetPath());
    choice.encoding = ChosenEncoding(choice.encodingGiven);
    return choice;
}

void CTextFileDlg::StoreSettings() {
    if (!m_panel)
        return;
    auto checked = [this](int id) {
        auto* box = dynamic_cast<wxCheckBox*>(m_panel->FindWindow(id));
        return box && box->GetValue() ? 1 : 0;
    };
    m_dial.StoreSettings();
    if (g_setDiagImportErrors)
        g_setDiagImportErrors->WriteNumber(checked(IDC_TEXT_DIAG_ERRORS));
    if (g_setDiagImportWarnings)
        g_setDiagImportWarnings->WriteNumber(checked(IDC_TEXT_DIAG_WARNINGS));
}

bool RunTextFileDialog(wxWindow* parent, CFileDlg::Mode mode, const std::string& initialPath,
                       bool lumetra, TextFileChoice& choice) {
    CTextFileDlg dlg(parent, mode, initialPath, lumetra);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    g_filterIndex = dlg.FileCtrl()->GetFilterIndex();
    if (g_setFileDlgFilterIdx)
        g_setFileDlgFilterIdx->WriteNumber(g_filterIndex);
    dlg.StoreSettings();
    choice = dlg.Choice();
    return true;
}

} // namespace zorvik
