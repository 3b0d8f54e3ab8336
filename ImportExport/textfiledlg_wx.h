// The text file dialog of the text import (open) and export (save): the program's file dialog
// with the text file panel (148) below the files. The panel edits the current configuration at
// once (separator 1060, line end 1097, variant 1098, title line 1094, checking the titles 1095,
// leaving out empty fields at the end 1096), and the number conversion (1018 with its six edits)
// and the listed messages (1028, 1029), stored when the file is confirmed. For an import it also
// offers the encoding (1150) and the column map (1151, positions 1152) and previews the first
// lines of the chosen file (1153) split into columns as they would be imported, each column
// headed by the field it goes into; every change shows in the preview at once.
#pragma once

#include "Common/filedlg_wx.h"
#include "ImportExport/encoding.h"

#include <cstdint>
#include <string>

class wxListCtrl;
class wxPanel;

namespace zorvik {

inline constexpr uint32_t IDD_TEXT_FILE_PANEL = 148;
inline constexpr int IDC_TEXT_SEPARATOR = 1060;
inline constexpr int IDC_TEXT_LINE_END = 1097;
inline constexpr int IDC_TEXT_EXTRA = 1098;
inline constexpr int IDC_TEXT_HEADER = 1094;
inline constexpr int IDC_TEXT_EVALUATE_HEADER = 1095;
inline constexpr int IDC_TEXT_OMIT_TRAILING = 1096;
inline constexpr int IDC_TEXT_ENCODING = 1150;
inline constexpr int IDC_TEXT_COLUMN_MAP = 1151;
inline constexpr int IDC_TEXT_COLUMN_POSITIONS = 1152;
inline constexpr int IDC_TEXT_PREVIEW = 1153;
inline constexpr int IDC_TEXT_PREVIEW_LABEL = 1154;
inline constexpr int IDC_TEXT_DIAL_ACTIVE = 1018;
inline constexpr int IDC_TEXT_DIAL_INTL = 1023;
inline constexpr int IDC_TEXT_DIAL_NATL = 1022;
inline constexpr int IDC_TEXT_DIAL_PBX = 1027;
inline constexpr int IDC_TEXT_DIAL_COUNTRY = 1024;
inline constexpr int IDC_TEXT_DIAL_AREA = 1026;
inline constexpr int IDC_TEXT_DIAL_SUBSCRIBER = 1025;
inline constexpr int IDC_TEXT_DIAG_ERRORS = 1028;
inline constexpr int IDC_TEXT_DIAG_WARNINGS = 1029;
inline constexpr int IDC_TEXT_HELP = 1006;

// The lines the preview shows at most.
inline constexpr size_t kPreviewRows = 12;

// What the dialog leaves for the run.
struct TextFileChoice {
    std::string path;
    // The encoding the user named; with encodingGiven false it is found from the file.
    bool encodingGiven = false;
    TextEncoding encoding = TextEncoding::codePage;
};

class CTextFileDlg : public CFileDlg {
public:
    // INITIALPATH without its extension is the first name; LUMETRA tells the family the
    // preview's columns go into. The current configuration is the family's.
    CTextFileDlg(wxWindow* parent, Mode mode, const std::string& initialPath, bool lumetra);

    // The file and the encoding, after OK.
    TextFileChoice Choice() const;
    // Stores the number conversion and the listed messages (on OK).
    void StoreSettings();

    wxListCtrl* Preview() const;
    // The file the preview shows (empty for none).
    const std::string& PreviewPath() const { return m_previewPath; }

private:
    void FillChoices();
    void EnableControls();
    void OnConfigChange(int id);
    void OnColumnMapChange();
    void OnNameChange();
    void UpdatePreview();
    TextEncoding ChosenEncoding(bool& given) const;

    Mode m_textMode;
    bool m_lumetra;
    wxPanel* m_panel = nullptr;
    std::string m_previewPath;
};

// Runs the dialog; false on cancel. On OK the filter index and the settings are stored.
bool RunTextFileDialog(wxWindow* parent, CFileDlg::Mode mode, const std::string& initialPath,
                       bool lumetra, TextFileChoice& choice);

} // namespace zorvik
