// DEMONSTRATION DATA. The parameters below describe an invented drive so that the program, its
// tests and the simulated drive have something to work on. They are not the parameters, limits or
// defaults of any real drive; do not use them to set up one.

#include "demo_drive.h"

#include <algorithm>
#include <stdexcept>

namespace demo {

namespace {

// Attribute word 1 (ATTR_708) and 2 (ATTR_709) bits.
constexpr std::uint16_t SG = 0x0002;   // signed
constexpr std::uint16_t RAM = 0x0004;  // RAM changeable
constexpr std::uint16_t EEP = 0x0008;  // EEPROM changeable
constexpr std::uint16_t PAR = 0x0010;  // changeable while running
constexpr std::uint16_t RO = 0x0020;   // read only
constexpr std::uint16_t D1 = 0x0100, D2 = 0x0200, D3 = 0x0300;  // decimal places
constexpr std::uint16_t HID = 0x1000;  // hidden row
constexpr std::uint16_t NWA = 0x2000;  // left out when all parameters are written
constexpr std::uint16_t HEX = 0x2000;  // ATTR_709: shown in hexadecimal

constexpr std::uint16_t NORMAL = RAM | EEP | PAR;  // changes at once, also while running
constexpr std::uint16_t REBOOT = EEP | PAR;        // takes effect after a power cycle
constexpr std::uint16_t RAMONLY = RAM | PAR;       // not kept over a power cycle
constexpr std::uint16_t NOFLY = RAM | EEP;         // only while the servo is off

constexpr int kAll = 0;         // present in every version
constexpr int kVersionOfSet = -1;  // default and value are the version itself (P0-00)

struct Param {
    int group;
    int number;
    const char* name;         // English
    const char* traditional;  // traditional Chinese, UTF-8
    const char* simplified;   // simplified Chinese, UTF-8
    const char* code;
    const char* unit;
    int max;
    int min;
    int def;
    std::uint16_t attr708;
    std::uint16_t attr709;
    int value;   // the simulated drive's current value
    int since;   // first version that has it
};

// Numbers run 0 .. n-1 in each group; a parameter added by a later version comes at the end.
const Param kParams[] = {
    // P0 monitor and identity
    {0, 0, "Firmware version", "韌體版本", "固件版本", "FWVER", "", 0xFFFF, 0, kVersionOfSet, RO | D3, 0, kVersionOfSet, kAll},  // shown as 1.012
    {0, 1, "Present alarm", "目前警報", "当前报警", "ALARM", "", 0xFFFF, 0, 0, RO, 0, 0, kAll},
    {0, 2, "Motor code", "馬達代碼", "电机代码", "MOTOR", "", 999, 0, 0, RO, 0, 123, kAll},
    {0, 3, "Status display item", "狀態顯示項目", "状态显示项目", "STDSP", "", 20, 0, 0, NORMAL, 0, 2, kAll},
    {0, 4, "Monitor item", "監視項目", "监视项目", "MONIT", "", 18, 0, 0, NORMAL, 0, 0, kAll},  // 19 status items
    {0, 5, "DSP build number", "DSP建置編號", "DSP构建编号", "BUILD", "", 0xFFFF, 0, 0, RO | HID, 0, 4711, kAll},
    {0, 6, "Speed feedback", "速度回授", "速度反馈", "SPDFB", "rpm", 6000, -6000, 0, RO | SG, 0, -15, kAll},
    {0, 7, "Load rate", "負載率", "负载率", "LOAD", "%", 3000, 0, 0, RO | D1, 0, 125, kAll},
    // P1 basic
    {1, 0, "Control mode", "控制模式", "控制模式", "CTLMD", "", 10, 0, 0, REBOOT, 0, 0, kAll},
    {1, 1, "Rotation direction", "旋轉方向", "旋转方向", "DIR", "", 1, 0, 0, NOFLY, 0, 0, kAll},
    {1, 2, "Speed limit", "速度限制", "速度限制", "SPDLM", "rpm", 5000, 0, 3000, NORMAL, 0, 2500, kAll},
    {1, 3, "Acceleration time", "加速時間", "加速时间", "ACCT", "ms", 20000, 1, 200, NORMAL, 0, 150, kAll},
    {1, 4, "Deceleration time", "減速時間", "减速时间", "DECT", "ms", 20000, 1, 200, NORMAL, 0, 200, kAll},
    {1, 5, "Internal speed 1", "內部速度1", "内部速度1", "SPD1", "rpm", 5000, -5000, 100, NORMAL | SG, 0, -300, kAll},
    {1, 6, "Internal speed 2", "內部速度2", "内部速度2", "SPD2", "rpm", 5000, -5000, 200, NORMAL | SG, 0, 200, kAll},
    {1, 7, "Torque limit", "扭矩限制", "转矩限制", "TQLIM", "%", 3000, 0, 3000, NORMAL | D1, 0, 2500, kAll},
    {1, 8, "Analog speed offset", "類比速度偏移", "模拟速度偏移", "AOFS", "mV", 1000, -1000, 0, RAMONLY | SG, 0, -12, kAll},
    {1, 9, "In-position range", "定位完成範圍", "定位完成范围", "INPOS", "pulse", 10000, 0, 100, NORMAL, 0, 100, 1003},
    {1, 10, "Gear numerator", "齒輪比分子", "齿轮比分子", "GEARN", "", 32767, 1, 1, NOFLY, 0, 4, 1009},
    {1, 11, "Gear denominator", "齒輪比分母", "齿轮比分母", "GEARD", "", 32767, 1, 1, NOFLY, 0, 1, 1009},
    // P2 gains, I/O functions and the unlock register
    {2, 0, "Position loop gain", "位置迴路增益", "位置环增益", "KPP", "1/s", 5000, 1, 350, NORMAL | D1, 0, 400, kAll},
    {2, 1, "Speed loop gain", "速度迴路增益", "速度环增益", "KVP", "Hz", 5000, 1, 80, NORMAL, 0, 80, kAll},
    {2, 2, "Speed integral time", "速度積分時間", "速度积分时间", "KVI", "ms", 10000, 1, 200, NORMAL | D1, 0, 180, kAll},
    {2, 3, "Torque filter", "扭矩濾波", "转矩滤波", "TQFLT", "ms", 2500, 0, 80, NORMAL | D2, 0, 80, kAll},
    {2, 4, "Inertia ratio", "慣量比", "惯量比", "JRAT", "times", 1000, 0, 10, NORMAL | D1, 0, 25, kAll},
    {2, 5, "DI1 function", "DI1功能", "DI1功能", "DI1", "", 0x01FF, 0, 0x0101, NOFLY, 0, 0x0101, kAll},
    {2, 6, "DI2 function", "DI2功能", "DI2功能", "DI2", "", 0x01FF, 0, 0x0104, NOFLY, HEX, 0x0104, kAll},
    {2, 7, "DO1 function", "DO1功能", "DO1功能", "DO1", "", 0x01FF, 0, 0x0101, NOFLY, HEX, 0x0102, kAll},
    {2, 8, "Parameter unlock and reset", "參數解鎖與重置", "参数解锁与复位", "PMODE", "", 0xFFFF, 0, 0, RAMONLY | NWA, HEX, 0, kAll},
    {2, 9, "Factory tuning word", "出廠調校字", "出厂调校字", "FTUNE", "", 0xFFFF, 0, 0, NORMAL | HID, HEX, 0x5A5A, kAll},
    {2, 10, "Notch filter frequency", "陷波濾波器頻率", "陷波滤波器频率", "NOTCH", "Hz", 5000, 50, 1000, NORMAL, 0, 1000, 1012},
    // P3 communication
    {3, 0, "Station number", "站號", "站号", "ADR", "", 254, 1, 1, NORMAL, 0, 1, kAll},
    {3, 1, "Baud rate code", "鮑率代碼", "波特率代码", "BAUD", "", 7, 0, 3, NORMAL, 0, 3, kAll},
    {3, 2, "Protocol code", "通訊協定代碼", "通信协议代码", "PROTO", "", 8, 0, 0, NORMAL, 0, 0, kAll},
    {3, 3, "Communication timeout", "通訊逾時", "通信超时", "COMTO", "s", 200, 0, 0, NORMAL | D1, 0, 0, 1003},
    {3, 4, "Response delay", "回應延遲", "响应延迟", "RSPDL", "ms", 1000, 0, 0, NORMAL | NWA, 0, 5, 1003},
    {3, 5, "Communication fault action", "通訊故障處理", "通信故障处理", "CFACT", "", 3, 0, 0, NORMAL, 0, 0, 1022},
    // P4 diagnostics
    {4, 0, "Alarm history 1", "警報記錄1", "报警记录1", "ALH1", "", 0xFFFF, 0, 0, RO, HEX, 0x0013, kAll},
    {4, 1, "Alarm history 2", "警報記錄2", "报警记录2", "ALH2", "", 0xFFFF, 0, 0, RO, HEX, 0x0006, kAll},
    {4, 2, "Analog monitor 1 item", "類比監視1項目", "模拟监视1项目", "AMON1", "", 15, 0, 0, NORMAL, 0, 0, kAll},
    {4, 3, "Analog monitor 2 item", "類比監視2項目", "模拟监视2项目", "AMON2", "", 15, 0, 1, NORMAL, 0, 1, kAll},
    {4, 4, "Jog speed", "寸動速度", "点动速度", "JOG", "rpm", 5000, 0, 20, NORMAL, 0, 20, kAll},
    {4, 5, "Encoder count", "編碼器計數", "编码器计数", "ENCCT", "pulse", 0xFFFF, 0, 0, RO | D3, 0, 0xFFFF, 1003},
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
    int group;
    int number;
    int since;
    int word;
    int value;
};
const Change kChanges[] = {
    {1, 3, 1009, 2, 100},              // acceleration time: default changed
    {1, 2, 1012, 0, 4500},             // speed limit: range narrowed
    {2, 5, 1012, 4, HEX},              // DI1 function: now hexadecimal
    {4, 4, 1022, 3, NORMAL | SG},      // jog speed: now signed
    {4, 4, 1022, 1, static_cast<std::uint16_t>(-5000)},
};

const int kVersions[] = {5, 1003, 1009, 1012, 1022};

// The first set is the simulated drive's own version and model (P5-00 inertia class 1, P5-01 watt
// code 3); the others hold an older and a newer version made for other models.
const KeypadSet kKeypadSets[] = {
    {kSampleVersion, 1, 3, "01"},
    {1009, 2, 5, "02"},
    {1022, 1, 1, "03"},
};

void putText(drive_image::Words& conf, int first, const char* text)
{
    for (int k = 0; k < 5; ++k)
        conf[first + k] = 0;
    for (int k = 0; k < 5 && text[k] != '\0'; ++k)
        conf[first + k] = static_cast<unsigned char>(text[k]);
}

drive_image::Para blockOf(const Param& p, int version)
{
    drive_image::Para out;
    out.group = p.group;
    out.number = p.number;
    auto& c = out.conf;
    c[0] = static_cast<std::uint16_t>(p.max);
    c[1] = static_cast<std::uint16_t>(p.min);
    c[2] = static_cast<std::uint16_t>(p.def == kVersionOfSet ? version : p.def);
    c[3] = p.attr708;
    c[4] = p.attr709;
    putText(c, 5, p.code);
    putText(c, 10, p.unit);
    c[15] = static_cast<std::uint16_t>(p.value == kVersionOfSet ? version : p.value);
    for (const auto& ch : kChanges)
        if (ch.group == p.group && ch.number == p.number && version >= ch.since)
            c[ch.word] = static_cast<std::uint16_t>(ch.value);
    return out;
}

} // namespace

std::vector<int> versions() { return {std::begin(kVersions), std::end(kVersions)}; }

drive_image::Version layout(int version)
{
    drive_image::Version v;
    v.version = version;
    v.visibleGroups = kVisibleGroups;
    v.hiddenGroups = kHiddenGroups;
    v.groups.resize(kVisibleGroups + kHiddenGroups);
    for (const auto& p : kParams) {
        if (p.since > version)
            continue;
        auto& group = v.groups.at(static_cast<std::size_t>(p.group));
        // The drive addresses a group's parameters 0 .. count-1; the description must too.
        if (p.number != static_cast<int>(group.size()))
            throw std::logic_error("demo description: gap before P" + std::to_string(p.group) + "-"
                                   + std::to_string(p.number));
        group.push_back(blockOf(p, version));
    }
    return v;
}

std::vector<Caption> captions()
{
    std::vector<Caption> out;
    for (const auto& p : kParams)
        out.push_back({p.group, p.number, p.name, p.traditional, p.simplified});
    return out;
}

std::vector<KeypadSet> keypadSets() { return {std::begin(kKeypadSets), std::end(kKeypadSets)}; }

} // namespace demo
