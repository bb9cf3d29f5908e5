#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

namespace torvel {

// Where one line of a language file goes in the workbook: the sheet of its language (0 English,
// 1 traditional, 2 simplified Chinese) with its key (up to and with the "=") and its text, or, when
// lang is -1, column 1 of every sheet.
struct LanguageLine {
    int lang = -1;
    QString key;
    QString text;
};

// The language is read from the key alone: the digits after ".Cap." style captions' "Cap", or
// after the key's first point; a line whose key holds no language 0 to 2 goes to every sheet.
LanguageLine parseLanguageLine(const QString& line);

// The language (0 to 2) that a key of a language file names, or -1.
int languageOfKey(const QString& key);

// The language whose code page a key's value is stored in, or -1: the language a language file's
// key names, or the last digit of a key of the alarm text file ("Name1", "ReasonA2"), whose keys
// end in their language.
int codepageLanguageOfKey(const QString& key);

// The text of a language file as the program reads it: each line whose key names a language is
// decoded as the program decodes that language's values (UTF-8, or else the language's Windows
// code page); any other line as a Western one. Lines stay as they are, endings included.
QString decodeLanguageFile(const QByteArray& bytes);

// The export's sheets, in their order of creation.
inline const std::array<QString, 3> kLanguageSheets = {QStringLiteral("English"), QStringLiteral("繁中"),
                                                        QStringLiteral("簡中")};

// Writes the lines into a workbook of the three sheets, each sheet with its own row counter, and
// saves it through a temporary file. rows receives the next free row of each sheet.
bool exportLanguageWorkbook(const QStringList& lines, const QString& path, QString* error,
                            std::array<int, 3>* rows = nullptr);

} // namespace torvel
