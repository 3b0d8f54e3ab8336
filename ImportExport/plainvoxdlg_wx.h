// The Plainvox export's file dialog: the save dialog with the panel 1541, whose box 1077 chooses
// German (first entry) or English (second entry) column titles, starting from the setting
// PlainvoxExportEnglish.
#pragma once

#include "Common/filedlg_wx.h"

#include <cstdint>

class wxChoice;

namespace zorvik {

inline constexpr uint32_t IDD_PLAINVOX_PANEL = 1541;
inline constexpr int IDC_PLAINVOX_LANGUAGE = 1077;
inline constexpr uint32_t IDS_PLAINVOX_CAPTION = 61382;
inline constexpr uint32_t IDS_PLAINVOX_ENGLISH = 61380;
inline constexpr uint32_t IDS_PLAINVOX_GERMAN = 61381;

class CPlainvoxFileDlg : public CFileDlg {
public:
    // INITIAL is the path to start with (without its extension).
    CPlainvoxFileDlg(wxWindow* parent, const wxString& initial);
    // False when the panel could not be loaded from the language file.
    bool IsReady() const { return m_language != nullptr; }
    // The chosen language of the column titles.
    bool English() const { return m_english; }

private:
    wxChoice* m_language = nullptr;
    bool m_english = false;
};

} // namespace zorvik
