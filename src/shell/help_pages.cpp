/*
 * Turns help ids, parameter numbers and the language setting into a location inside the matching
 * help file, and hands that location to the single help window.
 */
#include "help_pages.h"

#include "help_window.h"
#include "link_globals.h"

namespace {

struct HelpPage {
    int id;
    const char* page;
};

// Several ids share one page; an id not listed gives an empty page name.
constexpr HelpPage kPages[] = {
    {0x102, "110ComPort.htm"},      {0x111, "110ComPort.htm"},      {0x112, "120Language.htm"},
    {0x201, "210Scope.htm"},        {0x202, "220Gain.htm"},         {0x203, "230DIO.htm"},
    {0x204, "240mon.htm"},          {0x205, "250AnalogZero.htm"},   {0x206, "210Scope.htm"},
    {0x207, "210Scope.htm"},        {0x208, "210Scope.htm"},        {0x209, "220Gain.htm"},
    {0x20A, "220Gain.htm"},         {0x301, "310Module.htm"},       {0x302, "320Alarm.htm"},
    {0x401, "410Para_List.htm"},    {0x402, "420SetupWizard.htm"},
};

} // namespace

QString HelpPageName(int helpId)
{
    for (const HelpPage& p : kPages) {
        if (p.id == helpId)
            return QString::fromLatin1(p.page);
    }
    return {};
}

QString ParaHelpPageName(int group, int number)
{
    // The number is padded to two digits: group 3, number 5 gives p3-05.htm.
    return QStringLiteral("p%1-%2.htm").arg(group).arg(number, 2, 10, QChar(u'0'));
}

QString HelpFileName(int lang)
{
    switch (lang) {
    case 1: return QStringLiteral("Torvel_B_CHT.chm");
    case 2: return QStringLiteral("Torvel_B_CHS.chm");
    default: return QStringLiteral("Torvel_B_ENG.chm");
    }
}

QString HelpLocation(const QString& folder, int lang, const QString& page)
{
    // folder is joined as it is, so it must end in a separator; the part after :: is the path
    // inside the archive.
    return folder + HelpFileName(lang) + QStringLiteral("::/HTML/") + page;
}

bool ShowHelpPage(int helpId)
{
    ShowHelpFilePage(HelpPageName(helpId));
    return true;
}

void ShowHelpFilePage(const QString& page)
{
    HelpWindow::instance()->showLocation(HelpLocation(ProgramFolder(), nLangSW.load(), page));
}
