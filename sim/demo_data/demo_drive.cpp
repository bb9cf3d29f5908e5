// DEMONSTRATION DATA. The parameters below describe an invented drive so that the program, its
// tests and the simulated drive have something to work on. They are not the parameters, limits or
// defaults of any real drive; do not use them to set up one.

#include "demo_drive.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace demo {

namespace {

// Attribute word 1 (ATTR_708) and 2 (ATTR_709) bits.
constexpr std::uint16_t SG = 0x0002;   // signed
// Bits of the first attribute word, which blockOf stores unchanged as word 3 of a parameter's
// block. RAM, EEP and PAR are separate flags, so the four combinations below differ only in which
// of the three they leave out.
constexpr std::uint16_t RAM = 0x0004;  // RAM changeable
constexpr std::uint16_t EEP = 0x0008;  // EEPROM changeable
constexpr std::uint16_t PAR = 0x0010;  // changeable while running
constexpr std::uint16_t RO = 0x0020;   // read only
// Decimal places are a two-bit count in bits 8 and 9, not three flags. D3 is D1 | D2, so the field
// is read as (attr & 0x0300) >> 8. For RO | D3, 0x0320 gives 3 places, and a test for the D1 bit
// alone also matches D3.
constexpr std::uint16_t D1 = 0x0100, D2 = 0x0200, D3 = 0x0300;  // decimal places
constexpr std::uint16_t HID = 0x1000;  // hidden row
// NWA is set on command-like rows such as the jog command P4-05, whose note says a write-all must
// never send it, and the unlock register P2-08.
constexpr std::uint16_t NWA = 0x2000;  // left out when all parameters are written
// HEX has the same bit value as NWA but belongs to the second attribute word (word 4 of the
// block), so the two never meet. kParams puts HEX only in the attr709 column, and kChanges writes
// it only to word 4.
constexpr std::uint16_t HEX = 0x2000;  // ATTR_709: shown in hexadecimal

// NORMAL has all three of RAM, EEP and PAR. Each combination after it drops exactly one: REBOOT
// drops RAM, RAMONLY drops EEP, and NOFLY drops PAR.
constexpr std::uint16_t NORMAL = RAM | EEP | PAR;  // changes at once, also while running
constexpr std::uint16_t REBOOT = EEP | PAR;        // takes effect after a power cycle
constexpr std::uint16_t RAMONLY = RAM | PAR;       // not kept over a power cycle
constexpr std::uint16_t NOFLY = RAM | EEP;         // only while the servo is off

// Every entry of kVersions is above 0, so a row whose since is kAll passes layout's since >
// version test for each of them.
constexpr int kAll = 0;         // present in every version
// A sentinel for the def and value columns, which blockOf replaces with the version being laid
// out. P0-00 laid out for version 1009 gets 1009 in both word 2 and word 15. Any row whose def or
// value equals -1 is replaced the same way, so -1 never reaches a block as a literal default or
// value.
constexpr int kVersionOfSet = -1;  // default and value are the version itself (P0-00)

// One row of the description. blockOf turns its numeric and text columns into a block for a given
// version, captions() copies out the three names, and layout() uses group, number and since to
// place or skip the row.
struct Param {
    int group;
    int number;
    // The three names are used only by captions() and never enter a block, so they may be any
    // length. code and unit go through putText, which keeps at most five bytes of each.
    const char* name;         // English
    const char* traditional;  // traditional Chinese, UTF-8
    const char* simplified;   // simplified Chinese, UTF-8
    const char* code;
    const char* unit;
    // max, min and def are plain ints here and become 16-bit words only in blockOf, by a modular
    // cast. A min of -6000 is stored as 59536 (0xE890), and the SG attribute marks such a word as
    // signed.
    int max;
    int min;
    int def;
    std::uint16_t attr708;
    std::uint16_t attr709;
    // The simulated drive's present value, written to word 15. Like def, it may be kVersionOfSet.
    int value;   // the simulated drive's current value
    // Within one group, no row may have a later since than any row after it, or at an in-between
    // version layout() finds a number beyond the group's size and throws. P1-09 (1003) before
    // P1-10 (1009) is accepted. With the two since values swapped, P1-09 would be skipped at
    // version 1003 and P1-10 would then fail the check.
    int since;   // first version that has it
};

// Numbers run 0 .. n-1 in each group; a parameter added by a later version comes at the end.
const Param kParams[] = {
    // P0 monitor and identity
    {0, 0, "Firmware version", "韌體版本", "固件版本", "FWVER", "", 0xFFFF, 0, kVersionOfSet, RO | D3, 0, kVersionOfSet, kAll},  // shown as 1.012
    {0, 1, "Present alarm", "目前異警", "当前报警", "ALARM", "", 0xFFFF, 0, 0, RO, 0, 0, kAll},
    {0, 2, "Motor code", "馬達代碼", "电机代码", "MOTOR", "", 999, 0, 0, RO, 0, 16, kAll},  // status monitor item 13
    {0, 3, "Status display item", "狀態顯示項目", "状态显示项目", "STDSP", "", 20, 0, 0, NORMAL, 0, 2, kAll},
    {0, 4, "Monitor item", "監視項目", "监视项目", "MONIT", "", 18, 0, 0, NORMAL, 0, 0, kAll},  // 19 status items
    {0, 5, "DSP build number", "DSP建置編號", "DSP构建编号", "BUILD", "", 0xFFFF, 0, 0, RO | HID, 0, 4711, kAll},
    {0, 6, "Speed feedback", "速度回授", "速度反馈", "SPDFB", "rpm", 6000, -6000, 0, RO | SG, 0, -15, kAll},
    {0, 7, "Load rate", "負載率", "负载率", "LOAD", "%", 3000, 0, 0, RO | D1, 0, 125, kAll},
    // P1 basic: command sources, mode and the settings the setup wizard walks through
    {1, 0, "Pulse command type", "脈波命令形式", "脉冲指令形式", "PTT", "", 112, 0, 2, REBOOT, 0, 2, kAll},
    {1, 1, "Control mode and direction", "控制模式及旋轉方向", "控制模式及旋转方向", "CTLMD", "", 110, 0, 0, REBOOT, 0, 0, kAll},
    {1, 2, "Speed and torque limit enable", "速度及扭矩限制致能", "速度及转矩限制使能", "LMTEN", "", 11, 0, 0, NORMAL, 0, 10, kAll},
    {1, 3, "Encoder output polarity", "編碼器輸出極性", "编码器输出极性", "AOUT", "", 1, 0, 0, NOFLY, 0, 0, kAll},
    {1, 4, "Deceleration time", "減速時間", "减速时间", "DECT", "ms", 20000, 1, 200, NORMAL, 0, 200, kAll},
    {1, 5, "Internal speed 1", "內部速度1", "内部速度1", "SPD1", "rpm", 5000, -5000, 100, NORMAL | SG, 0, -300, kAll},
    {1, 6, "Speed command filter", "速度命令低通濾波", "速度指令低通滤波", "SFLT", "ms", 1000, 0, 0, NORMAL, 0, 20, kAll},
    {1, 7, "Torque command filter", "扭矩命令低通濾波", "转矩指令低通滤波", "TFLT", "ms", 1000, 0, 0, NORMAL, 0, 0, kAll},
    {1, 8, "Position command filter", "位置命令濾波", "位置指令滤波", "PFLT", "10ms", 1000, 0, 0, NORMAL, 0, 5, kAll},
    {1, 9, "Speed command register 1", "速度命令暫存器1", "速度指令寄存器1", "SP1", "rpm", 5000, -5000, 100, NORMAL | SG, 0, 100, 1003},
    {1, 10, "Speed command register 2", "速度命令暫存器2", "速度指令寄存器2", "SP2", "rpm", 5000, -5000, 200, NORMAL | SG, 0, -200, 1009},
    {1, 11, "Speed command register 3", "速度命令暫存器3", "速度指令寄存器3", "SP3", "rpm", 5000, -5000, 300, NORMAL | SG, 0, 300, 1009},
    {1, 12, "Torque command register 1", "扭矩命令暫存器1", "转矩指令寄存器1", "TQ1", "%", 300, -300, 100, NORMAL | SG, 0, 100, 1009},
    {1, 13, "Torque command register 2", "扭矩命令暫存器2", "转矩指令寄存器2", "TQ2", "%", 300, -300, 100, NORMAL | SG, 0, 150, 1009},
    {1, 14, "Torque command register 3", "扭矩命令暫存器3", "转矩指令寄存器3", "TQ3", "%", 300, -300, 100, NORMAL | SG, 0, 200, 1009},
    {1, 15, "Gear numerator N2", "電子齒輪比分子N2", "电子齿轮比分子N2", "GR2", "", 32767, 1, 1, NOFLY, 0, 1, 1009},
    {1, 16, "Speed coincidence range", "速度一致範圍", "速度一致范围", "SCOIN", "rpm", 300, 0, 10, NORMAL, 0, 10, 1009},
    {1, 17, "Analog speed offset", "類比速度偏移", "模拟量速度偏移", "AOFS", "mV", 1000, -1000, 0, RAMONLY | SG, 0, -12, 1009},
    {1, 18, "Torque limit", "扭矩限制", "转矩限制", "TQLIM", "%", 3000, 0, 3000, NORMAL | D1, 0, 2500, 1009},
    {1, 19, "Internal speed 2", "內部速度2", "内部速度2", "SPD2", "rpm", 5000, -5000, 200, NORMAL | SG, 0, 200, 1009},
    {1, 20, "Homing mode", "原點復歸模式", "原点回归模式", "HOME", "", 8, 0, 0, NOFLY, 0, 0, 1009},
    {1, 21, "Homing speed 1", "原點復歸速度1", "原点回归速度1", "HSPD1", "rpm", 2000, 1, 100, NORMAL, 0, 100, 1009},
    {1, 22, "Homing speed 2", "原點復歸速度2", "原点回归速度2", "HSPD2", "rpm", 500, 1, 20, NORMAL, 0, 20, 1009},
    {1, 23, "Homing offset", "原點偏移量", "原点偏移量", "HOFS", "pulse", 32767, -32767, 0, NORMAL | SG, 0, 0, 1009},
    {1, 24, "Overload warning level", "過負載警告準位", "过载警告阈值", "OLWL", "%", 120, 0, 100, NORMAL, 0, 100, 1009},
    {1, 25, "Vibration suppression frequency", "制振頻率", "抑振频率", "VSF", "Hz", 1000, 1, 100, NORMAL, 0, 100, 1009},
    {1, 26, "Vibration suppression gain", "制振增益", "抑振增益", "VSG", "", 9, 0, 0, NORMAL, 0, 0, 1009},
    {1, 27, "Feed-forward gain", "前饋增益", "前馈增益", "FFG", "%", 100, 0, 0, NORMAL, 0, 50, 1009},
    {1, 28, "Feed-forward filter", "前饋濾波", "前馈滤波", "FFFLT", "ms", 1000, 0, 5, NORMAL, 0, 5, 1009},
    {1, 29, "Speed command dead band", "速度命令不感帶", "速度指令死区", "SDB", "mV", 1000, 0, 0, NORMAL, 0, 0, 1009},
    {1, 30, "Torque command dead band", "扭矩命令不感帶", "转矩指令死区", "TDB", "mV", 1000, 0, 0, NORMAL, 0, 0, 1009},
    {1, 31, "Motor stop mode", "馬達停止模式", "电机停止模式", "STOP", "", 2, 0, 0, NOFLY, 0, 0, 1009},
    {1, 32, "Dynamic brake mode", "動態煞車模式", "动态制动模式", "DBM", "", 1, 0, 0, NOFLY, 0, 0, 1009},
    {1, 33, "Emergency stop deceleration", "緊急停止減速時間", "紧急停止减速时间", "EDEC", "ms", 20000, 1, 100, NORMAL, 0, 100, 1009},
    {1, 34, "Acceleration time (TACC)", "加速時間(TACC)", "加速时间(TACC)", "TACC", "ms", 20000, 1, 200, NORMAL, 0, 150, 1009},
    {1, 35, "Deceleration time (TDEC)", "減速時間(TDEC)", "减速时间(TDEC)", "TDEC", "ms", 20000, 1, 200, NORMAL, 0, 200, 1009},
    {1, 36, "S-curve time (TSL)", "S型平滑時間(TSL)", "S形平滑时间(TSL)", "TSL", "ms", 10000, 0, 0, NORMAL, 0, 50, 1009},
    {1, 37, "Load inertia ratio", "負載慣量比", "负载惯量比", "JL", "x0.1", 3000, 0, 10, NORMAL, 0, 40, 1009},
    {1, 38, "Zero speed output level", "零速度輸出準位", "零速输出阈值", "ZSPDO", "rpm", 200, 0, 10, NORMAL, 0, 10, 1009},
    {1, 39, "Speed reached", "速度到達", "速度到达", "TSPD", "rpm", 5000, 0, 3000, NORMAL, 0, 3000, 1009},
    {1, 40, "Analog speed command scale", "類比速度命令比例", "模拟量速度指令比例", "VCM", "rpm", 10000, 0, 3000, NORMAL, 0, 3000, 1009},
    {1, 41, "Analog torque command scale", "類比扭矩命令比例", "模拟量转矩指令比例", "TCM", "%", 1000, 0, 100, NORMAL, 0, 100, 1009},
    {1, 42, "Brake release delay (MBT1)", "煞車開啟延遲(MBT1)", "抱闸开启延迟(MBT1)", "MBT1", "ms", 1000, 0, 0, NORMAL, 0, 0, 1009},
    {1, 43, "Brake engage delay (MBT2)", "煞車關閉延遲(MBT2)", "抱闸关闭延迟(MBT2)", "MBT2", "ms", 1000, 0, 0, NORMAL, 0, 0, 1009},
    {1, 44, "Gear numerator N1", "電子齒輪比分子N1", "电子齿轮比分子N1", "GR1", "", 32767, 1, 1, NOFLY, 0, 4, 1009},
    {1, 45, "Gear denominator M", "電子齒輪比分母M", "电子齿轮比分母M", "GRM", "", 32767, 1, 1, NOFLY, 0, 1, 1009},
    {1, 46, "Encoder output pulses", "編碼器輸出脈波數", "编码器输出脉冲数", "OAPR", "pulse", 40000, 4, 2500, NOFLY, 0, 2500, 1009},
    {1, 47, "Position error clear mode", "位置誤差清除模式", "位置偏差清除模式", "CCLRM", "", 2, 0, 0, NORMAL, 0, 0, 1009},
    {1, 48, "Encoder output filter", "編碼器輸出濾波", "编码器输出滤波", "OAFLT", "", 3, 0, 0, NORMAL, 0, 0, 1009},
    {1, 49, "Pulse input filter", "脈波輸入濾波", "脉冲输入滤波", "PIFLT", "", 4, 0, 2, NOFLY, 0, 2, 1009},
    {1, 50, "Motor overload curve", "馬達過負載曲線", "电机过载曲线", "OLCRV", "", 3, 0, 0, NORMAL, 0, 0, 1009},
    {1, 51, "Regenerative resistor type", "回生電阻類型", "再生电阻类型", "RGTYP", "", 1, 0, 0, NORMAL, 0, 0, 1009},
    {1, 52, "Regenerative resistor value", "回生電阻值", "再生电阻值", "RGRES", "ohm", 750, 10, 40, NORMAL, 0, 40, 1009},
    {1, 53, "Regenerative resistor power", "回生電阻容量", "再生电阻容量", "RGPWR", "W", 3000, 0, 60, NORMAL, 0, 60, 1009},
    {1, 54, "In-position range", "定位完成範圍", "定位完成范围", "INPOS", "pulse", 10000, 0, 100, NORMAL, 0, 100, 1009},
    {1, 55, "Speed limit", "速度限制", "速度限制", "SPDLM", "rpm", 5000, 0, 3000, NORMAL, 0, 2500, 1009},
    // P2 gains, I/O functions and the unlock register. The tuning window computes P2-00, P2-02,
    // P2-04 and P2-06 and writes them as whole numbers (and reads P2-00..P2-06 at once); its defaults
    // (a bandwidth of 100 Hz, an inertia ratio of 4, rigidity 1) give the values here.
    {2, 0, "Position loop gain", "位置迴路增益", "位置环增益", "KPP", "1/s", 2047, 1, 157, NORMAL, 0, 157, kAll},
    {2, 1, "Position gain switching rate", "位置增益切換比率", "位置增益切换比率", "PPR", "%", 500, 10, 100, NORMAL, 0, 100, kAll},
    {2, 2, "Position feed-forward gain", "位置前饋增益", "位置前馈增益", "PFG", "%", 100, 0, 50, NORMAL, 0, 50, kAll},
    {2, 3, "Torque filter", "扭矩濾波", "转矩滤波", "TQFLT", "ms", 2500, 0, 80, NORMAL | D2, 0, 80, kAll},
    {2, 4, "Speed loop gain", "速度迴路增益", "速度环增益", "KVP", "1/s", 8191, 1, 628, NORMAL, 0, 628, kAll},
    {2, 5, "Speed loop options", "速度迴路選項", "速度环选项", "SLOPT", "", 0x01FF, 0, 0x0101, NOFLY, 0, 0x0101, kAll},
    {2, 6, "Speed integral compensation", "速度積分補償", "速度积分补偿", "KVI", "1/s", 1023, 0, 100, NORMAL, 0, 100, kAll},
    {2, 7, "Speed feed-forward gain", "速度前饋增益", "速度前馈增益", "KVF", "%", 100, 0, 0, NORMAL, 0, 0, kAll},
    {2, 8, "Parameter unlock and reset", "參數解鎖與重置", "参数解锁与复位", "PMODE", "", 0xFFFF, 0, 0, RAMONLY | NWA, HEX, 0, kAll},
    {2, 9, "Factory tuning word", "出廠調校字", "出厂调校字", "FTUNE", "", 0xFFFF, 0, 0, NORMAL | HID, HEX, 0x5A5A, kAll},
    // Contact and function of each terminal in decimal digits: 100 for contact a plus the
    // function's code.
    {2, 10, "DI1 contact and function", "DI1接點及功能", "DI1触点及功能", "DIF1", "", 126, 0, 101, NOFLY, 0, 101, 1012},
    {2, 11, "DI2 contact and function", "DI2接點及功能", "DI2触点及功能", "DIF2", "", 126, 0, 102, NOFLY, 0, 102, 1012},
    {2, 12, "DI3 contact and function", "DI3接點及功能", "DI3触点及功能", "DIF3", "", 126, 0, 103, NOFLY, 0, 103, 1012},
    {2, 13, "DI4 contact and function", "DI4接點及功能", "DI4触点及功能", "DIF4", "", 126, 0, 116, NOFLY, 0, 116, 1012},
    {2, 14, "DI5 contact and function", "DI5接點及功能", "DI5触点及功能", "DIF5", "", 126, 0, 121, NOFLY, 0, 121, 1012},
    {2, 15, "DI6 contact and function", "DI6接點及功能", "DI6触点及功能", "DIF6", "", 126, 0, 122, NOFLY, 0, 122, 1012},
    {2, 16, "DI7 contact and function", "DI7接點及功能", "DI7触点及功能", "DIF7", "", 126, 0, 123, NOFLY, 0, 123, 1012},
    {2, 17, "DI8 contact and function", "DI8接點及功能", "DI8触点及功能", "DIF8", "", 126, 0, 0, NOFLY, 0, 0, 1012},
    {2, 18, "DO1 contact and function", "DO1接點及功能", "DO1触点及功能", "DOF1", "", 108, 0, 101, NOFLY, 0, 101, 1012},
    {2, 19, "DO2 contact and function", "DO2接點及功能", "DO2触点及功能", "DOF2", "", 108, 0, 103, NOFLY, 0, 103, 1012},
    {2, 20, "DO3 contact and function", "DO3接點及功能", "DO3触点及功能", "DOF3", "", 108, 0, 107, NOFLY, 0, 7, 1012},
    {2, 21, "DO4 contact and function", "DO4接點及功能", "DO4触点及功能", "DOF4", "", 108, 0, 105, NOFLY, 0, 105, 1012},
    {2, 22, "DO5 contact and function", "DO5接點及功能", "DO5触点及功能", "DOF5", "", 108, 0, 0, NOFLY, 0, 0, 1012},
    {2, 23, "Notch filter frequency", "陷波濾波器頻率", "陷波滤波器频率", "NOTCH", "Hz", 1000, 0, 1000, NORMAL, 0, 1000, 1012},
    {2, 24, "Notch filter depth", "陷波濾波器深度", "陷波滤波器深度", "NDPTH", "dB", 32, 0, 0, NORMAL, 0, 0, 1012},
    {2, 25, "Resonance low-pass filter", "共振抑制低通濾波", "共振抑制低通滤波", "NLP", "0.1ms", 2000, 0, 2, NORMAL, 0, 16, 1012},
    {2, 26, "Disturbance rejection gain", "抗干擾增益", "抗干扰增益", "DST", "", 1023, 0, 0, NORMAL, 0, 100, 1012},
    {2, 27, "Gain switching condition", "增益切換條件", "增益切换条件", "GCC", "", 4, 0, 0, NORMAL, 0, 0, 1012},
    {2, 28, "Gain switching time", "增益切換時間", "增益切换时间", "GUT", "10ms", 1000, 0, 10, NORMAL, 0, 10, 1012},
    {2, 29, "Gain switching level", "增益切換準位", "增益切换阈值", "GPE", "pulse", 30000, 0, 1000, NORMAL, 0, 1000, 1012},
    {2, 30, "Auxiliary function", "輔助功能", "辅助功能", "INH", "", 8, 0, 0, RAMONLY, 0, 0, 1012},
    // The bandwidth of an auto-tuning run by its index: 0 is 10 Hz, 10 is 100 Hz, 15 is 250 Hz.
    {2, 31, "Auto-tuning bandwidth level", "自動調整頻寬等級", "自动整定带宽等级", "AUT1", "", 15, 0, 10, NORMAL, 0, 10, 1012},
    {2, 32, "Tuning mode", "調整模式", "整定模式", "AUT2", "", 2, 0, 0, NORMAL, 0, 0, 1012},
    {2, 33, "Semi-auto inertia setting", "半自動慣量設定", "半自动惯量设置", "INF", "", 1, 0, 0, NORMAL, 0, 0, 1012},
    {2, 34, "Speed error warning level", "速度誤差過大警告準位", "速度偏差过大警告阈值", "SDEV", "rpm", 6000, 1, 5000, NORMAL, 0, 5000, 1012},
    {2, 35, "Position error warning level", "位置誤差過大警告準位", "位置偏差过大警告阈值", "PDEV", "10pls", 32767, 1, 3000, NORMAL, 0, 3000, 1012},
    // P3 communication
    {3, 0, "Station number", "站號", "站号", "ADR", "", 254, 1, 1, NORMAL, 0, 1, kAll},
    {3, 1, "Baud rate code", "鮑率代碼", "波特率代码", "BAUD", "", 7, 0, 3, NORMAL, 0, 3, kAll},
    {3, 2, "Protocol code", "通訊協定代碼", "通讯协议代码", "PROTO", "", 8, 0, 0, NORMAL, 0, 0, kAll},
    {3, 3, "Communication timeout", "通訊逾時", "通讯超时", "COMTO", "s", 200, 0, 0, NORMAL | D1, 0, 0, 1003},
    {3, 4, "Response delay", "回應延遲", "响应延迟", "RSPDL", "ms", 1000, 0, 0, NORMAL | NWA, 0, 5, 1003},
    {3, 5, "Communication fault action", "通訊故障處理", "通讯故障处理", "CFACT", "", 3, 0, 0, NORMAL, 0, 0, 1022},
    // P4 diagnostics. The drive gives P4-00..P4-07, P4-09, P4-10, P4-22 and P4-23 fixed duties that
    // the alarm, digital I/O, jog and analog zero windows rely on; the other numbers are the demo's own.
    {4, 0, "Alarm history 1 (latest)", "異警記錄1(最近)", "报警记录1(最近)", "ALH1", "", 0xFFFF, 0, 0, RO, 0, 19, kAll},
    {4, 1, "Alarm history 2", "異警記錄2", "报警记录2", "ALH2", "", 0xFFFF, 0, 0, RO, 0, 6, kAll},
    {4, 2, "Alarm history 3", "異警記錄3", "报警记录3", "ALH3", "", 0xFFFF, 0, 0, RO, 0, 1, kAll},
    {4, 3, "Alarm history 4", "異警記錄4", "报警记录4", "ALH4", "", 0xFFFF, 0, 0, RO, 0, 13, kAll},
    {4, 4, "Alarm history 5 (oldest)", "異警記錄5(最早)", "报警记录5(最早)", "ALH5", "", 0xFFFF, 0, 0, RO, 0, 0, kAll},
    // A speed 1..3000 rpm, then 4998 or 4999 to move, 5000 to stop: a write-all must never send it.
    {4, 5, "Jog command", "寸動命令", "点动指令", "JOG", "rpm", 5000, 1, 100, RAMONLY | NWA, 0, 100, kAll},
    {4, 6, "Output forcing (DO1-DO3)", "輸出強制(DO1-DO3)", "输出强制(DO1-DO3)", "DOFRC", "", 0x0007, 0, 0, RAMONLY | NWA, HEX, 0, kAll},
    {4, 7, "Input states (DI1-DI6)", "輸入狀態(DI1-DI6)", "输入状态(DI1-DI6)", "DIST", "", 0x003F, 0, 0, RAMONLY | NWA, HEX, 0, kAll},
    {4, 8, "Analog monitor 1 item", "類比監視1項目", "模拟量监视1项目", "AMON1", "", 15, 0, 0, NORMAL, 0, 0, kAll},
    {4, 9, "Output states (DO1-DO3)", "輸出狀態(DO1-DO3)", "输出状态(DO1-DO3)", "DOST", "", 0x0007, 0, 0, RO, HEX, 0x0001, kAll},
    // 7 takes the speed input's present voltage as its zero, 8 the torque input's.
    {4, 10, "Analog input zeroing", "類比輸入歸零", "模拟量输入调零", "AZERO", "", 8, 0, 0, RAMONLY | NWA, 0, 0, kAll},
    {4, 11, "Analog monitor 2 item", "類比監視2項目", "模拟量监视2项目", "AMON2", "", 15, 0, 1, NORMAL, 0, 1, kAll},
    {4, 12, "Keypad jog speed", "操作面板寸動速度", "操作面板点动速度", "KJOG", "rpm", 5000, 0, 20, NORMAL, 0, 20, kAll},
    {4, 13, "Analog monitor 1 scale", "類比監視1比例", "模拟量监视1比例", "AMS1", "%", 200, 1, 100, NORMAL, 0, 100, kAll},
    {4, 14, "Analog monitor 2 scale", "類比監視2比例", "模拟量监视2比例", "AMS2", "%", 200, 1, 100, NORMAL, 0, 50, kAll},
    {4, 15, "Analog monitor 1 offset", "類比監視1偏移", "模拟量监视1偏移", "AMO1", "mV", 800, -800, 0, NORMAL | SG, 0, 0, kAll},
    {4, 16, "Analog monitor 2 offset", "類比監視2偏移", "模拟量监视2偏移", "AMO2", "mV", 800, -800, 0, NORMAL | SG, 0, -20, kAll},
    {4, 17, "Speed input gain trim", "速度輸入增益微調", "速度输入增益微调", "SGTRM", "%", 1100, 900, 1000, NORMAL | D1, 0, 1000, kAll},
    {4, 18, "Torque input gain trim", "扭矩輸入增益微調", "转矩输入增益微调", "TGTRM", "%", 1100, 900, 1000, NORMAL | D1, 0, 1000, kAll},
    {4, 19, "Speed input filter", "速度輸入濾波", "速度输入滤波", "SIFLT", "0.1ms", 100, 0, 5, NORMAL, 0, 5, kAll},
    {4, 20, "Torque input filter", "扭矩輸入濾波", "转矩输入滤波", "TIFLT", "0.1ms", 100, 0, 5, NORMAL, 0, 5, kAll},
    {4, 21, "Keypad key state", "操作面板按鍵狀態", "操作面板按键状态", "KEYST", "", 0x001F, 0, 0, RO, HEX, 0, kAll},
    // Set by the zeroing command, never by a parameter file: each drive has its own.
    {4, 22, "Analog speed input offset", "類比速度輸入偏移", "模拟量速度输入偏移", "SAOFS", "mV", 10000, -10000, 0, RO | SG, 0, 37, kAll},
    {4, 23, "Analog torque input offset", "類比扭矩輸入偏移", "模拟量转矩输入偏移", "TAOFS", "mV", 10000, -10000, 0, RO | SG, 0, -15, kAll},
    {4, 24, "Encoder count", "編碼器計數", "编码器计数", "ENCCT", "pulse", 0xFFFF, 0, 0, RO | D3, 0, 0xFFFF, 1003},
    // P5-P7 hidden groups (factory settings)
    {5, 0, "Inertia class", "慣量等級", "惯量等级", "JTYPE", "", 5, 0, 1, RO, 0, 1, kAll},
    {5, 1, "Watt code", "功率代碼", "功率代码", "WATT", "", 20, 0, 3, RO, 0, 3, kAll},
    {5, 2, "Current loop gain", "電流迴路增益", "电流环增益", "CURKP", "", 10000, 1, 1200, NORMAL, 0, 1250, kAll},
    {5, 3, "Current loop integral", "電流迴路積分", "电流环积分", "CURKI", "", 10000, 1, 300, NORMAL, 0, 300, kAll},
    {5, 4, "Encoder type", "編碼器類型", "编码器类型", "ENCTY", "", 0x00FF, 0, 0x0011, REBOOT, HEX, 0x0011, kAll},
    {6, 0, "Current offset U", "U相電流偏移", "U相电流偏移", "IOFSU", "", 2000, -2000, 0, NORMAL | SG, 0, -7, kAll},
    {6, 1, "Current offset V", "V相電流偏移", "V相电流偏移", "IOFSV", "", 2000, -2000, 0, NORMAL | SG, 0, 9, kAll},
    {6, 2, "Bus voltage gain", "母線電壓增益", "母线电压增益", "VBUSG", "", 20000, 0, 10000, NORMAL | D3, 0, 10000, kAll},
    {6, 3, "Temperature trip", "溫度跳脫", "温度跳闸", "TTRIP", "C", 150, 0, 90, NORMAL, 0, 90, 1009},
    {7, 0, "Test mode", "測試模式", "测试模式", "TMODE", "", 9, 0, 0, RAMONLY | NWA, 0, 0, kAll},
    {7, 1, "Test current", "測試電流", "测试电流", "TCUR", "%", 1000, 0, 100, RAMONLY | D1, 0, 100, kAll},
    {7, 2, "Burn-in timer", "預燒計時器", "老化计时器", "BURN", "h", 0xFFFF, 0, 0, RO, 0, 48, kAll},
};

// Later versions change an existing parameter's block from the version `since` on.
struct Change {
    // One override of a single block word for one parameter, applied by blockOf to every version
    // from since on.
    int group;
    int number;
    int since;
    // An index into the block as blockOf lays it out: 0 max, 1 min, 2 default, 3 first attribute
    // word, 4 second attribute word, 15 value.
    int word;
    // The replacement word. It is an int, so a negative limit is cast to its 16-bit form first, as
    // the last entry of kChanges does.
    int value;
};
// blockOf runs through all entries in order for every block, so two entries for the same word with
// overlapping versions leave the later one's value. At version 1022, P4-12 gets word 3 = NORMAL |
// SG = 0x001E and word 1 = 60536 (0xEC78, the 16-bit form of -5000); at 1012 it keeps min 0 and no
// SG. P1-55's max is 5000 up to 1009 and 4500 from 1012 on.
const Change kChanges[] = {
    {1, 34, 1012, 2, 100},             // acceleration time: default changed
    {1, 55, 1012, 0, 4500},            // speed limit: range narrowed
    {2, 5, 1012, 4, HEX},              // speed loop options: now hexadecimal
    {4, 12, 1022, 3, NORMAL | SG},     // keypad jog speed: now signed
    {4, 12, 1022, 1, static_cast<std::uint16_t>(-5000)},
};

// The list versions() reports, in ascending order. Every nonzero since in kParams and kChanges is
// one of these numbers. At version 5 only kAll rows appear.
const int kVersions[] = {5, 1003, 1009, 1012, 1022};

// The first set is the simulated drive's own version and model (P5-00 inertia class 1, P5-01 watt
// code 3); the others hold an older and a newer version made for other models.
const KeypadSet kKeypadSets[] = {
    {kSampleVersion, 1, 3, "01"},
    {1009, 2, 5, "02"},
    {1022, 1, 1, "03"},
};

// Writes text into five consecutive words starting at conf[first], one byte per word; text must
// not be null. "rpm" becomes 'r', 'p', 'm', 0, 0, and a six-byte text keeps only its first five
// bytes.
void putText(drive_image::Words& conf, int first, const char* text)
{
    // Clearing all five words first means a short or empty text leaves zeros in the words it does
    // not reach, rather than whatever the block held before.
    for (int k = 0; k < 5; ++k)
        conf[first + k] = 0;
    // The loop stops at the terminating NUL, so a text shorter than five bytes is never read past
    // its end. Bytes go through unsigned char, so a byte above 0x7F becomes 128..255 rather than a
    // sign-extended word.
    for (int k = 0; k < 5 && text[k] != '\0'; ++k)
        conf[first + k] = static_cast<unsigned char>(text[k]);
}

// Builds one row's block for one version. Words 0..4 hold max, min, default and the two attribute
// words; 5..9 hold the code, 10..14 the unit and 15 the value. Any kChanges entries that apply
// then overwrite single words.
drive_image::Para blockOf(const Param& p, int version)
{
    drive_image::Para out;
    out.group = p.group;
    out.number = p.number;
    auto& c = out.conf;
    // The casts keep the low 16 bits, so a negative limit is stored in two's complement: P1-05's
    // min of -5000 becomes 60536.
    c[0] = static_cast<std::uint16_t>(p.max);
    c[1] = static_cast<std::uint16_t>(p.min);
    // Takes either the row's default or, for the sentinel, the version itself. The same choice is
    // made for the value at word 15.
    c[2] = static_cast<std::uint16_t>(p.def == kVersionOfSet ? version : p.def);
    c[3] = p.attr708;
    c[4] = p.attr709;
    putText(c, 5, p.code);
    putText(c, 10, p.unit);
    c[15] = static_cast<std::uint16_t>(p.value == kVersionOfSet ? version : p.value);
    // This runs after all base words are set, so a matching change always overrides the row. The
    // test version >= ch.since makes a change hold for that version and every later one.
    for (const auto& ch : kChanges)
        if (ch.group == p.group && ch.number == p.number && version >= ch.since)
            c[ch.word] = static_cast<std::uint16_t>(ch.value);
    return out;
}

} // namespace

