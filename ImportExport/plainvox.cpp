/*
 * Maps the language flag to a text export configuration, stores the flag when its setting exists,
 * and leaves the writing to the common text export.
 */
#include "ImportExport/plainvox.h"

#include "Common/settings.h"
#include "DocVwIF/briscadoc.h"
#include "ImportExport/ieconfig.h"
#include "ImportExport/textexport.h"

namespace zorvik {

uint16_t PlainvoxConfigKey(bool english) {
    return english ? kConfigPlainvoxEnglish : kConfigPlainvoxGerman;
}

bool ExportPlainvox(const CBriscaDoc& doc, bool english, const std::string& path, int* sysError) {
    // Stored before writing, so the choice is kept even if the export fails.
    if (g_setPlainvoxExportEnglish)
        g_setPlainvoxExportEnglish->WriteNumber(english ? 1 : 0);
    return ExportWithConfig(doc, PlainvoxConfigKey(english), path, sysError);
}

} // namespace zorvik
