// The document information dialog (dialog 123): title, owner, entry count, telephone type and
// language, creation date and time, and whether the file is password protected.
#pragma once

#include <wx/dialog.h>

#include <cstdint>

namespace zorvik {

class CZorvikDoc;

inline constexpr uint32_t IDD_DOCUMENT_INFO = 123;
inline constexpr int IDC_INFO_TITLE = 1071;
inline constexpr int IDC_INFO_OWNER = 1072;
inline constexpr int IDC_INFO_COUNT = 1041;
inline constexpr int IDC_INFO_DEVICE_TYPE = 1073;
inline constexpr int IDC_INFO_LANGUAGE = 1077;
inline constexpr int IDC_INFO_DATE = 1074;
inline constexpr int IDC_INFO_TIME = 1079;
inline constexpr int IDC_INFO_PROTECTION = 1078;

class CDocInfoDlg : public wxDialog {
public:
    // Loads dialog 123 and fills it from DOC; false when the dialog cannot be loaded.
    bool Create(wxWindow* parent, const CZorvikDoc& doc);
};

} // namespace zorvik
