// Makes the demo drive's files in the folder given as the only argument: the description table,
// the simulated drive's image, the sample parameter file, the parameter names and the alias file.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iterator>

#include "demo_drive.h"
#include "drive_image.h"
#include "jpeg_codec.h"
#include "link_globals.h"
#include "par_file_writer.h"
#include "para_cfg_table.h"
#include "para_workspace.h"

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

// Windows and controls whose designed caption is only a placeholder ("ParaList_F", "Dialog",
// "_______"): what the user reads instead, in English, traditional and simplified Chinese. The
// legend explains the four attribute icons of the editor's grids.
struct WindowCaption {
    const char* section;
    const char* key;       // "Cap" for the window's title, "<objectName>.Cap" for a control
    const char* text[3];   // languages 0, 1 and 2, in UTF-8
};
const WindowCaption kWindowCaptions[] = {
    {"ParaList_F", "Cap", {"Torvel-B Parameters List", "Torvel-B 參數列表", "Torvel-B 参数列表"}},
    {"ParaList_F", "StaticText1.Cap", {"R : Read only", "R : 唯讀", "R : 只读"}},
    {"ParaList_F", "StaticText2.Cap",
     {"S : Set at servo off", "S : 伺服關閉時設定", "S : 伺服关闭时设定"}},
    {"ParaList_F", "StaticText3.Cap",
     {"P : Effective after power on", "P : 重新上電後生效", "P : 重新上电后生效"}},
    {"ParaList_F", "StaticText4.Cap",
     {"M : RAM only, lost at power off", "M : 只存於RAM，斷電不保留", "M : 只存于RAM，断电不保留"}},
    {"ParaCmpType_F", "Cap", {"Compare Parameters", "比較參數", "比较参数"}},
    {"ParaConfig_F", "Cap", {"Open Configurations", "開啟參數配置", "打开参数配置"}},
    // The setup wizard: its built-in captions are traditional Chinese.
    {"ParaWizard_F", "Cap", {"Parameter Setup Wizard", "參數設定精靈", "参数设置向导"}},
    {"ParaWizard_F", "gbCtlMode.Cap", {"Control Mode", "控制模式", "控制模式"}},
    {"ParaWizard_F", "bbGetVals.Cap", {"Show Current Values", "讀取目前值", "读取当前值"}},
    {"ParaWizard_F", "bbLoadFromFile.Cap", {"Open", "開啟", "打开"}},
    {"ParaWizard_F", "bbWrite.Cap", {"Write", "寫入", "写入"}},
    {"ParaWizard_F", "bbSaveCFG.Cap", {"Save", "存檔", "保存"}},
    {"ParaWizard_F", "BitBtn1.Cap", {"Help", "說明", "帮助"}},
    {"ParaWizard_F", "bbCheck.Cap", {"Check ALL", "全部檢查", "全部检查"}},
    {"ParaWizard_F", "cbShowWrittenVals.Cap", {"Show Written Values", "顯示寫入結果", "显示写入结果"}},
    {"ParaWizard_F", "TabSheet1.Cap", {"General", "一般設定", "一般设定"}},
    {"ParaWizard_F", "TabSheet2.Cap", {"Position Mode", "位置模式", "位置模式"}},
    {"ParaWizard_F", "TabSheet3.Cap", {"Speed Mode", "速度模式", "速度模式"}},
    {"ParaWizard_F", "TabSheet4.Cap", {"Torque Mode", "扭矩模式", "转矩模式"}},
    {"ParaWizard_F", "TabSheet5.Cap", {"Check", "檢查", "检查"}},
    {"ParaWizard_F", "tsWritState.Cap", {"Write Status", "寫入狀態", "写入状态"}},
    {"ParaWizard_F", "gbDI.Cap", {"Digital Inputs", "DI選擇", "DI选择"}},
    {"ParaWizard_F", "gbDO.Cap", {"Digital Outputs", "DO設定", "DO设定"}},
    {"ParaWizard_F", "rbDI1a.Cap", {"Contact a", "a接點", "a接点"}},
    {"ParaWizard_F", "rbDI1b.Cap", {"Contact b", "b接點", "b接点"}},
    {"ParaWizard_F", "rbDI2a.Cap", {"Contact a", "a接點", "a接点"}},
    {"ParaWizard_F", "rbDI2b.Cap", {"Contact b", "b接點", "b接点"}},
    {"ParaWizard_F", "rbDI3a.Cap", {"Contact a", "a接點", "a接点"}},
    {"ParaWizard_F", "rbDI3b.Cap", {"Contact b", "b接點", "b接点"}},
    {"ParaWizard_F", "rbDI4a.Cap", {"Contact a", "a接點", "a接点"}},
    {"ParaWizard_F", "rbDI4b.Cap", {"Contact b", "b接點", "b接点"}},
    {"ParaWizard_F", "rbDI5a.Cap", {"Contact a", "a接點", "a接点"}},
    {"ParaWizard_F", "rbDI5b.Cap", {"Contact b", "b接點", "b接点"}},
    {"ParaWizard_F", "rbDI6a.Cap", {"Contact a", "a接點", "a接点"}},
    {"ParaWizard_F", "rbDI6b.Cap", {"Contact b", "b接點", "b接点"}},
    {"ParaWizard_F", "rbDO1a.Cap", {"Contact a", "a接點", "a接点"}},
    {"ParaWizard_F", "rbDO1b.Cap", {"Contact b", "b接點", "b接点"}},
    {"ParaWizard_F", "rbDO2a.Cap", {"Contact a", "a接點", "a接点"}},
    {"ParaWizard_F", "rbDO2b.Cap", {"Contact b", "b接點", "b接点"}},
    {"ParaWizard_F", "rbDO3a.Cap", {"Contact a", "a接點", "a接点"}},
    {"ParaWizard_F", "rbDO3b.Cap", {"Contact b", "b接點", "b接点"}},
    {"ParaWizard_F", "gbRot.Cap", {"Rotation Direction", "旋轉方向選擇", "旋转方向选择"}},
    {"ParaWizard_F", "gbEncoderOAB.Cap", {"Encoder Output OA/OB", "編碼器OA/OB輸出", "编码器OA/OB输出"}},
    {"ParaWizard_F", "gbMBT.Cap", {"Electromagnetic Brake", "電磁煞車選擇", "电磁刹车选择"}},
    {"ParaWizard_F", "lbMBTinf.Cap", {"Set one DO to BRKR", "DOn要選BRKR", "DOn要选BRKR"}},
    {"ParaWizard_F", "gbRES.Cap", {"Regenerative Resistor", "回升電阻選擇", "回升电阻选择"}},
    {"ParaWizard_F", "rbRESonBoard.Cap", {"Built-in (750 W and up)", "內建(750W)以上", "内建(750W)以上"}},
    {"ParaWizard_F", "rbRESPluge.Cap", {"External", "外掛", "外挂"}},
    {"ParaWizard_F", "gbTinPRegs.Cap", {"Torque Limit", "扭矩限制", "转矩限制"}},
    {"ParaWizard_F", "lbTinPinf.Cap", {"Set one DI to TCM0 or TCM1", "DIn要選擇TCM0 or TCM1", "DIn要选择TCM0 or TCM1"}},
    {"ParaWizard_F", "gbMSPD.Cap", {"Maximum Speed", "最高速限", "最高速限"}},
    {"ParaWizard_F", "gbPTT.Cap", {"Pulse Command Type and Logic", "脈波命令形式及極性", "脉冲命令形式及极性"}},
    {"ParaWizard_F", "rbP100Y.Cap", {"Filter on (below 200 kpps)", "有(命令頻率<200KPS)", "有(命令频率<200KPS)"}},
    {"ParaWizard_F", "rbP100N.Cap", {"Filter off (above 200 kpps)", "沒有(命令頻率>200KPS)", "没有(命令频率>200KPS)"}},
    {"ParaWizard_F", "gbGR.Cap", {"Electronic Gear", "電子齒輪選擇", "电子齿轮选择"}},
    {"ParaWizard_F", "gbPFLT.Cap", {"Position Command Filter", "位置命令濾波器", "位置命令滤波器"}},
    {"ParaWizard_F", "gbPER.Cap", {"Position Reached", "位置到達判定", "位置到达判定"}},
    {"ParaWizard_F", "gbPDEV.Cap", {"Excessive Position Error Warning", "位置誤差過大警示判定", "位置误差过大警示判定"}},
    {"ParaWizard_F", "gbSinSRegs.Cap", {"Speed Command Source", "速度命令來源", "速度命令来源"}},
    {"ParaWizard_F", "lbSinSinf.Cap", {"Set one DI to SPD0 or SPD1", "DIn要選SPD0 or SPD1", "DIn要选SPD0 or SPD1"}},
    {"ParaWizard_F", "gbTinSRegs.Cap", {"Torque Limit", "扭矩限制", "转矩限制"}},
    {"ParaWizard_F", "gbSDEV.Cap", {"Excessive Speed Error Warning", "速度誤差過大警示判定", "速度误差过大警示判定"}},
    {"ParaWizard_F", "gpSSPD.Cap", {"Speed Reached", "速度到達判定", "速度到达判定"}},
    {"ParaWizard_F", "gbVCM.Cap", {"Analog Speed Command Scale", "速度命令比例設定", "速度命令比例设定"}},
    {"ParaWizard_F", "gbSFLT.Cap", {"Speed Command Low-pass Filter", "速度命令低通濾波器", "速度命令低通滤波器"}},
    {"ParaWizard_F", "gbTSL.Cap", {"Speed Command S-curve Filter", "速度命令S型濾波器", "速度命令S型滤波器"}},
    {"ParaWizard_F", "gbTinTRegs.Cap", {"Torque Command Source", "扭矩命令來源", "转矩命令来源"}},
    {"ParaWizard_F", "lbTinTinf.Cap", {"Set one DI to TCM0 or TCM1", "DIn要選擇TCM0 or TCM1", "DIn要选择TCM0 or TCM1"}},
    {"ParaWizard_F", "gbTCM.Cap", {"Analog Torque Command Scale", "扭矩命令比例設定", "转矩命令比例设定"}},
    {"ParaWizard_F", "gbSinTRegs.Cap", {"Speed Limit", "速度限制", "速度限制"}},
    {"ParaWizard_F", "lbSinTinf.Cap", {"Set one DI to SPD0 or SPD1", "DIn要選擇SPD0 or SPD1", "DIn要选择SPD0 or SPD1"}},
    {"ParaWizard_F", "gbTFLT.Cap", {"Torque Command Low-pass Filter", "扭矩命令低濾波器", "转矩命令低通滤波器"}},
};

