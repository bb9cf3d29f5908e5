#include "exchange_reading.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "exchange_content.h"
#include "link_globals.h"
#include "office_reader.h"
#include "para_workspace.h"
#include "regular_file.h"
#include "text_services.h"
#include "text_codec.h"

namespace exchange {

namespace {

// A text exchange file of every parameter is some tens of kilobytes (a line of about a hundred
// bytes per parameter); this is many times any real one, and small enough that reading it on the
// GUI thread, as the opener does, stays quick.
constexpr qint64 kMaxTextFileSize = 2LL << 20;

// Digits are bounded so that no key can overflow; group and number are checked by the caller.
const QRegularExpression& keyPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^P\s*(\d{1,6})\s*-\s*(\d{1,6})$)"));
    return re;
}

const QRegularExpression& lineKeyPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*P\s*(\d{1,6})\s*-\s*(\d{1,6})(?=\s|$))"));
    return re;
}

const QRegularExpression& groupSheetPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^P(\d{1,2})-XX$)"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Blanks, control characters and the word processor's cell marks at both ends.
QString cleaned(const QString& text)
{
    qsizetype a = 0, b = text.size();
    while (a < b && text[a].unicode() <= 0x20)
        ++a;
    while (b > a && text[b - 1].unicode() <= 0x20)
        --b;
    return text.mid(a, b - a);
}

