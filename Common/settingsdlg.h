// What the settings dialog shows and stores, without its window: the machine's serial ports in
// the order the port boxes list them, the preselection rows with their settings, and the values
// read when the dialog opens and written on OK.
#pragma once

#include "Common/settings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvik {

// Dialog 104 and its controls.
inline constexpr uint32_t IDD_SETTINGS = 104;
inline constexpr uint32_t IDC_SET_BRISCA_PORT = 1007;
inline constexpr uint32_t IDC_SET_LUMETRA_PORT = 1008;
inline constexpr uint32_t IDC_SET_FILE_PASSWORDS = 1070;
inline constexpr uint32_t IDC_SET_DELETE_WITHOUT_QUERY = 1103;
// The help topic of the settings dialog and its command.
inline constexpr uint32_t kSettingsHelpTopic = 16;

// Registry key of the machine's serial devices (below HKEY_LOCAL_MACHINE).
inline constexpr const char* kSerialDeviceMapKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// One preselection row: a check box and a combo box of family names bound to a setting.
struct PreselectionRow {
    uint32_t checkId;
    uint32_t comboId;
    CSetting* const* setting; // one of the g_setPreselected... objects
};
inline constexpr size_t kPreselectionRowCount = 5;
// The rows in their order: text import, older tool's import, reading a telephone, writing a
// telephone, new phonebook.
const std::array<PreselectionRow, kPreselectionRowCount>& PreselectionRows();

// Shorter names first; names of equal length byte by byte (COM2 before COM10).
void SortPortNames(std::vector<std::string>& names);
// The serial ports of the machine's device map, sorted: the text values of the key, each up to
// its first zero byte. False (NAMES unchanged) when the key cannot be opened or queried (error
// 8 reported) or its buffers cannot be had (error 5 reported).
bool ReadSerialPortNames(std::vector<std::string>& names);

// Index of the first of NAMES that begins with TEXT, letter case ignored; -1 when TEXT is empty
// or no name begins with it.
int FindPreselection(const std::vector<std::string>& names, const std::string& text);

// The values of the dialog's controls.
struct SettingsDialogValues {
    std::string briscaPort;
    std::string lumetraPort;
    bool filePasswords = false;
    bool deleteWithoutQuery = false;
    struct Row {
        bool ticked = false;
        int selected = 0; // index into the family names; -1 when there is none
    };
    std::array<Row, kPreselectionRowCount> rows{};
};

// The values as the dialog opens with the families FAMILYNAMES (registration order): a row is
// ticked with its family selected when its setting begins a family name (case ignored), else
// unticked on the first family.
SettingsDialogValues ReadDialogSettings(const std::vector<std::string>& familyNames);
// OK: the Lumetra port, the Brisca port, the password box, every row (the selected family's
// name when ticked, else an empty text), the delete box, in this order.
void WriteDialogSettings(const SettingsDialogValues& values,
                         const std::vector<std::string>& familyNames);

} // namespace zorvik
