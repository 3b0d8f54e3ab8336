// What the kernel layer's named objects have left in /dev/shm, for the tests that check that the
// last handle takes them away.
#pragma once

#include <string>
#include <vector>

#include <dirent.h>

namespace zorvik::test {

// The entries of /dev/shm whose names begin with "zorvik-" and STEM.
inline std::vector<std::string> LeftInShm(const std::string& stem) {
    std::vector<std::string> found;
    const std::string prefix = "zorvik-" + stem;
    if (DIR* d = opendir("/dev/shm")) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0)
                found.push_back(e->d_name);
        closedir(d);
    }
    return found;
}

} // namespace zorvik::test
