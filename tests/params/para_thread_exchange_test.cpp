// The parameter worker's exchange-file loads (word processor, spreadsheet, text) and Find_Para_Pos.
#include <QFile>
#include <QTemporaryDir>

#include "docx_writer.h"
#include "exchange_excel_file.h"
#include "exchange_text_file.h"
#include "exchange_word_file.h"
#include "find_para_pos.h"
#include "para_thread_fixture.h"
#include "xlsx_writer.h"

namespace {

constexpr int kWord = 16, kExcel = 17, kText = 18;

QString failedHead(int command)
{
    switch (command) {
    case kWord: return QStringLiteral("Read Parameter Value From Word File Failed!\n");
    case kExcel: return QStringLiteral("Read Parameter Value From Excel File Failed!\n");
    default: return QStringLiteral("Read Parameter Value From Text File Failed!\n");
    }
}

// ---- round trip through the writers, on the demo drive's layout ----

struct ExchangeRoundTrip : ParaThreadFixture, ::testing::WithParamInterface<int> {
    QTemporaryDir dir;
};

// Saved, changed in the workspace, loaded back: every value returns, each with its own code 4, and
// every group is found whole.
TEST_P(ExchangeRoundTrip, EveryValueOfTheLayoutComesBack)
{
    const int command = GetParam();
    loadLayout(1012, ParaSource(command - kWord + kSourceWordFile));
    // The layout comes without values; each parameter takes its default, which its limits hold.
    for (int g = 0; g < nGroupNo; ++g)
        for (int p = 0; p < nGroupCap[g]; ++p)
            pParaInfo[g][std::size_t(p)].Set_Val(pParaInfo[g][std::size_t(p)].Get_DefS());
    const QString file = dir.filePath(command == kWord ? "set.docx" : command == kExcel ? "set.xlsx" : "set.txt");
    const bool saved = command == kWord    ? Save_Para_to_WordFile(file)
                       : command == kExcel ? Save_Para_to_ExcelFile(file)
                                           : Save_Para_to_TextFile(file);
    ASSERT_TRUE(saved) << err();

    std::vector<std::vector<std::uint16_t>> before(static_cast<std::size_t>(nGroupNo));
    int records = 0;
    for (int g = 0; g < nGroupNo; ++g)
        for (int p = 0; p < nGroupCap[g]; ++p) {
            CParaInfo& r = pParaInfo[g][std::size_t(p)];
            before[std::size_t(g)].push_back(r.Get_orgVal());
            r.Set_Val(std::uint16_t(r.Get_orgVal() + 1));
            ++records;
        }
    nGroupFound.fill(-1);

    thread.SetFileName(file);
    run(command);
    ASSERT_EQ(sink.codes().back(), kParaValuesLoaded) << (sink.last(kParaFailed) ? sink.last(kParaFailed)->errText.toStdString() : "");
    EXPECT_EQ(sink.count(kParaValueSet), records);
    EXPECT_EQ(sink.count(kParaFailed), 0);
    for (int g = 0; g < nGroupNo; ++g) {
        EXPECT_EQ(nGroupFound[std::size_t(g)], nGroupCap[g]) << "group " << g;
        for (int p = 0; p < nGroupCap[g]; ++p)
            EXPECT_EQ(pParaInfo[g][std::size_t(p)].Get_orgVal(), before[std::size_t(g)][std::size_t(p)])
                << "P" << g << "-" << pParaInfo[g][std::size_t(p)].Para_No;
    }
    for (std::size_t g = std::size_t(nGroupNo); g < nGroupFound.size(); ++g)
        EXPECT_EQ(nGroupFound[g], 0);
    const auto* first = &sink.msgs.front();
    EXPECT_EQ(first->code, kParaValueSet);
    EXPECT_EQ(first->sequence, 0u) << "values are posted without a wait";
}

INSTANTIATE_TEST_SUITE_P(Forms, ExchangeRoundTrip, ::testing::Values(kWord, kExcel, kText));

// ---- a small hand-made workspace and hand-made files ----

struct Rec {
    int group;
    int number;
    std::uint16_t value;
    std::uint16_t attr708 = 0;
    std::uint16_t attr709 = 0;
};

constexpr std::uint16_t kTwoPlacesSigned = 0x0200 | attr708::kSigned;
constexpr std::uint16_t kOnePlaceSigned = 0x0100 | attr708::kSigned;

// Groups 0-2: P0-00 (version, three places), P0-01; P1-05, P1-06 (two places, signed), P1-07
// (hexadecimal); P2-10 (one place, signed).
const std::vector<Rec> kSmallSet = {
    {0, 0, 1012, 0x0300}, {0, 1, 3},
    {1, 5, 7},           {1, 6, 0, kTwoPlacesSigned}, {1, 7, 0, 0, attr709::kHex},
    {2, 10, 0, kOnePlaceSigned},
};

struct ExchangeLoad : ::testing::Test {
    CParaThread thread{DriveComm, std::nullopt};
    ParaSink sink{thread};
    QTemporaryDir dir;

