/*
 * Turns P0-04's maximum into a bounded item count, and turns a raw monitor word into text, scaled
 * for items 7, 9, 10 and 14.
 */
#include "mon_value_text.h"

int MonItemCount(std::int32_t p004Max)
{
    const std::int64_t count = std::int64_t(p004Max) + 1;
    return count >= 1 && count <= kMonMaxItems ? int(count) : 0;
}

QString MonValueText(int item, std::uint16_t raw)
{
    const auto v = std::int16_t(raw);
    switch (item) {
    case 7:
    case 9:
    case 10: return QString::asprintf("%0.2f", v * 0.01);
    case 14: return QString::asprintf("%0.1f", v * 0.1);
    default: return QString::asprintf("%hd", v);
    }
}
