/*
 * Turns the wizard's entered values into a WizardTable, giving each entry a Status and, when it
 * passes, a Val. RunModeChecks resets every status, runs the common checks, then the position,
 * speed and torque checks that the mode calls for. The helpers either take an edit through
 * CheckEdit or set a fixed value. AnyCheckFailed and ErrorListText read back the statuses above
 * kStatusOk. GearRatio checks the electronic gear on its own and touches no table.
 */
#include "wizard_checks.h"

namespace {

// k is one of the entry index constants, converted to the array's index type.
ParVals& at(WizardTable& t, int k) { return t[std::size_t(k)]; }

void setVal(ParVals& e, std::int32_t v)
{
    e.Val = v;
    e.Status = kStatusOk;
}

void takeEdit(WizardTable& t, int k, const QString& text) { CheckEdit(text, at(t, k)); }

// Fills three consecutive entries from first, e.g. kEnP112 and the two after it, from texts in
// order.
void takeTriple(WizardTable& t, int first, const std::array<QString, 3>& texts)
{
    for (int i = 0; i < 3; ++i)
        takeEdit(t, first + i, texts[std::size_t(i)]);
}

// nullopt, neither button checked, leaves P1-02 and the registers with the status they already
// had. No writes 0 into P1-02 and skips the registers. Yes writes onValue and checks the
// registers.
void takeLimit(WizardTable& t, const std::optional<bool>& on, std::int32_t onValue, int regsFirst,
               const std::array<QString, 3>& regs)
{
    if (!on)
        return;
    if (!*on) {
        setVal(at(t, kEnP102), 0);
        return;
    }
    setVal(at(t, kEnP102), onValue);
    takeTriple(t, regsFirst, regs);
}

} // namespace

// Collects the mode, pulse code, two-gear and brake-output values into one struct, so that the
// checks take them as an argument.
WizardModeState CurrentWizardState()
{
    return {CtlModeCode, PulseCmdCode, bTwoGears, bBrakeOut};
}

int CheckEdit(const QString& text, ParVals& entry)
{
    // Spaces around a number are accepted; text of spaces only counts as empty.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return entry.Status = kStatusEmpty;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok)
        return entry.Status = kStatusNotInteger;
    // Both limits are inclusive.
    if (v > entry.MaxV || v < entry.MinV)
        return entry.Status = kStatusOutOfRange;
    // Only the low 16 bits are kept, as a signed word: 40000 would become 40000 - 65536 = -25536.
    entry.Val = std::int16_t(std::uint16_t(v));
    return entry.Status = kStatusOk;
}

void CheckCommonInput(WizardTable& t, const WizardInputs& in, const WizardModeState& st)
{
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        ParVals& e = at(t, slot);
        // A slot that is not offered is marked so before its text is even read; a slot whose text
        // gives no code fails as not an integer.
        if (in.notOffered[std::size_t(slot)]) {
            e.Status = kStatusNotOffered;
            continue;
        }
        const auto code = ListItemCode(in.slotText[std::size_t(slot)]);
        if (!code) {
            e.Status = kStatusNotInteger;
            continue;
        }
        setVal(e, EncodeDio(*code, in.contactA[std::size_t(slot)]));
    }
    // P1-01 and P1-03 are derived from buttons, so they always pass.
    setVal(at(t, kEnP101), EncodeP101(st.modeCode, in.clockwise));
    takeEdit(t, kEnP146, in.edit[kEnP146]);
    setVal(at(t, kEnP103), in.oabNegative ? 1 : 0);
    // Without an external resistor, P1-52 and P1-53 keep the status set by the reset.
    if (in.resExternal) {
        takeEdit(t, kEnP152, in.edit[kEnP152]);
        takeEdit(t, kEnP153, in.edit[kEnP153]);
    }
    if (st.brakeOut) {
        takeEdit(t, kEnP142, in.edit[kEnP142]);
        takeEdit(t, kEnP143, in.edit[kEnP143]);
    }
}

void CheckPositionInput(WizardTable& t, const WizardInputs& in, const WizardModeState& st)
{
    takeEdit(t, kEnP145, in.edit[kEnP145]);
    takeEdit(t, kEnP144, in.edit[kEnP144]);
    if (st.twoGears)
        takeEdit(t, kEnP115, in.edit[kEnP115]);
    else
        at(t, kEnP115).Status = kStatusNotInRun;
    // With the filter off, P1-08 is written as 0 rather than left out.
    if (in.posFilterOn)
        takeEdit(t, kEnP108, in.edit[kEnP108]);
    else
        setVal(at(t, kEnP108), 0);
    takeEdit(t, kEnP155, in.edit[kEnP155]);
    takeEdit(t, kEnP154, in.edit[kEnP154]);
    takeEdit(t, kEnP235, in.edit[kEnP235]);
    if (st.modeCode == kModeP || st.modeCode == kModePS)
        takeLimit(t, in.torqueLimitP, 10, kEnP112, in.torqueRegsP);
}

