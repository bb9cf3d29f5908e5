#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "file_obj.h"
#include "para_info.h"

// Reading the exchange files back: what the opener's version readers and the worker's value
// loaders take from a text, word-processor or spreadsheet exchange file.

namespace exchange {

// Group and number of a key "P<group> - <number>" (blanks around "-" optional, any number of
// digits, so P10 - 05 is never taken for P1 - 05). Nothing when the text is no key.
struct ParaKey {
    int group = 0;
    int number = 0;
};
std::optional<ParaKey> Parse_Key(const QString& text);

// A value text as the writers produce it, for `record`: with d decimal places a decimal number
// ("." or "," as separator) times 10^d, rounded; otherwise a decimal integer or "0x" hexadecimal,
// also the sign-extended form "0xFFFFFFFB" of a negative value and a leading "-". Nothing when
// the text is no number or the value does not fit the record's 16-bit range.
std::optional<std::uint16_t> Parse_Value(const QString& text, const CParaInfo& record);

// Whether a raw value lies within the record's minimum and maximum: what hand entry accepts.
bool Value_In_Range(std::uint16_t raw, const CParaInfo& record);

// A firmware version text such as "1.012" in thousandths (1012); "." or "," as separator.
std::optional<int> Parse_Version(const QString& text);

// One parameter row or line of a file: its key and the value text (trimmed).
struct Row {
    ParaKey key;
    QString value;
};

// A parameter line of the text file, or nothing for any other line (title, notes, header values,
// headings, rows of hidden parameters).
std::optional<Row> Parse_Text_Line(const QString& line);

// The header values a version reader takes, and the value of P0-00 in thousandths. A field that
// the file does not give or that does not convert stays empty.
struct Header {
    std::optional<std::int32_t> fileCode;
    std::optional<std::int32_t> formatVersion;
    std::optional<std::uint32_t> deviceId;
    std::optional<int> version;
};

// All a file gives: the header, the parameter rows in file order, and why it could not be read.
struct FileRows {
    bool ok = false;
    bool unsupported = false;  // an old binary .xls or .doc
    QString error;
    Header header;
    std::vector<Row> rows;
};

FileRows Read_Text_File(const QString& path);
FileRows Read_Word_File(const QString& path);
// Group sheets are those named "P<g>-XX" before the sheet "Header Information".
FileRows Read_Excel_File(const QString& path);

// The version readers of the opener: the file code, format version and device id that the file
// gives go into `header` (a field it does not give stays as it was), and the value of P0-00 in
// thousandths into `version`. False with sErrMsg set when the file cannot be read or names no
// P0-00.
bool Read_Version_from_TextFile(const QString& path, std::int32_t& version, CFileObj& header);
bool Read_Version_from_WordFile(const QString& path, std::int32_t& version, CFileObj& header);
bool Read_Version_from_ExcelFile(const QString& path, std::int32_t& version, CFileObj& header);

// Stores a row's value in the workspace record of its group and number; a value outside the
// record's limits is not stored.
enum class StoreResult { Stored, NotInWorkspace, BadValue, OutOfRange };
struct Stored {
    StoreResult result = StoreResult::NotInWorkspace;
    int group = 0;
    int position = 0;  // index of the record in its group
};
Stored Store_Row(const Row& row);

} // namespace exchange
