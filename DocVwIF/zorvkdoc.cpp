/*
 * Keeps the entries of a phonebook and moves them between the file, the views and the telephone.
 * Creating and opening both require a logged-in user; opening then takes the header's fields, sets
 * up the character set from the device info and checks the owner before the base class continues.
 * serialCount carries the header's entry count over to ReadBody. Entries are converted on the way
 * in and out, by AddEntry and GetEntryCopy. Every change to the list is made first and announced
 * to the views afterwards, with a hint that says what happened.
 */
#include "DocVwIF/zorvkdoc.h"

#include "Common/errlog.h"
#include "Common/langres.h"
#include "Common/uiface.h"
#include "Common/zorvik.h"
#include "DocVwIF/docsettings.h"
#include "DocVwIF/famdoc.h"
#include "Entries/collate.h"
#include "Platform/framework/filerules.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace zorvik {

namespace {

constexpr uint32_t kCaptionDocument = 61238;
constexpr uint32_t kTextNoUser = 61240;
constexpr uint32_t kTextBadHeader = 61248;
constexpr uint32_t kTextRefused = 61249;
constexpr uint32_t kTextBadDeviceInfo = 61312;
constexpr uint32_t kTextTooManyForTelephone = 61424;
constexpr uint32_t kCaptionWriteTelephone = 61391;

// Six digits "%2.2d%2.2d%2.2d" of three values (each taken modulo 100) and a NUL.
void StampSixDigits(char (&out)[kHeaderStampSize], int a, int b, int c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2.2d%2.2d%2.2d", a % 100, b % 100, c % 100);
    std::memcpy(out, buf, kHeaderStampSize);
}

void ShowDocumentMessage(uint32_t textId) {
    UserInterface().MessageBoxById(kCaptionDocument, textId, MB_OK);
}

} // namespace

// Any language not listed gets code 1. The results lie between 1 and 9, the range for which
// LanguageNameId has consecutive names.
uint8_t LanguageCodeFor(uint16_t primaryLanguage) {
    switch (primaryLanguage) {
    case 0x06:
    case 0x0B:
    case 0x14:
    case 0x1D:
        return 6;
    case 0x07:
        return 2;
    case 0x08:
        return 8;
    case 0x0A:
        return 4;
    case 0x0C:
        return 9;
    case 0x10:
        return 7;
    case 0x13:
        return 3;
    case 0x16:
        return 5;
    default:
        return 1;
    }
}

uint8_t UserLanguageCode() {
    return LanguageCodeFor(GetUserLanguage());
}

// 0 means that the type has no name; GetDocumentInfo then shows an empty string.
uint32_t DeviceTypeNameId(uint8_t type) {
    switch (type) {
    case 'C':
        return 61299;
    case 'D':
        return 61298;
    case 9:
        return 61390;
    default:
        return 0;
    }
}

// The codes 1 to 9 map to 61300 to 61308. Code 0 and everything above 9 have strings of their own.
uint32_t LanguageNameId(uint8_t code) {
    if (code == 0)
        return 61309;
    if (code <= 9)
        return 61300u + (code - 1u);
    return 61394;
}

CZorvikDoc::CZorvikDoc() = default;

CZorvikDoc::~CZorvikDoc() {
    entries.DeleteAll();
}

// The login state is asked again after RunLogin, so a login that did not succeed ends in the
// message and false.
bool CZorvikDoc::EnsureLogin() {
    if (!IsUserLoggedIn())
        UserInterface().RunLogin();
    if (IsUserLoggedIn())
        return true;
    ShowDocumentMessage(kTextNoUser);
    return false;
}

bool CZorvikDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument())
        return false;
    // Must come before the character set is set up, which reads the device info stored here.
    SetDeviceInfo(defaultDeviceInfo);
    charset.Init(deviceInfo);
    if (!EnsureLogin())
        return false;
    CopyCurrentUser(owner);
    originMarkA = 'R';
    originMarkB = 'J';
    std::time_t now = std::time(nullptr);
    std::tm lt{};
    localtime_r(&now, &lt);
    // tm_mon counts from 0, so it is raised by one; tm_year counts from 1900 and is cut to two
    // digits.
    StampSixDigits(createdDate, lt.tm_mday, lt.tm_mon + 1, lt.tm_year);
    StampSixDigits(createdTime, lt.tm_hour, lt.tm_min, lt.tm_sec);
    return true;
}

