// Where the program finds its files: the program directory (read-only resources), the state
// directory (the log), the data directory (the user file) and the config directory (the settings
// database). Each has one environment override so that tests never touch the real home.
#pragma once

#include <string>

namespace zorvik {

// Environment overrides, one per location.
inline constexpr const char* kEnvProgramDir = "ZORVIK_PROGRAM_DIR";
inline constexpr const char* kEnvStateDir = "ZORVIK_STATE_DIR";
inline constexpr const char* kEnvDataDir = "ZORVIK_DATA_DIR";
inline constexpr const char* kEnvConfigDir = "ZORVIK_CONFIG_DIR";

// Full path of the running executable, empty when it cannot be read.
std::string ExecutablePath();
// Directory of the executable, or $ZORVIK_PROGRAM_DIR. No trailing slash.
std::string ProgramDirectory();
// $ZORVIK_STATE_DIR, else $XDG_STATE_HOME/ZorvikE, else ~/.local/state/ZorvikE.
std::string StateDirectory();
// $ZORVIK_DATA_DIR, else $XDG_DATA_HOME/ZorvikE, else ~/.local/share/ZorvikE.
std::string DataDirectory();
// $ZORVIK_CONFIG_DIR, else $XDG_CONFIG_HOME/ZorvikE, else ~/.config/ZorvikE.
std::string ConfigDirectory();

// Creates DIR and its parents (mode 0700 for new ones); true when it exists afterwards.
bool EnsureDirectory(const std::string& dir);

// Joins a directory and a file name with one '/'.
std::string JoinPath(const std::string& dir, const std::string& name);

} // namespace zorvik
