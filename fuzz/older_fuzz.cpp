// Fuzzes the readers of the older tool's files, both forms into both families: any bytes end in
// one outcome, never a crash; the record form never adds more than 2000 entries. The owner record
// of a record-form input is replaced by one whose password the fuzzer's interface knows, so that
// the class table and the records are read.
#include "fuzz/fuzzenv.h"

#include "DocVwIF/briscadoc.h"
#include "DocVwIF/lumetradoc.h"
#include "ImportExport/olderlines.h"
#include "ImportExport/olderrecords.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kOwnerPassword = "fuzz";

// Answers every password query with the owner's password.
class COwnerUi : public zorvik::fuzz::CSilentUi {
public:
    bool AskPassword(const std::string&, std::string& password) override {
        password = kOwnerPassword;
        return true;
    }
};

std::string g_input;

bool WriteInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(g_input.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

template <class Doc> void Import(bool records) {
    Doc doc;
    if (!doc.OnNewDocument())
        std::abort();
    zorvik::CImportLog log;
    log.Reset(g_input);
    const uint16_t result = records ? zorvik::ReadOlderRecords(doc, g_input, log)
                                    : zorvik::ReadOlderLines(doc, g_input, log);
    const bool failed = result == zorvik::kImportFailed;
    if (log.ClosingMessage() == 0 ||
        failed == (log.ClosingMessage() == zorvik::kMsgOlderImported) ||
        (records && doc.GetEntryCount() > static_cast<int>(zorvik::kOlderRecordsMax)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string dir = zorvik::fuzz::MakeWorkDir();
    static COwnerUi ui;
    zorvik::SetUserInterface(&ui);
    g_input = dir + "/input";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!WriteInput(data, size))
        return 0;
    Import<zorvik::CLumetraDoc>(false);
    Import<zorvik::CBriscaDoc>(false);
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size >= zorvik::kOlderRecordsHeaderSize) {
        zorvik::CUserRecord owner;
        owner.SetName("owner");
        owner.SetPasswordForm(zorvik::OlderToolPasswordForm(kOwnerPassword));
        const auto stored = zorvik::EncodeUserRecord(owner);
        bytes.replace(zorvik::kOlderRecordsOwnerOffset, stored.size(),
                      reinterpret_cast<const char*>(stored.data()), stored.size());
    }
    if (!WriteInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        return 0;
    Import<zorvik::CLumetraDoc>(true);
    Import<zorvik::CBriscaDoc>(true);
    return 0;
}