QByteArray captionIni()
{
    QByteArray text = "[Parameters]\r\n";
    for (const auto& c : demo::captions())
        for (int lang = 0; lang < demo::kLanguages; ++lang)
            text += QString::asprintf("P%d-%02d.%d=", c.group, c.number, lang).toLatin1()
                    + QByteArray::fromStdString(c.in(lang)) + "\r\n";
    QByteArray section;
    for (const WindowCaption& c : kWindowCaptions) {
        if (section != c.section) {
            section = c.section;
            text += "\r\n[" + section + "]\r\n";
        }
        for (int lang = 0; lang < 3; ++lang)
            text += QByteArray(c.key) + "." + QByteArray::number(lang) + "=" + c.text[lang] + "\r\n";
    }
    return text + "\r\n";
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
    {1, {"Servo On (SON)", "伺服啟動 (SON)", "伺服启动 (SON)"}},
    {2, {"Alarm Reset (ARST)", "異警重置 (ARST)", "报警复位 (ARST)"}},
    {3, {"Gain Switch (GAIN)", "增益切換 (GAIN)", "增益切换 (GAIN)"}},
    {4, {"Pulse Clear (CCLR)", "脈波清除 (CCLR)", "脉冲清除 (CCLR)"}},
    {5, {"Zero Speed Clamp (ZCLAMP)", "零速箝位 (ZCLAMP)", "零速钳位 (ZCLAMP)"}},
    {6, {"Command Invert (CMDINV)", "命令反向 (CMDINV)", "命令反向 (CMDINV)"}},
    {7, {"Pulse Inhibit (PINHIBIT)", "脈波禁止 (PINHIBIT)", "脉冲禁止 (PINHIBIT)"}},
    {9, {"Torque Limit (TRQLM)", "轉矩限制 (TRQLM)", "转矩限制 (TRQLM)"}},
    {10, {"Speed Limit (SPDLM)", "速度限制 (SPDLM)", "速度限制 (SPDLM)"}},
    {11, {"Gear Numerator Select (GDIV0)", "電子齒輪分子選擇 (GDIV0)", "电子齿轮分子选择 (GDIV0)"}},
    {14, {"Speed Select 0 (SPD0)", "速度選擇 0 (SPD0)", "速度选择 0 (SPD0)"}},
    {15, {"Speed Select 1 (SPD1)", "速度選擇 1 (SPD1)", "速度选择 1 (SPD1)"}},
    {16, {"Torque Select 0 (TCM0)", "轉矩選擇 0 (TCM0)", "转矩选择 0 (TCM0)"}},
    {17, {"Torque Select 1 (TCM1)", "轉矩選擇 1 (TCM1)", "转矩选择 1 (TCM1)"}},
    {18, {"Speed / Position Mode (S_P)", "速度/位置模式切換 (S_P)", "速度/位置模式切换 (S_P)"}},
    {19, {"Speed / Torque Mode (S_T)", "速度/轉矩模式切換 (S_T)", "速度/转矩模式切换 (S_T)"}},
    {20, {"Torque / Position Mode (T_P)", "轉矩/位置模式切換 (T_P)", "转矩/位置模式切换 (T_P)"}},
    {21, {"Emergency Stop (EMGS)", "緊急停止 (EMGS)", "紧急停止 (EMGS)"}},
    {22, {"CW Limit (CWL)", "正轉極限 (CWL)", "正转极限 (CWL)"}},
    {23, {"CCW Limit (CCWL)", "反轉極限 (CCWL)", "反转极限 (CCWL)"}},
    {25, {"CW Torque Limit (TLLM)", "正轉轉矩限制 (TLLM)", "正转转矩限制 (TLLM)"}},
    {26, {"CCW Torque Limit (TRLM)", "反轉轉矩限制 (TRLM)", "反转转矩限制 (TRLM)"}},
};
constexpr FunctionName kDoFunctions[] = {
    {41, {"Servo Ready (SRDY)", "伺服準備完成 (SRDY)", "伺服准备完成 (SRDY)"}},
    {42, {"Servo On (SON)", "伺服啟動中 (SON)", "伺服启动中 (SON)"}},
    {43, {"Zero Speed (ZSPD)", "零速度 (ZSPD)", "零速度 (ZSPD)"}},
    {44, {"Speed Reached (TSPD)", "到達目標速度 (TSPD)", "到达目标速度 (TSPD)"}},
    {45, {"Position Reached (TOPS)", "到達目標位置 (TOPS)", "到达目标位置 (TOPS)"}},
    {46, {"Torque Limiting (TQL)", "轉矩限制中 (TQL)", "转矩限制中 (TQL)"}},
    {47, {"Alarm (ALRM)", "異警 (ALRM)", "报警 (ALRM)"}},
    {48, {"Brake Release (BRKR)", "煞車釋放 (BRKR)", "刹车释放 (BRKR)"}},
};

