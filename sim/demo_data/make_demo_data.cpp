// Makes the demo drive's files in the folder given as the only argument: the description table,
// the simulated drive's image, the sample parameter file, the parameter names and the alias file,
// and a sample firmware image for each flasher.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "demo_drive.h"
#include "drive_image.h"
#include "dsp_image_maker.h"
#include "jpeg_codec.h"
#include "link_globals.h"
#include "par_file_writer.h"
#include "para_cfg_table.h"
#include "para_workspace.h"
#include "texts/ui_text.h"

namespace {

const char kImageHeader[] =
    "# Torvel-B demo drive parameter image. DEMONSTRATION DATA, not a real drive's.\n"
    "# Made by make_demo_data from sim/demo_data/demo_drive.cpp at every build; do not edit.\n"
    "# Format: sim/demo_data/drive_image.h\n";

CParaInfo recordOf(const drive_image::Para& p)
{
    CParaInfo r;
    r.Set_Config(p.conf.data());
    r.Set_Idx(p.group, p.number);
    return r;
}

bool saveText(const QString& path, const QByteArray& text)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

bool makeTable(const QDir& out, const drive_image::Image& image)
{
    const QString path = out.filePath(QString::fromLatin1(demo::kDatabaseFile));
    const QString tmp = path + ".tmp";
    QFile::remove(tmp);
    {
        torvel::ParaCfgTable table(tmp);
        if (!table.open()) {
            std::fprintf(stderr, "make_demo_data: %s\n", qPrintable(table.lastError()));
            return false;
        }
        for (const auto& v : image.versions) {
            std::vector<CParaInfo> records;
            for (const auto& group : v.groups)
                for (const auto& p : group)
                    records.push_back(recordOf(p));
            if (!table.storeVersion(v.version, records)) {
                std::fprintf(stderr, "make_demo_data: %s\n", qPrintable(table.lastError()));
                return false;
            }
        }
    }
    QFile::remove(path);
    return QFile::rename(tmp, path);
}

// The sample file holds what the editor would after reading the drive with hidden parameters off:
// the visible groups and, in each, the records without the hidden bit, with the drive's values.
bool makeSample(const QDir& out, const drive_image::Version& v)
{
    Clear_Para_Workspace();
    Set_Group_Counts(v.visibleGroups, v.visibleGroups);
    nParaVer = v.version;
    for (int g = 0; g < v.visibleGroups; ++g) {
        std::vector<CParaInfo> shown;
        for (const auto& p : v.groups[g])
            if (recordOf(p).Is_Visible())
                shown.push_back(recordOf(p));
        Alloc_Para_Group(g, static_cast<long long>(shown.size()));
        std::copy(shown.begin(), shown.end(), pParaInfo[g].begin());
    }
    WorkModelInfo = Empty_ModelInfo();
    Set_Model_Text(WorkModelInfo.Comment, sizeof WorkModelInfo.Comment, demo::kSampleComment);
    Set_Model_Text(WorkModelInfo.KpName, sizeof WorkModelInfo.KpName, demo::kSampleKpName);
    WorkModelInfo.JType = v.groups.at(5).at(0).conf[15];
    WorkModelInfo.WattCode = v.groups.at(5).at(1).conf[15];
    if (!Save_Parameter_File(out.filePath(QString::fromLatin1(demo::kSampleFile)))) {
        std::fprintf(stderr, "make_demo_data: %s\n", qPrintable(sErrMsg.get()));
        return false;
    }
    return true;
}

// An INI text built section by section, the sections in the order first named.
class IniText {
public:
    QByteArray& section(const QByteArray& name)
    {
        if (!sections_.count(name))
            order_.push_back(name);
        return sections_[name];
    }
    void add(const QByteArray& section, const QByteArray& key, int lang, const QByteArray& value)
    {
        this->section(section) += key + "." + QByteArray::number(lang) + "=" + value + "\r\n";
    }
    // The user texts of one file from the program's one text source; a key the source names twice
    // would be read only in its first place, so the second is refused.
    void addUiTexts(demo::TextFile file)
    {
        demo::forEachUiText([&](const demo::UiText& t) {
            if (t.file != file)
                return;
            const QByteArray id = QByteArray(t.section).toLower() + "/" + QByteArray(t.key).toLower();
            if (!seen_.insert(id).second)
                throw std::runtime_error("the text source names " + id.toStdString() + " twice");
            for (int lang = 0; lang < demo::kLanguages; ++lang)
                if (t.text[lang])
                    add(t.section, t.key, lang, t.text[lang]);
        });
    }
    QByteArray text() const
    {
        QByteArray text;
        for (const QByteArray& name : order_)
            text += (text.isEmpty() ? "[" : "\r\n[") + name + "]\r\n" + sections_.at(name);
        return text + "\r\n";
    }

private:
    std::vector<QByteArray> order_;
    std::map<QByteArray, QByteArray> sections_;
    std::set<QByteArray> seen_;
};

// Caption.ini: the parameter names of the demo drive, then the windows' captions.
QByteArray captionIni()
{
    IniText ini;
    for (const auto& c : demo::captions())
        for (int lang = 0; lang < demo::kLanguages; ++lang)
            ini.section("Parameters") += QString::asprintf("P%d-%02d.%d=", c.group, c.number, lang).toLatin1()
                                         + QByteArray::fromStdString(c.in(lang)) + "\r\n";
    ini.addUiTexts(demo::TextFile::Caption);
    return ini.text();
}

// AlarmInf.ini: one section per demo alarm with its name, description and causes in every language.
QByteArray alarmIni()
{
    QByteArray text;
    for (const demo::Alarm& a : demo::alarms()) {
        text += "[ALE" + QByteArray::number(a.code) + "]\r\n";
        auto put = [&](const QByteArray& key, int lang, const std::string& value) {
            text += key + QByteArray::number(lang) + "=" + QByteArray::fromStdString(value) + "\r\n";
        };
        for (int lang = 0; lang < demo::kLanguages; ++lang) {
            put("Name", lang, a.name[lang]);
            put("Content", lang, a.content[lang]);
        }
        for (std::size_t c = 0; c < a.causes.size(); ++c) {
            const QByteArray letter(1, char('A' + c));
            for (int lang = 0; lang < demo::kLanguages; ++lang) {
                put("Reason" + letter, lang, a.causes[c].reason[lang]);
                put("Check" + letter, lang, a.causes[c].check[lang]);
                put("Handle" + letter, lang, a.causes[c].handle[lang]);
            }
        }
        text += "\r\n";
    }
    return text;
}

// SysMessage.ini's names of the drive's digital input and output functions: an input function code
// is its key, an output's is its code + 40.
struct FunctionName {
    int key;
    const char* text[3];
};
constexpr FunctionName kDiFunctions[] = {
    {1, {"Servo On (SON)", "伺服啟動 (SON)", "伺服使能 (SON)"}},
    {2, {"Alarm Reset (ARST)", "異警重置 (ARST)", "报警复位 (ARST)"}},
    {3, {"Gain Switch (GAIN)", "增益切換 (GAIN)", "增益切换 (GAIN)"}},
    {4, {"Pulse Clear (CCLR)", "脈波清除 (CCLR)", "脉冲清除 (CCLR)"}},
    {5, {"Zero Speed Clamp (ZCLAMP)", "零速度箝位 (ZCLAMP)", "零速钳位 (ZCLAMP)"}},
    {6, {"Command Invert (CMDINV)", "命令反向 (CMDINV)", "指令反向 (CMDINV)"}},
    {7, {"Pulse Inhibit (PINHIBIT)", "脈波禁止 (PINHIBIT)", "脉冲禁止 (PINHIBIT)"}},
    {9, {"Torque Limit (TRQLM)", "扭矩限制 (TRQLM)", "转矩限制 (TRQLM)"}},
    {10, {"Speed Limit (SPDLM)", "速度限制 (SPDLM)", "速度限制 (SPDLM)"}},
    {11, {"Gear Numerator Select (GDIV0)", "電子齒輪分子選擇 (GDIV0)", "电子齿轮分子选择 (GDIV0)"}},
    {14, {"Speed Select 0 (SPD0)", "速度選擇 0 (SPD0)", "速度选择 0 (SPD0)"}},
    {15, {"Speed Select 1 (SPD1)", "速度選擇 1 (SPD1)", "速度选择 1 (SPD1)"}},
    {16, {"Torque Select 0 (TCM0)", "扭矩選擇 0 (TCM0)", "转矩选择 0 (TCM0)"}},
    {17, {"Torque Select 1 (TCM1)", "扭矩選擇 1 (TCM1)", "转矩选择 1 (TCM1)"}},
    {18, {"Speed / Position Mode (S_P)", "速度/位置模式切換 (S_P)", "速度/位置模式切换 (S_P)"}},
    {19, {"Speed / Torque Mode (S_T)", "速度/扭矩模式切換 (S_T)", "速度/转矩模式切换 (S_T)"}},
    {20, {"Torque / Position Mode (T_P)", "扭矩/位置模式切換 (T_P)", "转矩/位置模式切换 (T_P)"}},
    {21, {"Emergency Stop (EMGS)", "緊急停止 (EMGS)", "紧急停止 (EMGS)"}},
    {22, {"CW Limit (CWL)", "正轉極限 (CWL)", "正转极限 (CWL)"}},
    {23, {"CCW Limit (CCWL)", "反轉極限 (CCWL)", "反转极限 (CCWL)"}},
    {25, {"CW Torque Limit (TLLM)", "正轉扭矩限制 (TLLM)", "正转转矩限制 (TLLM)"}},
    {26, {"CCW Torque Limit (TRLM)", "反轉扭矩限制 (TRLM)", "反转转矩限制 (TRLM)"}},
};
constexpr FunctionName kDoFunctions[] = {
    {41, {"Servo Ready (SRDY)", "伺服準備完成 (SRDY)", "伺服准备好 (SRDY)"}},
    {42, {"Servo On (SON)", "伺服啟動中 (SON)", "伺服已使能 (SON)"}},
    {43, {"Zero Speed (ZSPD)", "零速度 (ZSPD)", "零速 (ZSPD)"}},
    {44, {"Speed Reached (TSPD)", "速度到達 (TSPD)", "速度到达 (TSPD)"}},
    {45, {"Position Reached (TOPS)", "定位完成 (TOPS)", "定位完成 (TOPS)"}},
    {46, {"Torque Limiting (TQL)", "扭矩限制中 (TQL)", "转矩限制中 (TQL)"}},
    {47, {"Alarm (ALRM)", "異警 (ALRM)", "报警 (ALRM)"}},
    {48, {"Brake Release (BRKR)", "煞車控制 (BRKR)", "抱闸输出 (BRKR)"}},
};

// SysMessage.ini: the motor data of the system information window, the digital I/O function names
// and the messages kept there.
QByteArray sysMessageIni()
{
    IniText ini;
    const auto labels = demo::motorLabels();
    for (std::size_t r = 0; r < labels.size(); ++r)
        for (int lang = 0; lang < demo::kLanguages; ++lang)
            ini.add("Motor Inf", QByteArray::number(int(r) + 1), lang,
                    QByteArray::fromStdString(labels[r][std::size_t(lang)]));
    QByteArray& values = ini.section("Motor Inf Value");
    for (int entry = 1; entry <= demo::kMotorSeries; ++entry) {
        const auto row = demo::motorValues(entry);
        for (std::size_t r = 0; r < row.size(); ++r)
            values += QByteArray::number(entry * 100 + int(r) + 1) + "=" + QByteArray::fromStdString(row[r]) + "\r\n";
    }
    for (const FunctionName& f : kDiFunctions)
        for (int lang = 0; lang < demo::kLanguages; ++lang)
            ini.add("DI Functions", QByteArray::number(f.key), lang, f.text[lang]);
    for (const FunctionName& f : kDoFunctions)
        for (int lang = 0; lang < demo::kLanguages; ++lang)
            ini.add("DO Functions", QByteArray::number(f.key), lang, f.text[lang]);
    ini.addUiTexts(demo::TextFile::SysMessage);
    return ini.text();
}

// Message.ini: the names of the status monitor items (section of the monitor window, key = item)
// and the messages of every window.
QByteArray messageIni()
{
    IniText ini;
    const auto items = demo::monitorItems();
    for (std::size_t i = 0; i < items.size(); ++i)
        for (int lang = 0; lang < demo::kLanguages; ++lang)
            ini.add("MonState_F", QByteArray::number(int(i)), lang, QByteArray::fromStdString(items[i][std::size_t(lang)]));
    ini.addUiTexts(demo::TextFile::Message);
    return ini.text();
}

// An alarm picture of our own: a warning triangle with an exclamation mark, its colour by code.
bool makeAlarmPicture(const QDir& out, int code)
{
    constexpr int kSide = 48;
    torvel::RgbPicture pic;
    pic.width = pic.height = kSide;
    pic.rgb.assign(std::size_t(kSide * kSide * 3), 255);
    const std::uint8_t fill[3] = {std::uint8_t(200 + (code * 37) % 56), std::uint8_t(40 + (code * 53) % 160), 20};
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int top = 3, bottom = kSide - 4;
            const double half = (y - top) * (kSide / 2.0 - 2) / (bottom - top);
            const bool inside = y >= top && y <= bottom && std::abs(x - kSide / 2.0) <= half;
            const bool border = inside && (y >= bottom - 2 || std::abs(x - kSide / 2.0) >= half - 3);
            const bool mark = inside && std::abs(x - kSide / 2.0) < 2.5 &&
                              ((y > 15 && y < 33) || (y > 35 && y < 40));
            std::uint8_t* p = &pic.rgb[std::size_t((y * kSide + x) * 3)];
            if (border || mark)
                p[0] = p[1] = p[2] = 30;
            else if (inside)
                std::copy(fill, fill + 3, p);
        }
    }
    std::vector<std::uint8_t> jpeg;
    std::string error;
    if (!torvel::EncodeJpeg(pic, 90, jpeg, error)) {
        std::fprintf(stderr, "make_demo_data: %s\n", error.c_str());
        return false;
    }
    return out.mkpath(QStringLiteral("icons")) &&
           saveText(out.filePath("icons/A" + QString::number(code) + ".jpg"),
                    QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size())));
}

