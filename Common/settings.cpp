#include "Common/settings.h"

#include "Common/langres.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

namespace zorvik {

CSettingsKey* g_keyImportExportConfig = nullptr;
CSettingsKey* g_keyCommunicationSettings = nullptr;
CSettingsKey* g_keyCommonSettings = nullptr;

CSetting* g_setConfigData = nullptr;
CSetting* g_setFileDlgFilterIdx = nullptr;
CSetting* g_setFileDlgFilterIdx285 = nullptr;
CSetting* g_setPlainvoxExportEnglish = nullptr;
CSetting* g_setDialConvActive = nullptr;
CSetting* g_setDialConvIntlPrefix = nullptr;
CSetting* g_setDialConvNatlPrefix = nullptr;
CSetting* g_setDialConvPbxOut = nullptr;
CSetting* g_setDialConvCountryCode = nullptr;
CSetting* g_setDialConvAreaCode = nullptr;
CSetting* g_setDialConvSubscrNum = nullptr;
CSetting* g_setDiagImportErrors = nullptr;
CSetting* g_setDiagImportWarnings = nullptr;
CSetting* g_setBriscaCommPort = nullptr;
CSetting* g_setLumetraCommPort = nullptr;
CSetting* g_setEnableFilePasswords = nullptr;
CSetting* g_setEntryDeleteWithoutQuery = nullptr;
CSetting* g_setPreselectedNew = nullptr;
CSetting* g_setPreselectedImportText = nullptr;
CSetting* g_setPreselectedImport285 = nullptr;
CSetting* g_setPreselectedUpload = nullptr;
CSetting* g_setPreselectedDownload = nullptr;

// ---- CSettingsKey ----------------------------------------------------------------------------

CSettingsKey::CSettingsKey(HKEY root, const std::string& registryKeyName,
                           const std::string& keyName, const std::string& defaultText) {
    // With the default names this gives, for example, "Software\ZorvikE\CommonSettings".
    const std::string path = "Software\\" + registryKeyName + "\\" + keyName;
    HKEY key = nullptr;
    LONG rc = RegOpenKeyEx(root, path.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (rc == ERROR_SUCCESS) {
        m_key = key;
        return;
    }
    // Only these two codes lead to creation. After another failure, such as denied access, m_key
    // stays null and the settings on this key work with their defaults.
    if (rc != ERROR_FILE_NOT_FOUND && rc != ERROR_CANTOPEN)
        return;
    if (RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    m_key = key;
    // The null value name addresses the key's unnamed value. The size leaves out the terminating
    // zero, so "CommonSettings" is stored as 14 bytes. The result is not checked, because the key
    // is usable without this text.
    RegSetValueEx(m_key, nullptr, 0, REG_SZ, reinterpret_cast<const uint8_t*>(defaultText.data()),
                  static_cast<DWORD>(defaultText.size()));
}

CSettingsKey::~CSettingsKey() {
    // The handle is null when the constructor could neither open nor create the key.
    if (m_key)
        RegCloseKey(m_key);
}

// ---- CSetting --------------------------------------------------------------------------------

CSetting::CSetting(CSettingsKey* key, std::string valueName, std::string defaultText)
    : m_key(key), m_valueName(std::move(valueName)), m_kind(kSettingText),
      m_defaultText(std::move(defaultText)) {}

CSetting::CSetting(CSettingsKey* key, std::string valueName, int32_t defaultNumber)
    : m_key(key), m_valueName(std::move(valueName)), m_kind(kSettingNumber),
      m_defaultNumber(defaultNumber) {}

// The third parameter only selects this overload. There is no default for bytes: ReadBytes reports
// an absent value by returning false.
CSetting::CSetting(CSettingsKey* key, std::string valueName, const std::vector<uint8_t>&)
    : m_key(key), m_valueName(std::move(valueName)), m_kind(kSettingBytes) {}

namespace {

// The value's type and bytes; false when it cannot be read.
bool ReadValue(HKEY key, const std::string& name, DWORD& type, std::vector<uint8_t>& data) {
    if (!key)
        return false;
    // The size may grow between the two calls when another thread or process writes.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // The first query passes no buffer and only learns the size; the second fetches the data.
        // If a value grows from 4 to 12 bytes in between, the second call answers ERROR_MORE_DATA
        // and the next round asks for the size again. After four such rounds the value counts as
        // unreadable.
        DWORD size = 0;
        if (RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        data.assign(size, 0);
        LONG rc = RegQueryValueEx(key, name.c_str(), nullptr, &type, data.data(), &size);
        if (rc == ERROR_SUCCESS) {
            // The second call sets size to the bytes it delivered. If the value shrank in between,
            // the unused zeros at the end must go, or they would count as data in the callers'
            // size checks.
            data.resize(size);
            return true;
        }
        // Other errors, such as a value deleted between the two calls, are not cured by another
        // round.
        if (rc != ERROR_MORE_DATA)
            return false;
    }
    return false;
}

} // namespace

std::string CSetting::ReadText() const {
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (!ReadValue(Key(), m_valueName, type, data) || type != REG_SZ || data.empty())
        return m_defaultText;
    const char* p = reinterpret_cast<const char*>(data.data());
    // The stored bytes may lack a terminating zero, since WriteText adds none, so the search is
    // bounded by the data size. Both "COM1" in 4 bytes and "COM1" with a zero in 5 bytes give
    // "COM1".
    return std::string(p, strnlen(p, data.size()));
}

// Writing an empty text does not survive a read for a setting with a non-empty default: an empty
// BriscaCommPort reads back as "COM1". With an empty default, as the Preselected settings have,
// the two agree.
void CSetting::WriteText(const std::string& text) const {
    if (HKEY key = Key())
        RegSetValueEx(key, m_valueName.c_str(), 0, REG_SZ,
                      reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<DWORD>(text.size()));
}

int32_t CSetting::ReadNumber() const {
    DWORD type = 0;
    std::vector<uint8_t> data;
    // The size test also guards the access to data[0] to data[3] below.
    if (!ReadValue(Key(), m_valueName, type, data) || type != REG_DWORD || data.size() != 4)
        return m_defaultNumber;
    // The lowest byte comes first, whatever the byte order of the machine: 00 01 00 00 gives 256.
    // Each byte is widened to unsigned before the shift, because a top byte of 0x80 or more would
    // not fit a signed int when shifted by 24.
    uint32_t v = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                 uint32_t(data[3]) << 24;
    return static_cast<int32_t>(v);
}

void CSetting::WriteNumber(int32_t n) const {
    // Splitting the unsigned value keeps the shifts well defined for negative numbers: -1 becomes
    // FF FF FF FF, which ReadNumber turns back into -1.
    const uint32_t v = static_cast<uint32_t>(n);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    if (HKEY key = Key())
        RegSetValueEx(key, m_valueName.c_str(), 0, REG_DWORD, bytes, 4);
}

bool CSetting::ReadBytes(std::vector<uint8_t>& memFile) const {
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (!ReadValue(Key(), m_valueName, type, data) || type != REG_BINARY || data.empty())
        return false;
    // The swap hands over the new bytes without copying, and the old content is freed with the
    // local vector. It comes after the checks, so a failed read leaves the caller's vector alone.
    memFile.swap(data);
    return true;
}

// A value of length zero is reported by ReadBytes as absent, so an empty vector cannot be told
// from one never stored.
void CSetting::WriteBytes(const std::vector<uint8_t>& memFile) const {
    if (HKEY key = Key())
        RegSetValueEx(key, m_valueName.c_str(), 0, REG_BINARY, memFile.data(),
                      static_cast<DWORD>(memFile.size()));
}

bool CSetting::ReadBytes(CMemFile& memFile) const {
    std::vector<uint8_t> data;
    if (!ReadBytes(data))
        return false;
    memFile = CMemFile(std::string(data.begin(), data.end()));
    return true;
}

void CSetting::WriteBytes(const CMemFile& memFile) const {
    const std::string& bytes = memFile.Data();
    WriteBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// ---- set-up and tear-down ----------------------------------------------------------------------

namespace {

// Everything the store made, in the order of creation.
struct Store {
    // Indexed like kKeySlots and kKeyNames; the three orders must stay the same.
    std::unique_ptr<CSettingsKey> keys[3];
    // Declared after the keys so that it is destroyed before them, also at program exit without a
    // tear-down.
    std::vector<std::unique_ptr<CSetting>> settings;
};
Store g_store;

CSettingsKey** const kKeySlots[] = {&g_keyImportExportConfig, &g_keyCommunicationSettings,
                                    &g_keyCommonSettings};
const char* const kKeyNames[] = {"ImportExportConfig", "CommunicationSettings", "CommonSettings"};

// One option. Only the default that fits the kind is used; the other column is a filler.
struct SettingRow {
    CSetting** slot;
    int key; // index into kKeyNames
    const char* valueName;
    uint32_t kind;
    const char* defaultText;
    int32_t defaultNumber;
};

// The row order is the order of creation. The value names are what is stored in the registry, so
// changing one makes the program lose sight of the values saved under the old name.
const SettingRow kSettings[] = {
    {&g_setConfigData, 0, "ConfigData", kSettingBytes, "", 0},
    {&g_setFileDlgFilterIdx, 0, "FileDlgFilterIdx", kSettingNumber, "", 0},
    {&g_setFileDlgFilterIdx285, 0, "FileDlgFilterIdx285", kSettingNumber, "", 0},
    {&g_setPlainvoxExportEnglish, 0, "PlainvoxExportEnglish", kSettingNumber, "", 0},
    {&g_setDialConvActive, 0, "dialConvActive", kSettingNumber, "", 0},
    {&g_setDialConvIntlPrefix, 0, "dialConvIntlPrefix", kSettingText, "00", 0},
    {&g_setDialConvNatlPrefix, 0, "dialConvNatlPrefix", kSettingText, "0", 0},
    {&g_setDialConvPbxOut, 0, "dialConvPbxOut", kSettingText, "0", 0},
    {&g_setDialConvCountryCode, 0, "dialConvCountryCode", kSettingText, "49", 0},
    {&g_setDialConvAreaCode, 0, "dialConvAreaCode", kSettingText, "89", 0},
    {&g_setDialConvSubscrNum, 0, "dialConvSubscrNum", kSettingText, "9999", 0},
    {&g_setDiagImportErrors, 0, "diagImportErrors", kSettingNumber, "", 1},
    {&g_setDiagImportWarnings, 0, "diagImportWarnings", kSettingNumber, "", 0},
    {&g_setBriscaCommPort, 1, "BriscaCommPort", kSettingText, "COM1", 0},
    {&g_setLumetraCommPort, 1, "LumetraCommPort", kSettingText, "COM2", 0},
    {&g_setEnableFilePasswords, 2, "EnableFilePasswords", kSettingNumber, "", 1},
    {&g_setEntryDeleteWithoutQuery, 2, "EntryDeleteWithoutQuery", kSettingNumber, "", 0},
    {&g_setPreselectedNew, 2, "PreselectedNew", kSettingText, "", 0},
    {&g_setPreselectedImportText, 2, "PreselectedImportText", kSettingText, "", 0},
    {&g_setPreselectedImport285, 2, "PreselectedImport285", kSettingText, "", 0},
    {&g_setPreselectedUpload, 2, "PreselectedUpload", kSettingText, "", 0},
    {&g_setPreselectedDownload, 2, "PreselectedDownload", kSettingText, "", 0},
};

} // namespace

int SettingsSetUp(uint32_t stringId) {
    // A repeated set-up first drops the old objects and closes their handles. A CSetting pointer
    // copied from a global earlier is invalid from here on.
    SettingsTearDown();
    std::string registryKeyName = LoadResString(stringId);
    // An empty name would leave an empty component in the registry path.
    if (registryKeyName.empty())
        registryKeyName = kDefaultRegistryKeyName;
    // Only a failed allocation makes the set-up fail. A key that could not be opened still gets
    // its object, and the function returns 1.
    try {
        for (int i = 0; i < 3; ++i) {
            g_store.keys[i] = std::make_unique<CSettingsKey>(HKEY_CURRENT_USER, registryKeyName,
                                                             kKeyNames[i], kKeyNames[i]);
            *kKeySlots[i] = g_store.keys[i].get();
        }
        // With the room reserved, push_back below does not reallocate, so it cannot fail after a
        // slot has been filled.
        g_store.settings.reserve(std::size(kSettings));
        for (const SettingRow& row : kSettings) {
            CSettingsKey* key = g_store.keys[row.key].get();
            std::unique_ptr<CSetting> s;
            switch (row.kind) {
            case kSettingText:
                s = std::make_unique<CSetting>(key, row.valueName, std::string(row.defaultText));
                break;
            case kSettingNumber:
                s = std::make_unique<CSetting>(key, row.valueName, row.defaultNumber);
                break;
            // Takes kSettingBytes; the empty vector merely picks the constructor.
            default:
                s = std::make_unique<CSetting>(key, row.valueName, std::vector<uint8_t>());
                break;
            }
            *row.slot = s.get();
            g_store.settings.push_back(std::move(s));
        }
    } catch (const std::bad_alloc&) {
        // Works on a half-built store too: slots not yet filled are null already, and resetting an
        // empty key pointer does nothing.
        SettingsTearDown();
        return 0;
    }
    return 1;
}

void SettingsTearDown() {
    // The globals are cleared before the objects go, so code that tests them for null does not
    // meet a deleted setting.
    for (const SettingRow& row : kSettings)
        *row.slot = nullptr;
    // Popping from the back fixes the reverse order, which clear() would not promise.
    while (!g_store.settings.empty())
        g_store.settings.pop_back();
    for (int i = 2; i >= 0; --i) {
        *kKeySlots[i] = nullptr;
        g_store.keys[i].reset();
    }
}

} // namespace zorvik
