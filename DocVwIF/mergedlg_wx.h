// The dialogs of comparing and merging two phonebooks: the choice of the other phonebook
// (dialog 116) and the compare dialog of each family (Lumetra 1543, Brisca 117), which shows the
// target's and the source's entry one field a line beside the difference column.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zorvik {

class CPBEntry;

inline constexpr uint32_t IDD_MERGE_CHOICE = 116;
inline constexpr int IDC_MERGE_LIST = 1048;

inline constexpr uint32_t IDD_COMPARE_LUMETRA = 1543;
inline constexpr uint32_t IDD_COMPARE_BRISCA = 117;
inline constexpr int IDC_COMPARE_TAKE_OVER = 1051;
inline constexpr int IDC_COMPARE_DELETE = 1052;
inline constexpr int IDC_COMPARE_SKIP = 1053;
inline constexpr int IDC_COMPARE_TARGET = 1054;
inline constexpr int IDC_COMPARE_SOURCE = 1055;
inline constexpr int IDC_COMPARE_DIFFERENCE = 1069;

class CMergeChoiceDlg : public wxDialog {
public:
    explicit CMergeChoiceDlg(std::vector<std::string> names) : m_names(std::move(names)) {}
    // Runs the dialog with the names in list box 1048, the first line selected; answers the
    // index of the line chosen with OK (or a double-click), -1 on cancel.
    int Run(wxWindow* parent);

private:
    std::vector<std::string> m_names;
};

class CCompareDlg : public wxDialog {
public:
    // Loads the compare dialog of the family; false when it cannot be loaded.
    bool Create(wxWindow* parent, bool lumetra);
    bool IsLumetra() const { return m_lumetra; }
    // Shows TARGET (1054) and SOURCE (1055), either may be null, one field a line, and the
    // difference column of MASK (1069); take over is disabled without a source, delete with
    // one. Answers 1051 take over, 1052 delete, 1053 skip or 2 cancel.
    int Ask(const CPBEntry* target, const CPBEntry* source, uint32_t mask);

private:
    bool m_lumetra = false;
};

} // namespace zorvik
