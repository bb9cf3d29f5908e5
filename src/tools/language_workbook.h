#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace torvel {

// Where one line of a language file goes in the workbook: the sheet of its language (0 English,
// 1 traditional, 2 simplified Chinese) with its key (up to and with the "=") and its text, or, when
// lang is -1, column 1 of every sheet.
struct LanguageLine {
    int lang = -1;
    QString key;
    QString text;
};

// The sheet is read from the key alone: the digits after ".Cap." style captions' "Cap", or after
// the key's first point; a line whose key holds no language 0 to 2 goes to every sheet. So a caption
// whose control name holds "Cap" ("btnCapture.Cap.1") goes to every sheet, as the tool always put it;
// how its value is decoded is the text decoder's business (text_codec.h), from the key's end.
LanguageLine parseLanguageLine(const QString& line);

// The sheet (0 to 2) that a key of a language file goes to, or -1.
int sheetOfKey(const QString& key);

// The export's sheets, in their order of creation.
inline const std::array<QString, 3> kLanguageSheets = {QStringLiteral("English"), QStringLiteral("繁中"),
                                                        QStringLiteral("簡中")};

// Writes the lines into a workbook of the three sheets, each sheet with its own row counter, and
// saves it through a temporary file. rows receives the next free row of each sheet.
bool exportLanguageWorkbook(const QStringList& lines, const QString& path, QString* error,
                            std::array<int, 3>* rows = nullptr);
// The same over count lines handed out one at a time, so a large file is never held as a list.
bool exportLanguageWorkbook(qsizetype count, const std::function<QString(qsizetype)>& line, const QString& path,
                            QString* error, std::array<int, 3>* rows = nullptr);

} // namespace torvel
