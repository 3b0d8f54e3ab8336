// wx's own texts (stock buttons, the help window, the file dialog) in the interface language:
// wx's standard message catalog, loaded through wxTranslations alone, so that the C locale (and
// with it collation and number formats) stays as the start-up set it.
#pragma once

#include "Common/startup.h"

namespace zorvik {

// Makes wx translate its own texts into LANGUAGE (German: the "wxstd" catalog; English: wx's
// texts as they are). True when the catalog of a German interface was found.
bool LoadToolkitCatalog(const InterfaceLanguage& language);
// wx's texts untranslated again (at exit).
void UnloadToolkitCatalog();

} // namespace zorvik
