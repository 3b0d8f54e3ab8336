// Dial-number conversion: a telephone number in international form ("+49 (89) 12345") becomes
// the digits a desk telephone behind the exchange dials from the user's own extension.
#pragma once

#include <cstdint>
#include <string>

namespace zorvik {

// Results of the conversion.
inline constexpr int8_t kDialConverted = 0;
inline constexpr int8_t kDialBadLocalPart = -2; // a character not allowed in the local part
inline constexpr int8_t kDialNotCanonical = -3;

// The canonical form "+CC (AREA) LOCAL" or "+CC LOCAL" converted for the own country code,
// area code, exchange base number, outside-line access code and international and national
// prefixes. On kDialConverted OUT holds the number to dial; otherwise OUT is not touched.
int8_t ConvertCanonicalDialNumber(const std::string& number, const std::string& countryCode,
                                  const std::string& areaCode, const std::string& subscriberNumber,
                                  const std::string& pbxOut, const std::string& intlPrefix,
                                  const std::string& natlPrefix, std::string& out);

// The conversion the imports use: the canonical form first, exactly; a number that is not in
// canonical form, or one without an area code in parentheses, is also read by libphonenumber
// (international numbers only), and when that finds
// a valid number, its country code, national destination code and the rest of the number (with
// an extension after a '-') are converted by the same rules. Otherwise the result of the
// canonical form stands.
int8_t ConvertDialNumber(const std::string& number, const std::string& countryCode,
                         const std::string& areaCode, const std::string& subscriberNumber,
                         const std::string& pbxOut, const std::string& intlPrefix,
                         const std::string& natlPrefix, std::string& out);

// ConvertDialNumber with the six settings dialConvCountryCode, dialConvAreaCode,
// dialConvSubscrNum, dialConvPbxOut, dialConvIntlPrefix and dialConvNatlPrefix.
int8_t ConvertDialNumberWithSettings(const std::string& number, std::string& out);

} // namespace zorvik
