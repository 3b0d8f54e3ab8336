// The language resource file: a shared object ("ZorvkCE.dll" English, "ZorvkCG.dll" German) that
// carries every user-visible resource under the identifiers the program names: strings, dialogs
// (XRC), menus, the toolbar and bitmaps. Once loaded it is the resource source of the whole program
// and stays loaded until the process ends.
//
// A language file exports two C functions:
//   const char* ZorvikResString(unsigned id);
//       the string resource ID in CP1252, NUL-terminated; null when it does not exist.
//   const unsigned char* ZorvikResData(const char* kind, unsigned id, unsigned long* size);
//       a binary resource of KIND ("XRC", "BITMAP", "MENU", "TOOLBAR", ...) and ID; null when it
//       does not exist.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

inline constexpr const char* kLanguageFileEnglish = "ZorvkCE.dll";
inline constexpr const char* kLanguageFileGerman = "ZorvkCG.dll";

// Loads the language file at PATH and makes it the resource source; false when it cannot be
// loaded or lacks the two functions (the previous source then stays).
bool LoadLanguageLibrary(const std::string& path);
// True once a language file has been loaded.
bool LanguageLibraryLoaded();
// The string resource ID (CP1252), empty when it does not exist or no file is loaded.
std::string LoadResString(uint32_t id);
// FORMAT with each "%s" or "%d" replaced by the next of ARGS, by nothing once ARGS run out; the
// rest, another "%" among it, and the ARGS themselves stay as they are.
std::string FormatWithArgs(std::string_view format, const std::vector<std::string>& args);
// The string resource ID formatted with ARGS (FormatWithArgs).
std::string FormatResString(uint32_t id, const std::vector<std::string>& args);
// A binary resource, empty when it does not exist. The bytes live as long as the process.
std::string_view LoadResData(const char* kind, uint32_t id);

} // namespace zorvik
