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
        // The scope, the tuning and diagnostic windows.
        QStringLiteral("Scope_F"), QStringLiteral("Gain_F"), QStringLiteral("DIO_F"), QStringLiteral("MonState_F"),
        QStringLiteral("AnalogZero_F"), QStringLiteral("SysInf_F"), QStringLiteral("Alarm_f"),
    };
    return names;
}

// Message.ini sections (a window's own, or the named section of its worker) with messages still
// without their Chinese texts.
inline const std::set<QString>& MessageSectionsStillUntranslated()
{
    static const std::set<QString> names = {
        // The scope and spectrum windows and the scope's worker, the tuning and diagnostic windows.
        QStringLiteral("Scope_F"), QStringLiteral("ScopeFFT_F"), QStringLiteral("ScpThread"), QStringLiteral("Gain_F"),
        QStringLiteral("AnalogZero_F"), QStringLiteral("SysInf_F"), QStringLiteral("Alarm_f"),
        QStringLiteral("monThread"),
    };
    return names;
}
