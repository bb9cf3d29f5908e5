/*
 * Turns a scope recording into its export forms: a fixed-width text table of both channels'
 * samples, a workbook of header cells plus one sheet of hexadecimal samples per channel, and a
 * bitmap of a plot picture. ScopeWorkbookHeader lays the header fields out as hexadecimal texts at
 * fixed rows and columns. FillScopeWorkbook writes those cells, then each channel's samples, into
 * a writer the caller owns. The sample count in the header comes from channel 1 alone.
 */
#include "scope_export.h"

#include <QBuffer>
#include <algorithm>

#include "atomic_save.h"
#include "xlsx_writer.h"

namespace {

QString hex16(std::uint32_t v) { return QString::asprintf("0x%04X", v); }
QString hex32(std::uint32_t v) { return QString::asprintf("0x%08X", v); }

QByteArray field(const QByteArray& text)
{
    // Right-aligns a text by putting spaces in front, up to kScpTextColumn characters; a text that
    // long or longer is kept whole. For example, "-12" becomes 27 spaces followed by "-12".
    return text.size() >= kScpTextColumn ? text : QByteArray(kScpTextColumn - text.size(), ' ') + text;
}

} // namespace

std::vector<ScopeWorkbookCell> ScopeWorkbookHeader(const ScpRecording& r)
{
    std::vector<ScopeWorkbookCell> cells{
        {1, 1, hex16(kScpExcelFileCode)},
        {1, 2, hex16(kScpVersion)},
        {1, 3, hex32(kScpDeviceId)},
        {9, 1, hex16(0)},
        {9, 2, hex16(std::uint32_t(ScpSubHeaderLength(r)))},
        {9, 3, hex16(2)},
        {9, 4, hex16(0)},
        {9, 5, hex32(0)},
        {9, 6, hex32(std::uint32_t(r.ch[0].samples.size()))},
        {10, 1, hex16(0)},
        {10, 2, hex16(0)},
        {10, 3, hex16(r.scpSec)},
        {10, 4, hex16(kScpScopeType)},
        {17, 1, hex16(std::uint32_t(r.title.toUtf8().size()))},
        {17, 2, r.title},
    };
    // Each channel gets a block of four rows, starting at row 19 for channel 1 and row 23 for
    // channel 2: the item's fixed fields, then the format's length and text, then the name's
    // length and text. The fourth row stays empty.
    for (int k = 0; k < 2; ++k) {
        const ScpChannelRecord& c = r.ch[std::size_t(k)];
        const int row = 19 + 4 * k;
        cells.push_back({row, 1, hex16(std::uint32_t(k + 1))});
        // The cast to 16 bits keeps a negative id to four digits, so -1 is written as 0xFFFF.
        cells.push_back({row, 2, hex16(std::uint16_t(c.idx))});
        cells.push_back({row, 3, hex32(c.ext ? 1 : 0)});
        cells.push_back({row, 4, QString::asprintf("%f", c.scale)});
        cells.push_back({row + 1, 1, hex16(std::uint32_t(c.format.toUtf8().size()))});
        cells.push_back({row + 1, 2, c.format});
        cells.push_back({row + 2, 1, hex16(std::uint32_t(c.name.toUtf8().size()))});
        cells.push_back({row + 2, 2, c.name});
    }
    return cells;
}

// A negative sample is sign-extended, so -1 prints as 0xFFFFFFFF, while 1000 prints as 0x03E8.
QString ScopeWorkbookSample(std::int16_t sample) { return hex16(std::uint32_t(std::int32_t(sample))); }

QByteArray ScopeTextExport(const ScpRecording& r)
{
    const auto& a = r.ch[0].samples;
    const auto& b = r.ch[1].samples;
    QByteArray out = field(r.ch[0].name.toUtf8()) + field(r.ch[1].name.toUtf8()) + "\r\n";
    const std::size_t lines = std::max(a.size(), b.size());
    // The reserve assumes that every field stays at kScpTextColumn characters; a wider field only
    // costs a reallocation.
    out.reserve(out.size() + qsizetype(lines * (2 * kScpTextColumn + 2)));
    for (std::size_t i = 0; i < lines; ++i) {
        // When channel 1 has run out, a blank field keeps channel 2's value in its column; when
        // channel 2 has run out, its field is simply left off.
        out += i < a.size() ? field(QByteArray::number(a[i])) : QByteArray(kScpTextColumn, ' ');
        if (i < b.size())
            out += field(QByteArray::number(b[i]));
        out += "\r\n";
    }
    return out;
}

void FillScopeWorkbook(office::XlsxWriter& book, const ScpRecording& r)
{
    const int header = book.addSheet(QStringLiteral("Scp Header Information"));
    for (const ScopeWorkbookCell& c : ScopeWorkbookHeader(r))
        book.setText(header, c.row, c.column, c.text);
    for (int k = 0; k < 2; ++k) {
        const int s = book.addSheet(QStringLiteral("Channel%1").arg(k + 1));
        const auto& samples = r.ch[std::size_t(k)].samples;
        for (std::size_t i = 0; i < samples.size(); ++i)
            book.setText(s, int(i / 16) + 1, int(i % 16) + 1, ScopeWorkbookSample(samples[i]));
    }
}

bool WritePlotBitmap(const QString& path, const QImage& picture, QString* error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded into memory first, so a failed encoding writes nothing at `path`.
    if (!picture.save(&buffer, "BMP")) {
        if (error)
            *error = QStringLiteral("The picture could not be encoded.");
        return false;
    }
    return office::saveFileAtomically(path, bytes, error);
}
