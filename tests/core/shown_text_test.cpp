#include <gtest/gtest.h>

#include <QString>

#include "shown_text.h"

namespace {

// A text is whole up to the bound; past it, it keeps the bound's characters (a surrogate pair whole
// or not at all) and ends in the mark naming the whole length.
TEST(ShownText, CutsPastTheBoundWithTheMarkAndNeverHalvesACharacter)
{
    const QString pair = QString::fromUtf8("\xF0\x9F\x94\xA7");  // one character, two UTF-16 units
    struct Case {
        const char* what;
        QString text;
        qsizetype max;
        QString shown;
    };
    const Case cases[] = {
        {"empty", QString(), 4, QString()},
        {"at the bound", QStringLiteral("abcd"), 4, QStringLiteral("abcd")},
        {"one past", QStringLiteral("abcde"), 4, QStringLiteral("abcd") + torvel::cutMark(5)},
        {"pair across the bound", QStringLiteral("abc") + pair + QStringLiteral("e"), 4,
         QStringLiteral("abc") + torvel::cutMark(6)},
        {"pair inside the bound", QStringLiteral("ab") + pair + QStringLiteral("ef"), 4,
         QStringLiteral("ab") + pair + torvel::cutMark(6)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(torvel::cutShownText(c.text, c.max), c.shown) << c.what;
    EXPECT_EQ(torvel::cutMark(1000126), QStringLiteral("… [cut: 1000126 characters in all]"));
}

} // namespace
