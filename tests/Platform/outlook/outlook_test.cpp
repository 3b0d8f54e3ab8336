// The contact store: the committed contact tree read as folders, items and contact properties
// (vCard 2.1 with QUOTED-PRINTABLE and CHARSET, 3.0 with folding and escaping, 4.0 with quoted
// type lists and telephone URIs, a distribution list, a file of another kind), the failures of
// the store, the splitting of .vcf files and the vCard 4.0 writer read back.
#include "Platform/outlook/outlook.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

namespace zorvik::test {
namespace {

using P = ContactProperty;

const std::string kTree = std::string(ZORVIK_FIXTURE_DIR) + "/contacts";

// Each call opens the store anew, and the application is gone when the function returns, so the
// callers rely on a folder that stays usable without the application it came from. EXPECT_TRUE is
// used because the ASSERT macros need a function returning void; the conditional then keeps a
// failed open from being dereferenced. A path that names no folder gives null too.
std::shared_ptr<COutlookFolder> Folder(const std::string& path) {
    std::unique_ptr<COutlookApplication> app = COutlookApplication::Create(nullptr, kTree);
    EXPECT_TRUE(app);
    return app ? FindFolder(*app->GetNamespace("MAPI"), path) : nullptr;
}

TEST(ContactStore, FoldersAreTheDirectoriesOfTheTree) {
    // Starts at -1 so that the 0 checked below can only have been written by Create.
    int error = -1;
    std::unique_ptr<COutlookApplication> app = COutlookApplication::Create(&error, kTree);
    ASSERT_TRUE(app);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(app->GetNamespace("OTHER"));
    std::shared_ptr<COutlookFolders> top = app->GetNamespace("MAPI")->Folders();
    // Only the direct children of the root count here; office/archive shows up one level down,
    // under its parent.
    ASSERT_EQ(top->Count(), 2);
    EXPECT_EQ(top->Item(1)->Name(), "office");
    EXPECT_EQ(top->Item(2)->Name(), "private");
    // Positions run from 1 to Count(). The position on either side of that range gives null rather
    // than an error.
    EXPECT_FALSE(top->Item(0));
    EXPECT_FALSE(top->Item(3));
    EXPECT_EQ(top->Item(1)->DefaultItemType(), olContactItem);
    std::shared_ptr<COutlookFolders> sub = top->Item(1)->Folders();
    ASSERT_EQ(sub->Count(), 1);
    // StorePath is the whole way from the root, joined with slashes, while Name is just its last
    // part.
    EXPECT_EQ(sub->Item(1)->StorePath(), "office/archive");
    EXPECT_EQ(sub->Item(1)->Folders()->Count(), 0);
    ASSERT_TRUE(Folder("office/archive"));
    EXPECT_EQ(Folder("office/archive")->Name(), "archive");
    // The lookup starts at the root and does not search deeper for a bare name. A trailing slash
    // asks for one more, empty part and finds nothing.
    EXPECT_FALSE(Folder("archive"));
    EXPECT_FALSE(Folder("office/"));
}

TEST(ContactStore, EachVCardIsAnItemAndOtherFilesAreItemsOfOtherKinds) {
    std::shared_ptr<COutlookItems> items = Folder("office")->Items();
    // a, b, c (two vCards), d, e, f, g, notes.txt
    ASSERT_EQ(items->Count(), 9);
    for (long i = 1; i <= items->Count(); ++i) {
        // The second vCard of c takes position 4, so the files after it move up by one: d is item
        // 5, g item 8 and notes.txt item 9. That second card is the distribution list, which is an
        // item but no contact.
        const bool list = i == 4, other = i == 9;
        SCOPED_TRACE(items->Item(i)->Path());
        EXPECT_EQ(items->Item(i)->QueryContact() != nullptr, !list && !other);
        EXPECT_EQ(items->Item(i)->IsDistributionList(), list);
        // Being no contact is not a failure to read: the list and the text file report 0 as well.
        EXPECT_EQ(items->Item(i)->ReadError(), 0);
    }
    EXPECT_FALSE(items->Item(10));
}

// One expected value. The item is its position from 1 in the office folder, so adding a file or a
// vCard to the fixtures that sorts before it shifts the numbers in the table.
struct PropertyCase {
    long item;
    P property;
    const char* value; // nullptr: the contact has none
};

TEST(ContactStore, PropertiesOfTheThreeVersions) {
    const PropertyCase cases[] = {
        // 2.1: QUOTED-PRINTABLE with a soft line break, CHARSET ISO-8859-1 and UTF-8
        {1, P::FullName, "J\u00fcrgen M\u00fcller"},
        {1, P::LastName, "M\u00fcller"},
        {1, P::FirstName, "J\u00fcrgen"},
        {1, P::CompanyName, "B\u00e4ckerei M\u00fcller"},
        {1, P::Department, "Verkauf"},
        {1, P::BusinessTelephoneNumber, "+49 (89) 12345"},
        {1, P::MobileTelephoneNumber, "+49 (171) 2345678"},
        {1, P::HomeTelephoneNumber, "+49 (30) 1234-56"},
        {1, P::BusinessFaxNumber, "+49 (89) 12399"},
        {1, P::Business2TelephoneNumber, nullptr},
        {1, P::Email1Address, "j.mueller@example.de"},
        {1, P::Email1DisplayName, "J\u00fcrgen M\u00fcller (j.mueller@example.de)"},
        {1, P::Email2Address, nullptr},
        // 3.0: escaped comma and semicolon, a folded line, an escaped line break
        {2, P::FullName, "Meier, Anna"},
        {2, P::CompanyName, "Acme; Co"},
        {2, P::Department, "Vertrieb"},
        {2, P::Body, "Zeile 1\nZeile 2"},
        {2, P::BusinessTelephoneNumber, "+49 89 1234567"},
        {2, P::HomeTelephoneNumber, "089 55555"},
        {2, P::MobileTelephoneNumber, nullptr},
        // 4.0: a quoted type list and telephone URIs
        {3, P::FullName, "Zo\u00eb Zed"},
        {3, P::BusinessTelephoneNumber, "+49-89-1234567"},
        {3, P::MobileTelephoneNumber, "+43-1-5555555"},
        {3, P::Email1Address, "zoe@example.org"},
        // no FN: the structured name; an empty FN
        {5, P::FullName, nullptr},
        {5, P::Title, "Dr."},
        {6, P::FullName, nullptr},
        {6, P::CompanyName, "Stadtwerke"},
        {7, P::NickName, "Bobby"},
    };
    std::shared_ptr<COutlookItems> items = Folder("office")->Items();
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "item " << c.item << " property " << static_cast<int>(c.property));
        std::unique_ptr<CContactItem> contact = items->Item(c.item)->QueryContact();
        ASSERT_TRUE(contact);
        // The reference points into the contact, which therefore has to live until the end of the
        // loop body.
        const std::optional<std::string>& v = contact->Get(c.property);
        if (c.value) {
            ASSERT_TRUE(v);
            EXPECT_EQ(*v, c.value);
        } else {
            // Absent and present but empty both pass, which covers the vCard with an empty FN. The
            // message is evaluated only when the check fails, and then v holds a value, so reading
            // *v there is valid.
            EXPECT_FALSE(v && !v->empty()) << *v;
        }
    }
    const std::optional<ContactDate> birthday =
        items->Item(1)->QueryContact()->GetDate(P::Birthday);
    ASSERT_TRUE(birthday);
    // The three parts are packed into one number so that one check covers them and a failure
    // prints a readable date: 1970 * 10000 + 5 * 100 + 17 = 19700517.
    EXPECT_EQ(birthday->year * 10000 + birthday->month * 100 + birthday->day, 19700517);
    const std::optional<ContactDate> anniversary =
        items->Item(3)->QueryContact()->GetDate(P::Anniversary);
    ASSERT_TRUE(anniversary);
    EXPECT_EQ(anniversary->year * 10000 + anniversary->month * 100 + anniversary->day, 20010203);
    EXPECT_FALSE(items->Item(2)->QueryContact()->GetDate(P::Birthday));
}

