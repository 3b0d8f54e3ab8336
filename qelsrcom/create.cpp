// QelSerialCommCreate: checks, the port, the buffers, kernel objects, FIFOs and the I/O thread.
#include "qelsrcom/destroy.h"
#include "qelsrcom/iothread.h"
#include "qelsrcom/lineconfig.h"
#include "qelsrcom/paramblock.h"
#include "qelsrcom/portopen.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <sys/stat.h>

namespace qelsrcom {
namespace {

constexpr uint32_t kModeBits = QELSRCOM_SUPPORTED_MODES;
// The six low part bits: Build passes no others to ApplyLineSettings, while ApplyOtherParts gets
// the whole mask.
constexpr uint32_t kLineParts = 0x3F;
constexpr size_t kFifoNameTail = 20;

bool ContainsUsb(const std::string& name) {
    std::string upper(name);
    // The parameter is unsigned char because toupper is undefined for negative values other than
    // EOF.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    return upper.find("USB") != std::string::npos;
}

// "SerComm:" + the name after its last backslash (its last 20 characters) + ":" + DIRECTION.
std::string FifoName(const std::string& portName, const char* direction) {
    // Splits at backslashes only: "\\.\COM3" gives the tail "COM3", while "/dev/ttyUSB0" stays
    // whole with its 12 characters.
    size_t slash = portName.rfind('\\');
    std::string tail = slash == std::string::npos ? portName : portName.substr(slash + 1);
    if (tail.size() > kFifoNameTail)
        tail = tail.substr(tail.size() - kFifoNameTail);
    return "SerComm:" + tail + ":" + direction;
}

QelSerialCommHandle Fail(uint32_t code) {
    zk::SetLastError(code);
    return nullptr;
}

// Steps after the object exists; the code of the first failure, or 0.
uint32_t Build(SerialComm& c, const QelSerialCommAdoptPair* adopt, uint32_t parts) {
    // A failure leaves what was made so far in c. The caller passes c to ReleaseObject, which
    // tests the port, timer and FIFOs for null and so copes with a stop at any step.
    uint32_t error = 0;
    if (adopt)
        c.port = zk::serial::AdoptPort(adopt->descriptor, c.name, &error);
    else
        c.port = OpenPortByName(c.name, c.readWrite, &error);
    if (!c.port)
        return adopt ? QELSRCOM_E_NAME : QELSRCOM_E_PORT;
    if (c.readWrite) {
        // A last error of 0 must not be returned here, as the caller would take it for success;
        // QELSRCOM_E_PORT stands in.
        if (!ConfigureQueues(c))
            return zk::GetLastError() ? zk::GetLastError() : QELSRCOM_E_PORT;
        uint8_t block[QELSRCOM_PB_LENGTH];
        std::copy(c.params, c.params + QELSRCOM_PB_LENGTH, block);
        if (uint32_t e = ApplyLineSettings(c, parts & kLineParts, block))
            return e;
    }
    uint32_t m = c.maxMessage;
    // One type byte and up to m body bytes, the same m + 1 as the FIFOs' maximum length, so the
    // longest command fits.
    c.commandBuffer.assign(m + 1, 0);
    c.decodeBuffer.assign(m + 1, 0);
    c.readBuffer.assign(c.bufferSize, 0);
    c.writeBuffer.assign(c.bufferSize, 0);
    c.stopEvent.reset(zk::CreateEvent(false, false));
    c.requestEvent.reset(zk::CreateEvent(false, false));
    c.doneEvent.reset(zk::CreateEvent(false, false));
    c.syncMutex.reset(zk::CreateMutex(false));
    if (!c.stopEvent || !c.requestEvent || !c.doneEvent || !c.syncMutex)
        return QELSRCOM_E_RESOURCES;
    c.pollTimer = QelTimerCreate(QELTIMER_MODE_PERIODIC);
    if (!c.pollTimer)
        return QELSRCOM_E_RESOURCES;
    // Equals 4 * (m + 1) + 8: four messages of the longest length and 8 bytes towards their length
    // prefixes. With m = 100 that is 412 = 404 + 8.
    uint32_t capacity = 4 * m + 12;
    c.resultFifo = QelSFifoCreate(0, capacity, m + 1, nullptr);
    c.commandFifo = QelSFifoCreate(QELSFIFO_MODE_SIGNAL_ONCE, capacity, m + 1, nullptr);
    if (!c.resultFifo || !c.commandFifo)
        return QELSRCOM_E_RESOURCES;
    // Borrowed from the FIFO, which keeps owning it: valid as long as the FIFO lives and not to be
    // closed here.
    c.commandEvent = static_cast<zk::Handle>(QelSFifoGetEventHandle(c.commandFifo));
    if (!c.commandEvent)
        return QELSRCOM_E_RESOURCES;
    // Kept in c so that the pointers handed over outlive the FIFOs, which ReleaseObject destroys
    // before it deletes c.
    c.commandFifoName = FifoName(c.name, "-->TX");
    c.resultFifoName = FifoName(c.name, "<--RX");
    QelSFifoDiagSetName(c.commandFifo, c.commandFifoName.c_str());
    QelSFifoDiagSetName(c.resultFifo, c.resultFifoName.c_str());
    // Made last and suspended, so no failure in Build leaves a thread behind that could use an
    // object being released.
    c.thread.reset(zk::CreateThread(IoThreadMain, &c, zk::kCreateSuspended, &c.threadId));
    if (!c.thread)
        return QELSRCOM_E_RESOURCES;
    return 0;
}

} // namespace
} // namespace qelsrcom

