/*
 * Builds a minimal Word (.docx) file in memory: DocxWriter keeps paragraphs and tables in the
 * order they are added, renders document.xml and styles.xml with pugixml, then packs them with
 * three fixed parts into a zip archive held by libzip in memory. save packages first and writes
 * the file only if that succeeds, by renaming a complete temporary file over it. Table cells are
 * numbered from 1, and every length is given in points and turned into twentieths of a point.
 */
#include "docx_writer.h"

#include <QStringList>
#include <cmath>
#include <cstdio>
#include <list>
#include <utility>
#include <memory>
#include <pugixml.hpp>
#include <stdexcept>
#include <zip.h>

#include "atomic_save.h"

namespace office {

namespace {

// Each .xml and .rels file gets a default type; the two parts under word/ are overridden with
// their WordprocessingML types.
const char kContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>
</Types>)";

// Points the package at word/document.xml as its main document.
const char kRootRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
</Relationships>)";

// Links styles.xml to the document; no other relationship is declared.
const char kDocumentRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>)";

const char kWordNs[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Word measures lengths in twentieths of a point.
std::string twips(double points) { return std::to_string(std::lround(points * 20)); }

// Keeps the low 24 bits as six uppercase hex digits, e.g. 0x12FF8800 gives "FF8800"; six digits
// and the NUL fit in 8 bytes.
std::string hexColor(std::uint32_t rgb)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return buf;
}

// XML 1.0 has no place for most control characters; a stray one would make the file unreadable.
std::string xmlText(const QString& text)
{
    // Drops every character below 0x20 except tab, carriage return included.
    QString clean;
    clean.reserve(text.size());
    for (QChar ch : text)
        if (ch.unicode() >= 0x20 || ch == u'\t')
            clean.append(ch);
    return clean.toStdString();
}

// Writes one run per line, with a break opening every run after the first: "a\nb" gives run(a),
// run(break, b), and an empty line leaves a run with only the break. Empty text adds no run.
void addRuns(pugi::xml_node p, const QString& text, const DocxCell* look)
{
    if (text.isEmpty())
        return;
    const QStringList lines = text.split(u'\n');
    for (qsizetype k = 0; k < lines.size(); ++k) {
        pugi::xml_node r = p.append_child("w:r");
        // Run properties must be a run's first child, ahead of the break and the text, and are
        // repeated in each run.
        if (look && (look->bold || look->color)) {
            pugi::xml_node rpr = r.append_child("w:rPr");
            if (look->bold)
                rpr.append_child("w:b");
            if (look->color)
                rpr.append_child("w:color").append_attribute("w:val") = hexColor(*look->color).c_str();
        }
        if (k > 0)
            r.append_child("w:br");
        if (!lines[k].isEmpty()) {
            pugi::xml_node t = r.append_child("w:t");
            t.append_attribute("xml:space") = "preserve";
            t.text() = xmlText(lines[k]).c_str();
        }
    }
}

void addParagraphNode(pugi::xml_node parent, const QString& text, const DocxCell* look = nullptr)
{
    pugi::xml_node p = parent.append_child("w:p");
    // Paragraph properties come before any run, as the schema requires.
    if (look && look->centered)
        p.append_child("w:pPr").append_child("w:jc").append_attribute("w:val") = "center";
    addRuns(p, text, look);
}

void addTableNode(pugi::xml_node body, const DocxTable& t)
{
    pugi::xml_node tbl = body.append_child("w:tbl");
    pugi::xml_node pr = tbl.append_child("w:tblPr");
    // Children of tblPr keep the schema's order: borders before layout.
    pugi::xml_node borders = pr.append_child("w:tblBorders");
    // Single borders at size 4 (w:sz counts eighths of a point, so half a point) on all four sides
    // and between all rows and columns.
    for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
        pugi::xml_node b = borders.append_child(side);
        b.append_attribute("w:val") = "single";
        b.append_attribute("w:sz") = "4";
        b.append_attribute("w:space") = "0";
        b.append_attribute("w:color") = "auto";
    }
    pr.append_child("w:tblLayout").append_attribute("w:type") = "fixed";
    pugi::xml_node grid = tbl.append_child("w:tblGrid");
    // Fixed layout makes these widths hold: e.g. the default 72 pt becomes 1440.
    for (int c = 1; c <= t.columns(); ++c)
        grid.append_child("w:gridCol").append_attribute("w:w") = twips(t.columnWidth(c)).c_str();
    for (int r = 1; r <= t.rows(); ++r) {
        pugi::xml_node tr = tbl.append_child("w:tr");
        for (int c = 1; c <= t.columns(); ++c) {
            const DocxCell& cell = t.cell(r, c);
            pugi::xml_node tc = tr.append_child("w:tc");
            pugi::xml_node tcPr = tc.append_child("w:tcPr");
            pugi::xml_node w = tcPr.append_child("w:tcW");
            // Cell properties must come before the cell's paragraph; dxa is twentieths of a point.
            w.append_attribute("w:w") = twips(t.columnWidth(c)).c_str();
            w.append_attribute("w:type") = "dxa";
            if (cell.shading) {
                pugi::xml_node shd = tcPr.append_child("w:shd");
                shd.append_attribute("w:val") = "clear";
                shd.append_attribute("w:color") = "auto";
                shd.append_attribute("w:fill") = hexColor(*cell.shading).c_str();
            }
            // Every cell gets a paragraph, even with empty text, since a cell must contain one.
            addParagraphNode(tc, cell.text, &cell);
        }
    }
}

