/*
 * Builds the standard and extended signal lists once, at static initialisation, from the two
 * constant tables, and answers lookups on them. Standard rows carry their id, English name, scale
 * and print format. Extended rows carry only a name, take their row number as id (row 0 takes
 * kAssignAddressId), and get the two-argument constructor's scale and format. Lookups go by list
 * and id together. TranslateStdMonItems later replaces only the standard rows' names and always
 * starts again from the English table, so calls in different languages do not build on each other.
 */
#include "channel_catalogue.h"

#include "text_services.h"

namespace {

struct StdRow {
    int id;
    const char* name;
    double scaler;
    const char* format;
};

// Row order fixes each signal's row, and so its message number, 10 + row, in TranslateStdMonItems.
constexpr StdRow kStdRows[kStdMonItems] = {
    {25, "Feedback pulse [pulse]", 1.0, "%10.0f"},
    {24, "Feedback revolution [rev]", 1.0, "%10.0f"},
    {48, "Command pulse [pulse]", 1.0, "%10.0f"},
    {47, "Command revolution [rev]", 1.0, "%10.0f"},
    {22, "Pulse error counts [pulse]", 1.0, "%10.0f"},
    {50, "Pulse command Freqency [kHz]", 0.0234375, "%10.3f"},
    {1, "Motor speed [rpm]", 0.2984155, "%10.3f"},
    {78, "Motor speed 15HZ[rpm]", 0.2984155, "%10.3f"},
    {8, "Analog speed command [rpm]", 0.2984155, "%10.3f"},
    {2, "Speed command [rpm]", 0.2984155, "%10.3f"},
    {3, "Motor current [A rms]", 0.0045105, "%8.3f"},
    {17, "Analog torque command [Arms]", 0.0045105, "%8.3f"},
    {4, "Torque command [Arms]", 0.0045105, "%8.3f"},
    {16, "Power bus voltage [V]", 0.03125, "%8.3f"},
    {70, "Load inertia ratio [times]", 0.1, "%6.1f"},
    {kDiStatusId, "#_C_debug_DI_Status", 1.0, "%10.0f"},
    {kDoStatusId, "#_C_debug_DO_Status", 1.0, "%10.0f"},
    {77, "Z pulse ", 1.0, "%10.0f"},
};

// Several names end in blanks; they belong to the names.
constexpr const char* kExtNames[kExtMonItems] = {
    "Assign Address ...",
    "#speed_d10", "#spd_cmd ", "#Iqs     ", "#Iq_cmd    ", "#Ids      ", "#Id_cmd   ",
    "#spd_cmd_reg  ", "#spd_cmd_ter_input ", "#Vqs  ", "#Vds   ", "#vqs_norm ", "#vds_norm ",
    "#Ias   ", "#Ibs  ", "#Ics  ", "#vdc_meas ", "#iq_cmd_ter  ", "#iq_cmd_reg  ", "#T2CNT    ",
    "#T4CNTB ", "#(pos_cmd+1)", "#(pos_err+1) ", "#(pos_cmd_reg+1)", "#theta_turn_number",
    "#theta_mach_pulse_xn ", "#iq_cmd_spd ", "#spd_kp  ", "#spd_kp_norm ", "#spd_ki      ",
    "#spd_err_d10 ", "#spd_kf      ", "#Id_err      ", "#Iq_err      ", "#Uq          ",
    "#Ud          ", "#pos_kp      ", "#pos_kp_norm ", "#pos_eq_sfg  ", "#j_div_j0_est",
    "#j_div_j0_instant", "#gravity_negative_speed", "#gravity_positive_speed",
    "#speed_d10_difference", "#j_const           ", "#iqs_norm_lpf      ", "#iqs_norm_sum      ",
    "#pulse_cmd_turn_number", "pulse_cmd_mach_pulse_xn ", "#pulse_cmd_difference   ",
    "#pulse_cmd_difference_lpf", "#error_status           ", "#general_flag           ",
    "#warning_flags          ", "#mcu_switch_flag        ", "#mcu_switch_flag2       ",
    "#_dsp_servo_status      ", "#gain_change_condition  ", "#kvi_kpp_gain_down      ",
    "#gain_adjust_flag       ", "#_inter_flag            ", "#control_mode           ",
    "#spd_cmd_zero_offset    ", "#spd_cmd_zero_offset2   ", "#iq_cmd_zero_offset     ",
    "#spd_cmd_ter_volt       ", "#iq_cmd_input           ", "#iq_cmd_reg_ter         ",
    "#iqs_lpf                ", "#iqs_peak               ", "#motor_j1_div_j0        ",
    "#(break_resistor_energy+0)", "#(break_resistor_energy+1)", "#(motor_coil_temper+0)    ",
    "#motor_protect_temper    ",
};

std::vector<CMonItem> standardList()
{
    std::vector<CMonItem> items;
    for (const StdRow& r : kStdRows)
        items.emplace_back(r.id, QString::fromLatin1(r.name), r.scaler, QString::fromLatin1(r.format));
    return items;
}

std::vector<CMonItem> extendedList()
{
    std::vector<CMonItem> items;
    items.emplace_back(kAssignAddressId, QString::fromLatin1(kExtNames[0]));
    for (int row = 1; row < kExtMonItems; ++row)
        items.emplace_back(row, QString::fromLatin1(kExtNames[row]));
    return items;
}

} // namespace

std::vector<CMonItem> StdMonItem = standardList();
std::vector<CMonItem> ExtMonItem = extendedList();

int FindMonItem(bool ext, int id)
{
    const std::vector<CMonItem>& list = ext ? ExtMonItem : StdMonItem;
    // Returns the row, not the id: in the standard list id 1, the motor speed, is row 6.
    for (std::size_t row = 0; row < list.size(); ++row)
        if (list[row].Get_ID() == id)
            return int(row);
    return -1;
}

bool IsDigitalStatusChannel(bool ext, int id) { return !ext && (id == kDiStatusId || id == kDoStatusId); }

int DigitalStatusBits(bool ext, int id)
{
    if (ext)
        return 0;
    // Id 75 shows 6 input bits and id 76 shows 3 output bits; any other id shows none, and the
    // extended list always gives 0.
    return id == kDiStatusId ? 6 : id == kDoStatusId ? 3 : 0;
}

QString StdMonItemName(int row)
{
    // A row out of range gives an empty string.
    return row >= 0 && row < kStdMonItems ? QString::fromLatin1(kStdRows[row].name) : QString();
}

void TranslateStdMonItems()
{
    // Without a translation the English name stands, never a bare row number.
    for (int row = 0; row < kStdMonItems; ++row)
        StdMonItem[std::size_t(row)].Set_Name(GetFormMsg(QStringLiteral("Scope_F"), 10 + row, StdMonItemName(row)));
}
