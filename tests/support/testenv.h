// Test support: every test executable runs with its own fresh directories for the settings
// database, the log and the user file, so that no test touches the real home directory.
#pragma once

#include <set>
#include <string>

namespace zorvik::test {

// The root of this test run's private directories (created at start, removed at exit).
const std::string& TestRoot();
// A new, empty directory below TestRoot().
std::string MakeTempDir(const std::string& stem = "t");
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes a whole file; true on success.
bool WriteFile(const std::string& path, const std::string& bytes);
// The names of the entries of DIR (empty when it cannot be read).
std::set<std::string> NamesIn(const std::string& dir);
// Gives up the rights to read and write any file whatever its permissions (root has them), so
// that permissions count as they do for an ordinary user. For a child process of a death test.
bool DropFileOverride();

} // namespace zorvik::test
