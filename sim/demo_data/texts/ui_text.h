#pragma once

#include <span>

// The texts the main program shows, in its three languages, as the files beside the program hold
// them: one source from which make_demo_data writes Caption.ini, Message.ini and SysMessage.ini.
// English is also built into the code as each lookup's default; the English here is that same
// text (or, where the designed caption is only a placeholder, what the user reads instead), so a
// user who switches back to English reads it again.
namespace demo {

enum class TextFile { Caption, Message, SysMessage };

struct UiText {
    TextFile file;
    const char* section;  // the window's objectName, or a named section ("CTorvel_COMM")
    const char* key;      // without the language: "Cap", "<objectName>.Cap", or the message number
    const char* text[3];  // English, traditional Chinese (Taiwan), simplified Chinese (mainland), UTF-8
};

// One table per part of the program, each in its own file.
std::span<const UiText> linkTexts();    // the drive link and the core services
std::span<const UiText> shellTexts();   // main window, settings, about, help, flasher launch
std::span<const UiText> paramsTexts();  // parameter editor, its worker and dialogs
std::span<const UiText> scopeTexts();   // scope and spectrum
std::span<const UiText> diagTexts();    // tuning, digital I/O, monitor, analog zero, system information, alarm
std::span<const UiText> releasesTexts();  // what the digital I/O window gives back to a drive
std::span<const UiText> wizardTexts();  // setup wizard
std::span<const UiText> toolsTexts();   // engineering tools

// Every table above, in that order.
template <typename Visit>
void forEachUiText(Visit visit)
{
    for (auto table : {linkTexts(), shellTexts(), paramsTexts(), scopeTexts(), diagTexts(), releasesTexts(),
                       wizardTexts(), toolsTexts()})
        for (const UiText& t : table)
            visit(t);
}

} // namespace demo
