#pragma once

#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "wizard_tables.h"

// What the user entered in the wizard, as the window's controls hold it; the checks read only
// this, so they run without a window.
struct WizardInputs {
    std::array<QString, kLastSlot + 1> slotText{};  // function list text of slots 1-9
    std::array<bool, kLastSlot + 1> contactA{};      // contact a checked
    // The drive's function of the slot is not offered by the chosen mode and the user has not
    // picked another: writing the list's "NA" would silently drop it.
    std::array<bool, kLastSlot + 1> notOffered{};
    bool clockwise = false;       // rbCW
    bool oabNegative = false;     // rbOABN
    bool resExternal = false;     // rbRESPluge
    bool posFilterOn = false;     // rbPFLTY
    bool speedFilterOn = false;   // rbSFLTY
    bool torqueFilterOn = false;  // rbTFLTY
    bool sCurveOn = false;        // rbTSLY
    bool p100FilterOn = false;    // rbP100Y
    // Yes/No pairs: true Yes checked, false No checked, nullopt neither.
    std::optional<bool> torqueLimitP;  // rbTinPY / rbTinPN
    std::optional<bool> torqueLimitS;  // rbTinSY / rbTinSN
    std::optional<bool> speedLimitT;   // rbSinTY / rbSinTN
    // The text of the one edit of an entry (by entry index); the registers shared by pages below.
    std::array<QString, kWizardEntries> edit{};
    std::array<QString, 3> speedRegsS{}, speedRegsT{};
    std::array<QString, 3> torqueRegsP{}, torqueRegsS{}, torqueRegsT{};
};

// The program-wide values the checks depend on.
struct WizardModeState {
    std::uint16_t modeCode = 0;
    std::uint16_t pulseCode = kNoPulseCode;
    bool twoGears = false;
    bool brakeOut = false;
};
WizardModeState CurrentWizardState();

// Checks one edit against the entry's limits and returns the status it stored; on 0 the entry's
// Val holds the value (its low 16 bits as a signed word).
int CheckEdit(const QString& text, ParVals& entry);

void CheckCommonInput(WizardTable& table, const WizardInputs& in, const WizardModeState& st);
void CheckPositionInput(WizardTable& table, const WizardInputs& in, const WizardModeState& st);
void CheckSpeedInput(WizardTable& table, const WizardInputs& in, const WizardModeState& st);
void CheckTorqueInput(WizardTable& table, const WizardInputs& in, const WizardModeState& st);
// The whole run: every status reset, then the checks of the mode. A failed check never stops it.
void RunModeChecks(WizardTable& table, const WizardInputs& in, const WizardModeState& st);

// True when an entry failed.
bool AnyCheckFailed(const WizardTable& table);
// head, then a line "Code:reason" for each failed entry in table order.
QString ErrorListText(const WizardTable& table, const QString& head,
                      const std::function<QString(int status)>& reason);

// N/M of the electronic gear in single precision, accepted strictly between 1/50 and 200.
struct GearRatioResult {
    bool accepted = false;
    QString ratioText;  // "%0.2f" of the quotient; empty when a text is not a number
};
GearRatioResult GearRatio(const QString& numerator, const QString& denominator);