    void SetUp() override
    {
        needCoreApp();
        Clear_Para_Workspace();
        ASSERT_TRUE(Set_Group_Counts(3, 3));
        int counts[3] = {0, 0, 0};
        for (const Rec& r : kSmallSet)
            ++counts[r.group];
        for (int g = 0; g < 3; ++g)
            ASSERT_TRUE(Alloc_Para_Group(g, counts[g]));
        int at[3] = {0, 0, 0};
        for (const Rec& r : kSmallSet) {
            ConfBlock conf{};
            // A signed record takes the widest signed limits, an unsigned one the widest unsigned.
            const bool sign = (r.attr708 & attr708::kSigned) != 0;
            conf[kConfMax] = sign ? 0x7FFF : 0xFFFF;
            conf[kConfMin] = sign ? 0x8000 : 0;
            conf[kConfAttr708] = r.attr708;
            conf[kConfAttr709] = r.attr709;
            conf[kConfVal] = r.value;
            CParaInfo& rec = pParaInfo[r.group][std::size_t(at[r.group]++)];
            rec.Set_Config(conf);
            rec.Set_Idx(r.group, r.number);
        }
        thread.SetTarget(&sink, &sink);
    }
    void TearDown() override
    {
        thread.Stop();
        thread.waitIdle(5000);
        Clear_Para_Workspace();
    }

    void run(int command, const QString& file)
    {
        sink.reset();
        thread.SetFileName(file);
        thread.SetCmd(command);
        thread.Start();
        for (int i = 0; i < 20000 && thread.isBusy(); ++i)
            pumpEvents();
        ASSERT_FALSE(thread.isBusy()) << "the worker did not finish";
        pumpEvents(0);
    }
    static const CParaInfo& rec(int g, int n)
    {
        int p = -1;
        EXPECT_TRUE(Find_Para_Pos(g, n, p)) << g << "-" << n;
        return pParaInfo[g][std::size_t(p < 0 ? 0 : p)];
    }
    // The failure text of the one code 0, which must end the load.
    QString failure() const
    {
        EXPECT_EQ(sink.count(kParaFailed), 1);
        EXPECT_EQ(sink.count(kParaValuesLoaded), 0);
        EXPECT_EQ(sink.codes().back(), kParaFailed);
        const auto* m = sink.last(kParaFailed);
        EXPECT_EQ(m ? m->lParam : -1, 0);
        return m ? m->errText : QString();
    }

