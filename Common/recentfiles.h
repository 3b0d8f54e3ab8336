// The recent-file list as the program keeps it between runs: the framework's profile data below
// HKEY_CURRENT_USER\Software\<registry key name>\ZorvikE\Recent File List, values File1 to FileN
// (text), the most recent first.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zorvik {

// The number of files the list keeps.
inline constexpr size_t kRecentFileCount = 4;

// The stored files, most recent first, at most MAXFILES; empty values end the list.
std::vector<std::string> LoadRecentFiles(size_t maxFiles = kRecentFileCount);
// Stores FILES (most recent first) and removes the values of positions beyond them.
void SaveRecentFiles(const std::vector<std::string>& files, size_t maxFiles = kRecentFileCount);

} // namespace zorvik
