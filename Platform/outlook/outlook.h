// The contact store in the shape of the Outlook object model the contact import talks to: an
// application object, its "MAPI" namespace, folders with names, default item types, sub-folders
// and items, and the properties of contact items. The store is a directory tree of vCard files
// (the vdir layout of CardDAV sync tools): a directory is a folder, each vCard in a .vcf file a
// contact item (a file with several vCards gives several items), a vCard of KIND:group a
// distribution list, and every other file an item of another kind. Text is UTF-8.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// The root of the store: $ZORVIK_CONTACTS, else ~/.local/share/contacts.
inline constexpr const char* kEnvContacts = "ZORVIK_CONTACTS";
std::string ContactStoreDirectory();

// Interface identifiers a failing call names.
inline constexpr const char* kIidFolders = "{00063040-0000-0000-C000-000000000046}";
inline constexpr const char* kIidMAPIFolder = "{00063006-0000-0000-C000-000000000046}";
inline constexpr const char* kIidItems = "{00063041-0000-0000-C000-000000000046}";

// Default item types of folders (Outlook's values).
enum OlItemType : int {
    olMailItem = 0,
    olAppointmentItem = 1,
    olContactItem = 2,
    olTaskItem = 3,
    olJournalItem = 4,
    olNoteItem = 5,
    olPostItem = 6,
    olDistributionListItem = 7,
};

// A failing call on the store: the system error code and the interface of the object concerned.
class COutlookError : public std::runtime_error {
public:
    COutlookError(int code, const char* iid, const std::string& what)
        : std::runtime_error(what), code_(code), iid_(iid) {}
    int Code() const { return code_; }
    const char* Iid() const { return iid_; }

private:
    int code_;
    const char* iid_;
};

// The contact properties, in the order of the import's field table; LastName follows, which the
// table does not name.
enum class ContactProperty : int {
    FullName,
    FirstName,
    MiddleName,
    Suffix,
    Title,
    CompanyName,
    Department,
    JobTitle,
    BusinessAddress,
    BusinessAddressCity,
    BusinessAddressCountry,
    BusinessAddressPostalCode,
    BusinessAddressPostOfficeBox,
    BusinessAddressState,
    BusinessAddressStreet,
    HomeAddress,
    HomeAddressCity,
    HomeAddressCountry,
    HomeAddressPostalCode,
    HomeAddressPostOfficeBox,
    HomeAddressState,
    HomeAddressStreet,
    OtherAddress,
    OtherAddressCity,
    OtherAddressCountry,
    OtherAddressPostalCode,
    OtherAddressPostOfficeBox,
    OtherAddressState,
    OtherAddressStreet,
    User1,
    User2,
    User3,
    User4,
    Email1Address,
    Email1DisplayName,
    Email2Address,
    Email2DisplayName,
    Email3Address,
    Email3DisplayName,
    BusinessFaxNumber,
    HomeFaxNumber,
    AssistantTelephoneNumber,
    BusinessTelephoneNumber,
    Business2TelephoneNumber,
    HomeTelephoneNumber,
    Home2TelephoneNumber,
    CompanyMainTelephoneNumber,
    PrimaryTelephoneNumber,
    TelexNumber,
    MobileTelephoneNumber,
    PagerNumber,
    ISDNNumber,
    RadioTelephoneNumber,
    OtherFaxNumber,
    OtherTelephoneNumber,
    BillingInformation,
    Profession,
    OfficeLocation,
    Birthday,
    Hobby,
    Initials,
    InternetFreeBusyAddress,
    Anniversary,
    Categories,
    Children,
    Account,
    CustomerID,
    AssistantName,
    Body,
    OrganizationalIDNumber,
    Spouse,
    GovernmentIDNumber,
    Mileage,
    NickName,
    Language,
    WebPage,
    LastName,
};
inline constexpr int kContactPropertyCount = static_cast<int>(ContactProperty::LastName) + 1;

// A calendar date; year 0 when the vCard gives none.
struct ContactDate {
    int year = 0, month = 0, day = 0;
};

// The properties of one contact.
class CContactItem {
public:
    // The text of P; nothing when the contact has no such value (Outlook's null). Birthday and
    // Anniversary give their dates as YYYY-MM-DD.
    const std::optional<std::string>& Get(ContactProperty p) const {
        return text_[static_cast<int>(p)];
    }
    // Birthday or Anniversary.
    std::optional<ContactDate> GetDate(ContactProperty p) const;

    void Set(ContactProperty p, std::string value) {
        text_[static_cast<int>(p)] = std::move(value);
    }

private:
    std::array<std::optional<std::string>, kContactPropertyCount> text_;
};

