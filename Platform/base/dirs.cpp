/*
 * Works out the program's file locations from environment variables, the password database and
 * /proc, afresh on each call and with no stored state. The state, data and config functions run
 * through one shared lookup chain and answer a plain string; nothing is created on disk until a
 * caller passes such a path to EnsureDirectory.
 */
#include "Platform/base/dirs.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace zorvik {

namespace {

std::string EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string HomeDirectory() {
    std::string home = EnvOrEmpty("HOME");
    if (!home.empty())
        return home;
    // Reached when HOME is unset or empty. The entry lives in storage that getpwuid reuses, so the
    // path is copied out at once.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

std::string StripTrailingSlash(std::string s) {
    // The size test keeps the root: "/a//" becomes "/a", but "//" becomes "/", not an empty
    // string.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// OVERRIDE, else $XDG/ZorvikE, else ~/FALLBACK/ZorvikE.
std::string XdgDirectory(const char* override, const char* xdg, const char* fallback) {
    std::string v = EnvOrEmpty(override);
    if (!v.empty())
        return StripTrailingSlash(v);
    v = EnvOrEmpty(xdg);
    // A relative XDG value is ignored and the home directory is used; an override, by contrast, is
    // taken as it stands, without "ZorvikE" added.
    if (!v.empty() && v.front() == '/')
        return JoinPath(StripTrailingSlash(v), "ZorvikE");
    return JoinPath(JoinPath(HomeDirectory(), fallback), "ZorvikE");
}

} // namespace

std::string ExecutablePath() {
    std::vector<char> buf(4096);
    // readlink writes no terminating zero, so the string is built from the returned count.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return {};
    return std::string(buf.data(), static_cast<size_t>(n));
}

std::string ProgramDirectory() {
    std::string v = EnvOrEmpty(kEnvProgramDir);
    if (!v.empty())
        return StripTrailingSlash(v);
    std::string exe = ExecutablePath();
    auto slash = exe.rfind('/');
    if (slash == std::string::npos)
        return exe;
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string StateDirectory() {
    return XdgDirectory(kEnvStateDir, "XDG_STATE_HOME", ".local/state");
}
std::string DataDirectory() {
    return XdgDirectory(kEnvDataDir, "XDG_DATA_HOME", ".local/share");
}
std::string ConfigDirectory() {
    return XdgDirectory(kEnvConfigDir, "XDG_CONFIG_HOME", ".config");
}

bool EnsureDirectory(const std::string& dir) {
    if (dir.empty())
        return false;
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Missing parents are made first, by recursion. The test for slash > 0 ends it at the root,
    // and a relative name without a slash has no parent to make.
    auto slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0 && !EnsureDirectory(dir.substr(0, slash)))
        return false;
    // EEXIST arises when another process makes the directory after the first stat, or for "a/b/",
    // whose recursion has just made "a/b". The second stat then rules out a plain file of that
    // name.
    if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST)
        return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty())
        return name;
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

} // namespace zorvik