std::optional<long long> parseInteger(const QString& text)
{
    const QString t = cleaned(text);
    bool ok = false;
    const long long v = QLocale::c().toLongLong(t, &ok);
    if (ok)
        return v;
    // A spreadsheet cell may hold the number as "26464.0" or "2.6464E4".
    const double d = QLocale::c().toDouble(t, &ok);
    if (ok && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
        return static_cast<long long>(d);
    return std::nullopt;
}

std::optional<double> parseDecimal(const QString& text)
{
    QString t = cleaned(text);
    t.replace(u',', u'.');
    bool ok = false;
    const double d = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// The 16-bit word a hexadecimal text names: "0x00FF", the limits' "0x 00FF", the sign-extended
// "0xFFFFFFFB" that a negative value of a signed record shows, or "-0x5".
struct HexText {
    bool isHex = false;                 // written with "0x"
    std::optional<std::uint16_t> word;  // the word it names, when it names a valid one
};

HexText parseHex(QString t)
{
    bool negative = false;
    if (t.startsWith(u'-')) {
        negative = true;
        t = t.mid(1);
    }
    if (!t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return {};
    const QString digits = t.mid(2).trimmed();
    bool ok = false;
    const unsigned long long v = digits.size() <= 8 ? digits.toULongLong(&ok, 16) : 0;
    if (!ok)
        return {true, std::nullopt};
    if (negative) {
        if (v <= 0x8000)
            return {true, static_cast<std::uint16_t>((0x10000 - v) & 0xFFFF)};
        return {true, std::nullopt};
    }
    if (v <= 0xFFFF || v >= 0xFFFF8000ULL)
        return {true, static_cast<std::uint16_t>(v & 0xFFFF)};
    return {true, std::nullopt};
}

// A decimal value within what the record's sign rule lets a 16-bit word hold.
std::optional<std::uint16_t> inRange(long long v, const CParaInfo& record)
{
    const long long lo = record.Is_Unsigned() ? 0 : -32768;
    const long long hi = record.Is_Unsigned() ? 65535 : 32767;
    if (v < lo || v > hi)
        return std::nullopt;
    return static_cast<std::uint16_t>(v & 0xFFFF);
}

std::optional<Row> rowFrom(const QString& key, const QString& value)
{
    const auto k = Parse_Key(cleaned(key));
    if (!k)
        return std::nullopt;
    return Row{*k, cleaned(value)};
}

void setInt(std::optional<std::int32_t>& field, const QString& text)
{
    if (const auto v = parseInteger(text); v && *v >= INT32_MIN && *v <= INT32_MAX)
        field = static_cast<std::int32_t>(*v);
}

void setDeviceId(std::optional<std::uint32_t>& field, const QString& text)
{
    if (const auto v = parseInteger(text); v && *v >= INT32_MIN && *v <= UINT32_MAX)
        field = static_cast<std::uint32_t>(*v);
}

// File code, format version and device id, each taken on its own when it converts.
void takeHeader(Header& h, const QString& code, const QString& format, const QString& deviceId)
{
    setInt(h.fileCode, code);
    setInt(h.formatVersion, format);
    setDeviceId(h.deviceId, deviceId);
}

// P0-00 also gives the firmware version of the set.
void addRow(FileRows& out, const Row& row)
{
    if (!out.header.version && row.key.group == 0 && row.key.number == 0)
        out.header.version = Parse_Version(row.value);
    out.rows.push_back(row);
}

void failWith(FileRows& out, const QString& error, bool unsupported = false)
{
    out.ok = false;
    out.error = error;
    out.unsupported = unsupported;
}

// The content of a package that was read, or nullptr with the reason left in `out`.
template <typename T>
const T* opened(const office::ReadResult<T>& r, FileRows& out)
{
    if (!r) {
        failWith(out, r.error, r.unsupported);
        return nullptr;
    }
    return &*r.content;
}

} // namespace

std::optional<ParaKey> Parse_Key(const QString& text)
{
    const auto m = keyPattern().match(cleaned(text));
    if (!m.hasMatch())
        return std::nullopt;
    return ParaKey{m.captured(1).toInt(), m.captured(2).toInt()};
}

std::optional<std::uint16_t> Parse_Value(const QString& text, const CParaInfo& record)
{
    const QString t = cleaned(text);
    const int d = record.Get_Decimal();
    if (d > 0) {
        const auto v = parseDecimal(t);
        if (!v)
            return std::nullopt;
        const double scaled = std::round(*v * std::pow(10.0, d));
        if (std::fabs(scaled) > 1e6)
            return std::nullopt;
        return inRange(static_cast<long long>(scaled), record);
    }
    if (const HexText h = parseHex(t); h.isHex)
        return h.word;
    bool ok = false;
    const long long v = QLocale::c().toLongLong(t, &ok);
    if (!ok)
        return std::nullopt;
    return inRange(v, record);
}

std::optional<int> Parse_Version(const QString& text)
{
    const auto v = parseDecimal(text);
    if (!v || std::fabs(*v) > 2e6)
        return std::nullopt;
    return static_cast<int>(std::lround(*v * 1000));
}

std::optional<Row> Parse_Text_Line(const QString& line)
{
    const auto m = lineKeyPattern().match(line);
    if (!m.hasMatch())
        return std::nullopt;
    // After the key (right-aligned in 12) come a blank and the code field of 6, a blank and the
    // value. A code starts inside its field; the value is the next word after it. Widths that a
    // longer text pushed right are followed rather than cut.
    const qsizetype keyEnd = m.capturedEnd(0);
    const qsizetype codeFieldEnd = keyEnd + 7;
    qsizetype p = keyEnd;
    auto skipBlanks = [&] { while (p < line.size() && line[p].isSpace()) ++p; };
    auto word = [&] {
        const qsizetype start = p;
        while (p < line.size() && !line[p].isSpace())
            ++p;
        return line.mid(start, p - start);
    };
    skipBlanks();
    if (p < codeFieldEnd) {
        word();
        skipBlanks();
    }
    return Row{{m.captured(1).toInt(), m.captured(2).toInt()}, word()};
}

FileRows Read_Text_File(const QString& path)
{
    FileRows out;
    const torvel::FileBytes file = torvel::readRegularFile(path, kMaxTextFileSize);
    if (!file) {
        failWith(out, file.reason());
        return out;
    }
    // The lines are looked at where they stand in the text: a file of line ends must not become
    // a list of as many strings.
    const QString text = torvel::decodeText(file.bytes, torvel::legacyCodepageOf(nLangSW));
    bool headerTaken = false;
    bool headerNext = false;  // the line after the dashed line holds the header values
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        const bool last = end < 0;
        if (last)
            end = text.size();
        const QStringView line = QStringView(text).mid(start, end - start);
        start = end + 1;
        if (headerNext) {
            const QStringList f = cleaned(line.toString()).split(u',');
            takeHeader(out.header, f.value(0), f.value(1), f.value(2));
            headerNext = false;
        }
        if (!headerTaken && !last && line.contains(QLatin1String("------"))) {
            headerTaken = headerNext = true;
            continue;
        }
        // Every parameter line holds a "P"; most other lines hold none.
        if (!line.contains(u'P'))
            continue;
        if (const auto row = Parse_Text_Line(line.toString())) {
            addRow(out, *row);
        }
    }
    out.ok = true;
    return out;
}

FileRows Read_Word_File(const QString& path)
{
    FileRows out;
    const auto read = office::readDocx(path);
    const office::DocxText* doc = opened(read, out);
    if (!doc)
        return out;
    if (doc->tables.empty()) {
        failWith(out, GetMsg(QStringLiteral("ParaList_F"), 376, QStringLiteral("the document holds no table")));
        return out;
    }
    // Every row is looked at, so small tables and tables edited by hand read alike.
    const office::DocxTableText& t = doc->tables.front();
    for (int r = 1; r <= t.rowCount(); ++r) {
        const QString key = cleaned(t.cell(r, 1));
        if (key.compare(QLatin1String(kHeaderSheet), Qt::CaseInsensitive) == 0) {
            takeHeader(out.header, t.cell(r + 1, 1), t.cell(r + 1, 2), t.cell(r + 1, 3));
        } else if (const auto row = rowFrom(key, t.cell(r, 3))) {
            addRow(out, *row);
        }
    }
    out.ok = true;
    return out;
}

FileRows Read_Excel_File(const QString& path)
{
    FileRows out;
    const auto read = office::readXlsx(path);
    const office::XlsxBook* book = opened(read, out);
    if (!book)
        return out;
    if (const office::XlsxSheet* h = book->sheet(QString::fromLatin1(kHeaderSheet))) {
        takeHeader(out.header, h->cell(1, 1), h->cell(1, 2), h->cell(1, 3));
    }
    for (const office::XlsxSheet& s : book->sheets) {
        const QString name = s.name.trimmed();
        if (name.compare(QLatin1String(kHeaderSheet), Qt::CaseInsensitive) == 0)
            break;
        if (!groupSheetPattern().match(name).hasMatch())
            continue;
        // Row 1 holds the labels. Only the rows the sheet holds are visited: a lone cell far
        // down must not cost a look at every row number above it.
        for (auto r = s.rows.upper_bound(1); r != s.rows.end(); ++r)
            if (const auto row = rowFrom(s.cell(r->first, 1), s.cell(r->first, 3))) {
                addRow(out, *row);
            }
    }
    out.ok = true;
    return out;
}

namespace {

bool versionOf(const FileRows& rows, std::int32_t& version, CFileObj& header, const QString& failure)
{
    const Header& h = rows.header;
    if (h.fileCode)
        header.fCode = static_cast<std::uint16_t>(*h.fileCode);
    if (h.formatVersion)
        header.fVer = static_cast<std::uint16_t>(*h.formatVersion);
    if (h.deviceId)
        header.DeviceID = *h.deviceId;
    if (rows.ok && h.version) {
        version = *h.version;
        return true;
    }
    sErrMsg = failure + (rows.error.isEmpty() ? QString() : "\n\n" + rows.error);
    return false;
}

} // namespace

bool Read_Version_from_TextFile(const QString& path, std::int32_t& version, CFileObj& header)
{
    return versionOf(Read_Text_File(path), version, header, GetMsg(QStringLiteral("ParaList_F"), 373, QStringLiteral("Read Version from Text File Error!")));
}

bool Read_Version_from_WordFile(const QString& path, std::int32_t& version, CFileObj& header)
{
    return versionOf(Read_Word_File(path), version, header, GetMsg(QStringLiteral("ParaList_F"), 374, QStringLiteral("Read Version from Word File Error!")));
}

bool Read_Version_from_ExcelFile(const QString& path, std::int32_t& version, CFileObj& header)
{
    return versionOf(Read_Excel_File(path), version, header, GetMsg(QStringLiteral("ParaList_F"), 375, QStringLiteral("Read Version from Excel File Error!")));
}

bool Value_In_Range(std::uint16_t raw, const CParaInfo& record)
{
    const std::int32_t v = record.extend(raw);
    return v >= record.Get_MinV() && v <= record.Get_MaxV();
}

Stored Store_Row(const Row& row)
{
    Stored s;
    const int g = row.key.group;
    if (g < 0 || g >= nGroupNo || g >= kMaxParaGroups)
        return s;
    const int cap = std::min<int>(nGroupCap[g], static_cast<int>(pParaInfo[g].size()));
    for (int i = 0; i < cap; ++i) {
        CParaInfo& record = pParaInfo[g][static_cast<std::size_t>(i)];
        if (record.Para_No != row.key.number)
            continue;
        s.group = g;
        s.position = i;
        const auto v = Parse_Value(row.value, record);
        if (!v) {
            s.result = StoreResult::BadValue;
            return s;
        }
        if (!Value_In_Range(*v, record)) {
            s.result = StoreResult::OutOfRange;
            return s;
        }
        record.Set_Val(*v);
        s.result = StoreResult::Stored;
        return s;
    }
    return s;
}

} // namespace exchange
