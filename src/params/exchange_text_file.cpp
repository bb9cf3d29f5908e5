/*
 * Writes the exchange content as a fixed-width text file. fileLines first builds the header block:
 * title, dashed line, a values row, then the count rows. For each group it then adds a blank line,
 * a heading line and one line per parameter. Each line carries the message to report if the write
 * stops inside it. writeFile turns the lines into UTF-8 with CR LF endings and records where each
 * line's bytes end. It writes through QSaveFile, so a failure leaves the old file in place and is
 * blamed on the line where it happened. Text_Exchange_Bytes produces the same bytes without
 * writing to disk.
 */
#include "exchange_text_file.h"

#include <QSaveFile>
#include <vector>

#include "link_globals.h"
#include "prompter.h"
#include "text_services.h"

namespace {

// Blanks on the left up to `width` characters; a longer text is kept whole.
QString right(const QString& text, int width) { return text.rightJustified(width, u' ', false); }

// The file as lines, each with the reason reported when it cannot be written.
class Lines {
public:
    void add(const QString& text, const QString& reason) { lines_.push_back({text, reason}); }
    // When ends is given, it receives the byte count up to the end of each line, paired with that
    // line's reason. For example, lines "ab" and "c" give ends 4 and 7.
    QByteArray bytes(std::vector<std::pair<qsizetype, QString>>* ends = nullptr) const
    {
        QByteArray out;
        for (const auto& [text, reason] : lines_) {
            out += text.toUtf8();
            out += "\r\n";
            if (ends)
                ends->push_back({out.size(), reason});
        }
        return out;
    }

private:
    std::vector<std::pair<QString, QString>> lines_;
};

// Each value is right-aligned in 12 characters and followed by ", ", so every field takes 14. For
// example, {7} gives eleven blanks, then "7, ".
QString headerRow(std::initializer_list<long long> values)
{
    QString line;
    for (long long v : values)
        line += right(QString::number(v), 12) + QStringLiteral(", ");
    return line;
}

void addHeader(Lines& out, const exchange::Content& c)
{
    const QString form = QStringLiteral("ParaList_F");
    const QString why = GetFormMsg(form, 367, QStringLiteral("Write Header Information Error"));
    const QString five(5, u' ');
    out.add(QStringLiteral("      Torvel-B Parameter "), GetFormMsg(form, 368, QStringLiteral("Write Title Error")));
    out.add("     [ Header Information]-" + GetFormMsg(form, 190, QStringLiteral("Header Information")), why);
    out.add(five + QString(85, u'='), why);
    out.add(five + exchange::Area_Note() + QStringLiteral("   "), why);
    out.add(five + GetFormMsg(form, 189, QString()), why);
    out.add(five + QString(85, u'-'), why);
    // This is the line right after the first dashed line; Read_Text_File splits it at commas and
    // takes the first three fields as file code, format version and device id.
    out.add(headerRow({c.fileCode, exchange::kFormatVersion, exchange::kDeviceId, 0}), why);
    // Seven empty lines separate each values row from the next, so these rows sit 8 lines apart,
    // like spreadsheet rows 1, 9 and 17.
    for (int k = 0; k < 7; ++k)
        out.add(QString(), why);
    out.add(headerRow({0, c.subHeaderLength}), why);
    for (int k = 0; k < 7; ++k)
        out.add(QString(), why);
    QString line = headerRow({c.visible, c.hidden});
    for (std::size_t i = 0; i < c.caps.size(); ++i) {
        line += headerRow({c.caps[i]});
        if (i % 4 == 2) {
            out.add(line, why);
            line.clear();
        }
    }
    // Holds whatever caps remain after the last flush; it is empty when the last entry caused a
    // flush.
    out.add(line, why);
    out.add(five + QString(85, u'='), why);
}

QString headingLine(const std::array<QString, 8>& labels)
{
    // These widths match paraLine's columns; each label is bracketed and right-aligned, and a
    // longer label pushes the later columns right.
    static constexpr int kWidths[8] = {12, 6, 7, 6, 8, 8, 10, 10};
    QString line = right('[' + labels[0] + ']', kWidths[0]);
    for (int k = 1; k < 8; ++k)
        line += ' ' + right('[' + labels[k] + ']', kWidths[k]);
    return line;
}

QString paraLine(const ParaRowTexts& f)
{
    // The key ends at column 12 and the code field 7 characters later, which is where
    // Parse_Text_Line expects it. The description comes last and is not padded.
    return right(f[kFieldKey], 12) + ' ' + right(f[kFieldCode], 6) + ' ' + right(f[kFieldValue], 7) + ' '
        + right(f[kFieldUnit], 6) + ' ' + right(f[kFieldMin], 8) + ' ' + right(f[kFieldMax], 8) + ' '
        + right(f[kFieldDef], 10) + ' ' + f[kFieldDesc];
}

Lines fileLines(const exchange::Content& c)
{
    Lines out;
    addHeader(out, c);
    const QString form = QStringLiteral("ParaList_F");
    const QString heading = headingLine(c.labels);
    const QString fieldsWhy = GetFormMsg(form, 369, QStringLiteral("Write Fields Name Error"));
    const QString rowWhy = GetFormMsg(form, 370, QStringLiteral("Write %1, Error"));
    for (const auto& group : c.groups) {
        out.add(QString(), fieldsWhy);
        out.add(heading, fieldsWhy);
        for (const ParaRowTexts& row : group)
            out.add(paraLine(row), rowWhy.arg(row[kFieldKey]));
    }
    return out;
}

// Returns the reason of the first line whose end lies beyond the bytes written, the line the write
// stopped in. For example, ends 4 and 7 with 5 bytes written give the second line's reason.
QString reasonAt(const std::vector<std::pair<qsizetype, QString>>& ends, qint64 written)
{
    for (const auto& [end, reason] : ends)
        if (written < end)
            return reason;
    return ends.empty() ? QString() : ends.back().second;
}

// Empty on success, else the reason.
QString writeFile(const QString& fileName, const Lines& lines)
{
    std::vector<std::pair<qsizetype, QString>> ends;
    const QByteArray bytes = lines.bytes(&ends);
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile file(fileName);
    // Unbuffered, so a short write shows at once and names the line it stopped in.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return GetFormMsg(QStringLiteral("ParaList_F"), 371, QStringLiteral("Create File Error: ")) + file.errorString();
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        // A write error of -1 counts as nothing written, which blames the first line.
        const QString reason = reasonAt(ends, written < 0 ? 0 : written);
        // Discarding the temporary file keeps the old file unchanged.
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return GetFormMsg(QStringLiteral("ParaList_F"), 372, QStringLiteral("Close File Error: ")) + file.errorString();
    return {};
}

} // namespace

// Gives the same bytes the save writes, with no disk access.
QByteArray Text_Exchange_Bytes(const exchange::Content& content)
{
    return fileLines(content).bytes();
}

bool Save_Para_to_TextFile(const QString& fileName, const ParaCaptionLookup& caption)
{
    const QString reason = writeFile(fileName, fileLines(exchange::Build_Content(exchange::kCodeText, caption)));
    if (reason.isEmpty())
        return true;
    sErrMsg = GetFormMsg(QStringLiteral("ParaList_F"), 362, QStringLiteral("Save Parameter as Text File Failed!")) + "\n\n" + reason;
    prompter().inform(nullptr, GetFormMsg(QStringLiteral("ParaList_F"), 363, QStringLiteral("Save as Txt File Error!")) + "\n\n" + reason);
    return false;
}
