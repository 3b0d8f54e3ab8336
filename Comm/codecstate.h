// The state of a channel's frame decoder travels to the serial library's callbacks as their two
// user values: the low and the high half of its address. Values of 0 name the one state of the
// process.
#pragma once

#include <cstdint>

namespace zorvik {

template <class State> State& CodecStateOf(uint32_t user1, uint32_t user2) {
    static State processState;
    const uintptr_t p = static_cast<uintptr_t>(uint64_t(user1) | uint64_t(user2) << 32);
    return p ? *reinterpret_cast<State*>(p) : processState;
}

// The encoder's answer to a command other than data: 0 for reset and the parameter changes,
// 2 (error) for an unknown command.
inline uint32_t EncoderControlResult(uint16_t command) {
    return command >= 1 && command <= 3 ? 0u : 2u;
}

// A decoder command other than data (command 0) on the state S: reset and parameters changed
// (1, 2) make it wait for a frame start (STEP START) with an empty block, parameters about to
// change (3) disable it, the gap (4) does nothing; RESULT takes 0, or 2 for an unknown command.
// False for a data command, which the decoder itself serves.
template <class State, class Step>
bool DecoderControl(uint16_t command, State& s, Step start, Step disabled, uint16_t* newLength,
                    uint32_t& result) {
    result = 0;
    switch (command) {
    case 0:
        return false;
    case 1:
    case 2:
        *newLength = 0;
        s.step = start;
        return true;
    case 3:
        s.step = disabled;
        return true;
    case 4:
        return true;
    default:
        result = 2;
        return true;
    }
}

// Milliseconds of the monotonic clock.
int64_t MonotonicMs();

} // namespace zorvik
