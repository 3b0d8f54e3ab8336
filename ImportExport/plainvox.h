// The Plainvox export of a Brisca phonebook: the text export with the Plainvox column titles in
// English (configuration 2) or German (configuration 3); the title line is always written.
#pragma once

#include <string>

namespace zorvik {

class CBriscaDoc;

// Stores ENGLISH in the setting PlainvoxExportEnglish, selects its configuration and writes DOC
// to PATH; false with SYSERROR (errno, 0 when none) when it cannot be written.
bool ExportPlainvox(const CBriscaDoc& doc, bool english, const std::string& path,
                    int* sysError = nullptr);

// The configuration of the language flag.
uint16_t PlainvoxConfigKey(bool english);

} // namespace zorvik