QByteArray toBytes(const pugi::xml_document& doc)
{
    struct Sink : pugi::xml_writer {
        QByteArray out;
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), static_cast<qsizetype>(size)); }
    } sink;
    // pugixml writes without a declaration or indentation; the declaration is prepended by hand so
    // it matches the fixed parts, standalone included.
    doc.save(sink, "", pugi::format_raw | pugi::format_no_declaration);
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") + sink.out;
}

// An in-memory zip archive: parts are added, then the whole archive is taken as bytes.
class MemoryZip {
public:
    // An empty buffer source opened with ZIP_TRUNCATE gives an empty archive that is built in
    // memory.
    MemoryZip()
    {
        zip_error_t err;
        zip_error_init(&err);
        src_ = zip_source_buffer_create(nullptr, 0, 0, &err);
        if (src_)
            zip_ = zip_open_from_source(src_, ZIP_TRUNCATE, &err);
        if (!zip_) {
            std::string text = zip_error_strerror(&err);
            zip_error_fini(&err);
            // Opening failed, so the archive never took the source, and it is freed here.
            if (src_)
                zip_source_free(src_);
            throw std::runtime_error("zip: " + text);
        }
        zip_error_fini(&err);
        // An extra reference keeps the source alive after zip_close, so the finished archive can
        // be read back from it.
        zip_source_keep(src_);
    }
    ~MemoryZip()
    {
        // Set only if finish was never reached or zip_close failed: the unfinished archive is
        // thrown away.
        if (zip_)
            zip_discard(zip_);
        zip_source_free(src_);
    }
    MemoryZip(const MemoryZip&) = delete;
    MemoryZip& operator=(const MemoryZip&) = delete;