    // A text exchange file of parameter lines laid out as the writer lays them out.
    QString textFile(const char* name, const std::vector<QString>& lines)
    {
        QByteArray bytes = "Torvel-B Parameter\r\n";
        for (const QString& l : lines)
            bytes += l.toUtf8() + "\r\n";
        return write(name, bytes);
    }
    static QString line(const QString& key, const QString& value)
    {
        return QStringLiteral("%1 %2 %3").arg(key, 12).arg(QStringLiteral("CODE"), -6).arg(value);
    }
    QString write(const char* name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // A word-processor file with one table: a heading row, then the rows given as (code, value).
    QString wordFile(const char* name, const std::vector<std::pair<QString, QString>>& rows)
    {
        office::DocxTable t(int(rows.size()) + 1, 3);
        t.cell(1, 1).text = QStringLiteral("Parameter");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            t.cell(int(i) + 2, 1).text = rows[i].first;
            t.cell(int(i) + 2, 3).text = rows[i].second;
        }
        office::DocxWriter doc;
        doc.addParagraph(QStringLiteral("Torvel-B Parameter"));
        doc.addTable(std::move(t));
        QString error;
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(doc.save(path, &error)) << error.toStdString();
        return path;
    }
};

TEST_F(ExchangeLoad, TextLinesAreTakenByTheirKeyOnly)
{
    const QString file = textFile("hostile.txt", {
        line("P0 - 00", "1.013"),
        line("P1 - 05", "42"),
        line("P10 - 05", "99"),   // a group that is not loaded, never P1-05
        line("P9 - 01", "5"),     // likewise
        line("P1 - 99", "5"),     // a number the group does not hold
        "[P1 - 05]  CODE   77",   // no key: passed over
        "Pump  P1 - 05 CODE 66",  // no key at the start
        line("P1 - 06", "-1,23"), // the decimal comma is read too
        line("P1 - 06", "1.23"),  // named twice: the last value stays, counted once
        line("P1 - 07", "0x00FF"),
        line("P0 - 01", "0x0010"),  // a hexadecimal text for a decimal parameter still converts
        // P2-10 is missing
    });
    run(kText, file);
    ASSERT_EQ(sink.codes().back(), kParaValuesLoaded) << sink.codes().size();
    EXPECT_EQ(rec(0, 0).Get_Val(), 1013);
    EXPECT_EQ(rec(1, 5).Get_Val(), 42);
    EXPECT_EQ(rec(1, 6).Get_Val(), 123);
    EXPECT_EQ(rec(1, 7).Get_Val(), 255);
    EXPECT_EQ(rec(0, 1).Get_Val(), 16);
    EXPECT_EQ(rec(2, 10).Get_Val(), 0);
    EXPECT_EQ(nGroupFound[0], 2);
    EXPECT_EQ(nGroupFound[1], 3);
    EXPECT_EQ(nGroupFound[2], 0) << "the editor must see that P2-10 is lost";
    EXPECT_EQ(sink.count(kParaValueSet), 6);
    int p = -1;
    ASSERT_TRUE(Find_Para_Pos(1, 7, p));
    EXPECT_EQ(sink.msgs[4].lParam, Para_Msg_Pos(1, p));
}

// A value the record cannot hold ends a text or spreadsheet load with code 0; the values stored
// before it stay.
TEST_F(ExchangeLoad, TextValueThatDoesNotConvertEndsTheLoad)
{
    struct Case {
        const char* key;
        const char* value;
    };
    for (const Case c : {Case{"P1 - 05", "abc"}, Case{"P1 - 05", "70000"}, Case{"P1 - 06", "-400"},
                         Case{"P2 - 10", "1.2.3"}, Case{"P1 - 05", ""}}) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        pParaInfo[0][1].Set_Val(3);
        run(kText, textFile("bad.txt", {line("P0 - 01", "8"), line(c.key, c.value), line("P1 - 07", "0x1")}));
        const QString text = failure();
        EXPECT_TRUE(text.startsWith(failedHead(kText))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.key).left(2))) << text.toStdString();
        EXPECT_EQ(rec(0, 1).Get_Val(), 8);
        EXPECT_EQ(rec(1, 7).Get_Val(), 0);
    }
}

