#include "tune_settings.h"

#include <cmath>
#include <limits>

#include "number_text.h"
#include "text_services.h"

namespace {

const QString kForm = QStringLiteral("Gain_F");

[[noreturn]] void rangeError(int fieldMsg, const char* fieldDefault, const char* range)
{
    throw TextError(GetFormMsg(kForm, 10, QStringLiteral("Parameter setting Error, Please check the range of Values !"))
                    + QStringLiteral("\n\n") + GetFormMsg(kForm, fieldMsg, QString::fromLatin1(fieldDefault))
                    + QString::fromLatin1(range));
}

int integerOf(const QString& text)
{
    // The range is checked by the caller with its own message; only the conversion is asked here.
    return StrToIntRange(text.trimmed(), 2147483647, -2147483647 - 1);
}

// The entry in tenths, within [min10, max10]; anything outside is refused as out of range before
// it is made an int, which a value such as 1e9 tenths would not fit.
int tenthsOf(const QString& text, int min10, int max10)
{
    const QString t = text.trimmed();
    // Any finite number is taken here; the field's own range refuses it below.
    const double v = StrToFloatRange(t, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max());
    const double tenths = v * 10;
    const double whole = std::round(tenths);
    if (std::fabs(tenths - whole) > 1e-6)
        throw TextError(t + GetMsg(QStringLiteral("My_Str"), 3, QStringLiteral(" Not Correct Float Number !")));
    if (whole < min10 || whole > max10)
        rangeError(19, "Motor Rotation Frequency", " : 1~10");
    return int(whole);
}

} // namespace

TuneSettings ParseTuneSettings(const QString& turns, const QString& frequency, const QString& seconds)
{
    TuneSettings s;
    s.turns = integerOf(turns);
    if (s.turns < 1 || s.turns > 3)
        rangeError(18, "Motor Rotation Number", " : 1~3");
    s.frequency10 = tenthsOf(frequency, 10, 100);
    s.seconds = integerOf(seconds);
    if (s.seconds < 1 || s.seconds > 60)
        rangeError(20, "Motor Rotation Time", " : 1~60");
    return s;
}

QString FrequencyText(std::uint16_t p2_45) { return FloatToStr(p2_45 / 10.0); }

TunePlan PlanTuneRun(int seconds)
{
    TunePlan p;
    p.timeoutMs = 1500 * seconds;
    p.timeLeftMs = 1000 * seconds;
    if (seconds % 2 != 0) {
        p.progressMax = (seconds + 1) * 1000 / kTunePollMs;
        p.timeLeftMs += 1000;
    } else {
        p.progressMax = seconds * 1000 / kTunePollMs;
    }
    return p;
}
