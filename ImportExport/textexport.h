// The text export: a phonebook written as a delimited text file with the current configuration
// of the configuration set (separator, line end, title line, left-out empty fields at the end).
#pragma once

#include "Platform/framework/archive.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

class CZorvikDoc;

// A non-empty field in double quotes with each quote doubled; an empty field stays empty.
std::string QuoteExportField(std::string_view field);
// FIELDS quoted and joined by SEPARATOR, the empty fields at the end left out with OMIT
// (without the line end).
std::string FormatExportLine(const std::vector<std::string>& fields, char separator, bool omit);

// Writes DOC's title line (when the configuration has one) and entries to FILE with the current
// configuration; false when the file refused bytes.
bool RunTextExport(const CZorvikDoc& doc, CFile& file);

// Selects DOC's configuration and writes the export to PATH (a temporary file renamed over it);
// false with SYSERROR (errno, 0 when none) when it cannot be written.
bool ExportTextTo(const CZorvikDoc& doc, const std::string& path, int* sysError = nullptr);

// Writes the export of the configuration KEY to PATH, as ExportTextTo.
bool ExportWithConfig(const CZorvikDoc& doc, uint16_t key, const std::string& path, int* sysError);

} // namespace zorvik