QByteArray functionSection(const char* name, const FunctionName* first, const FunctionName* last)
{
    QByteArray text = QByteArray("\r\n[") + name + "]\r\n";
    for (const FunctionName* f = first; f != last; ++f)
        for (int lang = 0; lang < demo::kLanguages; ++lang)
            text += QByteArray::number(f->key) + "." + QByteArray::number(lang) + "=" + f->text[lang] + "\r\n";
    return text;
}

// SysMessage.ini's motor data of the system information window and the digital I/O function names.
QByteArray sysMessageIni()
{
    QByteArray text = "[Motor Inf]\r\n";
    const auto labels = demo::motorLabels();
    for (std::size_t r = 0; r < labels.size(); ++r)
        for (int lang = 0; lang < demo::kLanguages; ++lang)
            text += QByteArray::number(int(r) + 1) + "." + QByteArray::number(lang) + "=" +
                    QByteArray::fromStdString(labels[r][std::size_t(lang)]) + "\r\n";
    text += "\r\n[Motor Inf Value]\r\n";
    for (int entry = 1; entry <= demo::kMotorSeries; ++entry) {
        const auto values = demo::motorValues(entry);
        for (std::size_t r = 0; r < values.size(); ++r)
            text += QByteArray::number(entry * 100 + int(r) + 1) + "=" + QByteArray::fromStdString(values[r]) + "\r\n";
    }
    text += functionSection("DI Functions", std::begin(kDiFunctions), std::end(kDiFunctions));
    text += functionSection("DO Functions", std::begin(kDoFunctions), std::end(kDoFunctions));
    return text + "\r\n";
}

