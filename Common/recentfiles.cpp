// Reading and writing the recent-file list in the registry.
#include "Common/recentfiles.h"

#include "Common/langres.h"
#include "Common/settings.h"

namespace zorvik {

namespace {

constexpr const char* kRecentKey = "ZorvikE\\Recent File List";

// LoadResString returns empty both when no language file is loaded and when the string does not
// exist; the default name covers both.
std::string RegistryKeyName() {
    std::string name = LoadResString(kRegistryKeyStringId);
    return name.empty() ? kDefaultRegistryKeyName : name;
}

// Positions count from 0, value names from 1: position 3 is "File4".
std::string ValueName(size_t position) {
    return "File" + std::to_string(position + 1);
}

} // namespace

// Stops at the first gap: with File1 and File3 set but File2 empty, only File1 is returned.
std::vector<std::string> LoadRecentFiles(size_t maxFiles) {
    CSettingsKey key(HKEY_CURRENT_USER, RegistryKeyName(), kRecentKey, "");
    std::vector<std::string> files;
    for (size_t i = 0; i < maxFiles; ++i) {
        std::string path = CSetting(&key, ValueName(i), std::string()).ReadText();
        if (path.empty())
            break;
        files.push_back(std::move(path));
    }
    return files;
}

// With two files and a maximum of 4, File1 and File2 are written and File3 and File4 deleted, so
// older entries cannot reappear. Files beyond the maximum are not stored.
void SaveRecentFiles(const std::vector<std::string>& files, size_t maxFiles) {
    CSettingsKey key(HKEY_CURRENT_USER, RegistryKeyName(), kRecentKey, "");
    for (size_t i = 0; i < maxFiles; ++i) {
        if (i < files.size())
            CSetting(&key, ValueName(i), std::string()).WriteText(files[i]);
        else if (key.Handle())
            RegDeleteValue(key.Handle(), ValueName(i).c_str());
    }
}

} // namespace zorvik
