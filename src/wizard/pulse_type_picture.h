#pragma once

#include <QPixmap>
#include <cstdint>

// A drawing of the two input signals of a pulse command code (AB phase, CW and CCW, pulse and
// direction; negative logic drawn inverted). Shown when the program folder has no picture file
// for the code; a null pixmap for a code that is not a pulse command code.
QPixmap DrawPulsePicture(std::uint16_t code);