// A value that converts but lies outside its parameter's limits refuses the whole file before any
// value is stored, in every form; the refusal names each such value with the limits.
TEST_F(ExchangeLoad, ValuesOutsideTheLimitsRefuseTheWholeFile)
{
    auto limit = [](int g, int n, std::uint16_t min, std::uint16_t max) {
        int p = -1;
        ASSERT_TRUE(Find_Para_Pos(g, n, p));
        ConfBlock c = pParaInfo[g][std::size_t(p)].Conf;
        c[kConfMin] = min;
        c[kConfMax] = max;
        pParaInfo[g][std::size_t(p)].Set_Config(c);
    };
    limit(1, 5, 0, 50);
    limit(2, 10, std::uint16_t(-100), 100);  // -10.0 to 10.0
    const std::vector<std::pair<QString, QString>> rows = {
        {"P0 - 01", "12"}, {"P1 - 05", "51"}, {"P2 - 10", "-10,5"}, {"P1 - 07", "0x1"}};
    std::vector<QString> lines;
    for (const auto& [key, value] : rows)
        lines.push_back(line(key, value));
    office::XlsxWriter book;
    int sheet[3] = {};
    for (int g = 0; g < 3; ++g)
        sheet[g] = book.addSheet(QStringLiteral("P%1-XX").arg(g));
    int at[3] = {2, 2, 2};
    for (const auto& [key, value] : rows) {
        const int g = key.mid(1, 1).toInt();
        book.setText(sheet[g], at[g], 1, key);
        book.setText(sheet[g], at[g]++, 3, value);
    }
    QString error;
    ASSERT_TRUE(book.save(dir.filePath("far.xlsx"), &error)) << error.toStdString();
    const std::pair<int, QString> files[] = {
        {kText, textFile("far.txt", lines)}, {kWord, wordFile("far.docx", rows)}, {kExcel, dir.filePath("far.xlsx")}};
    for (const auto& [command, file] : files) {
        SCOPED_TRACE(file.toStdString());
        pParaInfo[0][1].Set_Val(3);
        run(command, file);
        const QString text = failure();
        EXPECT_EQ(text, failedHead(command) +
                            "Values outside their limits; no value was loaded:\n"
                            "P1-05 = 51  (Min: 0, Max: 50)\n"
                            "P2-10 = -10,5  (Min: -10, Max: 10)");
        EXPECT_EQ(sink.count(kParaValueSet), 0);
        EXPECT_EQ(rec(0, 1).Get_Val(), 3);
        EXPECT_EQ(rec(1, 5).Get_Val(), 7);
        EXPECT_EQ(rec(2, 10).Get_Val(), 0);
        EXPECT_EQ(rec(1, 7).Get_Val(), 0);
    }
}