// Returns a copy of kVersions in its declared order.
std::vector<int> versions() { return {std::begin(kVersions), std::end(kVersions)}; }

// Lays out the parameter table a given version reports. It sizes the groups for visible plus
// hidden groups, then fills each in kParams order with the rows whose since is not above the
// version. A row's index in its group therefore equals its parameter number. At version 1003 group
// 1 holds P1-00..P1-09; at version 5 it stops at P1-08.
drive_image::Version layout(int version)
{
    drive_image::Version v;
    v.version = version;
    v.visibleGroups = kVisibleGroups;
    v.hiddenGroups = kHiddenGroups;
    v.groups.resize(kVisibleGroups + kHiddenGroups);
    for (const auto& p : kParams) {
        // Skipping with continue rather than stopping keeps later rows of this and other groups.
        // The ordering rule on since is what keeps a skipped row from leaving a gap.
        if (p.since > version)
            continue;
        // at() throws std::out_of_range if a row names a group beyond kVisibleGroups +
        // kHiddenGroups, rather than indexing past the vector.
        auto& group = v.groups.at(static_cast<std::size_t>(p.group));
        // The drive addresses a group's parameters 0 .. count-1; the description must too.
        if (p.number != static_cast<int>(group.size()))
            throw std::logic_error("demo description: gap before P" + std::to_string(p.group) + "-"
                                   + std::to_string(p.number));
        // The row is appended rather than placed by index, so entry k of the group is parameter k
        // once the check above has passed.
        group.push_back(blockOf(p, version));
    }
    return v;
}

