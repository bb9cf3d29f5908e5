#include <gtest/gtest.h>

#include <QFile>
#include <QStringDecoder>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "db_alias.h"
#include "demo_drive.h"
#include "drive_image.h"
#include "glossary.h"
#include "ini_file.h"
#include "par_bytes.h"
#include "para_info.h"
#include "sim_drive.h"
#include "text_codec.h"
#include "test_app.h"

// The generator's outputs in the program folder must tell the same story: the description table,
// the simulated drive's image and the sample parameter file.

namespace {

const QString kBin = QStringLiteral(TORVEL_BIN_DIR);

std::string binFile(const char* name) { return (kBin + "/" + name).toStdString(); }

drive_image::Image loadImage()
{
    std::string error;
    auto image = drive_image::read(binFile(demo::kImageFile), &error);
    if (!image)
        ADD_FAILURE() << error;
    return image.value_or(drive_image::Image{});
}

CParaInfo recordOf(const drive_image::Words& conf)
{
    CParaInfo p;
    p.Set_Config(conf.data());
    return p;
}

// Rows of the table read with plain SQL: version -> list of (group, number, 15 words, texts trimmed).
using TableRow = std::pair<std::pair<int, int>, drive_image::Words>;
std::map<int, std::vector<TableRow>> loadTable()
{
    needCoreApp();
    std::map<int, std::vector<TableRow>> out;
    {
        auto db = QSqlDatabase::addDatabase("QSQLITE", "demo");
        db.setDatabaseName(torvel::resolveDbAlias(kBin, "Torvel_B"));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec("SELECT VERSION, PARA_GP, PARA_NO, MAX_V, MIN_V, DEF_V, ATTR_708, ATTR_709, VAL, PADS, "
                           "PAUN FROM Para_Cfg ORDER BY VERSION, PARA_GP, PARA_NO"));
        while (q.next()) {
            drive_image::Words w{};
            for (int k = 0; k < 5; ++k)
                w[k] = static_cast<std::uint16_t>(q.value(3 + k).toInt());
            EXPECT_EQ(q.value(8).toInt(), 0);
            const QByteArray code = q.value(9).toString().toLatin1();
            const QByteArray unit = q.value(10).toString().toLatin1();
            EXPECT_TRUE(code.endsWith(' ') && unit.endsWith("    "));
            for (int k = 0; k < 5; ++k) {
                w[5 + k] = k < code.size() && code[k] != ' ' ? static_cast<std::uint8_t>(code[k]) : 0;
                w[10 + k] = k < unit.size() && unit[k] != ' ' ? static_cast<std::uint8_t>(unit[k]) : 0;
            }
            out[q.value(0).toInt()].push_back({{q.value(1).toInt(), q.value(2).toInt()}, w});
        }
    }
    QSqlDatabase::removeDatabase("demo");
    return out;
}

drive_image::Words withoutValue(drive_image::Words w)
{
    w[15] = 0;
    return w;
}

TEST(DemoData, TableHoldsEveryImageVersionRowForRow)
{
    const auto image = loadImage();
    const auto table = loadTable();
    std::vector<int> versions;
    for (const auto& v : image.versions)
        versions.push_back(v.version);
    EXPECT_EQ(versions, (std::vector<int>{5, 1003, 1009, 1012, 1022}));
    ASSERT_EQ(table.size(), image.versions.size());
    for (const auto& v : image.versions) {
        SCOPED_TRACE(v.version);
        EXPECT_EQ(v.visibleGroups, 5);
        EXPECT_EQ(v.hiddenGroups, 3);  // register 0x0701 = 0x0305
        EXPECT_EQ(v.groups[0][0].conf[15], v.version);  // P0-00 is the version
        const auto& rows = table.at(v.version);
        std::size_t k = 0;
        for (const auto& group : v.groups)
            for (const auto& p : group) {
                ASSERT_LT(k, rows.size());
                EXPECT_EQ(rows[k].first, std::make_pair(p.group, p.number));
                EXPECT_EQ(rows[k].second, withoutValue(p.conf)) << "P" << p.group << "-" << p.number;
                ++k;
            }
        EXPECT_EQ(k, rows.size());
    }
}

