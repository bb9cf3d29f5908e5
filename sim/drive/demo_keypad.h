#pragma once

#include "keypad_blocks.h"

namespace torvel::sim {

// Gives the keypad the demo description's stored sets, one block each from block 0, and one empty
// block after them to write into.
void storeDemoKeypadSets(KeypadBlocks& keypad);

} // namespace torvel::sim