// Returns the three names of every row in kParams order, including rows newer than a given
// version. For any version where rows are skipped, captions line up with a layout only by group
// and number, not by position.
std::vector<Caption> captions()
{
    std::vector<Caption> out;
    for (const auto& p : kParams)
        out.push_back({p.group, p.number, p.name, p.traditional, p.simplified});
    return out;
}

// Returns a copy of kKeypadSets in its declared order.
std::vector<KeypadSet> keypadSets() { return {std::begin(kKeypadSets), std::end(kKeypadSets)}; }

} // namespace demo

namespace demo {

// Each entry holds an alarm number; its name and description in the three languages, in Param's
// order (English, traditional, simplified); a list of causes, each with a check and a remedy; and
// a flag. The values 19, 6, 1 and 13 that the simulated drive holds in P4-00..P4-03 each name an
// entry here. P4-04's 0 names none.
std::vector<Alarm> alarms()
{
    return {
        {1, {"Overcurrent", "過電流", "过电流"},
         {"The main circuit current exceeded 1.5 times the drive's peak current.", "主迴路電流超過驅動器峰值電流的1.5倍。",
          "主回路电流超过驱动器峰值电流的1.5倍。"},
         {{{"Short circuit at the drive output (U, V, W)", "驅動器輸出(U、V、W)短路", "驱动器输出(U、V、W)短路"},
           {"Check the motor cable for a short between phases or to ground", "檢查馬達線是否相間或對地短路", "检查电机线是否相间或对地短路"},
           {"Repair the wiring and keep the metal parts of the cable apart", "修復配線並隔離導線金屬部分", "修复接线并隔离导线金属部分"}},
          {{"Gain set too high", "增益設定過高", "增益设置过高"},
           {"Check whether the motor oscillates at standstill", "檢查馬達靜止時是否振盪", "检查电机静止时是否振荡"},
           {"Lower the speed loop gain (P2-04)", "降低速度迴路增益(P2-04)", "降低速度环增益(P2-04)"}}},
         true},
        {2, {"Overvoltage", "過電壓", "过电压"},
         {"The main circuit DC bus voltage is above its limit.", "主迴路直流電壓高於上限。", "主回路直流电压高于上限。"},
         {{{"Supply voltage too high", "電源電壓過高", "电源电压过高"},
           {"Measure the supply voltage", "量測電源電壓", "测量电源电压"},
           {"Use a supply within the drive's rating", "使用符合額定的電源", "使用符合额定的电源"}},
          {{"Regenerative energy too large", "回生能量過大", "再生能量过大"},
           {"Check the deceleration time and the load inertia", "檢查減速時間與負載慣量", "检查减速时间与负载惯量"},
           {"Lengthen the deceleration time or add a braking resistor", "加長減速時間或加裝回生電阻", "加长减速时间或加装再生电阻"}}},
         false},
        {3, {"Undervoltage", "低電壓", "低电压"},
         {"The main circuit DC bus voltage is below its limit.", "主迴路直流電壓低於下限。", "主回路直流电压低于下限。"},
         {{{"Supply voltage too low or missing phase", "電源電壓過低或缺相", "电源电压过低或缺相"},
           {"Measure the supply voltage on every phase", "量測各相電源電壓", "测量各相电源电压"},
           {"Restore the supply", "恢復電源", "恢复电源"}}},
         false},
        {6, {"Overload", "過負載", "过载"},
         {"The motor and drive were loaded beyond their rating for too long.", "馬達與驅動器長時間超過額定負載。",
          "电机与驱动器长时间超过额定负载。"},
         {{{"Load beyond the rating", "負載超過額定", "负载超过额定"},
           {"Watch the load rate on the status monitor (item 7)", "以狀態監視(項目7)觀察負載率", "以状态监视(项目7)观察负载率"},
           {"Reduce the load or use a larger motor", "減輕負載或改用較大馬達", "减轻负载或改用较大电机"}},
          {{"Mechanical brake not released", "機械煞車未釋放", "机械抱闸未释放"},
           {"Check the brake's supply and wiring", "檢查煞車電源與配線", "检查抱闸电源与接线"},
           {"Release the brake before servo on", "伺服啟動前釋放煞車", "伺服使能前释放抱闸"}},
          {{"Motor phases wired in the wrong order", "馬達相序接錯", "电机相序接错"},
           {"Check U, V, W against the motor's plate", "對照馬達銘牌檢查U、V、W", "对照电机铭牌检查U、V、W"},
           {"Wire U, V, W in the right order", "依正確相序配線", "依正确相序接线"}}},
         true},
        {13, {"Emergency stop", "緊急停止", "紧急停止"},
         {"The emergency stop input (EMGS) is active.", "緊急停止輸入(EMGS)動作中。", "紧急停止输入(EMGS)动作中。"},
         {{{"Emergency stop switch pressed", "緊急停止開關被按下", "紧急停止开关被按下"},
           {"Check the emergency stop switch and its wiring", "檢查緊急停止開關與配線", "检查紧急停止开关与接线"},
           {"Release the switch; the alarm clears by itself", "釋放開關，異警自動解除", "释放开关，报警自动解除"}}},
         true},
        {19, {"Communication error", "通訊異常", "通讯异常"},
         {"The serial link to the controller timed out.", "與控制器的串列通訊逾時。", "与控制器的串行通讯超时。"},
         {{{"Cable disconnected or noise on the line", "通訊線脫落或線路雜訊", "通讯线脱落或线路噪声"},
           {"Check the cable and its shield", "檢查通訊線與遮蔽", "检查通讯线与屏蔽"},
           {"Reconnect the cable and ground the shield", "重新連接並將遮蔽接地", "重新连接并将屏蔽接地"}},
          {{"Communication timeout (P3-03) too short", "通訊逾時(P3-03)過短", "通讯超时(P3-03)过短"},
           {"Compare P3-03 with the controller's polling period", "比較P3-03與控制器輪詢週期", "比较P3-03与控制器轮询周期"},
           {"Set a longer timeout", "設定較長的逾時", "设置较长的超时"}}},
         true},
    };
}

// Twenty-two row labels in the three languages. motorValues returns its twenty-two strings in the
// same order, so label k describes value k.
std::vector<std::array<std::string, kLanguages>> motorLabels()
{
    return {
        {"Rated power (kW)", "額定功率(kW)", "额定功率(kW)"},
        {"Rated torque (N.m)", "額定扭矩(N.m)", "额定转矩(N.m)"},
        {"Maximum torque (N.m)", "最大扭矩(N.m)", "最大转矩(N.m)"},
        {"Rated speed (rpm)", "額定轉速(rpm)", "额定转速(rpm)"},
        {"Maximum speed (rpm)", "最高轉速(rpm)", "最高转速(rpm)"},
        {"Rated current (A)", "額定電流(A)", "额定电流(A)"},
        {"Maximum current (A)", "最大電流(A)", "最大电流(A)"},
        {"Power rate (kW/s)", "功率變化率(kW/s)", "功率变化率(kW/s)"},
        {"Rotor inertia (kg.m2 x10-4)", "轉子慣量(kg.m2 x10-4)", "转子惯量(kg.m2 x10-4)"},
        {"Mech. time constant (ms)", "機械時間常數(ms)", "机械时间常数(ms)"},
        {"Torque constant (N.m/A)", "扭矩常數(N.m/A)", "转矩常数(N.m/A)"},
        {"Voltage constant (mV/rpm)", "電壓常數(mV/rpm)", "电压常数(mV/rpm)"},
        {"Armature resistance (ohm)", "電樞電阻(ohm)", "电枢电阻(ohm)"},
        {"Armature inductance (mH)", "電樞電感(mH)", "电枢电感(mH)"},
        {"Elec. time constant (ms)", "電氣時間常數(ms)", "电气时间常数(ms)"},
        {"Encoder (pulses/rev)", "編碼器(pulse/rev)", "编码器(pulse/rev)"},
        {"Insulation class", "絕緣等級", "绝缘等级"},
        {"Protection", "防護等級", "防护等级"},
        {"Weight (kg)", "重量(kg)", "重量(kg)"},
        {"Brake torque (N.m)", "煞車扭矩(N.m)", "抱闸转矩(N.m)"},
        {"Brake voltage (V DC)", "煞車電壓(V DC)", "抱闸电压(V DC)"},
        {"Brake current (A)", "煞車電流(A)", "抱闸电流(A)"},
    };
}

// Builds a motor's data sheet from its rated power and series. entry runs from 1 to kMotorSeries,
// and anything outside that range gives an empty vector. Entries 1..6 are the 3000 rpm series and
// the rest are 2000 rpm.
std::vector<std::string> motorValues(int entry)
{
    // Entry: rated power in W and the rated speed of its series (low inertia 3000 rpm, medium 2000).
    static const int kWatts[kMotorSeries] = {200, 400, 400, 750, 1000, 2000, 500, 1000, 1500, 300, 600, 900};
    if (entry < 1 || entry > kMotorSeries)
        return {};
    // entry is one-based, hence entry - 1.
    const double watts = kWatts[entry - 1];
    const bool low = entry <= 6;
    const double speed = low ? 3000 : 2000;
    // Rated torque is power divided by angular speed; rpm times 2π/60 gives rad/s. For entry 4
    // (750 W at 3000 rpm) that is 750 / 314.16 = 2.39 N.m, and the maximum torque is taken as
    // three times that, 7.16.
    const double torque = watts / (speed * 2 * 3.14159265 / 60);
    // For entry 4: 750 / 180 + 0.4 = 4.57 A rated, and three times that, 13.70 A, as the maximum.
    const double current = watts / 180.0 + 0.4;
    // Entry 4 gives 0.12 × 750 / 200 = 0.45. The power rate derived from it is 2.387² / 0.45 × 10
    // = 126.6.
    const double inertia = (low ? 0.12 : 0.9) * watts / 200.0;
    // Formats with a run-time number of decimal places through "%.*f". snprintf truncates to the
    // 32-byte buffer rather than writing past it.
    auto fmt = [](double v, int places) {
        char b[32];
        std::snprintf(b, sizeof b, "%.*f", places, v);
        return std::string(b);
    };
    // For entry 4, kt = 2.387 / 4.567 = 0.523 N.m/A. The voltage constant derived from it is 0.523
    // × 1000 / 9.55 × 0.105 = 5.7.
    const double kt = torque / current;
    // Twenty-two strings in motorLabels order. Encoder, insulation, protection and brake voltage
    // are fixed texts. Resistance, inductance, weight and the brake figures scale with current or
    // power; entry 4 gives 1.31 ohm, 3.94 mH and 2.4 kg.
    return {fmt(watts / 1000, 2), fmt(torque, 2), fmt(torque * 3, 2), fmt(speed, 0), fmt(low ? 5000 : 3000, 0),
            fmt(current, 2), fmt(current * 3, 2), fmt(torque * torque / inertia * 10, 1), fmt(inertia, 2),
            fmt(low ? 0.9 : 1.6, 1), fmt(kt, 3), fmt(kt * 1000 / 9.55 * 0.105, 1), fmt(6.0 / current, 2),
            fmt(18.0 / current, 2), fmt(3.0, 1), "2500", "B", "IP65", fmt(0.5 + watts / 400.0, 1),
            fmt(torque * 1.2, 2), "24", fmt(0.3 + watts / 5000.0, 2)};
}

} // namespace demo