TEST(DemoData, SampleFileMatchesImageAndTable)
{
    const auto image = loadImage();
    const auto* v = image.find(demo::kSampleVersion);
    ASSERT_NE(v, nullptr);
    const auto table = loadTable();
    const auto& rows = table.at(demo::kSampleVersion);
    const auto parsed = par_bytes::readCurrent(par_bytes::readFile(binFile(demo::kSampleFile)));
    EXPECT_EQ(parsed.code, 0x6730);
    EXPECT_EQ(parsed.format, 0x1001);
    EXPECT_EQ(parsed.deviceId, 0x00030002u);
    EXPECT_EQ(parsed.set.visible, 5);
    EXPECT_EQ(parsed.set.hidden, 0);
    ASSERT_EQ(parsed.set.groups.size(), 5u);
    EXPECT_EQ(parsed.set.groups[0][0].value, demo::kSampleVersion);
    for (int g = 0; g < 5; ++g) {
        // The file holds the visible records of the group, in number order, with the drive's values.
        std::vector<drive_image::Para> shown;
        for (const auto& p : v->groups[g])
            if (recordOf(p.conf).Is_Visible())
                shown.push_back(p);
        ASSERT_EQ(parsed.set.groups[g].size(), shown.size()) << "group " << g;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const auto& r = parsed.set.groups[g][i];
            SCOPED_TRACE(testing::Message() << "P" << g << "-" << r.number);
            EXPECT_EQ(r.group, g);
            EXPECT_EQ(r.number, shown[i].number);
            EXPECT_EQ(r.conf, shown[i].conf);
            EXPECT_EQ(r.value, shown[i].conf[15]);
            const auto row = std::find_if(rows.begin(), rows.end(),
                                          [&](const TableRow& t) { return t.first == std::make_pair(g, r.number); });
            ASSERT_NE(row, rows.end());
            EXPECT_EQ(row->second, withoutValue(r.conf));
        }
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(parsed.set.kpName.data())), demo::kSampleKpName);
    EXPECT_EQ(parsed.set.jType, v->groups[5][0].conf[15]);
    EXPECT_EQ(parsed.set.wattCode, v->groups[5][1].conf[15]);
}

// The simulated drive, given a version of the image, answers with the table's blocks and the
// image's values (the pseudo-terminal side is the worker tests' business).
TEST(DemoData, SimulatedDriveAnswersWhatTheTableDescribes)
{
    const auto image = loadImage();
    const auto table = loadTable();
    for (const auto& v : image.versions) {
        SCOPED_TRACE(v.version);
        torvel::sim::SimDrive drive;
        drive.loadParameters(v);
        EXPECT_EQ(drive.image().read(0x0701), 0x0305);
        const auto& rows = table.at(v.version);
        for (const auto& row : rows) {
            const auto address = std::uint16_t((row.first.first << 8) | row.first.second);
            const auto block = drive.image().cfgBlock(address);
            drive_image::Words words{};
            std::copy(block.begin(), block.end(), words.begin());
            EXPECT_EQ(withoutValue(words), row.second) << "P" << row.first.first << "-" << row.first.second;
        }
    }
}