// One item of a folder.
class COutlookItem {
public:
    enum class Kind { vcard, other, unreadable };

    COutlookItem(Kind kind, std::string path, std::shared_ptr<const std::string> content = {},
                 std::string_view card = {}, int error = 0)
        : kind_(kind), path_(std::move(path)), content_(std::move(content)), card_(card),
          error_(error) {}

    // The contact, or nothing for items of other kinds (distribution lists among them); read
    // afresh by each call.
    std::unique_ptr<CContactItem> QueryContact() const;
    // Whether the item is a distribution list.
    bool IsDistributionList() const;
    // A file of the store that could not be read: the system error code; 0 otherwise.
    int ReadError() const { return kind_ == Kind::unreadable ? error_ : 0; }
    // The file the item comes from.
    const std::string& Path() const { return path_; }

private:
    Kind kind_;
    std::string path_;
    std::shared_ptr<const std::string> content_; // the whole file, which CARD is part of
    std::string_view card_;
    int error_;
};

class COutlookItems {
public:
    explicit COutlookItems(std::vector<std::shared_ptr<COutlookItem>> items)
        : items_(std::move(items)) {}
    long Count() const { return static_cast<long>(items_.size()); }
    // Item I, counted from 1; nothing outside 1 to Count().
    std::shared_ptr<COutlookItem> Item(long i) const;

private:
    std::vector<std::shared_ptr<COutlookItem>> items_;
};

class COutlookFolders;

class COutlookFolder {
public:
    COutlookFolder(std::string dir, std::string storePath);
    // The directory's name.
    const std::string& Name() const { return name_; }
    // Contacts (olContactItem), or appointments when the directory holds .ics files and no .vcf.
    int DefaultItemType() const;
    // The sub-directories. Throws COutlookError when the directory cannot be read.
    std::shared_ptr<COutlookFolders> Folders() const;
    // The files, read now. Throws COutlookError when the directory cannot be read.
    std::shared_ptr<COutlookItems> Items() const;
    // The directory and the folder's path below the root ("work/team").
    const std::string& Directory() const { return dir_; }
    const std::string& StorePath() const { return storePath_; }

private:
    std::string dir_, storePath_, name_;
};

class COutlookFolders {
public:
    explicit COutlookFolders(std::vector<std::shared_ptr<COutlookFolder>> folders)
        : folders_(std::move(folders)) {}
    long Count() const { return static_cast<long>(folders_.size()); }
    // Folder I, counted from 1; nothing outside 1 to Count().
    std::shared_ptr<COutlookFolder> Item(long i) const;

private:
    std::vector<std::shared_ptr<COutlookFolder>> folders_;
};

class COutlookNamespace {
public:
    explicit COutlookNamespace(std::string root) : root_(std::move(root)) {}
    // The top-level folders: the directories in the root. Throws COutlookError.
    std::shared_ptr<COutlookFolders> Folders() const;

private:
    std::string root_;
};

class COutlookApplication {
public:
    // The application over the store at ROOT (empty: ContactStoreDirectory()); nothing, with a
    // system error code in *ERROR, when ROOT is not a directory that can be read.
    static std::unique_ptr<COutlookApplication> Create(int* error = nullptr,
                                                       const std::string& root = {});
    // The namespace of TYPE; only "MAPI" exists.
    std::shared_ptr<COutlookNamespace> GetNamespace(const std::string& type) const;
    const std::string& Root() const { return root_; }

private:
    explicit COutlookApplication(std::string root) : root_(std::move(root)) {}
    std::string root_;
};

// The folder below the root at STOREPATH ("work/team"), or nothing. Throws COutlookError.
std::shared_ptr<COutlookFolder> FindFolder(const COutlookNamespace& ns, const std::string& path);

// vCard text in and out.
// TEXT with each CR LF and each lone CR as one LF, the line breaks a vCard value keeps.
std::string LineBreaksAsLf(std::string text);
// The vCards in the content of a .vcf file, each from its BEGIN:VCARD to its END:VCARD.
std::vector<std::string_view> SplitVCards(std::string_view content);
// The properties of one vCard (2.1, 3.0 or 4.0); ISLIST tells whether it is a distribution list.
std::unique_ptr<CContactItem> ParseVCard(std::string_view card, bool* isList = nullptr);
// A vCard 4.0 with the UID and the properties given (UTF-8): FullName, CompanyName and
// Department, Email1Address and the telephone numbers; others are left out. A line break in a
// value (CR LF, CR or LF) is written as one "\n". Lines end CR LF and are folded at 75 bytes.
std::string FormatVCard40(const std::string& uid,
                          const std::vector<std::pair<ContactProperty, std::string>>& values);

} // namespace zorvik
