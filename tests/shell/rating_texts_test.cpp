/*
 * Checks the rating look-ups that turn drive, motor, watt-model, inertia and old-model codes into
 * display texts. Known codes must give their table text, and any other code must give an "Unknown"
 * text or "--". A second test counts how many codes each table names over wide ranges. It also
 * checks that every short watt text agrees with the drive type text for the same pair. A third
 * test feeds the drive type look-up the int limits.
 */
#include "rating_texts.h"

#include <gtest/gtest.h>

namespace {

// One look-up already run when the array is built (got), paired with the exact text it must give
// (want), including leading and trailing blanks.
struct Case {
    QString got;
    const char* want;
};

TEST(RatingTexts, KnownCodesAndTheirFallbacks)
{
    // The unknown drive texts show the code as j*1000 + w: (1, 12) gives 1000 + 12 = 1012, (-1, 0)
    // gives -1000 and (0, 5) gives 5.
    const Case cases[] = {
        {DriveTypeText(1, 0), "50W (F40) - L"},
        {DriveTypeText(1, 11), "7.5KW (F180) - L "},  // the drive table's trailing blank
        {MotorTypeText(96), "7.5KW (F180) - L"},
        {DriveTypeText(1, 105), "1KW (F130) - L"},
        {DriveTypeText(2, 110), "5KW (F220) - M"},
        {DriveTypeText(3, 9), "4.5KW (F180) - H"},
        {DriveTypeText(4, 13), "15KW (F220) - MH"},
        {DriveTypeText(0, 5), "Unknown Drive Type; Code=5"},
        {DriveTypeText(1, 12), "Unknown Drive Type; Code=1012"},
        {DriveTypeText(-1, 0), "Unknown Drive Type; Code=-1000"},
        {MotorTypeText(0), "50W (F40) - L"},
        {MotorTypeText(125), "5KW (F220) - M"},
        {MotorTypeText(1), "Unknown Motor Type, (Code=1)"},
        {MotorTypeText(126), "Unknown Motor Type, (Code=126)"},
        {MotorTypeText(-1), "Unknown Motor Type, (Code=-1)"},
        {ShortWattText(1, 105), "--"},
        {ShortWattText(1, 103), "400W"},
        {ShortWattText(2, 3), "500W"},
        {ShortWattText(3, 3), "300W"},
        {ShortWattText(4, 12), "11KW"},
        {ShortWattText(4, 10), "--"},
        {ShortWattText(5, 3), "--"},
        {ShortWattText(0, 0), "--"},
        {WattModelText(0), "100 W"},
        {WattModelText(12), "400W (80mm) "},
        {WattModelText(7), " "},
        {WattModelText(13), " Unknown Watt Model"},
        {WattModelText(-1), " Unknown Watt Model"},
        {InertiaText(0), " "},
        {InertiaText(2), " M"},
        {InertiaText(3), " Unknown Inertia"},
        {InertiaText(-1), " Unknown Inertia"},
        {OldModelText(3, 1), "750 W L"},
        {OldModelText(1, 2), "200 W (60mm) M"},
        {OldModelText(20, 0), " Unknown Watt Model "},
    };
    // got is turned into std::string so gtest prints both sides readably when a text differs.
    for (const Case& c : cases)
        EXPECT_EQ(c.got.toStdString(), c.want);
}

// Counting the named codes over a wide range catches a row lost, doubled or mistyped into
// another code, which single look-ups cannot.
TEST(RatingTexts, EachTableNamesExactlyItsCodes)
{
    // Every J type from -1 to 6 is tried with watt codes -5 to 300, so the total of 41 also proves
    // that J types outside the tables name nothing.
    int drives = 0;
    for (int j = -1; j <= 6; ++j) {
        for (int w = -5; w <= 300; ++w)
            drives += !DriveTypeText(j, w).startsWith("Unknown");
    }
    EXPECT_EQ(drives, 41);

    int motors = 0;
    for (int m = -300; m <= 300; ++m)
        motors += !MotorTypeText(m).startsWith("Unknown");
    EXPECT_EQ(motors, 41);

    // Counts indexed by J type 0 to 5: types 0 and 5 name no short rating, and types 1 to 4 name
    // 14, 15, 7 and 3 codes.
    const int shortPerJType[] = {0, 14, 15, 7, 3, 0};
    for (int j = 0; j <= 5; ++j) {
        int named = 0;
        for (int w = -5; w <= 300; ++w)
            named += ShortWattText(j, w) != "--";
        EXPECT_EQ(named, shortPerJType[j]) << "J type " << j;
    }

    // Every short rating names the same power as the drive type of that pair, where both exist.
    for (int j = 1; j <= 4; ++j) {
        for (int w = 0; w <= 200; ++w) {
            const QString shortText = ShortWattText(j, w);
            const QString drive = DriveTypeText(j, w);
            if (shortText != "--" && !drive.startsWith("Unknown")) {
                // For example, ShortWattText(4, 12) is "11KW", so DriveTypeText(4, 12) must begin
                // "11KW (" whenever it is named.
                EXPECT_TRUE(drive.startsWith(shortText + " (")) << j << " " << w;
            }
        }
    }
}

TEST(RatingTexts, ExtremeCodesDoNotOverflow)
{
    // INT32_MAX times 1000 does not fit in an int; the test only asks that the fallback prefix
    // still comes out.
    EXPECT_TRUE(DriveTypeText(INT32_MAX, INT32_MAX).startsWith("Unknown Drive Type; Code="));
    EXPECT_TRUE(DriveTypeText(INT32_MIN, -1).startsWith("Unknown Drive Type; Code="));
}

} // namespace