// The versions differ in the ways a conversion has to handle, and the sample version carries
// every attribute mix the program acts on.
TEST(DemoData, VersionsAndAttributesCoverWhatTheProgramHandles)
{
    const auto image = loadImage();
    std::set<std::string> kinds;
    for (std::size_t k = 1; k < image.versions.size(); ++k) {
        const auto& before = image.versions[k - 1];
        const auto& after = image.versions[k];
        for (std::size_t g = 0; g < after.groups.size(); ++g)
            for (const auto& p : after.groups[g]) {
                if (static_cast<std::size_t>(p.number) >= before.groups[g].size()) {
                    kinds.insert("added");
                    continue;
                }
                const CParaInfo o = recordOf(before.groups[g][p.number].conf);
                const CParaInfo n = recordOf(p.conf);
                if (p.group == 0 && p.number == 0)
                    continue;
                if (o.Get_DefS() != n.Get_DefS())
                    kinds.insert("default");
                if (n.Get_MaxV() < o.Get_MaxV() || n.Get_MinV() > o.Get_MinV())
                    kinds.insert("narrowed");
                if (o.Is_Hex() != n.Is_Hex())
                    kinds.insert("hex");
                if (o.Is_Unsigned() != n.Is_Unsigned())
                    kinds.insert("sign");
            }
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"added", "default", "narrowed", "hex", "sign"}));

    std::set<std::string> mixes;
    for (const auto& group : image.find(demo::kSampleVersion)->groups)
        for (const auto& p : group) {
            const CParaInfo r = recordOf(p.conf);
            if (!r.Is_Unsigned()) mixes.insert("signed");
            if (r.Is_Hex()) mixes.insert("hex");
            if (r.Get_Decimal() > 0) mixes.insert("decimals");
            if (r.Is_ReadOnly()) mixes.insert("read only");
            if (!r.Is_Visible()) mixes.insert("hidden row");
            if (!r.Is_WriteAll()) mixes.insert("not in write-all");
            if (r.Is_ReBoot()) mixes.insert("reboot");
            if (r.Is_Ram()) mixes.insert("ram");
            if (r.Is_NoFly()) mixes.insert("no-fly");
            // Every value lies within its own limits.
            EXPECT_LE(r.Get_Val(), r.Get_MaxV()) << "P" << p.group << "-" << p.number;
            EXPECT_GE(r.Get_Val(), r.Get_MinV()) << "P" << p.group << "-" << p.number;
        }
    EXPECT_EQ(mixes.size(), 9u);
}

TEST(DemoData, CaptionsNameEveryParameterInEveryLanguage)
{
    const auto image = loadImage();
    QFile f(kBin + "/" + demo::kCaptionFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("[Parameters]\r\n"));
    // Written as UTF-8, so no legacy code page is guessed when it is read.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(text);
    EXPECT_FALSE(utf8.hasError());

    torvel::IniFile ini(f.fileName());
    ASSERT_FALSE(ini.loadFailed());
    std::map<std::pair<int, int>, demo::Caption> named;
    for (const auto& c : demo::captions())
        named.insert({{c.group, c.number}, c});
    const QString section = QStringLiteral("Parameters");
    for (const auto& v : image.versions)
        for (const auto& group : v.groups)
            for (const auto& p : group) {
                SCOPED_TRACE(testing::Message() << "P" << p.group << "-" << p.number);
                ASSERT_EQ(named.count({p.group, p.number}), 1u);
                const auto& c = named.at({p.group, p.number});
                QString byLanguage[demo::kLanguages];
                for (int lang = 0; lang < demo::kLanguages; ++lang) {
                    const QString key = QString::asprintf("P%d-%02d.%d", p.group, p.number, lang);
                    byLanguage[lang] = ini.readString(section, key, QString());
                    EXPECT_FALSE(byLanguage[lang].trimmed().isEmpty()) << key.toStdString();
                    EXPECT_EQ(byLanguage[lang], QString::fromStdString(c.in(lang))) << key.toStdString();
                }
                // Both Chinese names are written in Chinese characters.
                for (int lang : {1, 2})
                    EXPECT_TRUE(std::any_of(byLanguage[lang].begin(), byLanguage[lang].end(),
                                            [](QChar ch) { return ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FFF; }))
                        << byLanguage[lang].toStdString();
            }

    const std::pair<const char*, const char*> samples[] = {
        {"P1-55.0", "Speed limit"},       {"P1-55.1", "速度限制"},         {"P1-55.2", "速度限制"},
        {"P3-01.1", "鮑率代碼"},          {"P3-01.2", "波特率代码"},       {"P0-00.1", "韌體版本"},
        {"P0-00.2", "固件版本"},          {"P4-12.1", "操作面板寸動速度"},     {"P4-05.2", "点动指令"},
        {"P4-00.0", "Alarm history 1 (latest)"},
    };
    for (const auto& [key, name] : samples)
        EXPECT_TRUE(decoded.contains(QStringLiteral("\r\n") + QString::fromLatin1(key) + "=" + QString::fromUtf8(name) + "\r\n"))
            << key;
}