// Each check returns before the base class is called, so a refused file adds no entries. The owner
// comes last: a file of the current user opens without a question, any other needs its password.
bool CZorvikDoc::OnOpenDocument(const std::string& path) {
    if (!EnsureLogin())
        return false;
    FileHeader h{};
    if (!ReadHeader(path, h)) {
        ShowDocumentMessage(kTextBadHeader);
        return false;
    }
    originMarkA = h[kHeaderMarkAOffset];
    // ReadBody reads this many entries.
    serialCount = GetLE16(&h[kHeaderCountOffset]);
    originMarkB = h[kHeaderMarkBOffset];
    DeviceInfo info{};
    std::memcpy(info.data(), &h[kHeaderDeviceInfoOffset], info.size());
    SetDeviceInfo(info);
    if (!charset.Init(deviceInfo)) {
        ShowDocumentMessage(kTextBadDeviceInfo);
        return false;
    }
    std::memcpy(createdDate, &h[kHeaderDateOffset], kHeaderStampDigits);
    // The terminator is set here instead of being taken from the file, so the stamp always ends
    // after its six digits.
    createdDate[kHeaderStampDigits] = 0;
    std::memcpy(createdTime, &h[kHeaderTimeOffset], kHeaderStampDigits);
    createdTime[kHeaderStampDigits] = 0;
    owner = DecodeOwnerRecord(&h[kHeaderOwnerOffset]);
    if (OwnerMatchesCurrentUser(owner) || QueryOwnerPassword(owner))
        return CDocument::OnOpenDocument(path);
    ShowDocumentMessage(kTextRefused);
    return false;
}

bool CZorvikDoc::OnSaveDocument(const std::string& path) {
    // A save that fails leaves the owner as it was, so that a later save under the document's
    // own path does not hand the file to someone else.
    const CUserRecord previousOwner = owner;
    if (SaveWithOwnerUpdate(path))
        return true;
    owner = previousOwner;
    return false;
}

// Under a new path the current user becomes the owner, or has the password form renewed if already
// the owner. Under the document's own path only the owner's record is refreshed; when someone else
// saves there, the file keeps its owner.
bool CZorvikDoc::SaveWithOwnerUpdate(const std::string& path) {
    CUserRecord current;
    if (CopyCurrentUser(current)) {
        // Any spelling of the document's own path is its own path.
        const bool newPath = !SamePath(path, GetPathName());
        const bool sameUser = SameUserName(owner, current);
        if (newPath) {
            if (!sameUser)
                owner = current;
            else
                CopyPasswordForm(owner, current);
            SetOwnerProtection(owner, FilePasswordsEnabled());
        } else if (sameUser) {
            SetOwnerProtection(owner, FilePasswordsEnabled());
            CopyPasswordForm(owner, current);
        }
    }
    serialCount = static_cast<uint16_t>(GetEntryCount() & 0xFFFF);
    return CDocument::OnSaveDocument(path);
}

FileHeader CZorvikDoc::BuildHeader() const {
    FileHeader h{};
    PutLE16(&h[kHeaderFormatOffset], kHeaderFormatWord);
    std::memcpy(&h[kHeaderDateOffset], createdDate, kHeaderStampSize);
    std::memcpy(&h[kHeaderTimeOffset], createdTime, kHeaderStampSize);
    PutLE16(&h[kHeaderCountOffset], static_cast<uint16_t>(GetEntryCount() & 0xFFFF));
    h[kHeaderMarkAOffset] = originMarkA;
    h[kHeaderMarkBOffset] = originMarkB;
    EncodeOwnerRecord(owner, &h[kHeaderOwnerOffset]);
    std::memcpy(&h[kHeaderDeviceInfoOffset], deviceInfo.data(), deviceInfo.size());
    // Runs after all fields are in place; a field of this range written later would stay
    // unscrambled.
    ScrambleBytes(&h[kScrambledStart], &h[kScrambledStart], kScrambledLength);
    return h;
}

