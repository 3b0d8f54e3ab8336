#include "Common/zorvik.h"

#include "Common/uiface.h"
#include "Platform/base/dirs.h"

#include <dlfcn.h>
#include <link.h>

namespace zorvik {

namespace {

// File name of the module behind the dlopen handle MODULE (the program for nullptr).
std::string ModuleFileName(const void* module) {
    if (!module)
        return ExecutablePath();
    link_map* map = nullptr;
    if (dlinfo(const_cast<void*>(module), RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
        map->l_name[0])
        return map->l_name;
    return {};
}

} // namespace

std::string GetModuleDirectory(const void* module) {
    if (!module)
        return ProgramDirectory();
    std::string name = ModuleFileName(module);
    auto slash = name.rfind('/');
    if (slash == std::string::npos)
        return name;
    return slash == 0 ? std::string("/") : name.substr(0, slash);
}

int ShowMessage(uint32_t captionId, uint32_t textId, unsigned style) {
    return UserInterface().MessageBox(LoadResString(captionId), LoadResString(textId), style);
}

} // namespace zorvik
