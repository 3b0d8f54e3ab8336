// Shared routines of the application used across the program.
#pragma once

#include "Common/langres.h"

#include <cstdint>
#include <string>

namespace zorvik {

// Full file name of the module (of the program itself for nullptr or the handle of
// dlopen(nullptr)); MODULE is a handle from dlopen. Empty when it cannot be obtained.
std::string GetModuleFileName(const void* module = nullptr);

// Directory of the module (of the program itself for nullptr), without a trailing slash; the whole
// name when it has no slash, empty when the file name cannot be obtained. MODULE is a handle from
// dlopen.
std::string GetModuleDirectory(const void* module = nullptr);

// Primary language (lowest 10 bits) of the user's default locale as a Windows language
// identifier; 7 (German) after reporting error 20 when the locale cannot be read.
uint16_t GetUserLanguage();

// Loads both strings and shows a message box with STYLE; returns the button pressed.
int ShowMessage(uint32_t captionId, uint32_t textId, unsigned style);

} // namespace zorvik
