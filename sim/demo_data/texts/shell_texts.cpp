/*
 * Holds the message-file texts of the main window and the settings dialog, English only, with both
 * Chinese slots nullptr. Main_F 102 to 122 name the program's windows, manuals and window
 * arrangements. Setting_F covers the link settings: the station range, auto detection, and the
 * outcome of writing new settings to the drive.
 */
#include "ui_text.h"

namespace demo {
namespace {

// Setting_F 1 gives the station range as 1 to 254 inclusive.
const UiText kTexts[] = {
    {TextFile::Message, "Main_F", "53",
     {"Mutex of Com Port with the same name already Exist !",
      nullptr,
      nullptr}},
    {TextFile::Message, "Main_F", "130",
     {"The support page could not be opened because no web browser was found. Please open this address in a browser:",
      nullptr,
      nullptr}},
    {TextFile::Message, "Setting_F", "1", {"Station no. must be within range(1,254)", nullptr, nullptr}},
    {TextFile::Message, "Setting_F", "20",
     {"The connection to the drive is still busy with another window's work. Nothing was changed; please try again in a moment.",
      nullptr,
      nullptr}},
    {TextFile::Message, "Setting_F", "16", {"Not Torv-B Driver ! Can't W !", nullptr, nullptr}},
    {TextFile::Message, "Setting_F", "21",
     {"The new settings were written to the drive, but the drive did not answer at them.",
      nullptr,
      nullptr}},
    {TextFile::Message, "Setting_F", "3",
     {"Set Com Port Satation, Baud Rate, Protocol Successfully!",
      nullptr,
      nullptr}},
    {TextFile::Message, "Setting_F", "0", {"Auto Detection Success !", nullptr, nullptr}},
    {TextFile::Message, "Setting_F", "4", {"Start Auto Detect", nullptr, nullptr}},
    {TextFile::Message, "Setting_F", "5", {"Stop Auto Detect", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "102", {"Main Form or Tool Bar", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "103", {"Scope", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "105", {"DIO Diagnostic / Jog", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "106", {"Status Monitor", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "113", {"Analog Zero", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "114", {"System Information", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "107", {"Alarm", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "108", {"Parameter", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "109", {"Setup Wizard", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "110", {"User Manual", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "111", {"Parameter Manual", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "112", {"About Torv-B SW", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "120", {"Cascade", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "121", {"Tile Horizontally", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "122", {"Tile Vertically", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "2", {"Open DSP Flash APP Err!", nullptr, nullptr}},
    {TextFile::Message, "Main_F", "3", {"Open KeyPad Flash APP Err!", nullptr, nullptr}},
};

} // namespace

// Returned as a span over static storage. forEachUiText visits it second, right after the link
// table.
std::span<const UiText> shellTexts()
{
    return kTexts;
}

} // namespace demo
