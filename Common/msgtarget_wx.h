// A kernel-layer message target for a window: a worker thread posts to it as to any target, and
// each message arrives at the window's handler as a wxThreadEvent on the main thread (queued with
// wxQueueEvent, so no window is touched from another thread). The target goes before the handler:
// destroying it waits for a post that is still being forwarded, and later posts fail.
#pragma once

#include "Platform/kernel/kernel.h"

#include <wx/event.h>

namespace zorvik {

class CWxMessageTarget {
public:
    // Messages to the target reach HANDLER (not owned; it outlives this object) as wxEVT_THREAD
    // events with id EVENTID: GetInt() the message number, GetExtraLong() the wParam, and the
    // lParam as GetPayload<uintptr_t>().
    CWxMessageTarget(wxEvtHandler* handler, int eventId);
    ~CWxMessageTarget();
    CWxMessageTarget(const CWxMessageTarget&) = delete;
    CWxMessageTarget& operator=(const CWxMessageTarget&) = delete;

    // The id to post to; 0 when the target could not be made.
    zk::TargetId Id() const { return m_id; }

private:
    static void Forward(void* self, const zk::Message& message);

    wxEvtHandler* m_handler;
    int m_eventId;
    zk::TargetId m_id = 0;
};

} // namespace zorvik
