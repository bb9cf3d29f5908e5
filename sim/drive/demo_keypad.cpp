/*
 * Copies each demo keypad set into a model and stores it with its version's layout.
 */
#include "demo_keypad.h"

#include "demo_drive.h"

namespace torvel::sim {

void storeDemoKeypadSets(KeypadBlocks& keypad)
{
    const auto sets = demo::keypadSets();
    // The count includes one empty block past the sets: three sets give 4, with block 3 left free.
    keypad.setCount(int(sets.size()) + 1);
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const auto& set = sets[k];
        KeypadBlocks::Model model;
        model.jType = set.jType;
        model.wattCode = set.wattCode;
        model.name[0] = set.name[0];
        model.name[1] = set.name[1];
        keypad.storeSet(int(k), demo::layout(set.version), model);
    }
}

} // namespace torvel::sim
