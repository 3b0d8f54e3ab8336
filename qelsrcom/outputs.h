// The output word: DTR and RTS actions with their pulses, and the break with its timed form.
#pragma once

#include "qelsrcom/object.h"

#include <cstdint>

namespace qelsrcom {

// 0 when WORD is a valid output word, else QELSRCOM_E_OUTPUTS.
uint32_t ValidateOutputs(uint32_t word);

// Carries out a valid output word on the port: DTR, then RTS, then break. A timed break ends
// early when the stop event comes (the thread then stops). 0, or the port's error code.
uint32_t ApplyOutputs(SerialComm& c, uint32_t word);

} // namespace qelsrcom