// Group 4 describes the registers the alarm, digital I/O, jog and analog zero windows work on, in
// every version, so the editor shows what those windows show and a write from it does no harm.
TEST(DemoData, GroupFourDescribesTheDriveDiagnosticRegisters)
{
    const auto image = loadImage();
    std::set<std::int32_t> alarmCodes{0};
    for (const auto& a : demo::alarms())
        alarmCodes.insert(a.code);
    for (const auto& v : image.versions) {
        SCOPED_TRACE(v.version);
        const auto& g4 = v.groups.at(4);
        ASSERT_GE(g4.size(), 24u);
        auto rec = [&](int n) { return recordOf(g4[std::size_t(n)].conf); };
        for (int n = 0; n <= 4; ++n) {
            SCOPED_TRACE(testing::Message() << "alarm history P4-0" << n);
            EXPECT_TRUE(rec(n).Is_ReadOnly());
            EXPECT_FALSE(rec(n).Is_Hex()) << "the alarm window shows the codes in decimal";
            EXPECT_EQ(alarmCodes.count(rec(n).Get_Val()), 1u) << rec(n).Get_Val();
        }
        // Jog: a speed 1..3000, then the direction codes 4998, 4999 and the stop code 5000.
        const CParaInfo jog = rec(5);
        EXPECT_FALSE(jog.Is_ReadOnly());
        EXPECT_LE(jog.Get_MinV(), 1);
        EXPECT_GE(jog.Get_MaxV(), 5000);
        // Commands and live states are never sent by a write of all parameters.
        for (int n : {5, 6, 7, 10}) {
            EXPECT_FALSE(rec(n).Is_WriteAll()) << "P4-" << n;
            EXPECT_TRUE(rec(n).Is_Ram()) << "P4-" << n;
        }
        EXPECT_TRUE(rec(6).Is_Hex());
        EXPECT_EQ(rec(6).Get_MaxV(), 0x0007);  // DO1..DO3
        EXPECT_TRUE(rec(7).Is_Hex());
        EXPECT_EQ(rec(7).Get_MaxV(), 0x003F);  // DI1..DI6
        EXPECT_TRUE(rec(9).Is_Hex());
        EXPECT_TRUE(rec(9).Is_ReadOnly());
        EXPECT_GE(rec(10).Get_MaxV(), 8);  // 7 and 8 zero the analog inputs
        for (int n : {22, 23}) {
            EXPECT_TRUE(rec(n).Is_ReadOnly()) << "P4-" << n;  // set by zeroing, per drive
            EXPECT_FALSE(rec(n).Is_Unsigned()) << "P4-" << n;
        }
    }
}