// Messages of the setup wizard (its window's section) whose built-in text is traditional Chinese
// or says nothing to a user: the mode list, the pulse types and the reasons of a failed check.
// Language 1 keeps the built-in text where there is one (a value loses its trailing blanks).
struct NumberedText {
    int number;
    const char* text[3];  // languages 0, 1 and 2, in UTF-8
};
const NumberedText kWizardMessages[] = {
    {80, {"P: Position", "P：", "P："}},
    {81, {"S: Speed", "S：", "S："}},
    {82, {"T: Torque", "T：", "T："}},
    {83, {"P/S: Position / Speed", "P/S：", "P/S："}},
    {84, {"P/T: Position / Torque", "P/T：", "P/T："}},
    {85, {"S/T: Speed / Torque", "S/T：", "S/T："}},
    {86, {"Sz: Speed, internal commands", "Sz：", "Sz："}},
    {87, {"Tz: Torque, internal commands", "Tz：", "Tz："}},
    {101, {"Empty!", "未輸入!", "未输入!"}},
    {102, {"Not an integer!", "不是整數!", "不是整数!"}},
    {103, {"Out of range!", "超出範圍!", "超出范围!"}},
    {104, {"Function not offered by this mode!", "此模式不提供此功能!", "此模式不提供此功能!"}},
    {124, {"CW/CCW Pulse", "正逆轉", "正逆转"}},
    {125, {"Pulse + Direction", "脈波列", "脉波列"}},
};