// Only the header is handled here. When loading it is merely skipped, because OnOpenDocument has
// already taken its fields.
void CZorvikDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The header holds a 16-bit count: a larger phonebook cannot be written without losing
        // entries on the next open.
        if (GetEntryCount() > 0xFFFF) {
            ar.SetError();
            return;
        }
        FileHeader h = BuildHeader();
        if (!WriteHeader(ar.GetFile(), h))
            ar.SetError();
    } else {
        SkipHeader(ar.GetFile());
    }
}

// Entries are appended unsorted and sorted once at the end, which spares a search for the place of
// each. If entry 3 cannot be read, entries 0 to 2 are kept and serialCount becomes 3.
void CZorvikDoc::ReadBody(CArchive& ar) {
    for (int i = 0; i < serialCount; ++i) {
        std::unique_ptr<CPBEntry> e = CreateEntry();
        if (!e->SerializeData(ar)) {
            serialCount = static_cast<uint16_t>(i);
            break;
        }
        AddEntry(std::move(e), 0, false);
    }
    entries.SortByName(true);
    UpdateAllViews(nullptr, kHintEntriesReordered);
}

void CZorvikDoc::WriteBody(CArchive& ar) {
    // Stops at the first error, so nothing more is written after a failed entry.
    for (int i = 0; i < entries.GetSize() && !ar.HasError(); ++i)
        if (!entries[i]->SerializeData(ar))
            ar.SetError();
}

// A file shorter than BYTES counts as a failure.
bool CZorvikDoc::ReadFilePrefix(const std::string& path, uint8_t* out, size_t bytes) {
    CDiskFile f;
    return f.Open(path, CDiskFile::modeRead) && f.Read(out, bytes) == bytes;
}

// Mode 1 and mode 2 convert the entry, any other mode takes it as it is. The conversion comes
// first so that the comparison below sees the form that is stored.
int CZorvikDoc::AddEntry(std::unique_ptr<CPBEntry> entry, int mode, bool sorted) {
    if (mode == 1)
        entry->ToDevice(&charset);
    else if (mode == 2)
        entry->OemToDevice(&charset);
    int index;
    if (!sorted || entries.IsEmpty()) {
        index = entries.Add(std::move(entry));
    } else {
        index = entries.GetSize();
        // Finds the first entry that sorts after the new one, which needs a list already in
        // ascending name order. An equal name goes behind the existing ones: B added to A, B, C
        // gets index 2.
        for (int k = 0; k < entries.GetSize(); ++k) {
            if (entry->CompareForSort(*entries[k]) < 0) {
                index = k;
                break;
            }
        }
        entries.InsertAt(index, std::move(entry));
    }
    SetModifiedFlag();
    // The hint points to a local variable, so a view may read it only during the call.
    UpdateAllViews(nullptr, kHintEntryAdded, &index);
    return index;
}

int CZorvikDoc::AddCopy(const CPBEntry& pcEntry) {
    std::unique_ptr<CPBEntry> n = CreateEntry();
    n->Assign(pcEntry);
    return AddEntry(std::move(n), 1, false);
}

int CZorvikDoc::AddCopyDevice(const CPBEntry& deviceEntry) {
    return AddEntry(CopyDeviceEntry(deviceEntry), 0, false);
}

int CZorvikDoc::AddCopyDeviceSorted(const CPBEntry& deviceEntry) {
    return AddEntry(CopyDeviceEntry(deviceEntry), 0, true);
}

void CZorvikDoc::RemoveEntry(int index) {
    if (index < 0 || index >= entries.GetSize())
        return;
    entries.RemoveAt(index);
    SetModifiedFlag();
    // The index is the place the entry had before it was removed; the views use it to move their
    // selection.
    UpdateAllViews(nullptr, kHintEntryRemoved, &index);
}

void CZorvikDoc::RemoveAllEntries() {
    entries.DeleteAll();
    SetModifiedFlag();
    UpdateAllViews(nullptr, kHintAllEntriesRemoved);
}

