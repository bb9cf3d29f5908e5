#include "hostile_packages.h"

#include <vector>

#include "office_shapes.h"
#include "zip_peek.h"

namespace hostile_packages {

namespace {

QByteArray versionDocument()
{
    return office_shapes::document("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>P0 - 00</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc>"
                                   "<w:tc><w:p><w:r><w:t>1.012</w:t></w:r></w:p></w:tc></w:tr></w:tbl>")
        .at("word/document.xml");
}

// 2^bits names of 256 bytes of `filler` and letters that have one hash in the zip library's table of
// names: each pair of letters "Ab" and "BA" adds the same to it.
std::vector<QByteArray> namesOfOneHash(char filler, int bits)
{
    std::vector<QByteArray> names{QByteArray(256 - 2 * bits, filler)};
    for (int k = 0; k < bits; ++k) {
        std::vector<QByteArray> longer;
        for (const QByteArray& n : names) {
            longer.push_back(n + "Ab");
            longer.push_back(n + "BA");
        }
        names.swap(longer);
    }
    return names;
}

} // namespace

QByteArray localFields(int count) { return zip_peek::extraFields(count, 0xA11A); }
QByteArray entryFields(int count) { return zip_peek::extraFields(count, 0xB22B); }

QByteArray oneHeaderManyEntries(int entries, int endRecords, const QByteArray& localExtra, const QByteArray& entryExtra)
{
    const std::vector<zip_peek::LocalPart> parts{{"word/document.xml", versionDocument(), {}, 0, localExtra}};
    zip_peek::DirectoryEntry entry;
    entry.extra = entryExtra;
    return zip_peek::craft(parts, std::vector<zip_peek::DirectoryEntry>(std::size_t(entries), entry), endRecords);
}

QByteArray fullEntries(int entries, int endRecords)
{
    const std::vector<zip_peek::LocalPart> parts{{"word/document.xml", versionDocument()},
                                                 {QByteArray(256, 'n'), "x", {}, 0, zip_peek::extraFields(16, 0xA11A, 12)}};
    std::vector<zip_peek::DirectoryEntry> list{{0}};
    for (int k = 1; k < entries; ++k)
        list.push_back({1, {}, zip_peek::extraFields(16, 0xB22B, 12), QByteArray(256, 'c')});
    return zip_peek::craft(parts, list, endRecords);
}

QByteArray collidingNames(char filler, int bits)
{
    std::vector<QByteArray> names = namesOfOneHash(filler, bits);
    names.pop_back();
    std::vector<zip_peek::DirectoryEntry> list{{0}};
    for (const QByteArray& n : names)
        list.push_back({0, n});
    return zip_peek::craft({{"word/document.xml", versionDocument()}}, list);
}

QByteArray sheetsAmongNamesOfOneHash(int sheets)
{
    // Two entries for the workbook and its relationships, the rest named alike.
    std::vector<QByteArray> names = namesOfOneHash('n', 11);
    names.resize(names.size() - 2);
    const office_shapes::Parts book = office_shapes::manySheets(sheets);
    QByteArray rels = "<Relationships>";
    for (int k = 1; k <= sheets; ++k)
        rels += "<Relationship Id=\"rId" + QByteArray::number(k) +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"/" +
                names[std::size_t(k - 1)] + "\"/>";
    const QByteArray sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>";
    const std::vector<zip_peek::LocalPart> parts{{names[0], sheet},
                                                 {"xl/workbook.xml", book.at("xl/workbook.xml")},
                                                 {"xl/_rels/workbook.xml.rels", rels + "</Relationships>"}};
    std::vector<zip_peek::DirectoryEntry> list{{1}, {2}};
    for (const QByteArray& n : names)
        list.push_back({0, n});
    return zip_peek::craft(parts, list);
}

QByteArray documentBehindEmptyBlocks(int emptyBlocks, int method)
{
    const QByteArray document = versionDocument();
    const zip_peek::LocalPart part{"word/document.xml", document, zip_peek::deflatedBehindEmptyBlocks(document, emptyBlocks),
                                   std::uint16_t(method), {}};
    return zip_peek::craft({part}, {{0}});
}

QByteArray sheetsOverOneStream(int sheets, int emptyBlocks)
{
    const QByteArray sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>";
    std::vector<zip_peek::LocalPart> parts{
        {"xl/worksheets/s.xml", sheet, zip_peek::deflatedBehindEmptyBlocks(sheet, emptyBlocks), 8, {}}};
    std::vector<zip_peek::DirectoryEntry> list;
    for (const auto& [name, content] : office_shapes::manySheets(sheets)) {
        list.push_back({parts.size()});
        parts.push_back({QByteArray::fromStdString(name), content});
    }
    for (int k = 1; k <= sheets; ++k)
        list.push_back({0, "xl/worksheets/s" + QByteArray::number(k) + ".xml"});
    return zip_peek::craft(parts, list);
}

} // namespace hostile_packages
