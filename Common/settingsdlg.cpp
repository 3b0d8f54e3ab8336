/*
 * Moves the values of the settings dialog in and out of the stored settings, and lists the
 * machine's serial ports. ReadDialogSettings and WriteDialogSettings both walk the
 * PreselectionRows table by index, so entry i of the dialog's rows belongs to table row i. A
 * preselected family is stored by name rather than position, and FindPreselection turns the text
 * back into an index of the name list given. When a setting pointer is null, reads use built-in
 * defaults and writes are skipped.
 */
#include "Common/settingsdlg.h"

#include "Common/errlog.h"
#include "Platform/registry/registry.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace zorvik {

namespace {

// Closes the key when the port list is done.
class KeyCloser {
public:
    // Takes over an open key; the caller must not close it as well.
    explicit KeyCloser(HKEY key) : m_key(key) {}
    ~KeyCloser() { RegCloseKey(m_key); }
    // A copy would close the same handle a second time.
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;

private:
    HKEY m_key;
};

// The setting's text; FALLBACK (its default) outside the settings store's life.
std::string TextOf(CSetting* setting, const std::string& fallback) {
    // The callers' fallbacks repeat the defaults of the settings table, for example "COM2" for
    // LumetraCommPort, and must be changed together with them.
    return setting ? setting->ReadText() : fallback;
}

} // namespace

const std::array<PreselectionRow, kPreselectionRowCount>& PreselectionRows() {
    // The rows hold the addresses of the global pointers, not their values. The table is built
    // once, yet a set-up or tear-down after that is still seen, because the pointer is fetched at
    // each use.
    static const std::array<PreselectionRow, kPreselectionRowCount> rows = {{
        {1100, 1099, &g_setPreselectedImportText},
        {1112, 1111, &g_setPreselectedImport285},
        {1114, 1113, &g_setPreselectedUpload},
        {1116, 1115, &g_setPreselectedDownload},
        {1118, 1117, &g_setPreselectedNew},
    }};
    return rows;
}

void SortPortNames(std::vector<std::string>& names) {
    // Shorter names come first, then byte order decides. COM2 thus precedes COM10, which a plain
    // text comparison would put the other way round.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        if (a.size() != b.size())
            return a.size() < b.size();
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is
                // signed.
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
    });
}

bool ReadSerialPortNames(std::vector<std::string>& names) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSerialDeviceMapKey, 0, KEY_ALL_ACCESS, &key) !=
        ERROR_SUCCESS) {
        ZORVIK_REPORT_ERROR(8);
        return false;
    }
    KeyCloser closer(key);
    DWORD count = 0, maxName = 0, maxData = 0;
    // The count and the longest lengths allow both buffers to be sized once for the whole loop.
    if (RegQueryInfoKey(key, nullptr, nullptr, &count, &maxName, &maxData) != ERROR_SUCCESS) {
        ZORVIK_REPORT_ERROR(8);
        return false;
    }
    // One byte more than the longest name and the longest data, zero-filled.
    std::vector<char> name;
    std::vector<uint8_t> data;
    try {
        name.assign(size_t{maxName} + 1, '\0');
        data.assign(size_t{maxData} + 1, 0);
    } catch (const std::bad_alloc&) {
        ZORVIK_REPORT_ERROR(5);
        return false;
    }
    std::vector<std::string> found;
    for (DWORD index = 0; index < count; ++index) {
        // Both sizes are capacity on entry and actual length on return, so they are set anew in
        // each round; otherwise a short value would shrink the room for the next. The data size
        // holds back one byte for the closing zero.
        DWORD nameSize = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size() - 1);
        DWORD type = REG_NONE;
        // A value that cannot be read, or is not text, is left out without failing the whole list.
        if (RegEnumValue(key, index, name.data(), &nameSize, nullptr, &type, data.data(),
                         &dataSize) != ERROR_SUCCESS ||
            type != REG_SZ)
            continue;
        // The port name runs up to its first zero byte; the byte after the data is always zero.
        data[std::min<size_t>(dataSize, data.size() - 1)] = 0;
        // The buffer is reused, so the zero set above matters: after "COM10", a "COM3" stored in 4
        // bytes would otherwise be read as "COM30".
        found.emplace_back(reinterpret_cast<const char*>(data.data()));
    }
    SortPortNames(found);
    // The caller's list is replaced only here, so it stays as it was on each failure. A key
    // without values gives an empty list and true.
    names = std::move(found);
    return true;
}

int FindPreselection(const std::vector<std::string>& names, const std::string& text) {
    // An empty text is a prefix of every name and would select the first one; here it means no
    // preselection.
    if (text.empty())
        return -1;
    // The cast is needed because tolower is undefined for negative char values.
    const auto lower = [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // The name only has to begin with the text, ignoring case, and the first hit wins: "al" in
        // {"Beta", "Alpha"} gives 1. The length test must come first, since std::equal reads
        // text.size() characters of the name.
        if (name.size() >= text.size() &&
            std::equal(text.begin(), text.end(), name.begin(),
                       [&](char a, char b) { return lower(a) == lower(b); }))
            return static_cast<int>(i);
    }
    return -1;
}

SettingsDialogValues ReadDialogSettings(const std::vector<std::string>& familyNames) {
    SettingsDialogValues v;
    v.lumetraPort = TextOf(g_setLumetraCommPort, "COM2");
    v.briscaPort = TextOf(g_setBriscaCommPort, "COM1");
    v.filePasswords = g_setEnableFilePasswords ? g_setEnableFilePasswords->ReadNumber() != 0 : true;
    const auto& rows = PreselectionRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        SettingsDialogValues::Row& row = v.rows[i];
        // Without a match the first family is selected but not ticked; -1 stands for an empty
        // list. A stored family missing from the list ends up here too, and writing the row back
        // in this state erases its name.
        row.selected = familyNames.empty() ? -1 : 0;
        row.ticked = false;
        const int match = FindPreselection(familyNames, TextOf(*rows[i].setting, std::string()));
        if (match >= 0) {
            row.ticked = true;
            row.selected = match;
        }
    }
    v.deleteWithoutQuery =
        g_setEntryDeleteWithoutQuery && g_setEntryDeleteWithoutQuery->ReadNumber() != 0;
    return v;
}

void WriteDialogSettings(const SettingsDialogValues& values,
                         const std::vector<std::string>& familyNames) {
    if (g_setLumetraCommPort)
        g_setLumetraCommPort->WriteText(values.lumetraPort);
    if (g_setBriscaCommPort)
        g_setBriscaCommPort->WriteText(values.briscaPort);
    if (g_setEnableFilePasswords)
        g_setEnableFilePasswords->WriteNumber(values.filePasswords ? 1 : 0);
    const auto& rows = PreselectionRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        CSetting* setting = *rows[i].setting;
        if (!setting)
            continue;
        const SettingsDialogValues::Row& row = values.rows[i];
        // Guards the index below. The sign is tested before the cast, which would turn -1 into a
        // huge number.
        const bool known =
            row.selected >= 0 && static_cast<size_t>(row.selected) < familyNames.size();
        // An unticked row stores an empty text, which the next read finds as no preselection. A
        // ticked row with index 1 of {"Alpha", "Beta"} stores "Beta".
        setting->WriteText(row.ticked && known ? familyNames[static_cast<size_t>(row.selected)]
                                               : std::string());
    }
    if (g_setEntryDeleteWithoutQuery)
        g_setEntryDeleteWithoutQuery->WriteNumber(values.deleteWithoutQuery ? 1 : 0);
}

} // namespace zorvik