QByteArray aliasIni()
{
    QByteArray text = QByteArray("[DbAliases]\r\nTorvel_B=") + demo::kDatabaseFile + "\r\n";
    for (int i = 0; i < 2; ++i)
        text += QByteArray(demo::kEngineeringAliases[i]) + "=" + demo::kEngineeringFiles[i] + "\r\n";
    return text + "\r\n";
}

// The engineering databases start as copies of the description table, made again at every build.
bool makeEngineeringTables(const QDir& out)
{
    for (const char* name : demo::kEngineeringFiles) {
        const QString path = out.filePath(QString::fromLatin1(name));
        const QString tmp = path + ".tmp";
        QFile::remove(tmp);
        if (!QFile::copy(out.filePath(QString::fromLatin1(demo::kDatabaseFile)), tmp))
            return false;
        QFile::setPermissions(tmp, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QFile::remove(path);
        if (!QFile::rename(tmp, path))
            return false;
    }
    return true;
}

// The flashers' sample images: a keypad image of each type and a DSP image, written as the tests
// write theirs. A flash of them into the simulated boot loaders completes; into a real device,
// never: they are no firmware.
bool makeFirmwareImages(const QDir& out)
{
    for (const char* name : demo::kKeypadImageFiles) {
        QByteArray bytes(demo::kKeypadImageSize, Qt::Uninitialized);
        for (int k = 0; k < bytes.size(); ++k)
            bytes[k] = char((k * 7 + name[7]) & 0xFF);
        if (!saveText(out.filePath(QString::fromLatin1(name)), bytes))
            return false;
    }
    using torvel::dsp::test::DspImageMaker;
    DspImageMaker maker;
    maker.header = "Torvel-B demo DSP image for the simulated boot loader. Not firmware.\r\n";
    const std::string text = maker.text(DspImageMaker::pattern());
    return saveText(out.filePath(QString::fromLatin1(demo::kDspImageFile)),
                    QByteArray(text.data(), qsizetype(text.size())));
}

int run(const QDir& out)
{
    drive_image::Image image;
    for (int version : demo::versions())
        image.versions.push_back(demo::layout(version));
    std::string error;
    const auto imagePath = out.filePath(QString::fromLatin1(demo::kImageFile)).toStdString();
    if (!drive_image::write(imagePath, image, kImageHeader, &error)) {
        std::fprintf(stderr, "make_demo_data: %s\n", error.c_str());
        return 1;
    }
    if (!makeTable(out, image) || !makeSample(out, *image.find(demo::kSampleVersion)))
        return 1;
    if (!makeEngineeringTables(out)) {
        std::fprintf(stderr, "make_demo_data: cannot write the engineering databases\n");
        return 1;
    }
    if (!saveText(out.filePath(QString::fromLatin1(demo::kCaptionFile)), captionIni())
        || !saveText(out.filePath(QString::fromLatin1(demo::kAliasFile)), aliasIni())) {
        std::fprintf(stderr, "make_demo_data: cannot write the INI files\n");
        return 1;
    }
    if (!saveText(out.filePath(QStringLiteral("AlarmInf.ini")), alarmIni())
        || !saveText(out.filePath(QStringLiteral("SysMessage.ini")), sysMessageIni())
        || !saveText(out.filePath(QStringLiteral("Message.ini")), messageIni())) {
        std::fprintf(stderr, "make_demo_data: cannot write the alarm and motor texts\n");
        return 1;
    }
    for (const demo::Alarm& a : demo::alarms())
        if (a.picture && !makeAlarmPicture(out, a.code))
            return 1;
    if (!makeFirmwareImages(out)) {
        std::fprintf(stderr, "make_demo_data: cannot write the sample firmware images\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);  // the SQL driver plugins need it
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_data <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "make_demo_data: cannot create %s\n", argv[1]);
        return 1;
    }
    try {
        return run(out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo_data: %s\n", e.what());
        return 1;
    }
}
