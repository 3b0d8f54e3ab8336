#include "Comm/transfer.h"

#include "Comm/briscacomm.h"
#include "Comm/lumetracomm.h"
#include "Common/errlog.h"
#include "Common/langres.h"
#include "Common/settings.h"
#include "DocVwIF/briscadoc.h"
#include "DocVwIF/lumetradoc.h"

namespace zorvik {
namespace {

// "%lu" in TEXT replaced by A, then B.
std::string FormatCounts(const std::string& text, uint32_t a, uint32_t b) {
    const uint32_t values[2] = {a, b};
    std::string out;
    int used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (used < 2 && text.compare(i, 3, "%lu") == 0) {
            out += std::to_string(values[used++]);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string SettingText(const CSetting* setting, const char* fallback) {
    return setting ? setting->ReadText() : std::string(fallback);
}

// The path the serial port library opens for the port name PORT.
std::string DevicePath(const std::string& port) {
    return "\\\\.\\" + port;
}

} // namespace

CTransfer::CTransfer(CDocument& doc, bool write, CTransferView& view)
    : doc_(doc), write_(write), view_(view) {}

CTransfer::~CTransfer() {
    JoinTeardown();
    if (channel_)
        channel_->Teardown();
}

void CTransfer::JoinTeardown() {
    if (teardown_.joinable())
        teardown_.join();
}

std::unique_ptr<CComm> CTransfer::MakeChannel(const CDocument& doc) {
    if (dynamic_cast<const CBriscaDoc*>(&doc))
        return std::make_unique<CBriscaComm>();
    if (dynamic_cast<const CLumetraDoc*>(&doc))
        return std::make_unique<CLumetraComm>();
    return nullptr;
}

std::string CTransfer::PortPathFor(const CZorvikDoc& doc) {
    const std::string port = doc.IsLumetra() ? SettingText(g_setLumetraCommPort, "COM2")
                                             : SettingText(g_setBriscaCommPort, "COM1");
    return DevicePath(port);
}

uint32_t CTransfer::FailureTextId(int result) {
    switch (result) {
    case kCommResultFailed:
        return kTextTransferFailed;
    case kCommResultEndedByPhone:
        return kTextTransferEndedByPhone;
    case kCommResultWrongFamily:
        return kTextTransferWrongFamily;
    default:
        return 0;
    }
}

std::string CTransfer::ProgressText(uint32_t done, uint32_t total) {
    return FormatCounts(LoadResString(kTextProgressOf), done, total);
}

void CTransfer::ShowWorking() {
    view_.ShowStatus(LoadResString(write_ ? kTextWriting : kTextReading));
}

bool CTransfer::Prepare() {
    result_ = kCommResultFailed;
    auto* doc = dynamic_cast<CZorvikDoc*>(&doc_);
    if (!doc || (!dynamic_cast<CBriscaDoc*>(doc) && !dynamic_cast<CLumetraDoc*>(doc)))
        return false;
    portPath_ = port_.empty() ? PortPathFor(*doc) : DevicePath(port_);
    channel_ = MakeChannel(doc_);
    if (!channel_) {
        ZORVIK_REPORT_ERROR(kErrorNoChannel);
        return false;
    }
    if (doc->IsLumetra())
        ShowWorking();
    else
        view_.ShowStatus(LoadResString(kTextWaitingForBrisca));
    return true;
}

bool CTransfer::Begin(zk::TargetId target) {
    finished_ = false;
    target_ = target;
    if (!channel_ ||
        !channel_->Create(portPath_, !write_, dynamic_cast<CZorvikDoc*>(&doc_), target)) {
        result_ = kCommResultFailed;
        return false;
    }
    channel_->Start();
    return true;
}

bool CTransfer::OnNotify() {
    CCommMsg m;
    // The finished message is the worker's last; a notification during the teardown has none.
    if (!channel_ || tearingDown_ || finished_ || !channel_->ReadDialogMessage(m))
        return false;
    switch (m.type) {
    case kCommMsgProgress:
        view_.ShowProgress(m.Value(0), m.Value(1));
        view_.ShowStatus(LoadResString(write_ ? kTextEntriesSent : kTextEntriesReceived));
        return false;
    case kCommMsgFinished:
        finishedResult_ = static_cast<int32_t>(m.Value(0));
        tearingDown_ = true;
        teardown_ = std::thread([this] {
            channel_->Teardown();
            if (!zk::PostMessage(target_, kTransferTornDownMessage, 0, 0))
                ZORVIK_REPORT_SYSTEM_ERROR(6, zk::GetLastError());
        });
        return false;
    case kCommMsgTypeText:
        view_.ShowHeading(m.Text());
        ShowWorking();
        return false;
    case kCommMsgHeading:
        view_.ShowHeading(m.Text());
        return false;
    default:
        return false;
    }
}

bool CTransfer::OnMessage(uint32_t message) {
    if (message == kCommNotifyMessage)
        return OnNotify();
    if (message == kTransferTornDownMessage)
        return OnTornDown();
    return false;
}

bool CTransfer::OnTornDown() {
    if (!tearingDown_)
        return false;
    JoinTeardown();
    tearingDown_ = false;
    finished_ = true;
    result_ = finishedResult_;
    if (result_ == kCommResultOk || result_ == kCommResultStopped)
        return true;
    view_.Beep();
    if (const uint32_t text = FailureTextId(result_))
        view_.ShowStatus(LoadResString(text));
    return false;
}

bool CTransfer::Cancel() {
    if (finished_)
        return true;
    if (tearingDown_) {
        // The worker has told its end: the teardown is finished here, and the dialog ends
        // with the result as after the end.
        OnTornDown();
        return true;
    }
    if (channel_)
        channel_->Stop();
    return false;
}

int CTransfer::RunHeadless(const std::function<bool()>& stop, uint32_t pollMs) {
    if (!Prepare())
        return result_;
    const zk::TargetId target = zk::CreateMessageTarget();
    if (!target || !Begin(target)) {
        if (target)
            zk::DestroyMessageTarget(target);
        return result_;
    }
    bool cancelled = false;
    for (;;) {
        zk::Message msg{};
        if (zk::GetMessage(&msg, pollMs) && msg.target == target) {
            OnMessage(msg.message);
            if (finished_)
                break;
        }
        if (!cancelled && stop && stop()) {
            cancelled = true;
            Cancel();
        }
    }
    zk::DestroyMessageTarget(target);
    return result_;
}

} // namespace zorvik
