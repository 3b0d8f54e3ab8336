// The telephone simulator (PHONESIM_PATH) as a child process of a test: a PhonesimChild whose
// standard error is kept in a file of its own temporary folder, for Log.
#pragma once

#include "tests/support/phonesimchild.h"
#include "tests/support/testenv.h"

#include <string>
#include <vector>

namespace zorvik::test {

class PhonesimProcess : public PhonesimChild {
public:
    // Starts phonesim with ARGS and standard input from INPUTPATH (see PhonesimChild::Start).
    bool Start(const std::vector<std::string>& args, const std::string& inputPath = "/dev/null") {
        err_ = MakeTempDir("sim") + "/err";
        return PhonesimChild::Start(args, inputPath, err_);
    }
    // What the simulator wrote on its standard error.
    std::string Log() const { return ReadFile(err_); }

private:
    std::string err_;
};

} // namespace zorvik::test
