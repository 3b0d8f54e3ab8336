#include "Common/msgtarget_wx.h"

namespace zorvik {

CWxMessageTarget::CWxMessageTarget(wxEvtHandler* handler, int eventId)
    : m_handler(handler), m_eventId(eventId) {
    m_id = zk::CreateCallbackTarget(&CWxMessageTarget::Forward, this);
}

CWxMessageTarget::~CWxMessageTarget() {
    if (m_id)
        zk::DestroyMessageTarget(m_id);
}

void CWxMessageTarget::Forward(void* self, const zk::Message& message) {
    auto* target = static_cast<CWxMessageTarget*>(self);
    auto* event = new wxThreadEvent(wxEVT_THREAD, target->m_eventId);
    event->SetInt(static_cast<int>(message.message));
    event->SetExtraLong(static_cast<long>(message.wParam));
    event->SetPayload(message.lParam);
    wxQueueEvent(target->m_handler, event);
}

} // namespace zorvik