// Groups 0, 1, 2 and 5 describe the registers that the tuning, digital I/O, alarm, status and system
// windows write or read with a meaning of their own the way those windows use them, in every
// version that has them: the range holds every value the window writes or expects, the number is
// shown as the window shows it (no decimal places; hexadecimal only for a bit word), and what the
// drive sets is read only. So the editor shows what the windows show, and a download's check that
// passes has written what the editor then shows.
TEST(DemoData, TheTableDescribesWhatTheWindowsWriteThere)
{
    enum class Form { Decimal, Hex };
    struct Fixed {
        int group, number;
        std::int32_t low, high;  // the values the window writes or expects
        Form form;
        bool readOnly;
        const char* use;
    };
    const Fixed fixed[] = {
        {0, 1, 0, 19, Form::Decimal, true, "present alarm code"},
        {0, 4, 0, 18, Form::Decimal, false, "status monitor item"},
        {1, 37, 0, 3000, Form::Decimal, false, "tuning: inertia ratio x 10 (0 to 300)"},
        {2, 0, 1, 1570, Form::Decimal, false, "tuning: bandwidth x 1.57"},
        {2, 2, 50, 50, Form::Decimal, false, "tuning: always 50"},
        {2, 4, 6, 6280, Form::Decimal, false, "tuning: bandwidth x 6.28"},
        {2, 6, 0, 511, Form::Decimal, false, "tuning: bandwidth x rigidity, capped"},
        {2, 10, 102, 102, Form::Decimal, false, "DI1 function: contact and function code in decimal digits"},
        {2, 11, 101, 126, Form::Decimal, false, "DI2 function"},
        {2, 12, 101, 126, Form::Decimal, false, "DI3 function"},
        {2, 13, 101, 126, Form::Decimal, false, "DI4 function"},
        {2, 14, 101, 126, Form::Decimal, false, "DI5 function"},
        {2, 15, 0x66, 0x66, Form::Decimal, false, "DI6 function: the alarm window's reset function"},
        {2, 18, 101, 108, Form::Decimal, false, "DO1 function"},
        {2, 19, 101, 108, Form::Decimal, false, "DO2 function"},
        {2, 20, 101, 108, Form::Decimal, false, "DO3 function"},
        {2, 23, 0, 1000, Form::Decimal, false, "tuning: notch filter frequency, Hz ( 0 ~ 1000 )"},
        {2, 24, 0, 32, Form::Decimal, false, "tuning: notch filter, dB ( 0 ~ 32 )"},
        {2, 25, 1, 1666, Form::Decimal, false, "tuning: 10000 / (6 x bandwidth)"},
        {2, 26, 0, 511, Form::Decimal, false, "tuning: capped at 511"},
        {2, 30, 0, 1, Form::Decimal, false, "I/O: forced servo on"},
        {2, 31, 0, 15, Form::Decimal, false, "auto-tuning bandwidth index"},
        {2, 32, 0, 2, Form::Decimal, false, "tuning mode, units digit"},
        {5, 0, 0, 2, Form::Decimal, true, "system information: inertia class"},
        {5, 1, 0, 6, Form::Decimal, true, "system information: watt code"},
    };
    const auto image = loadImage();
    for (const auto& v : image.versions) {
        SCOPED_TRACE(v.version);
        for (const Fixed& f : fixed) {
            const auto& group = v.groups.at(std::size_t(f.group));
            if (std::size_t(f.number) >= group.size())
                continue;  // a version before the parameter was added
            SCOPED_TRACE(testing::Message() << "P" << f.group << "-" << f.number << ", " << f.use);
            const CParaInfo r = recordOf(group[std::size_t(f.number)].conf);
            EXPECT_LE(r.Get_MinV(), f.low);
            EXPECT_GE(r.Get_MaxV(), f.high);
            EXPECT_EQ(r.Get_Decimal(), 0);
            EXPECT_EQ(r.Is_Hex(), f.form == Form::Hex);
            EXPECT_TRUE(r.Is_Unsigned());
            EXPECT_EQ(r.Is_ReadOnly(), f.readOnly);
        }
    }
}

// The simulated drive's own diagnostic registers keep their values when the demo table is loaded,
// and an alarm moves the history only: no parameter beyond it changes.
TEST(DemoData, SimulatedDiagnosticsAgreeWithTheTable)
{
    const auto image = loadImage();
    const auto* v = image.find(demo::kSampleVersion);
    ASSERT_NE(v, nullptr);
    torvel::sim::SimDrive bare;
    torvel::sim::SimDrive drive;
    drive.loadParameters(*v);
    for (std::uint16_t address : {0x0405, 0x0406, 0x0407, 0x0409, 0x040A, 0x0416, 0x0417})
        EXPECT_EQ(drive.image().read(address), bare.image().read(address)) << std::hex << address;

    std::vector<std::uint16_t> before;
    for (std::size_t n = 0; n < v->groups[4].size(); ++n)
        before.push_back(drive.image().read(std::uint16_t(0x0400 + n)));
    drive.diag().raiseAlarm(6);
    EXPECT_EQ(drive.image().read(0x0400), 6);
    for (std::size_t n = 1; n < 5; ++n)
        EXPECT_EQ(drive.image().read(std::uint16_t(0x0400 + n)), before[n - 1]) << "P4-0" << n;
    for (std::size_t n = 5; n < before.size(); ++n)
        EXPECT_EQ(drive.image().read(std::uint16_t(0x0400 + n)), before[n]) << "P4-" << n;
}

