// Whether one of the program's language files is loaded in this process. A language file stays
// loaded once a test has loaded it, so when several tests run in one process it may already be.
#pragma once

#include "Platform/base/dirs.h"

#include <dlfcn.h>

namespace zorvik::test {

inline bool LanguageFileLoaded(const char* name) {
    void* handle = dlopen(JoinPath(ProgramDirectory(), name).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace zorvik::test
