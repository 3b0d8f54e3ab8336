/*
 * Gives the documents access to settings by name, mapping each known name to a global setting
 * object that may still be null. Reads then fall back to a default and writes do nothing.
 */
#include "DocVwIF/docsettings.h"

#include "Common/settings.h"
#include "DocVwIF/famdoc.h"

#include <cstring>

namespace zorvik {

namespace {

// The table is not static, so each call sees the current values of the global pointers. Names are
// compared by content, not by address.
CSetting* TextSetting(const char* name) {
    const std::pair<const char*, CSetting*> table[] = {
        {kPreselectedNew, g_setPreselectedNew},
        {kPreselectedImportText, g_setPreselectedImportText},
        {kPreselectedImport285, g_setPreselectedImport285},
        {kPreselectedUpload, g_setPreselectedUpload},
        {kPreselectedDownload, g_setPreselectedDownload},
    };
    for (const auto& [n, s] : table)
        if (std::strcmp(n, name) == 0)
            return s;
    return nullptr;
}

} // namespace

std::string ReadTextSetting(const char* name) {
    CSetting* s = TextSetting(name);
    return s ? s->ReadText() : std::string();
}

void WriteTextSetting(const char* name, const std::string& text) {
    if (CSetting* s = TextSetting(name))
        s->WriteText(text);
}

bool FilePasswordsEnabled() {
    // The setting's default is 1: files are protected unless the user turned it off.
    return g_setEnableFilePasswords ? g_setEnableFilePasswords->ReadNumber() != 0 : true;
}

} // namespace zorvik