TEST(DemoData, SystemMessagesNameEveryDigitalFunctionInEveryLanguage)
{
    torvel::IniFile ini(kBin + "/SysMessage.ini");
    ASSERT_FALSE(ini.loadFailed());
    // The drive's named input functions; an output function's key is its code + 40.
    const int inputs[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26};
    const std::pair<QString, std::vector<int>> sections[] = {
        {QStringLiteral("DI Functions"), std::vector<int>(std::begin(inputs), std::end(inputs))},
        {QStringLiteral("DO Functions"), {41, 42, 43, 44, 45, 46, 47, 48}},
    };
    for (const auto& [section, keys] : sections)
        for (int key : keys)
            for (int lang = 0; lang < demo::kLanguages; ++lang) {
                const QString name = QStringLiteral("%1.%2").arg(key).arg(lang);
                EXPECT_FALSE(ini.readString(section, name, QString()).trimmed().isEmpty())
                    << section.toStdString() << " " << name.toStdString();
            }
}


// The glossaries hold together: a term one entry uses is no variant of another, and each variant
// is told apart as the glossary's head says (whole texts, Latin words, a variant inside the term).
TEST(Glossary, ReadsAsItsHeadSays)
{
    for (int lang : {1, 2}) {
        const glossary::Glossary& g = glossary::of(lang);
        EXPECT_EQ(g.errors.join(QStringLiteral("\n")).toStdString(), "") << g.file.toStdString();
        EXPECT_GT(g.entries.size(), 50u) << g.file.toStdString();
        for (const glossary::Entry& e : g.entries)
            for (const QString& used : e.used)
                EXPECT_EQ(glossary::faults(lang, used).join(QStringLiteral(", ")).toStdString(), "")
                    << g.file.toStdString() << " line " << e.line << ": " << used.toStdString();
    }
    const struct {
        int lang;
        const char* text;
        const char* faults;
    } cases[] = {
        {1, "零速度 (ZSPD)", ""},                     // the variant 零速 inside the term 零速度
        {1, "零速箝位 (ZCLAMP)", "零速 (say 零速度)"},
        {1, "參數設定 ...", "參數設定 (say 參數列表)"},  // a whole text, its dots aside
        {1, "參數設定錯誤！", ""},                     // the same words inside a longer text
        {1, "有(命令頻率<200KPS)", "KPS (say kpps)"},   // a unit after digits
        {1, "KPSX", ""},                              // a longer word
        {1, "說明檔（简体中文）", ""},                 // a language's own name
        {1, "简化", "简 (not traditional)"},
        {2, "设定值", ""},                            // a fine word that holds a variant
        {2, "半自动惯量设定", "设定 (say 设置)"},
        {2, "繁体中文", "繁体中文 (say 繁體中文)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glossary::faults(c.lang, QString::fromUtf8(c.text)).join(QStringLiteral(", ")).toStdString(),
                  c.faults)
            << c.text;
}

// A word that names two things is a variant only where it names the thing of its entry: 模擬 and
// 模拟 also simulate, 程序 is also a procedure, 预设 a preset, 面板 a panel of a window; and a
// word of the other market is told as what it names there (位元 is a bit, not a byte).
TEST(Glossary, AWordWithTwoMeaningsIsAVariantOnlyForItsEntrysThing)
{
    const struct {
        int lang;
        const char* text;
        const char* faults;
    } cases[] = {
        {1, "以模擬驅動器測試", ""},
        {1, "模擬輸入", "模擬 (say 類比)"},
        {2, "连接模拟驱动器", ""},
        {2, "模拟输入", "模拟 (say 模拟量)"},
        {1, "依操作程序更新韌體", ""},
        {1, "程序版本", "程序 (say 程式)"},
        {2, "预设位置", ""},
        {2, "恢复预设值", "预设 (say 默认)"},
        {1, "控制面板", ""},
        {2, "显示面板", ""},
        {1, "面板韌體", "面板 (say 操作面板)"},
        {2, "32 位元", "位元 (say 位)"},
        {2, "位元组", "位元组 (say 字节)"},
        {2, "状态栏", ""},
        {2, "监视栏位", "栏 (say 列 / 字段)"},
        {2, "小数位数", ""},
        {2, "数位输入", "数位 (say 数字)"},
        {2, "主回路电流", ""},
        {2, "速度回路增益", "回路 (say 环)"},
        {1, "Format1: 表格", "Format (say 格式)"},
        {1, "間隔 (sec)", "sec (say 秒)"},
        {1, "間隔 (msec)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glossary::faults(c.lang, QString::fromUtf8(c.text)).join(QStringLiteral(", ")).toStdString(),
                  c.faults)
            << c.text;
}

// Simplified Chinese names a column of a table the user reads 列 and a field of a database 字段,
// which the glossary cannot tell apart: both are terms it uses.
TEST(DemoData, SimplifiedNamesAColumnAndADatabaseFieldEachOneWay)
{
    torvel::IniFile ini(kBin + "/Message.ini");
    ASSERT_FALSE(ini.loadFailed());
    const struct {
        const char* section;
        const char* key;
        const char* says;
        const char* not_;
    } cases[] = {
        {"Gain_F", "41.2", "列", "栏"},              // the window's "In Drive" column
        {"ParaList_F", "369.2", "列", "字段"},       // the column headings of a parameter text file
        {"ParaConfgTool_F", "44.2", "字段", "列"},   // a description table's field
        {"ParaConfgTool_F", "45.2", "字段", "列"},
    };
    for (const auto& c : cases) {
        const QString text = ini.readString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QString());
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << c.section << " " << c.key << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromUtf8(c.not_))) << c.section << " " << c.key << ": " << text.toStdString();
    }
}

