// The confirmation that the user can switch off: a question is asked only while its number
// setting is 0, and the dialog's do-not-ask box sets it.
#pragma once

#include <cstdint>

namespace zorvik {

class CSetting;

// True at once when SETTING is non-zero. Otherwise asks the confirmation CAPTIONID / TEXTID
// (CUserInterface::AskConfirmation): false unless it is answered with OK; on OK the state of the
// do-not-ask box (0 or 1) is written into SETTING. A null SETTING always asks and stores nothing.
bool AskUnlessSuppressed(uint32_t captionId, uint32_t textId, const CSetting* setting);

} // namespace zorvik