    void add(const char* name, QByteArray data)
    {
        // List nodes never move, so the pointer given to libzip stays valid until zip_close reads
        // it; the source does not own the bytes.
        parts_.push_back(std::move(data));
        const QByteArray& d = parts_.back();
        zip_source_t* s = zip_source_buffer(zip_, d.constData(), static_cast<zip_uint64_t>(d.size()), 0);
        if (!s || zip_file_add(zip_, name, s, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add did not take the source, so it is freed here.
            if (s)
                zip_source_free(s);
            throw std::runtime_error(std::string("zip: ") + zip_strerror(zip_));
        }
    }

    QByteArray finish()
    {
        // zip_close writes the whole archive into src_; zip_ is cleared afterwards so the
        // destructor does not discard it too.
        if (zip_close(zip_) < 0)
            throw std::runtime_error(std::string("zip: ") + zip_strerror(zip_));
        zip_ = nullptr;
        QByteArray out;
        if (zip_source_open(src_) < 0)
            throw std::runtime_error("zip: cannot read the archive back");
        char buf[16384];
        zip_int64_t n;
        // Read back in 16 KiB chunks; a negative count ends the loop and is reported after the
        // source is closed.
        while ((n = zip_source_read(src_, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<qsizetype>(n));
        zip_source_close(src_);
        if (n < 0)
            throw std::runtime_error("zip: cannot read the archive back");
        return out;
    }

private:
    zip_source_t* src_ = nullptr;
    zip_t* zip_ = nullptr;
    std::list<QByteArray> parts_;  // buffers stay put until zip_close has read them
};

} // namespace

// Each column starts 72 pt wide; fewer than one row or column throws.
DocxTable::DocxTable(int rows, int columns)
    : rows_(rows)
    , columns_(columns)
    , cells_(static_cast<std::size_t>(rows * columns))
    , widths_(static_cast<std::size_t>(columns), 72.0)
{
    if (rows < 1 || columns < 1)
        throw std::invalid_argument("a table needs at least one row and one column");
}

DocxCell& DocxTable::cell(int row, int column)
{
    // Forwards to the const overload, so the bounds check lives in one place.
    return const_cast<DocxCell&>(std::as_const(*this).cell(row, column));
}

const DocxCell& DocxTable::cell(int row, int column) const
{
    if (row < 1 || row > rows_ || column < 1 || column > columns_)
        throw std::out_of_range("table cell (" + std::to_string(row) + ", " + std::to_string(column) + ") does not exist");
    // Row-major from 1: with 3 columns, cell (2, 1) is element 3.
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

void DocxTable::setColumnWidth(int column, double points)
{
    // at() throws for a column outside 1..columns, 0 included, since 0 - 1 wraps to a huge index.
    widths_.at(static_cast<std::size_t>(column - 1)) = points;
}

double DocxTable::columnWidth(int column) const
{
    return widths_.at(static_cast<std::size_t>(column - 1));
}

void DocxWriter::setMargins(double left, double right, double top, double bottom)
{
    // Kept as left, right, top, bottom in points, turned into twips only when the document is
    // rendered.
    margins_[0] = left;
    margins_[1] = right;
    margins_[2] = top;
    margins_[3] = bottom;
}

// body_ keeps paragraphs and tables interleaved in the order they were added.
void DocxWriter::addParagraph(const QString& text) { body_.emplace_back(text); }

void DocxWriter::addTable(DocxTable table) { body_.emplace_back(std::move(table)); }

QByteArray DocxWriter::documentXml() const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("w:document");
    root.append_attribute("xmlns:w") = kWordNs;
    pugi::xml_node body = root.append_child("w:body");
    // Each body item becomes one paragraph or one table, in order.
    for (const auto& item : body_) {
        if (const QString* text = std::get_if<QString>(&item))
            addParagraphNode(body, *text);
        else
            addTableNode(body, std::get<DocxTable>(item));
    }
    // A body must end with a paragraph, also after a table.
    if (body_.empty() || std::holds_alternative<DocxTable>(body_.back()))
        body.append_child("w:p");
    // Section properties must be the body's last child; the page is A4 in twips (210 x 297 mm).
    pugi::xml_node sect = body.append_child("w:sectPr");
    pugi::xml_node size = sect.append_child("w:pgSz");
    size.append_attribute("w:w") = "11906";  // A4
    size.append_attribute("w:h") = "16838";
    pugi::xml_node mar = sect.append_child("w:pgMar");
    mar.append_attribute("w:left") = twips(margins_[0]).c_str();
    mar.append_attribute("w:right") = twips(margins_[1]).c_str();
    mar.append_attribute("w:top") = twips(margins_[2]).c_str();
    mar.append_attribute("w:bottom") = twips(margins_[3]).c_str();
    return toBytes(doc);
}

QByteArray DocxWriter::stylesXml() const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("w:styles");
    root.append_attribute("xmlns:w") = kWordNs;
    pugi::xml_node rpr = root.append_child("w:docDefaults").append_child("w:rPrDefault").append_child("w:rPr");
    // Sizes are in half points.
    const std::string half = std::to_string(std::lround(fontSize_ * 2));
    rpr.append_child("w:sz").append_attribute("w:val") = half.c_str();
    rpr.append_child("w:szCs").append_attribute("w:val") = half.c_str();
    return toBytes(doc);
}

std::optional<QByteArray> DocxWriter::package(QString* error) const
{
    // Any std::exception thrown while rendering or zipping becomes the error text and an empty
    // result.
    try {
        MemoryZip zip;
        zip.add("[Content_Types].xml", QByteArray(kContentTypes));
        zip.add("_rels/.rels", QByteArray(kRootRels));
        zip.add("word/_rels/document.xml.rels", QByteArray(kDocumentRels));
        zip.add("word/document.xml", documentXml());
        zip.add("word/styles.xml", stylesXml());
        return zip.finish();
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return std::nullopt;
    }
}

bool DocxWriter::save(const QString& path, QString* error) const
{
    const std::optional<QByteArray> bytes = package(error);
    // A packaging failure returns before the file is touched; either step's reason ends up in
    // error.
    return bytes && saveFileAtomically(path, *bytes, error);
}

} // namespace office
