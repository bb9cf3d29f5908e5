#pragma once

#include <QString>
#include <set>

// What is still being translated, in one place: the checks that every text has its translations
// name what these miss but fail only for the others, and fail for one of these that misses nothing
// any more until it is taken off its list. Both lists are empty once the whole program speaks all
// three languages.

// Windows (by objectName) in which the walk through every window in each language still finds
// texts without their Chinese.
inline const std::set<QString>& WindowsStillUntranslated()
{
    static const std::set<QString> names = {
        // The parameter editor, the setup wizard, the engineering tools.
        QStringLiteral("ParaList_F"), QStringLiteral("ParaWizard_F"), QStringLiteral("MainGod_F"),
        QStringLiteral("ParaConfgTool_F"), QStringLiteral("Torvel_Tools_F"),
    };
    return names;
}

// Message.ini sections (a window's own, or the named section of its worker) with messages still
// without their Chinese texts.
inline const std::set<QString>& MessageSectionsStillUntranslated()
{
    static const std::set<QString> names = {
        // The parameter editor, its worker and dialogs, the setup wizard.
        QStringLiteral("ParaList_F"), QStringLiteral("ParaThread"), QStringLiteral("ParaWriteDlg_F"),
        QStringLiteral("ParaCVTUser_F"), QStringLiteral("ParaChgVer_F"), QStringLiteral("ParaConfig_F"),
        QStringLiteral("ParaCmpType_F"), QStringLiteral("ParaKpdFiles_F"), QStringLiteral("ParaKpdInputFileName_F"),
        QStringLiteral("ParaWizard_F"), QStringLiteral("ParaWizardInput_F"),
    };
    return names;
}