void CheckSpeedInput(WizardTable& t, const WizardInputs& in, const WizardModeState& st)
{
    takeTriple(t, kEnP109, in.speedRegsS);
    takeEdit(t, kEnP140, in.edit[kEnP140]);
    // P1-06 is zeroed first: if the filter is on and its edit fails, the status shows the failure
    // while Val stays 0.
    setVal(at(t, kEnP106), 0);
    if (in.speedFilterOn)
        takeEdit(t, kEnP106, in.edit[kEnP106]);
    // P1-36 is likewise zeroed before the S-curve edits, so with the curve off it is written as 0.
    setVal(at(t, kEnP136), 0);
    if (in.sCurveOn) {
        takeEdit(t, kEnP134, in.edit[kEnP134]);
        takeEdit(t, kEnP135, in.edit[kEnP135]);
        takeEdit(t, kEnP136, in.edit[kEnP136]);
    }
    takeEdit(t, kEnP139, in.edit[kEnP139]);
    takeEdit(t, kEnP234, in.edit[kEnP234]);
    if (st.modeCode == kModeS || st.modeCode == kModeSz)
        takeLimit(t, in.torqueLimitS, 10, kEnP112, in.torqueRegsS);
}

void CheckTorqueInput(WizardTable& t, const WizardInputs& in, const WizardModeState& st)
{
    takeTriple(t, kEnP112, in.torqueRegsT);
    takeEdit(t, kEnP141, in.edit[kEnP141]);
    setVal(at(t, kEnP107), 0);
    if (in.torqueFilterOn)
        takeEdit(t, kEnP107, in.edit[kEnP107]);
    // The speed limit turns P1-02 on with 1, where the torque limits of the position and speed
    // pages use 10.
    if (st.modeCode == kModeT || st.modeCode == kModeTz || st.modeCode == kModePT)
        takeLimit(t, in.speedLimitT, 1, kEnP109, in.speedRegsT);
}

void RunModeChecks(WizardTable& t, const WizardInputs& in, const WizardModeState& st)
{
    // Entries of pages that do not run keep this status, so they are neither counted as failed nor
    // written as accepted.
    for (auto& e : t)
        e.Status = kStatusNotInRun;
    CheckCommonInput(t, in, st);
    const auto m = st.modeCode;
    if (m == kModeP || m == kModePS || m == kModePT)
        CheckPositionInput(t, in, st);
    if (m == kModeS || m == kModeSz || m == kModePS || m == kModeST)
        CheckSpeedInput(t, in, st);
    if (m == kModeT || m == kModeTz || m == kModePT || m == kModeST)
        CheckTorqueInput(t, in, st);
    // In ST no page's Yes/No pair applies, so P1-02 would otherwise keep an old value.
    if (m == kModeST)
        at(t, kEnP102).Val = 0;
    // P1-02 is marked accepted in every mode, so it is written even when no Yes/No pair set it.
    at(t, kEnP102).Status = kStatusOk;
    // Without a known pulse code there is nothing sound to write into P1-00.
    if (const auto p100 = EncodeP100(st.pulseCode, in.p100FilterOn))
        setVal(at(t, kEnP100), *p100);
    else
        at(t, kEnP100).Status = kStatusNotInRun;
}

bool AnyCheckFailed(const WizardTable& t)
{
    // Only statuses above kStatusOk count as failures; not-offered and not-run statuses are judged
    // the same way.
    for (const auto& e : t)
        if (e.Status > kStatusOk)
            return true;
    return false;
}

QString ErrorListText(const WizardTable& t, const QString& head,
                      const std::function<QString(int status)>& reason)
{
    QString out = head;
    for (const auto& e : t)
        if (e.Status > kStatusOk)
            out += "\n" + e.Code + ":" + reason(e.Status);
    return out;
}

GearRatioResult GearRatio(const QString& numerator, const QString& denominator)
{
    bool okN = false, okM = false;
    // If either text is not a number, the default result is returned: refused with an empty
    // ratioText.
    const double n = numerator.trimmed().toDouble(&okN);
    const double m = denominator.trimmed().toDouble(&okM);
    if (!okN || !okM)
        return {};
    // The drive computes the ratio in single precision: 1/50 lands just below 0.02 and is refused.
    const float r = float(n) / float(m);
    GearRatioResult out;
    out.ratioText = QString::asprintf("%0.2f", double(r));
    // Both bounds are strict: 200 / 1 gives exactly 200.0 and is refused, yet prints as "200.00".
    out.accepted = double(r) > 0.02 && double(r) < 200.0;
    return out;
}
