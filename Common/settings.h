// The settings store: every persistent option of the program is one registry value below
// HKEY_CURRENT_USER\Software\<registry key name>\<key>. Settings are not cached: every read asks
// the registry and every write goes to it at once. The store has no lock of its own; the registry
// serialises concurrent access.
#pragma once

#include "Platform/framework/archive.h"
#include "Platform/registry/registry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zorvik {

// The registry key name used when string resource 8 is missing or empty.
inline constexpr const char* kDefaultRegistryKeyName = "ZorvikE";
// The string resource that holds the registry key name.
inline constexpr uint32_t kRegistryKeyStringId = 8;

// Kinds of settings, with the registry's type codes.
enum : uint32_t {
    kSettingText = REG_SZ,
    kSettingBytes = REG_BINARY,
    kSettingNumber = REG_DWORD,
};

// One open registry key of the store.
class CSettingsKey {
public:
    // Opens ROOT\Software\REGISTRYKEYNAME\KEYNAME with full access. When the key does not exist
    // (error 2) or cannot be opened (error 1011), it is created and its unnamed value is set to
    // DEFAULTTEXT. Any other failure, or a failed creation, leaves the object without a handle.
    CSettingsKey(HKEY root, const std::string& registryKeyName, const std::string& keyName,
                 const std::string& defaultText);
    ~CSettingsKey();
    CSettingsKey(const CSettingsKey&) = delete;
    CSettingsKey& operator=(const CSettingsKey&) = delete;

    // The open key, or nullptr when it could neither be opened nor created.
    HKEY Handle() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// One registry value of the store: text (REG_SZ), number (REG_DWORD) or bytes (REG_BINARY).
// Creating a setting touches nothing in the registry. Without a key handle every read yields the
// default and every write is lost, silently.
class CSetting {
public:
    // A text setting.
    CSetting(CSettingsKey* key, std::string valueName, std::string defaultText);
    // A number setting.
    CSetting(CSettingsKey* key, std::string valueName, int32_t defaultNumber);
    // A bytes setting (BYTES is not used by reads).
    CSetting(CSettingsKey* key, std::string valueName, const std::vector<uint8_t>& bytes);
    CSetting(const CSetting&) = delete;
    CSetting& operator=(const CSetting&) = delete;

    uint32_t Kind() const { return m_kind; }
    const std::string& ValueName() const { return m_valueName; }
    const std::string& DefaultText() const { return m_defaultText; }
    int32_t DefaultNumber() const { return m_defaultNumber; }

    // The stored text up to its first zero byte when the value exists, is REG_SZ and not empty;
    // otherwise the default text (so a stored empty text reads as the default).
    std::string ReadText() const;
    // Stores TEXT as REG_SZ without a terminating zero. Failures are not reported.
    void WriteText(const std::string& text) const;

    // The stored number when the value exists, is REG_DWORD and exactly 4 bytes long; otherwise
    // the default number.
    int32_t ReadNumber() const;
    // Stores N as REG_DWORD. Failures are not reported.
    void WriteNumber(int32_t n) const;

    // When the value exists, is REG_BINARY and not empty, replaces the content of MEMFILE with
    // it; otherwise leaves MEMFILE as it was. Returns whether MEMFILE was replaced.
    bool ReadBytes(std::vector<uint8_t>& memFile) const;
    // The same into a memory file, positioned at its start once replaced.
    bool ReadBytes(CMemFile& memFile) const;
    // Stores the whole content of MEMFILE as REG_BINARY; MEMFILE keeps its content.
    void WriteBytes(const std::vector<uint8_t>& memFile) const;
    void WriteBytes(const CMemFile& memFile) const;

private:
    HKEY Key() const { return m_key ? m_key->Handle() : nullptr; }

    CSettingsKey* m_key;
    std::string m_valueName;
    uint32_t m_kind;
    std::string m_defaultText;
    int32_t m_defaultNumber = 0;
};

// Sets up the store: loads the registry key name from string resource STRINGID (always 8; an empty
// string gives "ZorvikE"), opens or creates the three keys ImportExportConfig,
// CommunicationSettings and CommonSettings in that order and creates the settings below in their
// order. Non-zero on success; when an object cannot be made, everything made so far is deleted
// and 0 is returned.
int SettingsSetUp(uint32_t stringId);
// Deletes every setting (in reverse order) and then the three keys, closing their handles.
void SettingsTearDown();

// The three keys (null outside set-up and tear-down, and after a failed set-up).
extern CSettingsKey* g_keyImportExportConfig;
extern CSettingsKey* g_keyCommunicationSettings;
extern CSettingsKey* g_keyCommonSettings;

// The settings, in their order of creation (null outside set-up and tear-down).
// ImportExportConfig:
// ConfigData, bytes, empty: the import/export configuration set
extern CSetting* g_setConfigData;
// FileDlgFilterIdx, number, 0: filter of the text file dialog
extern CSetting* g_setFileDlgFilterIdx;
// FileDlgFilterIdx285, number, 0: filter of the older tool's file dialog
extern CSetting* g_setFileDlgFilterIdx285;
// PlainvoxExportEnglish, number, 0: English Plainvox column titles
extern CSetting* g_setPlainvoxExportEnglish;
// dialConvActive, number, 0: convert imported numbers to dialling form
extern CSetting* g_setDialConvActive;
// dialConvIntlPrefix, text, "00": international dialling prefix
extern CSetting* g_setDialConvIntlPrefix;
// dialConvNatlPrefix, text, "0": national trunk prefix
extern CSetting* g_setDialConvNatlPrefix;
// dialConvPbxOut, text, "0": outside-line prefix of the PBX
extern CSetting* g_setDialConvPbxOut;
// dialConvCountryCode, text, "49": own country code
extern CSetting* g_setDialConvCountryCode;
// dialConvAreaCode, text, "89": own area code
extern CSetting* g_setDialConvAreaCode;
// dialConvSubscrNum, text, "9999": own subscriber number
extern CSetting* g_setDialConvSubscrNum;
// diagImportErrors, number, 1: the import log lists errors
extern CSetting* g_setDiagImportErrors;
// diagImportWarnings, number, 0: the import log lists warnings
extern CSetting* g_setDiagImportWarnings;
// CommunicationSettings:
// BriscaCommPort, text, "COM1": port of a Brisca telephone
extern CSetting* g_setBriscaCommPort;
// LumetraCommPort, text, "COM2": port of a Lumetra telephone
extern CSetting* g_setLumetraCommPort;
// CommonSettings:
// EnableFilePasswords, number, 1: files may carry a password
extern CSetting* g_setEnableFilePasswords;
// EntryDeleteWithoutQuery, number, 0: delete entries without asking
extern CSetting* g_setEntryDeleteWithoutQuery;
// PreselectedNew, text, "": family of a new phonebook
extern CSetting* g_setPreselectedNew;
// PreselectedImportText, text, "": family of a text import
extern CSetting* g_setPreselectedImportText;
// PreselectedImport285, text, "": family of an older tool's import
extern CSetting* g_setPreselectedImport285;
// PreselectedUpload, text, "": family read out of a telephone
extern CSetting* g_setPreselectedUpload;
// PreselectedDownload, text, "": family written into a telephone
extern CSetting* g_setPreselectedDownload;

} // namespace zorvik