TEST(ContactStore, FailuresOfTheStore) {
    const std::string dir = MakeTempDir("store");
    int error = 0;
    EXPECT_FALSE(COutlookApplication::Create(&error, dir + "/missing"));
    EXPECT_EQ(error, ENOENT);
    // A path that exists but is a plain file must be told apart from a missing one by its error
    // code.
    ASSERT_TRUE(WriteFile(dir + "/file", "x"));
    EXPECT_FALSE(COutlookApplication::Create(&error, dir + "/file"));
    EXPECT_EQ(error, ENOTDIR);

    // A .vcf that is not a regular file cannot be read; one without a vCard is another item.
    ASSERT_EQ(::mkdir((dir + "/f").c_str(), 0700), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, and this one has none.
    // Reading the folder must therefore refuse it with EINVAL instead of hanging the test.
    ASSERT_EQ(::mkfifo((dir + "/f/pipe.vcf").c_str(), 0600), 0);
    ASSERT_TRUE(WriteFile(dir + "/f/empty.vcf", "no card here\n"));
    std::unique_ptr<COutlookApplication> app = COutlookApplication::Create(&error, dir);
    ASSERT_TRUE(app);
    std::shared_ptr<COutlookFolder> f = FindFolder(*app->GetNamespace("MAPI"), "f");
    ASSERT_TRUE(f);
    std::shared_ptr<COutlookItems> items = f->Items();
    // A file that cannot be read still takes a place in the list and carries its error there; it
    // does not make Items() fail for the whole folder.
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ(items->Item(1)->ReadError(), 0); // empty.vcf
    EXPECT_FALSE(items->Item(1)->QueryContact());
    EXPECT_EQ(items->Item(2)->ReadError(), EINVAL); // pipe.vcf
    EXPECT_FALSE(items->Item(2)->QueryContact());

    // A vCard 2.1 without CHARSET in Windows-1252.
    ASSERT_TRUE(WriteFile(dir + "/f/cp1252.vcf", "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:M\xFCller "
                                                 "\x80\r\nN;ENCODING=QUOTED-PRINTABLE:M=FCller\r\n"
                                                 "END:VCARD\r\n"));
    // Items() is called again because the earlier list was made before this file existed; the new
    // file sorts ahead of empty.vcf and becomes item 1. Byte 0x80 is the euro sign in Windows-1252
    // but a control character in ISO-8859-1, so FN tells the two apart. N shows that bytes decoded
    // from =FC go through the same character set.
    std::unique_ptr<CContactItem> cp1252 = f->Items()->Item(1)->QueryContact();
    ASSERT_TRUE(cp1252 && cp1252->Get(P::FullName));
    EXPECT_EQ(*cp1252->Get(P::FullName), "M\u00fcller \u20ac");
    ASSERT_TRUE(cp1252->Get(P::LastName));
    EXPECT_EQ(*cp1252->Get(P::LastName), "M\u00fcller");
    ASSERT_EQ(::unlink((dir + "/f/cp1252.vcf").c_str()), 0);

    // A folder whose directory has gone.
    ASSERT_EQ(::unlink((dir + "/f/pipe.vcf").c_str()), 0);
    // rmdir takes only an empty directory, so the remaining files have to go first. The folder
    // object f is kept and now points at nothing.
    ASSERT_EQ(::unlink((dir + "/f/empty.vcf").c_str()), 0);
    ASSERT_EQ(::rmdir((dir + "/f").c_str()), 0);
    // A try block rather than EXPECT_THROW, since the code and the interface id inside the error
    // are checked as well as its type.
    try {
        f->Items();
        FAIL() << "no error";
    } catch (const COutlookError& e) {
        EXPECT_EQ(e.Code(), ENOENT);
        EXPECT_STREQ(e.Iid(), kIidItems);
    }
    EXPECT_THROW(f->Folders(), COutlookError);
}

TEST(ContactStore, SplitVCards) {
    // Expected cards keep their own line ends and letter case, while text outside a card is
    // dropped. Nesting is what decides the end: in the AGENT case the depth goes 1, 2, 1, 0, and
    // the card closes only at 0. A card that is cut off, or an END without a BEGIN, yields
    // nothing.
    const struct {
        const char* content;
        std::vector<std::string> cards;
    } cases[] = {
        {"", {}},
        {"BEGIN:VCARD\nFN:a\nEND:VCARD\n", {"BEGIN:VCARD\nFN:a\nEND:VCARD\n"}},
        {"x\r\nbegin:vcard\r\nFN:a\r\nend:vcard \r\ny", {"begin:vcard\r\nFN:a\r\nend:vcard \r\n"}},
        {"BEGIN:VCARD\nEND:VCARD\nBEGIN:VCARD\nEND:VCARD",
         {"BEGIN:VCARD\nEND:VCARD\n", "BEGIN:VCARD\nEND:VCARD"}},
        // a vCard 2.1 AGENT inside a vCard belongs to it
        {"BEGIN:VCARD\nAGENT:\nBEGIN:VCARD\nEND:VCARD\nEND:VCARD\n",
         {"BEGIN:VCARD\nAGENT:\nBEGIN:VCARD\nEND:VCARD\nEND:VCARD\n"}},
        {"BEGIN:VCARD\nFN:cut off\n", {}},
        {"END:VCARD\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        std::vector<std::string> got;
        for (std::string_view v : SplitVCards(c.content))
            got.emplace_back(v);
        EXPECT_EQ(got, c.cards);
    }
}

TEST(ContactStore, WrittenVCardsReadBack) {
    // With "FN:" the 60 letters already take 63 bytes, and the eight two-byte characters after
    // them add 16. That makes 79, over the limit of 75, so the writer has to fold this value. The
    // comma, semicolon and backslash at its end need escaping.
    const std::string longName(60, 'x');
    const std::vector<std::pair<P, std::string>> values = {
        {P::FullName, longName + "\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4, ;\\"},
        {P::CompanyName, "Acme; Co"},
        {P::Department, "Sales, North"},
        {P::BusinessTelephoneNumber, "+49 (89) 1"},
        {P::MobileTelephoneNumber, "0171 2"},
        {P::HomeTelephoneNumber, "3"},
        {P::BusinessFaxNumber, "4"},
        {P::Email1Address, "a@b.c"},
    };
    const std::string text = FormatVCard40("uid-1", values);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("BEGIN:VCARD\r\nVERSION:4.0\r\nUID:uid-1\r\n", 0), 0u) << text;
    // Every line ends CR LF, holds at most 75 bytes and whole UTF-8 characters.
    for (size_t at = 0; at < text.size();) {
        // Folded parts are checked as lines of their own. A fold inside a two-byte character would
        // leave invalid UTF-8 on both sides of the break. The 75 bytes do not include the CR LF,
        // which the step of 2 skips.
        const size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        EXPECT_LE(line.size(), 75u) << line;
        EXPECT_TRUE(g_utf8_validate(line.c_str(), -1, nullptr)) << line;
        at = end + 2;
    }
    // Starts true, so the false expected below shows that ParseVCard set it.
    bool list = true;
    std::unique_ptr<CContactItem> back = ParseVCard(text, &list);
    ASSERT_TRUE(back);
    EXPECT_FALSE(list);
    for (const auto& [property, value] : values) {
        ASSERT_TRUE(back->Get(property)) << static_cast<int>(property);
        EXPECT_EQ(*back->Get(property), value);
    }
    // A value never breaks the line it is on: its line breaks come back as LF.
    back = ParseVCard(FormatVCard40("u", {{P::FullName, "a\r\nb\rc\nd"}}));
    // CR LF counts as one break, not two, and a lone CR or LF as one each: three breaks go in and
    // three LFs come back.
    ASSERT_TRUE(back && back->Get(P::FullName));
    EXPECT_EQ(*back->Get(P::FullName), "a\nb\nc\nd");
}

} // namespace
} // namespace zorvik::test
