/*
 * Turns a phone number in international form into the string to dial from an extension of the
 * user's own telephone system. Two readers fill the same DialParts: a strict parser for the form
 * "+49 (89) 1234" and libphonenumber for looser spellings. Dialable then compares the parts with
 * the user's own country code, area code and base number to decide which prefixes are needed. The
 * public functions differ only in whether the library may help and whether the values come from
 * the caller or from the settings. Apart from reading those settings, the code keeps no state
 * between calls.
 */
#include "ImportExport/dialnumber.h"

#include "Common/settings.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <cstring>

namespace zorvik {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsDialCharacter(char c) {
    // strchr also finds the terminating zero of the list, so a zero byte has to be ruled out
    // first.
    return c != '\0' && std::strchr("!#$*,?@ABCDPTWabcdptw", c) != nullptr;
}

// The parts of a number in canonical form.
struct DialParts {
    std::string country, area, local;
    // Set only when the area code stood in parentheses. Otherwise ParseCanonical leaves area
    // empty, and an area code in the text is still part of local.
    bool areaGiven = false;
};

// Splits NUMBER into its parts; kDialConverted, kDialBadLocalPart or kDialNotCanonical.
int8_t ParseCanonical(const std::string& number, DialParts& parts) {
    // Reads "+49 (089) 123-45" as country 49, area 89 and local "123-45". On failure the parts may
    // be half filled, so they count only with kDialConverted.
    const size_t n = number.size();
    size_t i = 0;
    if (number[i] != '+')
        return kDialNotCanonical;
    for (++i; i < n && IsDigit(number[i]); ++i)
        parts.country += number[i];
    if (i == n || number[i] != ' ')
        return kDialNotCanonical;
    if (++i == n)
        return kDialNotCanonical;
    if (number[i] == '(') {
        for (++i; i < n && IsDigit(number[i]); ++i)
            parts.area += number[i];
        if (i == n || number[i] != ')')
            return kDialNotCanonical;
        // Leading zeros go, unless the area code is nothing but zeros.
        const size_t first = parts.area.find_first_not_of('0');
        if (first != std::string::npos)
            parts.area.erase(0, first);
        if (++i == n || number[i] != ' ')
            return kDialNotCanonical;
        ++i;
        parts.areaGiven = true;
    } else if (IsDigit(number[i]) || IsDialCharacter(number[i])) {
        // The first character must be a digit or dial character; a separator here means the form
        // is not canonical, while a wrong character further on gives kDialBadLocalPart.
        parts.local += number[i++];
    } else {
        return kDialNotCanonical;
    }
    // Separators are accepted and kept, so they are still in the number to dial.
    for (; i < n; ++i) {
        const char c = number[i];
        if (!(c == '+' || IsDigit(c) || c == ' ' || c == '-' || c == '.' || c == '/' ||
              IsDialCharacter(c)))
            return kDialBadLocalPart;
        parts.local += c;
    }
    return kDialConverted;
}

// The number to dial for PARTS.
std::string Dialable(const DialParts& parts, const std::string& countryCode,
                     const std::string& areaCode, const std::string& subscriberNumber,
                     const std::string& pbxOut, const std::string& intlPrefix,
                     const std::string& natlPrefix) {
    // Another country needs the outside line and the full number: with "0" and "00", "+43 (1) 234"
    // becomes "000431234".
    if (parts.country != countryCode)
        return pbxOut + intlPrefix + parts.country + parts.area + parts.local;
    // Same country, other area: with "0" for both prefixes, "+49 (30) 1234" becomes "00301234". An
    // empty area counts as the own one.
    if (!parts.area.empty() && parts.area != areaCode)
        return pbxOut + natlPrefix + parts.area + parts.local;
    // Inside the own system only the extension is dialled. An empty base number matches every
    // local part, which then goes out without pbxOut.
    if (parts.local.compare(0, subscriberNumber.size(), subscriberNumber) == 0)
        return parts.local.substr(subscriberNumber.size());
    return pbxOut + parts.local;
}

// The parts of NUMBER as libphonenumber reads it, when it is a valid international number.
bool ParseWithLibrary(const std::string& number, DialParts& parts) {
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    // Region "ZZ": only numbers that carry their country code are read.
    if (util->Parse(number, "ZZ", &parsed) != PhoneNumberUtil::NO_PARSING_ERROR ||
        !util->IsValidNumber(parsed))
        return false;
    std::string national;
    util->GetNationalSignificantNumber(parsed, &national);
    // A length of 0 leaves the area empty and puts all digits into local; the minimum keeps substr
    // within the string.
    const size_t areaLength =
        std::min<size_t>(util->GetLengthOfNationalDestinationCode(parsed), national.size());
    parts.country = std::to_string(parsed.country_code());
    parts.area = national.substr(0, areaLength);
    parts.local = national.substr(areaLength);
    // The extension is joined with "-", one of the separators ParseCanonical accepts too.
    if (parsed.has_extension() && !parsed.extension().empty())
        parts.local += "-" + parsed.extension();
    return true;
}

std::string SettingText(const CSetting* setting, const char* fallback) {
    return setting ? setting->ReadText() : std::string(fallback);
}

// The conversion of NUMBER; WITHLIBRARY lets libphonenumber read what the canonical form does not.
int8_t Convert(const std::string& number, const std::string& countryCode,
               const std::string& areaCode, const std::string& subscriberNumber,
               const std::string& pbxOut, const std::string& intlPrefix,
               const std::string& natlPrefix, std::string& out, bool withLibrary) {
    // Handled first, so an empty number counts as converted and neither reader sees it.
    if (number.empty()) {
        out.clear();
        return kDialConverted;
    }
    DialParts parts;
    int8_t result = ParseCanonical(number, parts);
    // A number with its area code in parentheses keeps the canonical answer, also -2.
    if (withLibrary && (result == kDialNotCanonical || !parts.areaGiven)) {
        // Without parentheses the canonical reading cannot tell the area code from the rest: "+49
        // 89 9999123" has "89 9999123" as its local part. The library can split it. It reads into
        // parts of its own, so that when it refuses the number the canonical parts and result
        // still stand.
        DialParts read;
        if (ParseWithLibrary(number, read)) {
            parts = read;
            result = kDialConverted;
        }
    }
    // On any other result OUT keeps what it held before the call.
    if (result == kDialConverted)
        out = Dialable(parts, countryCode, areaCode, subscriberNumber, pbxOut, intlPrefix,
                       natlPrefix);
    return result;
}

} // namespace