// Every Chinese text the files beside the program hold keeps to its language's glossary; a fault
// names the file, the section, the key, the text and the variant with the term to say instead.
TEST(DemoData, EveryChineseTextKeepsToItsGlossary)
{
    int texts[3] = {};
    int found[3] = {};
    std::string faults;
    for (const char* name : {"Caption.ini", "Message.ini", "SysMessage.ini", "AlarmInf.ini"}) {
        QFile f(kBin + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        QString section;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                section = line;
                continue;
            }
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            const QString key = line.left(eq);
            const int lang = torvel::codepageLanguageOfKey(key);
            if (lang != 1 && lang != 2)
                continue;
            ++texts[lang];
            const QStringList wrong = glossary::faults(lang, line.mid(eq + 1));
            found[lang] += int(wrong.size());
            if (!wrong.isEmpty())
                faults += std::string(name) + " " + section.toStdString() + " " + key.toStdString() + " \"" +
                          line.mid(eq + 1).toStdString() + "\": " + wrong.join(QStringLiteral(", ")).toStdString() +
                          "\n";
        }
    }
    EXPECT_EQ(faults, "") << found[1] << " in traditional, " << found[2] << " in simplified";
    EXPECT_GT(texts[1], 1000);
    EXPECT_EQ(texts[1], texts[2]);
    std::printf("glossary: %d traditional and %d simplified texts checked\n", texts[1], texts[2]);
}

// A key the files beside the program hold twice in one section reads as its first text only, so a
// message given a number already taken would show another message's words.
TEST(DemoData, EveryTextFileHoldsEachKeyOnceInItsSection)
{
    std::string twice;
    for (const char* name : {"Caption.ini", "Message.ini", "SysMessage.ini", "AlarmInf.ini"}) {
        QFile f(kBin + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        QString section;
        std::set<QString> seen;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                section = line.toLower();
                continue;
            }
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            if (!seen.insert(section + line.left(eq).toLower()).second)
                twice += std::string(name) + " " + section.toStdString() + " " + line.left(eq).toStdString() + "\n";
        }
    }
    EXPECT_EQ(twice, "");
}

} // namespace
