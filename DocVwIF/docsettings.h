// The settings the phonebook documents read: the preselection texts of the family choice and
// EnableFilePasswords. Before the settings store is set up they read as their defaults.
#pragma once

#include <string>

namespace zorvik {

// The text of the setting NAME (a Preselected... name); empty for an unknown name.
std::string ReadTextSetting(const char* name);
void WriteTextSetting(const char* name, const std::string& text);
// Whether EnableFilePasswords is non-zero.
bool FilePasswordsEnabled();

} // namespace zorvik