TEST_F(ExchangeLoad, SpreadsheetGroupSheetsAreFoundByNameUpToTheHeaderSheet)
{
    office::XlsxWriter book;
    const int notes = book.addSheet(QStringLiteral("Notes"));
    book.setText(notes, 2, 1, QStringLiteral("P1 - 05"));
    book.setText(notes, 2, 3, QStringLiteral("11"));
    const int g1 = book.addSheet(QStringLiteral("P1-XX"));
    book.setText(g1, 1, 1, QStringLiteral("Parameter"));
    book.setText(g1, 2, 1, QStringLiteral("P1 - 05"));
    book.setNumber(g1, 2, 3, 42);  // numeric cells as a spreadsheet program stores them
    book.setText(g1, 3, 1, QStringLiteral("P1 - 06"));
    book.setNumber(g1, 3, 3, -0.5);
    // row 4 left out
    book.setText(g1, 5, 1, QStringLiteral("P1 - 07"));
    book.setText(g1, 5, 3, QStringLiteral("0x00AB"));
    const int g0 = book.addSheet(QStringLiteral("P0-XX"));
    book.setText(g0, 2, 1, QStringLiteral("P0 - 00"));
    book.setText(g0, 2, 3, QStringLiteral("1.02"));
    const int header = book.addSheet(QStringLiteral("Header Information"));
    book.setText(header, 2, 1, QStringLiteral("P2 - 10"));
    book.setText(header, 2, 3, QString());  // a key with no value below the header is never read
    const int late = book.addSheet(QStringLiteral("P2-XX"));
    book.setText(late, 2, 1, QStringLiteral("P2 - 10"));
    book.setText(late, 2, 3, QStringLiteral("7"));
    QString error;
    const QString file = dir.filePath("book.xlsx");
    ASSERT_TRUE(book.save(file, &error)) << error.toStdString();

    run(kExcel, file);
    ASSERT_EQ(sink.codes().back(), kParaValuesLoaded);
    EXPECT_EQ(rec(1, 5).Get_Val(), 42);
    EXPECT_EQ(rec(1, 6).Get_Val(), -50);
    EXPECT_EQ(rec(1, 6).Get_orgVal(), 0xFFCE);
    EXPECT_EQ(rec(1, 7).Get_Val(), 0xAB);
    EXPECT_EQ(rec(0, 0).Get_Val(), 1020);
    EXPECT_EQ(rec(2, 10).Get_Val(), 0);
    EXPECT_EQ(nGroupFound[0], 1);
    EXPECT_EQ(nGroupFound[1], 3);
    EXPECT_EQ(nGroupFound[2], 0);
}

TEST_F(ExchangeLoad, SpreadsheetValueThatDoesNotConvertEndsTheLoad)
{
    office::XlsxWriter book;
    const int g1 = book.addSheet(QStringLiteral("P1-XX"));
    book.setText(g1, 2, 1, QStringLiteral("P1 - 05"));
    book.setNumber(g1, 2, 3, 9);
    book.setText(g1, 3, 1, QStringLiteral("P1 - 06"));
    book.setText(g1, 3, 3, QStringLiteral("n/a"));
    QString error;
    const QString file = dir.filePath("bad.xlsx");
    ASSERT_TRUE(book.save(file, &error)) << error.toStdString();
    run(kExcel, file);
    const QString text = failure();
    EXPECT_EQ(text, failedHead(kExcel) + "'n/a' is not a valid value of P1-06");
    EXPECT_EQ(rec(1, 5).Get_Val(), 9);
}

// A word-processor row that does not convert is reported, the rows after it still load, and the
// load ends with code 1 without counting it.
TEST_F(ExchangeLoad, WordRowThatDoesNotConvertIsReportedAndPassedOver)
{
    const QString file = wordFile("rows.docx", {
        {"P1 - 05", "abc"},
        {"P1 - 06", "2.5"},
        {"P10 - 05", "99"},
        {"", "1"},
        {"P1 - 07", "0x10000"},  // more than a word holds
        {"P2 - 10", "-3,5"},
        {"P0 - 01", "12"},
    });
    run(kWord, file);
    ASSERT_EQ(sink.codes().back(), kParaValuesLoaded);
    EXPECT_EQ(sink.count(kParaFailed), 0);
    EXPECT_EQ(sink.shown, (std::vector<QString>{"Read Word Error Occor!", "Read Word Error Occor!"}));
    EXPECT_EQ(rec(1, 5).Get_Val(), 7);
    EXPECT_EQ(rec(1, 6).Get_Val(), 250);
    EXPECT_EQ(rec(1, 7).Get_Val(), 0);
    EXPECT_EQ(rec(2, 10).Get_Val(), -35);
    EXPECT_EQ(rec(0, 1).Get_Val(), 12);
    EXPECT_EQ(nGroupFound[0], 1);
    EXPECT_EQ(nGroupFound[1], 1);
    EXPECT_EQ(nGroupFound[2], 1);
    EXPECT_EQ(sink.count(kParaValueSet), 3);
}

