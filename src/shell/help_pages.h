#pragma once

#include <QString>

#include "ini_settings.h"

// Help ids of the windows' Help buttons (the page each opens is in help_pages.cpp).
enum HelpId : int {
    HelpComPort = 0x111,
    HelpLanguage = 0x112,
    HelpScope = 0x201,
    HelpGain = 0x202,
    HelpDio = 0x203,
    HelpMonitor = 0x204,
    HelpAnalogZero = 0x205,
    HelpModule = 0x301,
    HelpAlarm = 0x302,
    HelpParaList = 0x401,
    HelpSetupWizard = 0x402,
};

// Pages of the Help menu.
inline constexpr char kHelpTopicPage[] = "010MAIN.htm";
inline constexpr char kHelpParaContentsPage[] = "020content.htm";

// Page name of a help id; empty for an id without a page.
QString HelpPageName(int helpId);
// The per-parameter page of Pg-nn.
QString ParaHelpPageName(int group, int number);
// The help file of a language index; English for any index but 1 and 2.
QString HelpFileName(int lang);
// "<folder>/<help file>::/HTML/<page>"; folder is the program folder.
QString HelpLocation(const QString& folder, int lang, const QString& page);

// Open a page of the current language's help file in the help window. Always true: a missing
// file or page is reported by the help window itself. GUI thread only.
bool ShowHelpPage(int helpId);
void ShowHelpFilePage(const QString& page);