namespace demo {

// Nineteen items, indexed 0..18 to match P0-04's range of 0 to 18. Index 7 is the load rate that
// the overload alarm's check refers to, and index 13 is the motor type code named in P0-02's note.
std::vector<std::array<std::string, kLanguages>> monitorItems()
{
    return {
        {"Feedback position (pulse)", "回授位置(pulse)", "反馈位置(pulse)"},
        {"Command position (pulse)", "命令位置(pulse)", "指令位置(pulse)"},
        {"Position error (pulse)", "位置誤差(pulse)", "位置偏差(pulse)"},
        {"Pulse frequency (kpps)", "脈波頻率(kpps)", "脉冲频率(kpps)"},
        {"Motor speed (rpm)", "馬達轉速(rpm)", "电机转速(rpm)"},
        {"Speed command (rpm)", "速度命令(rpm)", "速度指令(rpm)"},
        {"Speed error (rpm)", "速度誤差(rpm)", "速度偏差(rpm)"},
        {"Load rate (%)", "負載率(%)", "负载率(%)"},
        {"Torque command (%)", "扭矩命令(%)", "转矩指令(%)"},
        {"Average load (%)", "平均負載(%)", "平均负载(%)"},
        {"Analog torque input (V)", "類比扭矩輸入(V)", "模拟量转矩输入(V)"},
        {"Regenerative load (%)", "回生負載(%)", "再生负载(%)"},
        {"Digital inputs", "數位輸入", "数字输入"},
        {"Motor type code", "馬達型號代碼", "电机型号代码"},
        {"DC bus voltage (V)", "直流母線電壓(V)", "直流母线电压(V)"},
        {"Drive temperature (C)", "驅動器溫度(C)", "驱动器温度(C)"},
        {"Encoder errors", "編碼器錯誤次數", "编码器错误次数"},
        {"Digital outputs", "數位輸出", "数字输出"},
        {"Load inertia ratio (%)", "負載慣量比(%)", "负载惯量比(%)"},
    };
}

} // namespace demo