// Names have their own sort; other fields are compared by collation, with the Greek flag read once
// before sorting. A new order does not set the modified flag.
void CZorvikDoc::SortEntries(int field, bool ascending) {
    if (field == 0) {
        entries.SortByName(ascending);
    } else {
        const bool greek = charset.IsGreek();
        entries.Sort(
            0, entries.GetSize() - 1,
            [field, greek](const CPBEntry& a, const CPBEntry& b) {
                return CollateCompare(a.GetField(field), b.GetField(field), greek);
            },
            ascending);
    }
    UpdateAllViews(nullptr, kHintEntriesReordered);
}

// The pointer still belongs to the document and is no longer valid once the entry is removed.
// Callers rely on null for an index out of range, -1 included.
CPBEntry* CZorvikDoc::GetEntry(int index) const {
    return index >= 0 && index < entries.GetSize() ? entries[index] : nullptr;
}

// Only the copy is converted to PC text; the stored entry keeps its form. On false the destination
// is untouched.
bool CZorvikDoc::GetEntryCopy(int index, CPBEntry& destination) const {
    CPBEntry* e = GetEntry(index);
    if (!e)
        return false;
    destination.Assign(*e);
    destination.ToPc();
    return true;
}

// ConvertFrom does the conversion, hence mode 0 when adding. If no entry can be made, those added
// so far remain.
void CZorvikDoc::ImportFromOtherFamily(const CZorvikDoc& source) {
    for (int i = 0; i < source.GetEntryCount(); ++i) {
        std::unique_ptr<CPBEntry> n = CreateEntry();
        if (!n) {
            ZORVIK_REPORT_ERROR(5);
            return;
        }
        n->ConvertFrom(*source.GetEntry(i));
        AddEntry(std::move(n), 0, false);
    }
}

std::string CZorvikDoc::GetDisplayName() const {
    return GetPathName().empty() ? GetTitle() : GetPathName();
}

std::string CZorvikDoc::GetCreatedDate() const {
    char buf[16];
    // Each "%.2s" takes two characters of the stamp, so "050324" is shown as "05.03.24".
    std::snprintf(buf, sizeof buf, "%.2s.%.2s.%.2s", createdDate, createdDate + 2, createdDate + 4);
    return buf;
}

std::string CZorvikDoc::GetCreatedTime() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2s:%.2s:%.2s", createdTime, createdTime + 2, createdTime + 4);
    return buf;
}

DocumentInfo CZorvikDoc::GetDocumentInfo() const {
    DocumentInfo info;
    info.title = GetTitle();
    info.ownerName = OwnerName(owner);
    info.entryCount = std::to_string(static_cast<unsigned>(GetEntryCount()));
    uint32_t typeId = DeviceTypeNameId(GetDeviceType());
    info.deviceTypeName = typeId ? LoadResString(typeId) : std::string();
    info.languageName = LoadResString(LanguageNameId(GetLanguage()));
    info.createdDate = GetCreatedDate();
    info.createdTime = GetCreatedTime();
    info.protection = LoadResString(IsOwnerProtected(owner) ? 61310 : 61311);
    return info;
}

void CZorvikDoc::WriteToTelephone() {
    CDocTemplate* tmpl = ChooseTemplate(kCaptionWriteTelephone, kPreselectedDownload);
    if (!tmpl)
        return;
    CZorvikDoc* d = this;
    // A template of another family gets a temporary document with converted entries; with the
    // document's own template this document is sent directly.
    if (tmpl != GetDocTemplate()) {
        d = dynamic_cast<CZorvikDoc*>(CreateFamilyDocument(tmpl));
        if (!d)
            return;
        d->ImportFromOtherFamily(*this);
    }
    // The question is asked only when the capacity check fails because of too many entries. Any
    // other failure ends without a transfer.
    if (d->CheckCapacityForWrite() ||
        (d->transferStatus == kTransferStatusTooMany &&
         UserInterface().MessageBoxById(0, kTextTooManyForTelephone, MB_YESNO | MB_ICONQUESTION) ==
             IDYES)) {
        // The transfer itself is the transfer dialog's work, reached through the user interface.
        UserInterface().RunTransfer(*d, true);
    }
    // Only the temporary document is discarded; this one stays open.
    if (d != this)
        DiscardFamilyDocument(tmpl, d);
}

} // namespace zorvik
