// The temporary file of a save. It is written beside the target as
// ".NAME.zorvik-tmp.PID.XXXXXX" (mode 0600) and the writing process holds an exclusive flock on it
// until it is renamed over the target or removed. A save that is killed leaves it behind; a later
// save in the same directory removes the left-over files whose lock is free and whose process is
// gone, or, since a process id is given out again, which are older than ten minutes.
#pragma once

#include "Platform/framework/filerules.h"

#include <string>
#include <sys/types.h>

namespace zorvik {

// How old a left-over temporary file of a running process id must be to count as left over.
inline constexpr long kSaveTempStaleSeconds = 600;

class CSaveTemp {
public:
    CSaveTemp() = default;
    // Removes the file unless it was renamed.
    ~CSaveTemp();
    CSaveTemp(const CSaveTemp&) = delete;
    CSaveTemp& operator=(const CSaveTemp&) = delete;

    // Creates and locks the temporary file for TARGET in DIR (the directory of TARGET); false
    // with the errno in ERR.
    bool Create(const std::string& dir, const std::string& target, int& err);
    // The descriptor of the file (this object keeps it, and with it the lock).
    int Descriptor() const { return lock_.get(); }
    const std::string& Path() const { return path_; }
    // Renames the file over TARGET; false with the errno in ERR (the file is then removed).
    bool RenameOver(const std::string& target, int& err);

private:
    std::string path_;
    CFileDescriptor lock_;
};

// Whether NAME is the name of a save's temporary file; PID receives the process id in it.
bool ParseSaveTempName(const std::string& name, pid_t& pid);

// Removes the left-over temporary files of saves in DIR (see above). Files that cannot be
// opened or locked are left alone.
void RemoveStaleSaveTemps(const std::string& dir);

} // namespace zorvik
