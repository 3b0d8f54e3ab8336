// Fuzzes the loader of the stored configuration set: any bytes load into a complete set with a
// current record, and what it saves loads again to the same bytes.
#include "ImportExport/ieconfig.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zorvik::C_IEConfigSet& set = zorvik::IEConfigSet();
    set.LoadFrom(std::string(reinterpret_cast<const char*>(data), size));
    if (!set.HasCurrent())
        std::abort();
    for (uint16_t key = 0; key < 4; ++key)
        if (!set.Record(key))
            std::abort();
    const std::string saved = set.SaveToBytes();
    set.LoadFrom(saved);
    if (set.SaveToBytes() != saved)
        std::abort();
    return 0;
}