using namespace qelsrcom;

extern "C" QELSRCOM_API QelSerialCommHandle QelSerialCommCreate(uint32_t mode,
                                                                QelSerialCommCreateRecord* record) {
    if ((mode & ~kModeBits) || (mode & 3) == 0)
        return Fail(QELSRCOM_E_MODE);
    if (!record || !record->port)
        return Fail(QELSRCOM_E_NAME);
    bool adopt = mode & QELSRCOM_MODE_ADOPT;
    const QelSerialCommAdoptPair* pair = nullptr;
    std::string name;
    if (adopt) {
        pair = static_cast<const QelSerialCommAdoptPair*>(record->port);
        struct stat st;
        // fstat fails for a descriptor that is not open; files, pipes and sockets are refused as
        // they are not character devices.
        if (pair->descriptor < 0 || fstat(pair->descriptor, &st) != 0 || !S_ISCHR(st.st_mode))
            return Fail(QELSRCOM_E_NAME);
        name = pair->displayName ? pair->displayName : "Unknown";
    } else {
        name = static_cast<const char*>(record->port);
        if (name.empty())
            return Fail(QELSRCOM_E_NAME);
    }
    uint32_t parts = adopt ? QELSRCOM_PARTS_ADOPT : QELSRCOM_PARTS_ALL;
    const uint8_t* block = record->parameterBlock;
    if (!block)
        return Fail(QELSRCOM_E_BLOCK_SIZE);
    // Checked before the object exists, so a bad block is refused without opening the port.
    if (uint32_t e = ValidateBlock(block, parts, true, record->maxMessageLength))
        return Fail(e);

    auto owned = std::make_unique<SerialComm>();
    SerialComm& c = *owned;
    c.mode = mode & 3;
    c.adopted = adopt;
    c.readWrite = c.mode != QELSRCOM_MODE_STATUS_ONLY;
    c.maxMessage = record->maxMessageLength;
    c.bufferSize = record->bufferSize;
    c.name = name;
    c.usb = ContainsUsb(name);
    CopyWholeBlock(c.params, block);

    // Ownership is given up first because ReleaseObject deletes the object itself; the unique_ptr
    // would otherwise free it a second time.
    if (uint32_t e = Build(c, pair, parts)) {
        ReleaseObject(owned.release());
        return Fail(e);
    }
    record->commandFifo = c.commandFifo;
    record->resultFifo = c.resultFifo;
    c.status = c.pending = c.lastReported = 0;
    // Set once Build has succeeded; ReleaseObject and QelSerialCommDestroy clear it again to end
    // the object's validity.
    c.tag.store(kObjectTag, std::memory_order_relaxed);
    uint8_t initial[QELSRCOM_PB_LENGTH];
    std::copy(c.params, c.params + QELSRCOM_PB_LENGTH, initial);
    ApplyOtherParts(c, parts, initial, true);
    zk::SetThreadPriority(c.thread.get(), zk::kThreadPriorityHighest);
    // From here the I/O thread works on c too, so the status words, the tag and the remaining
    // parameters have to be in place before.
    zk::ResumeThread(c.thread.get());
    return ToHandle(owned.release());
}
