// Starting a helper process of the cross-process tests and reading how it ended.
#pragma once

#include <string>
#include <vector>

#include <csignal>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zorvik::test {

// Starts PROGRAM with ARGS in this process's environment; the process id, or -1.
inline pid_t StartPeer(const char* program, std::vector<std::string> args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Waits for the peer; its exit code, or -1 when it did not exit normally.
inline int PeerExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Kills the peer with SIGKILL and reaps it; true when it died of that signal.
inline bool KillPeer(pid_t pid) {
    int status = 0;
    return kill(pid, SIGKILL) == 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

} // namespace zorvik::test