// The editor closing while the worker waits for a row's notice ends the load quietly.
TEST_F(ExchangeLoad, ClosingTheEditorDuringARowNoticeEndsTheLoad)
{
    const QString file = wordFile("stop.docx", {{"P1 - 05", "abc"}, {"P1 - 06", "2.5"}});
    sink.reset();
    thread.SetFileName(file);
    thread.SetCmd(kWord);
    thread.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the worker now waits for the GUI
    thread.Stop();
    ASSERT_TRUE(thread.waitIdle(5000));
    pumpEvents(0);
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_TRUE(sink.msgs.empty());
    EXPECT_EQ(rec(1, 6).Get_Val(), 0);
}

// A file that cannot be read at all ends the load with code 0 and the reason, so the editor
// leaves its loading state.
TEST_F(ExchangeLoad, UnreadableFilesPostTheirFailure)
{
    ASSERT_TRUE(Save_Para_to_ExcelFile(dir.filePath("good.xlsx"))) << sErrMsg.get().toStdString();
    ASSERT_TRUE(Save_Para_to_WordFile(dir.filePath("good.docx"))) << sErrMsg.get().toStdString();
    auto half = [&](const char* from, const char* to) {
        QFile f(dir.filePath(QString::fromLatin1(from)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        return write(to, all.left(all.size() / 2));
    };
    const QByteArray oldBinary = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0');
    struct Case {
        int command;
        QString file;
    };
    const std::vector<Case> cases = {
        {kExcel, half("good.xlsx", "cut.xlsx")},
        {kWord, half("good.docx", "cut.docx")},
        {kExcel, write("old.xls", oldBinary)},
        {kWord, write("old.doc", oldBinary)},
        {kWord, write("text.docx", "P1 - 05 CODE 1\r\n")},
        {kExcel, dir.filePath("missing.xlsx")},
        {kText, dir.filePath("missing.txt")},
        {kWord, wordFile("heading-only.docx", {})},
    };
    for (std::size_t k = 0; k + 1 < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].file.toStdString());
        run(cases[k].command, cases[k].file);
        const QString text = failure();
        EXPECT_TRUE(text.startsWith(failedHead(cases[k].command))) << text.toStdString();
        EXPECT_GT(text.size(), failedHead(cases[k].command).size()) << "the reason is given";
        EXPECT_EQ(rec(1, 5).Get_Val(), 7);
    }
    // A table that holds no parameter row is read, and every parameter is then missing.
    run(kWord, cases.back().file);
    EXPECT_EQ(sink.codes(), std::vector<int>{kParaValuesLoaded});
    EXPECT_EQ(nGroupFound[1], 0);
}

TEST_F(ExchangeLoad, FindParaPosTakesTheFirstRecordOfItsGroupAndNumber)
{
    // A second P1-05 at the end of group 1.
    ASSERT_TRUE(Alloc_Para_Group(1, 4));
    for (int p = 0; p < 4; ++p)
        pParaInfo[1][std::size_t(p)].Set_Idx(1, p == 3 ? 5 : 5 + p);
    pParaInfo[1][1].Set_Idx(2, 20);  // a record that names another group
    int position = -7;
    EXPECT_TRUE(Find_Para_Pos(1, 5, position));
    EXPECT_EQ(position, 0);
    EXPECT_TRUE(Find_Para_Pos(2, 10, position));
    EXPECT_EQ(position, 0);
    position = -7;
    for (auto [g, n] : {std::pair{1, 99}, {1, 6}, {1, 20}, {2, 20}, {3, 0}, {-1, 0}, {15, 0}, {10, 5}}) {
        EXPECT_FALSE(Find_Para_Pos(g, n, position)) << g << "-" << n;
        EXPECT_EQ(position, -7);
    }
    // Records beyond the group's count are not in use.
    nGroupCap[1] = 2;
    EXPECT_TRUE(Find_Para_Pos(1, 5, position));
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(Find_Para_Pos(1, 7, position));
}

} // namespace
