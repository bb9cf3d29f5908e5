#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "drive_image.h"

// The one description of the demo drive from which the description table, the simulated drive's
// image, the sample parameter file and the parameter names are all made.
namespace demo {

inline constexpr int kVisibleGroups = 5;  // P0-P4
inline constexpr int kHiddenGroups = 3;   // P5-P7: register 0x0701 reads 0x0305
inline constexpr int kSampleVersion = 1012;
inline constexpr char kSampleFile[] = "B1.012.PAR";
inline constexpr char kSampleComment[] = "Demo drive sample set";
inline constexpr char kSampleKpName[] = "B1";

// What the generator writes into the program folder.
inline constexpr char kDatabaseFile[] = "DB_MAIN_B.sqlite";  // Para_Cfg, alias Torvel_B
inline constexpr char kImageFile[] = "demo_drive_image.txt";
inline constexpr char kCaptionFile[] = "Caption.ini";
inline constexpr char kAliasFile[] = "DbAliases.ini";
// Firmware images to try the two flashers on against the simulated boot loaders: the keypad
// flasher takes the keypad's type from the image's name (its first eight characters), so there is
// one of each type; the DSP image is the whole 32768 words of a drive's flash. Made-up content.
inline constexpr char kKeypadImageFiles[2][20] = {"Vorak01A_demo.bin", "Vorak01B_demo.bin"};
inline constexpr int kKeypadImageSize = 4096;
inline constexpr char kDspImageFile[] = "demo_firmware.dsp";
// The configuration tool's two engineering databases, both starting as copies of the description table.
inline constexpr char kEngineeringFiles[2][20] = {"DB_TORVEL_A.sqlite", "DB_TORVEL_B.sqlite"};
inline constexpr char kEngineeringAliases[2][16] = {"TorvelA", "TorvelB_DATA"};

// Firmware versions described, ascending; the first is of the old rating scheme (5 or less).
std::vector<int> versions();

// The layout of one version in group, then number order (numbers 0 .. n-1 in each group), every
// block's last word holding the simulated drive's value.
drive_image::Version layout(int version);

// Languages of the parameter names, by the program's language index.
inline constexpr int kLanguages = 3;  // 0 English, 1 traditional Chinese, 2 simplified Chinese

struct Caption {
    int group;
    int number;
    std::string name;         // English
    std::string traditional;  // UTF-8
    std::string simplified;   // UTF-8
    const std::string& in(int language) const
    {
        return language == 1 ? traditional : language == 2 ? simplified : name;
    }
};
// The name of every parameter of any version in each language.
std::vector<Caption> captions();

// A parameter set stored in the simulated keypad: the values of one version and the model it was
// made for.
struct KeypadSet {
    int version;
    std::uint16_t jType;     // inertia type, 0 to 2
    std::uint16_t wattCode;  // 0 to 6
    char name[3];            // the block's two name characters
};
// The sets the simulated keypad holds, block 0 first.
std::vector<KeypadSet> keypadSets();

} // namespace demo

namespace demo {

// Alarms of the demo drive, with their texts in the three languages (UTF-8): the alarm text file
// and the simulated drive's alarm codes are made from this one list.
struct AlarmCause {
    std::string reason[kLanguages];
    std::string check[kLanguages];
    std::string handle[kLanguages];
};
struct Alarm {
    int code;
    std::string name[kLanguages];
    std::string content[kLanguages];
    std::vector<AlarmCause> causes;  // A, B, ...
    bool picture;                    // the program ships icons/A<code>.jpg for it
};
std::vector<Alarm> alarms();

// Motor data of the system information window: the labels of its 22 rows in each language, and
// the 22 values of each motor series entry 1 to 12 (entry 0 is the list's title and has none).
inline constexpr int kMotorRows = 22;
inline constexpr int kMotorSeries = 12;
std::vector<std::array<std::string, kLanguages>> motorLabels();
std::vector<std::string> motorValues(int entry);

} // namespace demo

namespace demo {

// Names of the demo drive's status monitor items 0 to 18 (P0-04's range) in each language.
std::vector<std::array<std::string, kLanguages>> monitorItems();

} // namespace demo