// The status monitor's own messages, after its item names in the same numbering.
const NumberedText kMonitorMessages[] = {
    {32, {"The Driver connected is not Torv-B type !", "連接的驅動器不是 Torv-B 系列 !", "连接的驱动器不是 Torv-B 系列 !"}},
    {33, {"Status monitor init failed !", "狀態監視初始化失敗 !", "状态监视初始化失败 !"}},
    {34, {"VCLs already allocated !", "監視欄位已建立 !", "监视栏位已建立 !"}},
    {35, {"The drive reports %1 monitor items; at most %2 can be shown !", "驅動器回報 %1 個監視項目; 最多可顯示 %2 個 !",
          "驱动器回报 %1 个监视项目; 最多可显示 %2 个 !"}},
};

// The digital I/O window's messages; its built-in jog speed text is traditional Chinese.
const NumberedText kDioMessages[] = {
    {49, {"Jog speed out of range ! ( 1 ~ 3000 )", "寸動速度超出極限 ! ( 1 ~ 3000 )", "寸动速度超出极限 ! ( 1 ~ 3000 )"}},
    {50, {"is Not a Correct Speed !", "不是正確的速度 !", "不是正确的速度 !"}},
    {54, {"Not Torv-B Drv, Can't Read !", "不是 Torv-B 驅動器, 無法讀取 !", "不是 Torv-B 驱动器, 无法读取 !"}},
    {100, {"is ON. Turn off?", "為 ON, 要關閉嗎?", "为 ON, 要关闭吗?"}},
};

QByteArray numberedTexts(const NumberedText* first, const NumberedText* last)
{
    QByteArray text;
    for (const NumberedText* m = first; m != last; ++m)
        for (int lang = 0; lang < demo::kLanguages; ++lang)
            text += QByteArray::number(m->number) + "." + QByteArray::number(lang) + "=" + m->text[lang] + "\r\n";
    return text;
}

// Message.ini: the names of the status monitor items (section of the monitor window, key = item)
// and the messages of the windows whose texts a user meets in every language.
QByteArray messageIni()
{
    QByteArray text = "[MonState_F]\r\n";
    const auto items = demo::monitorItems();
    for (std::size_t i = 0; i < items.size(); ++i)
        for (int lang = 0; lang < demo::kLanguages; ++lang)
            text += QByteArray::number(int(i)) + "." + QByteArray::number(lang) + "=" +
                    QByteArray::fromStdString(items[i][std::size_t(lang)]) + "\r\n";
    text += numberedTexts(std::begin(kMonitorMessages), std::end(kMonitorMessages));
    text += "\r\n[DIO_F]\r\n" + numberedTexts(std::begin(kDioMessages), std::end(kDioMessages));
    text += "\r\n[ParaWizard_F]\r\n" + numberedTexts(std::begin(kWizardMessages), std::end(kWizardMessages));
    return text + "\r\n";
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