int8_t ConvertCanonicalDialNumber(const std::string& number, const std::string& countryCode,
                                  const std::string& areaCode, const std::string& subscriberNumber,
                                  const std::string& pbxOut, const std::string& intlPrefix,
                                  const std::string& natlPrefix, std::string& out) {
    return Convert(number, countryCode, areaCode, subscriberNumber, pbxOut, intlPrefix, natlPrefix,
                   out, false);
}

int8_t ConvertDialNumber(const std::string& number, const std::string& countryCode,
                         const std::string& areaCode, const std::string& subscriberNumber,
                         const std::string& pbxOut, const std::string& intlPrefix,
                         const std::string& natlPrefix, std::string& out) {
    return Convert(number, countryCode, areaCode, subscriberNumber, pbxOut, intlPrefix, natlPrefix,
                   out, true);
}

int8_t ConvertDialNumberWithSettings(const std::string& number, std::string& out) {
    // Reads the settings afresh on each call. Whether the conversion is switched on is not looked
    // at here; that is left to the caller.
    return ConvertDialNumber(
        number, SettingText(g_setDialConvCountryCode, "49"),
        SettingText(g_setDialConvAreaCode, "89"), SettingText(g_setDialConvSubscrNum, "9999"),
        SettingText(g_setDialConvPbxOut, "0"), SettingText(g_setDialConvIntlPrefix, "00"),
        SettingText(g_setDialConvNatlPrefix, "0"), out);
}

} // namespace zorvik
