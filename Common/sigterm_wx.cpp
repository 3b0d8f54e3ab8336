/*
 * Carries SIGTERM out of the signal handler through a pipe to a reader thread, which queues the
 * callback with CallAfter. Start makes the pipe, the handler and the thread in that order, and
 * Stop undoes them. The pipe and the previous action are globals because a handler receives no
 * object, so they have room for one running watch at a time.
 */
#include "Common/sigterm_wx.h"

#include <wx/app.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace zorvik {

namespace {

int g_pipe[2] = {-1, -1};
struct sigaction g_previous {};

constexpr char kSignalled = 's';
constexpr char kQuit = 'q';

void OnSignal(int) {
    // The handler may interrupt code that is about to test errno, so the value is put back after
    // write.
    int saved = errno;
    char c = kSignalled;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &c, 1);
    errno = saved;
}

} // namespace

bool CTermSignalWatch::Start(std::function<void()> onTerm) {
    if (m_running)
        return true;
    if (::pipe2(g_pipe, O_CLOEXEC) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &sa, &g_previous) != 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    m_running = true;
    m_reader = std::thread([fd = g_pipe[0], onTerm = std::move(onTerm)] {
        for (;;) {
            char c = 0;
            ssize_t n = ::read(fd, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || c == kQuit)
                return;
            if (wxTheApp)
                wxTheApp->CallAfter(onTerm);
        }
    });
    return true;
}

void CTermSignalWatch::Stop() {
    if (!m_running)
        return;
    // The order matters: with the old handler back no new signal uses the pipe, the quit byte lets
    // the reader finish, and the join keeps the descriptor open until its last read. A callback
    // already queued may still run afterwards.
    m_running = false;
    ::sigaction(SIGTERM, &g_previous, nullptr);
    char c = kQuit;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &c, 1);
    m_reader.join();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

} // namespace zorvik
