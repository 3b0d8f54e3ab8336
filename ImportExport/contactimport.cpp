// The contact import over the contact store.
#include "ImportExport/contactimport.h"

#include "Common/settings.h"
#include "DocVwIF/lumetradoc.h"
#include "Entries/codepage.h"
#include "ImportExport/dialnumber.h"
#include "ImportExport/encoding.h"
#include "Platform/base/locale.h"

#include <clocale>
#include <ctime>
#include <locale.h>

namespace zorvik {
namespace {

using P = ContactProperty;

// The conversions between UTF-8 and the phonebook's code page (CP1253 with GREEK, else
// CP1252), made once.
const CLineDecoder& FromUtf8(bool greek) {
    // Each decoder is a function-local static, built on the first call that needs it and kept
    // until the program ends, so the returned reference stays valid and a run without Greek text
    // never builds the Greek one.
    if (greek) {
        static const CLineDecoder greekDecoder(TextEncoding::utf8, true);
        return greekDecoder;
    }
    static const CLineDecoder decoder(TextEncoding::utf8, false);
    return decoder;
}

// The UTF-8 form of each byte of the code page; SUB for a byte without a character.
std::array<std::string, 256> MakeUtf8Forms(const char* codePage) {
    std::array<std::string, 256> forms;
    EncodeEveryByte(codePage, "UTF-8", forms);
    // An empty form would make CodePageToUtf8 drop the byte without a trace; with the placeholder
    // each byte yields at least one character.
    for (std::string& f : forms)
        if (f.empty())
            f = std::string(1, kNoPlaceChar);
    return forms;
}

const std::array<std::string, 256>& Utf8Forms(bool greek) {
    // Both tables are built on the first call, whichever code page it asks for; later calls only
    // pick one.
    static const std::array<std::string, 256> cp1252 = MakeUtf8Forms("CP1252");
    static const std::array<std::string, 256> cp1253 = MakeUtf8Forms("CP1253");
    return greek ? cp1253 : cp1252;
}

// The date in the user's locale's short form (the C form when that locale does not exist).
std::string FormatDate(const ContactDate& d) {
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so 24 December 2023 becomes tm_year 123, tm_mon
    // 11 and tm_mday 24.
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    // A separate locale object leaves the process-wide locale alone. newlocale returns null for a
    // name the system does not have, and an object it does return must be given back with
    // freelocale.
    locale_t loc = newlocale(LC_TIME_MASK, UserLocaleName().c_str(), static_cast<locale_t>(0));
    char buf[64] = "";
    if (loc) {
        strftime_l(buf, sizeof buf, "%x", &tm, loc);
        freelocale(loc);
    } else {
        std::strftime(buf, sizeof buf, "%x", &tm);
    }
    return buf;
}

// A text setting, its default without the store.
std::string SettingOr(const CSetting* s, const char* fallback) {
    // The fallback stands in only for a missing setting object; an existing setting counts as it
    // reads, even when its text is empty.
    return s ? s->ReadText() : fallback;
}

std::string Trimmed(const std::string& s) {
    // Text of blanks only must return early, because substr would throw for a start of npos. For
    // two blanks, "Anna" and a blank, the first hit is 2 and the last 5, which gives 5 - 2 + 1 = 4
    // characters.
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A missing property and one that holds only blanks both come out empty, so ContactDisplayName
// needs a single test. The text is still UTF-8 here.
std::string Value(const CContactItem& c, P p) {
    return Trimmed(c.Get(p).value_or(""));
}

} // namespace

// A row's position is its contact field index: kContactMapping and the constants for birthday
// (58), anniversary (62) and the two fallback phones (47, 54) refer to it, so inserting or moving
// a row means changing them too. Some labels are split into two literals because a hex escape
// swallows every hex digit after it: "\xE4" followed directly by "f" would be read as one longer
// escape. "B\xFCro" needs no split, as "r" is no hex digit.
const std::array<ContactFieldRow, kContactFieldCount> kContactFields = {{
    {"Name", P::FullName},
    {"Vorname", P::FirstName},
    {"Weitere Namen", P::MiddleName},
    {"Zusatz", P::Suffix},
    {"Anrede", P::Title},
    {"Firma", P::CompanyName},
    {"Abteilung", P::Department},
    {"Position", P::JobTitle},
    {"Adresse gesch\xE4"
     "ftlich",
     P::BusinessAddress},
    {"Ort gesch\xE4"
     "ftlich",
     P::BusinessAddressCity},
    {"Land gesch\xE4"
     "ftlich",
     P::BusinessAddressCountry},
    {"PLZ gesch\xE4"
     "ftlich",
     P::BusinessAddressPostalCode},
    {"Postfach gesch\xE4"
     "ftlich",
     P::BusinessAddressPostOfficeBox},
    {"Region gesch\xE4"
     "ftlich",
     P::BusinessAddressState},
    {"Stra\xDF"
     "e gesch\xE4"
     "ftlich",
     P::BusinessAddressStreet},
    {"Adresse privat", P::HomeAddress},
    {"Ort privat", P::HomeAddressCity},
    {"Land privat", P::HomeAddressCountry},
    {"PLZ privat", P::HomeAddressPostalCode},
    {"Postfach privat", P::HomeAddressPostOfficeBox},
    {"Region privat", P::HomeAddressState},
    {"Stra\xDF"
     "e privat",
     P::HomeAddressStreet},
    {"Weitere Adresse", P::OtherAddress},
    {"Weiterer Ort", P::OtherAddressCity},
    {"Weiteres Land", P::OtherAddressCountry},
    {"Weitere PLZ", P::OtherAddressPostalCode},
    {"Weiteres Postfach", P::OtherAddressPostOfficeBox},
    {"Weitere Region", P::OtherAddressState},
    {"Weitere Stra\xDF"
     "e",
     P::OtherAddressStreet},
    {"Benutzerfeld 1", P::User1},
    {"Benutzerfeld 2", P::User2},
    {"Benutzerfeld 3", P::User3},
    {"Benutzerfeld 4", P::User4},
    {"E-Mail", P::Email1Address},
    {"E-Mail Anzeige", P::Email1DisplayName},
    {"E-Mail 2", P::Email2Address},
    {"E-Mail 2 Anzeige", P::Email2DisplayName},
    {"E-Mail 3", P::Email3Address},
    {"E-Mail 3 Anzeige", P::Email3DisplayName},
    {"Fax gesch\xE4"
     "ftlich",
     P::BusinessFaxNumber},
    {"Fax privat", P::HomeFaxNumber},
    {"Telefon Assistent", P::AssistantTelephoneNumber},
    {"Telefon gesch\xE4"
     "ftlich",
     P::BusinessTelephoneNumber},
    {"Telefon gesch\xE4"
     "ftlich 2",
     P::Business2TelephoneNumber},
    {"Telefon privat", P::HomeTelephoneNumber},
    {"Telefon privat 2", P::Home2TelephoneNumber},
    {"Telefonzentrale Firma", P::CompanyMainTelephoneNumber},
    {"Haupttelefon", P::PrimaryTelephoneNumber},
    {"Telex", P::TelexNumber},
    {"Mobiltelefon", P::MobileTelephoneNumber},
    {"Pager", P::PagerNumber},
    {"ISDN", P::ISDNNumber},
    {"Funkruf", P::RadioTelephoneNumber},
    {"Weiteres Fax", P::OtherFaxNumber},
    {"Weiteres Telefon", P::OtherTelephoneNumber},
    {"Abrechnungsinformationen", P::BillingInformation},
    {"Beruf", P::Profession},
    {"B\xFCro", P::OfficeLocation},
    {"Geburtstag", P::Birthday},
    {"Hobbies", P::Hobby},
    {"Initialen", P::Initials},
    {"Internet Frei/Gebucht-Adresse", P::InternetFreeBusyAddress},
    {"Jahrestag", P::Anniversary},
    {"Kategorien", P::Categories},
    {"Kinder", P::Children},
    {"Konto", P::Account},
    {"Kundennr.", P::CustomerID},
    {"Name Assistent", P::AssistantName},
    {"Notizen", P::Body},
    {"Organisationsnr.", P::OrganizationalIDNumber},
    {"Partner", P::Spouse},
    {"Regierungsnr.", P::GovernmentIDNumber},
    {"Reisekilometer", P::Mileage},
    {"Spitzname", P::NickName},
    {"Sprache", P::Language},
    {"Webseite", P::WebPage},
}};

std::string Utf8ToCodePage(const std::string& text, bool greek) {
    std::string out = text;
    // The decoder converts in place, hence the copy of the caller's text.
    FromUtf8(greek).Convert(out);
    return out;
}

std::string CodePageToUtf8(const std::string& text, bool greek) {
    const std::array<std::string, 256>& forms = Utf8Forms(greek);
    std::string out;
    out.reserve(text.size());
    // The cast matters where char is signed: the byte 0xE4 would be -28 and turn into a huge
    // index. A byte may grow to several in UTF-8, so the reserved size is only a lower estimate.
    for (const char c : text)
        out += forms[static_cast<unsigned char>(c)];
    return out;
}

void ContactField(const CContactItem& contact, int index, std::string& out, bool greek) {
    if (index < 0 || index >= kContactFieldCount)
        return;
    const P p = kContactFields[static_cast<size_t>(index)].property;
    // The two date fields are read with GetDate instead of Get and formatted here; a contact
    // without the date gives the empty text. The formatted date passes through the code page
    // conversion like any other value.
    if (index == kContactFieldBirthday || index == kContactFieldAnniversary) {
        const std::optional<ContactDate> d = contact.GetDate(p);
        out = d ? Utf8ToCodePage(FormatDate(*d), greek) : std::string();
        return;
    }
    out = Utf8ToCodePage(contact.Get(p).value_or(""), greek);
}

std::string ContactDisplayName(const CContactItem& c) {
    // Sources are tried from the most to the least specific, and the first that is not blank wins.
    // Everything stays UTF-8; the caller converts the result.
    std::string name = Value(c, P::FullName);
    if (name.empty()) {
        // Outlook's full name: title, first, middle and last name, suffix.
        for (P p : {P::Title, P::FirstName, P::MiddleName, P::LastName, P::Suffix}) {
            const std::string part = Value(c, p);
            // The blank goes only in front of a second or later part, so missing parts leave no
            // double blanks: "Dr.", "Anna", no middle name and "Berg" give "Dr. Anna Berg".
            if (!part.empty())
                name += (name.empty() ? "" : " ") + part;
        }
    }
    // The test inside the loop lets the nickname count only when the company name is empty as
    // well.
    for (P p : {P::CompanyName, P::NickName})
        if (name.empty())
            name = Value(c, p);
    return name;
}

int FolderImage(int type) {
    switch (type) {
    case olMailItem:
        return 1;
    case olAppointmentItem:
        return 2;
    case olContactItem:
    case olDistributionListItem:
        return 3;
    case olJournalItem:
        return 4;
    case olNoteItem:
    case olPostItem:
        return 5;
    case olTaskItem:
        return 6;
    default:
        return 0;
    }
}

int CContactFolderChoice::Add(std::shared_ptr<COutlookFolder> folder) {
    if (!folder)
        return -1;
    // Folders are compared by directory, not by pointer, so two objects for the same folder count
    // as one and the index of the first is returned.
    for (size_t i = 0; i < folders_.size(); ++i)
        if (folders_[i]->Directory() == folder->Directory())
            return static_cast<int>(i);
    folders_.push_back(std::move(folder));
    return static_cast<int>(folders_.size() - 1);
}

void CContactFolderChoice::Remove(int index) {
    // Erasing moves the later folders down by one, so indexes that Add returned for them no longer
    // fit. The test for a negative index has to come before the cast to size_t.
    if (index >= 0 && static_cast<size_t>(index) < folders_.size())
        folders_.erase(folders_.begin() + index);
}

// Works in two passes: the first fetches every folder's items and adds up their counts for the
// progress range, the second turns the items into entries one by one. Each entry is complete
// before the document takes it over.
uint16_t ImportOutlook(CLumetraDoc& doc,
                       const std::vector<std::shared_ptr<COutlookFolder>>& folders,
                       CImportLog& log) {
    const bool greek = doc.GetCharset().IsGreek();
    // The labels of the mapping are the column titles.
    CLumetraEntry titles;
    // Entry field f gets the label of the table row it is filled from; field 1, for example, maps
    // to row 42, "Telefon gesch\xE4ftlich". This happens before the store is touched, so the
    // titles are set even when the import fails later.
    for (size_t f = 0; f < kContactMapping.size(); ++f)
        titles.SetField(static_cast<int>(f),
                        kContactFields[static_cast<size_t>(kContactMapping[f].contactField)].label);
    doc.SetTitles(titles);
    try {
        // items[k] belongs to folders[k]. The collections are kept, so the second loop walks the
        // same objects that were counted.
        std::vector<std::shared_ptr<COutlookItems>> items;
        uint32_t sum = 0;
        for (const auto& folder : folders) {
            items.push_back(folder->Items());
            sum += static_cast<uint32_t>(items.back()->Count());
        }
        log.SetRange(0, sum);
        log.LogArgs(kLogInfo, kMsgContactsCounted,
                    {std::to_string(sum), std::to_string(folders.size())});
        const bool dial = g_setDialConvActive && g_setDialConvActive->ReadNumber() != 0;
        // The values are read once for the whole run and only when the conversion is on. Their
        // order is that of ConvertDialNumber's parameters, and the fallbacks equal those in
        // ConvertDialNumberWithSettings.
        std::string settings[6];
        if (dial) {
            settings[0] = SettingOr(g_setDialConvCountryCode, "49");
            settings[1] = SettingOr(g_setDialConvAreaCode, "89");
            settings[2] = SettingOr(g_setDialConvSubscrNum, "9999");
            settings[3] = SettingOr(g_setDialConvPbxOut, "0");
            settings[4] = SettingOr(g_setDialConvIntlPrefix, "00");
            settings[5] = SettingOr(g_setDialConvNatlPrefix, "0");
        }
        // Counts items across all folders and moves on before any item is skipped, so the progress
        // reaches the end of the range whatever is left out.
        uint32_t p = 0;
        bool full = false;
        for (size_t k = 0; k < folders.size(); ++k) {
            log.LogArgs(kLogInfo, kMsgContactsFolder, {Utf8ToCodePage(folders[k]->Name(), greek)});
            // Item numbers start at 1, as in Outlook's own collections.
            for (long i = 1; i <= items[k]->Count(); ++i) {
                const std::shared_ptr<COutlookItem> item = items[k]->Item(i);
                log.SetPos(p++);
                const std::string file = Utf8ToCodePage(item->Path(), greek);
                if (item->ReadError()) {
                    log.LogArgs(kLogWarning, kMsgContactUnreadable, {file});
                    continue;
                }
                const std::unique_ptr<CContactItem> contact = item->QueryContact();
                // An item that gives no contact is passed over without a message. Once the
                // phonebook is full the loop still runs on, so the progress completes and
                // unreadable files are still reported, but no further entry is made.
                if (!contact || full)
                    continue;
                const std::string name = ContactDisplayName(*contact);
                if (name.empty()) {
                    log.LogArgs(kLogWarning, kMsgContactNoName, {file});
                    continue;
                }
                // Tested after the name, so the file reported is the first contact that would
                // really have become an entry. The flag full keeps this warning to one line per
                // run.
                if (doc.IsFull()) {
                    log.LogArgs(kLogWarning, kMsgContactsFull, {file});
                    full = true;
                    continue;
                }
                auto entry = std::make_unique<CLumetraEntry>(&doc.GetCharset(), false);
                for (size_t f = 0; f < kContactMapping.size(); ++f) {
                    std::string text;
                    // Field 0 takes the name worked out above instead of contact field 0, so a
                    // contact with only a structured name, company or nickname is still named.
                    if (f == 0)
                        text = Utf8ToCodePage(name, greek);
                    else
                        ContactField(*contact, kContactMapping[f].contactField, text, greek);
                    // The fallback comes before the conversion below, so a primary or other number
                    // is converted just as a business number would be.
                    if (f == 1 && text.empty()) {
                        ContactField(*contact, kContactFieldPrimaryPhone, text, greek);
                        if (text.empty())
                            ContactField(*contact, kContactFieldOtherPhone, text, greek);
                    }
                    std::string dialled;
                    // Any other result leaves the number as the contact has it. With the fallback
                    // settings, "+49 (89) 9999123" lies in the own country and area and starts
                    // with the base number 9999, so the extension "123" is stored.
                    if (dial && kContactMapping[f].dialConversion &&
                        ConvertDialNumber(text, settings[0], settings[1], settings[2], settings[3],
                                          settings[4], settings[5], dialled) == kDialConverted)
                        text = dialled;
                    entry->SetField(static_cast<int>(f), text);
                }
                entry->SetPreferredNumber(0);
                doc.AddEntry(std::move(entry), 1, false);
            }
        }
    } catch (const COutlookError& e) {
        // Only errors of the contact store end up here; other exceptions pass to the caller.
        // Entries added before the failure stay in the document, since nothing here takes them out
        // again.
        log.LogArgs(kLogError, kMsgContactStoreFailed, {Utf8ToCodePage(e.what(), greek)});
        return kImportFailed;
    }
    log.Log(kLogInfo, kMsgContactsFinished, 0, 0);
    // The outcome is taken from the log, so each skipped contact that was logged as a warning
    // turns a finished run into kImportWarnings without a counter of its own.
    return log.Warned() ? kImportWarnings : kImportClean;
}

uint16_t RunContactImport(CLumetraDoc& doc,
                          const std::vector<std::shared_ptr<COutlookFolder>>& chosen,
                          CImportLog& log) {
    // Logged before the check for folders, so that the error line, too, follows a start line.
    log.Log(kLogSummary, kMsgContactsStarted, 0, 0);
    if (chosen.empty()) {
        log.Log(kLogError, kMsgContactsNoFolder, 0, 0);
        return kImportFailed;
    }
    return ImportOutlook(doc, chosen, log);
}

} // namespace zorvik
