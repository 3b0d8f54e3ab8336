/*
 * Locates the program or a loaded module on disk, reads the user's primary language and shows
 * messages from string resources. GetModuleDirectory cuts its result from GetModuleFileName, so a
 * failed look-up comes out of both as an empty string.
 */
#include "Common/zorvik.h"

#include "Common/errlog.h"
#include "Common/uiface.h"
#include "Platform/base/dirs.h"
#include "Platform/base/locale.h"

#include <dlfcn.h>
#include <link.h>

namespace zorvik {

std::string GetModuleFileName(const void* module) {
    if (!module)
        return ExecutablePath();
    // Only the first map of the chain, with no l_prev, is the program; another unnamed map gives
    // an empty result.
    link_map* map = nullptr;
    if (dlinfo(const_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || !map)
        return {};
    // The program's own link map has an empty name.
    if (!map->l_name || !map->l_name[0])
        return map->l_prev ? std::string() : ExecutablePath();
    return map->l_name;
}

std::string GetModuleDirectory(const void* module) {
    if (!module)
        return ProgramDirectory();
    std::string name = GetModuleFileName(module);
    auto slash = name.rfind('/');
    if (slash == std::string::npos)
        return name;
    // For "/a.so" the slash is at 0, and cutting there would leave nothing.
    return slash == 0 ? std::string("/") : name.substr(0, slash);
}

uint16_t GetUserLanguage() {
    LANGID id = 0;
    uint32_t code = 0;
    if (!GetUserDefaultLanguageId(id, &code)) {
        ZORVIK_REPORT_SYSTEM_ERROR(20, code);
        return LANG_GERMAN;
    }
    return PRIMARYLANGID(id);
}

int ShowMessage(uint32_t captionId, uint32_t textId, unsigned style) {
    return UserInterface().MessageBox(LoadResString(captionId), LoadResString(textId), style);
}

} // namespace zorvik
