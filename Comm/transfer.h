// One telephone transfer as the transfer dialog runs it, without the window: the channel chosen
// by the document's family, the port from the family's setting, the start of the worker, the
// worker's messages turned into what the dialog shows, the stop, and the result code with the
// text it maps to. The dialog implements CTransferView with its controls; the command line and
// the tests run a transfer headless on the calling thread.
#pragma once

#include "Comm/comm.h"

#include "Platform/kernel/kernel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace zorvik {

class CDocument;
class CZorvikDoc;

// Texts of the transfer dialog.
inline constexpr uint32_t kTextTransferFailed = 61326;       // -10
inline constexpr uint32_t kTextTransferEndedByPhone = 61327; // -11
inline constexpr uint32_t kTextTransferWrongFamily = 61328;  // -12
inline constexpr uint32_t kTextWriting = 61329;
inline constexpr uint32_t kTextReading = 61330;
inline constexpr uint32_t kTextEntriesReceived = 61331;
inline constexpr uint32_t kTextEntriesSent = 61332;
inline constexpr uint32_t kTextProgressOf = 61393; // "%lu of %lu"
inline constexpr uint32_t kTextWaitingForBrisca = 61398;
// The error id of a channel object that cannot be made.
inline constexpr int kErrorNoChannel = 5;
// Posted to the transfer's target once the channel of a finished transfer has been torn down.
inline constexpr uint32_t kTransferTornDownMessage = 1067;

// What the transfer window shows.
class CTransferView {
public:
    virtual ~CTransferView() = default;
    virtual void ShowHeading(const std::string& text) { (void)text; }
    virtual void ShowStatus(const std::string& text) { (void)text; }
    // Reading: the number of entries received; writing: the position DONE of TOTAL.
    virtual void ShowProgress(uint32_t done, uint32_t total) {
        (void)done;
        (void)total;
    }
    // The warning beep of a failed transfer.
    virtual void Beep() {}
};

class CTransfer {
public:
    // A transfer of DOC: WRITE into the telephone, else read the telephone into DOC.
    CTransfer(CDocument& doc, bool write, CTransferView& view);
    ~CTransfer();
    CTransfer(const CTransfer&) = delete;
    CTransfer& operator=(const CTransfer&) = delete;

    // The channel of DOC's family (null for a document of neither family).
    static std::unique_ptr<CComm> MakeChannel(const CDocument& doc);
    // "\\.\" followed by the port name of the family's setting.
    static std::string PortPathFor(const CZorvikDoc& doc);
    // The status text id of a failure result (-10, -11, -12); 0 for the others.
    static uint32_t FailureTextId(int result);
    // "DONE of TOTAL" from string 61393.
    static std::string ProgressText(uint32_t done, uint32_t total);

    // Chooses the channel and the first status text. False for a document of neither family
    // or a channel that cannot be made (reported): the result is then -10.
    bool Prepare();
    // The dialog's start: creates the channel with TARGET for the notifications and starts the
    // worker. False when the channel cannot be set up: the dialog ends with -10.
    bool Begin(zk::TargetId target);
    // One notification: reads one worker message and shows it. True when the dialog ends now
    // (the transfer finished with 0 or -1). The finished message starts the channel's teardown
    // on a thread of its own (the worker still ends its closing pause, which the caller's
    // thread does not wait for); its end is posted to the target as kTransferTornDownMessage.
    bool OnNotify();
    // The end of that teardown: the result is shown (a failure's beep and text). True when
    // the dialog ends now (0 or -1).
    bool OnTornDown();
    // A message posted to the target given to Begin: OnNotify for kCommNotifyMessage, OnTornDown
    // for kTransferTornDownMessage, false for any other. True when the dialog ends now.
    bool OnMessage(uint32_t message);
    // The user's cancel: true when the dialog ends now (after the end, with the result kept;
    // during the teardown, once it is done); before that the worker is told to stop and the
    // dialog stays open.
    bool Cancel();

    // The port name PORT (as the family's setting holds it) used in place of the setting; empty:
    // the setting. Set before Prepare.
    void SetPort(std::string port) { port_ = std::move(port); }

    bool Finished() const { return finished_; }
    // Between the finished message and the end of the channel's teardown.
    bool TearingDown() const { return tearingDown_; }
    int Result() const { return result_; }
    const std::string& PortPath() const { return portPath_; }

    // The whole transfer on the calling thread: Prepare, Begin, then the notifications until
    // the end; STOP is asked every POLLMS milliseconds and cancels the transfer once it
    // answers true. A failure ends the run at once with its result.
    int RunHeadless(const std::function<bool()>& stop = {}, uint32_t pollMs = 50);

private:
    void ShowWorking();
    void JoinTeardown();

    CDocument& doc_;
    bool write_;
    CTransferView& view_;
    std::unique_ptr<CComm> channel_;
    zk::TargetId target_ = 0;
    // The teardown after the finished message, and the result that message carried.
    std::thread teardown_;
    bool tearingDown_ = false;
    int finishedResult_ = kCommResultFailed;
    std::string port_;
    std::string portPath_;
    bool finished_ = false;
    int result_ = kCommResultFailed;
};

} // namespace zorvik
