/*
 * Holds the message-file texts of the scope and spectrum windows, under the sections Scope_F,
 * ScopeFFT_F and ScpThread. Every entry has only an English text, and both Chinese slots are
 * nullptr, which stands for no entry in that language. The English is kept exactly as written,
 * spelling included, because the header requires it to match the text the lookup has built in as
 * its default.
 */
#include "ui_text.h"

namespace demo {
namespace {

// An entry is told apart by its file, section and key together, not by the key alone. "120" stands
// under both ScopeFFT_F and Scope_F with different wording, and ScopeFFT_F 103 to 110 repeat
// Scope_F's words under the spectrum window's own section. Keys 10 to 26 name channel quantities
// with their units in brackets, and keys 101 to 114 name window actions.
const UiText kTexts[] = {
    {TextFile::Message, "ScopeFFT_F", "120", {"Out of boundaries!", nullptr, nullptr}},
    {TextFile::Message, "ScopeFFT_F", "0", {"File Existed,Overwrite it ?", nullptr, nullptr}},
    {TextFile::Message, "ScopeFFT_F", "1", {"Write BMP file", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "3", {"Please Stop The Scope before Exit !", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "32", {"File not Existed !", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "33", {"Don't support this file format!", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "87", {"Open file failed!", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "2", {"Load Scope Data File Error !", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "30",
     {"This file is NOT Torvel-B Scope File! Open Failed!",
      nullptr,
      nullptr}},
    {TextFile::Message, "Scope_F", "64", {"Channel 1/Channel 2 must select one item!", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "84", {"Don't support this file format!", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "7", {"Scope Data File Save OK !", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "62", {"Printer Error!", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "63", {"Auto Gain is tuning!   Please waite.....", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "120", {"Out of Boundaries", nullptr, nullptr}},
    {TextFile::Message, "ScpThread", "4", {"Not Torv-B Drv, Scope Error !", nullptr, nullptr}},
    {TextFile::Message, "ScpThread", "0", {"Com Port Open Failed !", nullptr, nullptr}},
    {TextFile::Message, "ScpThread", "3", {"Scope Error !", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "10", {"Feedback pulse [pulse]", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "11", {"Feedback revolution [rev]", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "12", {"Command pulse [pulse]", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "13", {"Command revolution [rev]", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "14", {"Pulse error counts [pulse]", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "15", {"Pulse command Freqency [kHz]", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "16", {"Motor speed [rpm]", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "17", {"Motor speed 15HZ[rpm]", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "18", {"Analog speed command [rpm]", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "19", {"Speed command [rpm]", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "20", {"Motor current [A rms]", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "21", {"Analog torque command [Arms]", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "22", {"Torque command [Arms]", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "23", {"Power bus voltage [V]", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "24", {"Load inertia ratio [times]", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "25", {"#_C_debug_DI_Status", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "26", {"#_C_debug_DO_Status", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "101", {"Open a SCP file", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "102", {"Save as a SCP file", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "103", {"Show All Screen", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "104", {"Zoom in", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "105", {"Zoom out", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "106", {"Privous Screen", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "107", {"Shift Left", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "108", {"Shift Right", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "109", {"Shift Up", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "110", {"Shift Down", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "111", {"Print Screen", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "112", {"Scree second swithe(20<->120)", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "113", {"Clear Sreen", nullptr, nullptr}},
    {TextFile::Message, "Scope_F", "114", {"Help on the scope", nullptr, nullptr}},
    {TextFile::Message, "ScopeFFT_F", "103", {"Show All Screen", nullptr, nullptr}},
    {TextFile::Message, "ScopeFFT_F", "104", {"Zoom in", nullptr, nullptr}},
    {TextFile::Message, "ScopeFFT_F", "105", {"Zoom out", nullptr, nullptr}},
    {TextFile::Message, "ScopeFFT_F", "106", {"Privous Screen", nullptr, nullptr}},
    {TextFile::Message, "ScopeFFT_F", "107", {"Shift Left", nullptr, nullptr}},
    {TextFile::Message, "ScopeFFT_F", "108", {"Shift Right", nullptr, nullptr}},
    {TextFile::Message, "ScopeFFT_F", "109", {"Shift Up", nullptr, nullptr}},
    {TextFile::Message, "ScopeFFT_F", "110", {"Shift Down", nullptr, nullptr}},
};

} // namespace

// Returns the table as a read-only span over static storage. forEachUiText visits it fourth, after
// the parameter editor's table and before the diagnostics table.
std::span<const UiText> scopeTexts()
{
    // The span's size comes from the array bound, so entries added above are counted without any
    // change here.
    return kTexts;
}

} // namespace demo
