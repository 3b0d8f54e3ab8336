// The confirmation that the user can switch off.
#include "Common/confirm.h"

#include "Common/settings.h"
#include "Common/uiface.h"

namespace zorvik {

bool AskUnlessSuppressed(uint32_t captionId, uint32_t textId, const CSetting* setting) {
    if (setting && setting->ReadNumber() != 0)
        return true;
    bool doNotAsk = false;
    if (UserInterface().AskConfirmation(captionId, textId, doNotAsk) != IDOK)
        return false;
    if (setting)
        setting->WriteNumber(doNotAsk ? 1 : 0);
    return true;
}

} // namespace zorvik
