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
#include <map>
#include <vector>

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
// The built-in mode names are only the mode's letters ("P："); every language names the mode.
struct NumberedText {
    int number;
    const char* text[3];  // languages 0, 1 and 2, in UTF-8
};
const NumberedText kWizardMessages[] = {
    {80, {"P: Position", "P：位置", "P：位置"}},
    {81, {"S: Speed", "S：速度", "S：速度"}},
    {82, {"T: Torque", "T：扭矩", "T：扭矩"}},
    {83, {"P/S: Position / Speed", "P/S：位置 / 速度", "P/S：位置 / 速度"}},
    {84, {"P/T: Position / Torque", "P/T：位置 / 扭矩", "P/T：位置 / 扭矩"}},
    {85, {"S/T: Speed / Torque", "S/T：速度 / 扭矩", "S/T：速度 / 扭矩"}},
    {86, {"Sz: Speed, internal commands", "Sz：速度，內部命令", "Sz：速度，内部命令"}},
    {87, {"Tz: Torque, internal commands", "Tz：扭矩，內部命令", "Tz：扭矩，内部命令"}},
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

// The parameter editor's title, in every language as its caption is.
const NumberedText kEditorTitleMessages[] = {
    {81, {"Torvel-B Parameters List", "Torvel-B 參數列表", "Torvel-B 参数列表"}},
    {82, {"From Drive", "來自驅動器", "来自驱动器"}},
    {83, {"From Keypad", "來自操作面板", "来自操作面板"}},
};

// What the program says of the I/O window's releases that a drive did not take.
const NumberedText kReleaseMessages[] = {
    {1, {"The drive did not answer: these releases did not reach it before the program ended:",
         "驅動器沒有回應：程式結束前，下列釋放未送達驅動器：",
         "驱动器没有响应：程序结束前，下列释放未送达驱动器："}},
    {2, {"The program is off-line: these releases did not reach the drive before the program ended:",
         "程式目前離線：程式結束前，下列釋放未送達驅動器：",
         "程序目前离线：程序结束前，下列释放未送达驱动器："}},
    {3, {"The link now addresses another drive. These releases of the I/O window did not reach the drive they were "
         "meant for; it still holds what they give back, and gets them once the link addresses it again:",
         "連線已改至另一台驅動器。下列 I/O 視窗的釋放未送達原驅動器；它仍保持這些釋放要解除的狀態，待連線再次指向它時才會送達：",
         "连接已改至另一台驱动器。下列 I/O 窗口的释放未送达原驱动器；它仍保持这些释放要解除的状态，待连接再次指向它时才会送达："}},
    {4, {"Releases not taken yet", "釋放尚未被驅動器接受", "释放尚未被驱动器接受"}},
    {5, {"Com%1, station %2", "Com%1，站號 %2", "Com%1，站号 %2"}},
    {6, {"These releases did not reach the drive they were meant for before the program ended:",
         "程式結束前，下列釋放未送達原驅動器：",
         "程序结束前，下列释放未送达原驱动器："}},
};

// The link's failure texts that the program has in every language.
const NumberedText kLinkMessages[] = {
    {31, {"Comm line does not fall quiet ! Data keeps arriving unasked.", "通訊線路無法靜止 ! 不斷收到未要求的資料。",
          "通讯线路无法静止 ! 不断收到未要求的数据。"}},
};

// Messages whose only text is the program's own built-in English text: language 0 alone, so an
// English user reads them from the file and the other languages keep the built-in text.
struct EnglishText {
    const char* section;
    int number;
    const char* text;
};
const EnglishText kEnglishMessages[] = {
    {"Alarm_f", 201, "Alarm Reason"},
    {"Alarm_f", 202, "Alarm Check"},
    {"Alarm_f", 203, "Alarm Handle"},
    {"Alarm_f", 204, "Alarm Code"},
    {"Alarm_f", 205, "Alarm Name"},
    {"Alarm_f", 206, "Alarm Content0"},
    {"Alarm_f", 32, "The Driver connected is not Torv-B type !"},
    {"Alarm_f", 6, "DI6 is set to %1. For the reset it serves as the alarm reset input for a moment and its own function is off meanwhile. Reset anyway?"},
    {"AnalogZero_F", 32, "The Driver connected is not Torv-B type !"},
    {"AnalogZero_F", 2, "Zeroing Fail!"},
    {"Gain_F", 5, "Compute"},
    {"Gain_F", 6, "Stop Tuning"},
    {"Gain_F", 7, "Start Tuning"},
    {"Gain_F", 12, "Not Torv-B Drv, Can't Read !"},
    {"Gain_F", 16, "Set Manual to download values!"},
    {"Gain_F", 1, "Download Abort !"},
    {"Gain_F", 14, "Download to Drive?"},
    {"Gain_F", 0, "Data Verify Error !"},
    {"Gain_F", 15, "must select P232"},
    {"Gain_F", 13, "Motor will Run,Are you Ready ?"},
    {"Gain_F", 21, "Select the band-width of P2-31 !"},
    {"Gain_F", 17, "Error : Previous Tuning not Finished !"},
    {"Gain_F", 9, "Auto Tuning Complete !"},
    {"Gain_F", 8, "Auto Tuning Time-out Error !"},
    {"monThread", 6, "Get Driver ID failed !"},
    {"monThread", 20, "Read Parameter Config Info failed !"},
    {"SysInf_F", 0, "Com Port Information"},
    {"SysInf_F", 2, "Stataion :"},
    {"SysInf_F", 3, "Protocol :"},
    {"SysInf_F", 4, "Baud Rate :"},
    {"SysInf_F", 5, "Device"},
    {"SysInf_F", 7, "Model Information"},
    {"SysInf_F", 8, "Drive Firware Version"},
    {"SysInf_F", 9, "Drive Model"},
    {"SysInf_F", 10, "Motor Model"},
    {"SysInf_F", 6, "Un-connected"},
    {"Gain_F", 10, "Parameter setting Error, Please check the range of Values !"},
    {"ParaList_F", 85, "Paramter"},
    {"ParaList_F", 188, "This is the Header Information of this file, Don't change this sheet!"},
    {"ParaList_F", 190, "Header Information"},
    {"ParaKpdInputFileName_F", 1, "File Name Must be two digits!"},
    {"ParaKpdFiles_F", 0, "Select Keypad File to Read from"},
    {"ParaKpdFiles_F", 1, "Read KeyPad"},
    {"ParaKpdFiles_F", 2, "Select Keypad File to Write to"},
    {"ParaKpdFiles_F", 3, "Write KeyPad"},
    {"ParaKpdFiles_F", 4, "Get Rom Block Size out of Range !"},
    {"ParaKpdFiles_F", 5, "Get KeyPad File Info #"},
    {"ParaKpdFiles_F", 9, "Reading KeyPad Information Error !"},
    {"ParaKpdFiles_F", 10, "Reaname Error!"},
    {"ParaList_F", 100, "Value Exceeds Min or Max Limit !"},
    {"ParaList_F", 34, "Load Parameter file"},
    {"ParaList_F", 84, "Don't support this file format!"},
    {"ParaList_F", 87, "Open file failed!"},
    {"ParaList_F", 29, "File not Exists !"},
    {"ParaList_F", 96, "This is not an Torvel-B parameter file!"},
    {"ParaList_F", 97, "Still Open it?"},
    {"ParaList_F", 22, "Press Config to Load ..."},
    {"ParaList_F", 4, "No Parameters can be Saved !"},
    {"ParaList_F", 35, "Save to Parameter file"},
    {"ParaList_F", 6, "Write Parameter file"},
    {"ParaList_F", 5, "File Existed, Overwrite it ?"},
    {"ParaList_F", 7, "Parameter File Save OK !"},
    {"ParaList_F", 24, "Thread not Response !"},
    {"ParaList_F", 43, "No Parameters Opened !"},
    {"ParaList_F", 12, "Write Parameters"},
    {"ParaList_F", 47, "Compare Parameters"},
    {"ParaList_F", 11, "Convert the Version before Writing !"},
    {"ParaList_F", 46, "Convert the Version before Comparing !"},
    {"ParaList_F", 8, "Version of Workspace is NOT Equal to the Driver's !"},
    {"ParaList_F", 44, "Unknown Connected Device !"},
    {"ParaList_F", 60, "The Para File is not for Torvel-B !"},
    {"ParaList_F", 101, "Servo is ON now! Please set Servo off!"},
    {"ParaList_F", 48, "Communication Error !"},
    {"ParaList_F", 45, "Only Torv-B Driver can be Compared !"},
    {"ParaList_F", 20, "The Driver Connected is not Torv-B Series !"},
    {"ParaList_F", 50, "Start Parameter Comparing ..."},
    {"ParaList_F", 51, "Version is : V"},
    {"ParaList_F", 41, "Version is the same !"},
    {"ParaList_F", 42, "No Need to Convert !"},
    {"ParaList_F", 40, "Start Version Conversion ..."},
    {"ParaList_F", 99, "The Parameter Configuration only exists in (*.par) files!"},
    {"ParaList_F", 0, "Config of this Version already Existed ! Reload Config ?"},
    {"ParaList_F", 1, "Load Config"},
    {"ParaList_F", 63, "Compare Result"},
    {"ParaList_F", 26, "Read from KeyPad OK !"},
    {"ParaList_F", 25, "Read from Para File OK !"},
    {"ParaList_F", 37, "Version Conversion OK !"},
    {"ParaList_F", 86, "Some Parameters are lost in this file! Please check it and fill it out manually!"},
    {"ParaList_F", 27, "Read from Driver OK !"},
    {"ParaList_F", 23, "Read Configurations OK !"},
    {"ParaList_F", 28, "Write Parameters to Device OK !"},
    {"ParaList_F", 2, "Comm Parameter has been changed !"},
    {"ParaList_F", 3, "Change PC setting for matching Drv ?"},
    {"ParaList_F", 202, "Faile to reopen Com Port!"},
    {"ParaList_F", 58, "All Parameters of Drive have been Reset !"},
    {"ParaList_F", 59, "Match PC's Comm setting to Drv automatically !"},
    {"ParaList_F", 203, "Reset Parameters Of Drive Failed!"},
    {"ParaList_F", 57, "Model Compared Not Equal !"},
    {"ParaList_F", 53, "All Parameters are Equal !"},
    {"ParaList_F", 49, "Parameters Compare Finished !"},
    {"ParaCVTUser_F", 7, "Unsigned"},
    {"ParaCVTUser_F", 8, "Signed"},
    {"ParaCVTUser_F", 9, "hexadecimal"},
    {"ParaCVTUser_F", 10, "decimal"},
    {"ParaCVTUser_F", 4, "Please Input the Correct Value !"},
    {"ParaCVTUser_F", 5, "Target : V"},
    {"ParaCVTUser_F", 6, "Source : V"},
    {"ParaCVTUser_F", 0, "Value Exceeds Min Limit !"},
    {"ParaCVTUser_F", 2, "Value Exceeds Max Limit !"},
    {"ParaList_F", 211, "Torvel-B Parameters"},
    {"ParaList_F", 212, "Parameter"},
    {"ParaList_F", 213, "Code"},
    {"ParaList_F", 214, "Value"},
    {"ParaList_F", 215, "Default"},
    {"ParaList_F", 216, "Unit"},
    {"ParaList_F", 217, "Description"},
    {"ParaList_F", 204, "Parameter Print"},
    {"ParaList_F", 205, "Parameter Print Preview"},
    {"ParaThread", 6, "Get Driver ID failed !"},
    {"ParaThread", 0, "Para Group No. > Limit !"},
    {"ParaThread", 3, "Get Driver's Version failed !"},
    {"ParaThread", 5, "Get KeyPad's Version failed !"},
    {"ParaThread", 7, "Get Keypad Rom Block size failed !"},
    {"ParaThread", 8, "Get Keypad File Info failed !"},
    {"ParaThread", 19, "Read 1 Para Error !"},
    {"ParaThread", 10, "Load from Torv-B Drv"},
    {"ParaThread", 96, "This is not an Torvel-B parameter file!"},
    {"ParaThread", 97, "Still Open it?"},
    {"ParaThread", 1, "Load Config from Parameter File Error !"},
    {"ParaThread", 14, "Load Para from File Error !"},
    {"ParaThread", 21, "A New Parameter !"},
    {"ParaThread", 22, "New Version's Hex or Signed attribution of Config changed !"},
    {"ParaThread", 23, "Value Exceeds the range of New Version Config !"},
    {"ParaThread", 16, "Not Torv-B Driver ! Can't W !"},
    {"ParaThread", 24, "Can't Reset Parameters while Servo ON !"},
    {"ParaThread", 15, "Write 1 Para Error !"},
    {"ParaThread", 17, "Write Para Error !"},
    {"ParaThread", 12, "Data is not for Torv-B driver !"},
    {"ParaThread", 13, "Load from KeyPad"},
    {"ScopeFFT_F", 120, "Out of boundaries!"},
    {"ScopeFFT_F", 0, "File Existed,Overwrite it ?"},
    {"ScopeFFT_F", 1, "Write BMP file"},
    {"Scope_F", 3, "Please Stop The Scope before Exit !"},
    {"Scope_F", 32, "File not Existed !"},
    {"Scope_F", 33, "Don't support this file format!"},
    {"Scope_F", 87, "Open file failed!"},
    {"Scope_F", 2, "Load Scope Data File Error !"},
    {"Scope_F", 30, "This file is NOT Torvel-B Scope File! Open Failed!"},
    {"Scope_F", 64, "Channel 1/Channel 2 must select one item!"},
    {"Scope_F", 84, "Don't support this file format!"},
    {"Scope_F", 7, "Scope Data File Save OK !"},
    {"Scope_F", 62, "Printer Error!"},
    {"Scope_F", 63, "Auto Gain is tuning!   Please waite....."},
    {"Scope_F", 120, "Out of Boundaries"},
    {"ScpThread", 4, "Not Torv-B Drv, Scope Error !"},
    {"ScpThread", 0, "Com Port Open Failed !"},
    {"ScpThread", 3, "Scope Error !"},
    {"Main_F", 53, "Mutex of Com Port with the same name already Exist !"},
    {"Main_F", 130, "The support page could not be opened because no web browser was found. Please open this address in a browser:"},
    {"Setting_F", 1, "Station no. must be within range(1,254)"},
    {"Setting_F", 20, "The connection to the drive is still busy with another window's work. Nothing was changed; please try again in a moment."},
    {"Setting_F", 16, "Not Torv-B Driver ! Can't W !"},
    {"Setting_F", 21, "The new settings were written to the drive, but the drive did not answer at them."},
    {"Setting_F", 3, "Set Com Port Satation, Baud Rate, Protocol Successfully!"},
    {"Setting_F", 0, "Auto Detection Success !"},
    {"Setting_F", 4, "Start Auto Detect"},
    {"Setting_F", 5, "Stop Auto Detect"},
    {"ParaWizard_F", 112, "Retrieving Current Value....."},
    {"ParaWizard_F", 115, "Can NOT Open Servo!Please Check Servo!"},
    {"ParaWizard_F", 76, "Can't connect Servo!"},
    {"ParaWizard_F", 201, "From Servo"},
    {"ParaWizard_F", 202, "From File:"},
    {"ParaWizard_F", 113, "Opening Parameter, Please Wait...."},
    {"ParaWizard_F", 116, "Must Reboot to Enable Setting!"},
    {"ParaWizardInput_F", 121, "Positive Logic"},
    {"ParaWizardInput_F", 122, "Nagative Logic"},
    {"ParaWizard_F", 122, "Nagative Logic"},
    {"ParaWizard_F", 121, "Positive Logic"},
    {"ParaWizard_F", 310, "Out of range!"},
    {"ParaWizard_F", 77, "Unknown Connected Device !"},
    {"ParaWizard_F", 311, "Servo is ON now! Please set Servo off!"},
    {"ParaWizard_F", 117, "Wirte To Servo?"},
    {"ParaWizard_F", 118, "Parameter Input Error!"},
    {"ParaWizard_F", 109, "Not Be Written!"},
    {"ParaWizard_F", 110, "Writting Success!"},
    {"ParaWizard_F", 119, "Save?"},
    {"CTorvel_COMM", 0, "Com port open Failed !"},
    {"CTorvel_COMM", 1, "Com port already opened !"},
    {"CTorvel_COMM", 2, "DCB Set Error !"},
    {"CTorvel_COMM", 3, "Auto Detection Baud/Protocol Failed !"},
    {"CTorvel_COMM", 4, "Read Exceeds MAX Data no. !"},
    {"CTorvel_COMM", 6, "Comm port read Error !"},
    {"CTorvel_COMM", 7, "Comm port no response !"},
    {"CTorvel_COMM", 8, "Read STX Error !"},
    {"CTorvel_COMM", 9, "Cmd Parameter Err ! Not Supported !"},
    {"CTorvel_COMM", 10, "Read Data no. Error !"},
    {"CTorvel_COMM", 11, "Read LRC Check Error !"},
    {"CTorvel_COMM", 12, "Read CRC Check Error !"},
    {"CTorvel_COMM", 13, "Comm port read Scope Data Error!"},
    {"CTorvel_COMM", 14, "Read CFG Exceeds MAX no. !"},
    {"CTorvel_COMM", 16, "Password Err ! Parameter is write Protected !"},
    {"CTorvel_COMM", 17, "Stop Auto Detect"},
    {"CTorvel_COMM", 26, "Writ the READ ONLY parameter!"},
    {"CTorvel_COMM", 28, "Password Err ! Parameter is write Protected !"},
    {"CTorvel_COMM", 29, "SON Protection: This parameter cannot be enabled when Servo On!"},
    {"CTorvel_COMM", 30, "Please check Comm Port or re-plug comm prot!"},
    {"Main_F", 102, "Main Form or Tool Bar"},
    {"Main_F", 103, "Scope"},
    {"Main_F", 105, "DIO Diagnostic / Jog"},
    {"Main_F", 106, "Status Monitor"},
    {"Main_F", 113, "Analog Zero"},
    {"Main_F", 114, "System Information"},
    {"Main_F", 107, "Alarm"},
    {"Main_F", 108, "Parameter"},
    {"Main_F", 109, "Setup Wizard"},
    {"Main_F", 110, "User Manual"},
    {"Main_F", 111, "Parameter Manual"},
    {"Main_F", 112, "About Torv-B SW"},
    {"Main_F", 120, "Cascade"},
    {"Main_F", 121, "Tile Horizontally"},
    {"Main_F", 122, "Tile Vertically"},
    {"Gain_F", 19, "Motor Rotation Frequency"},
    {"Gain_F", 18, "Motor Rotation Number"},
    {"Gain_F", 20, "Motor Rotation Time"},
    {"Scope_F", 10, "Feedback pulse [pulse]"},
    {"Scope_F", 11, "Feedback revolution [rev]"},
    {"Scope_F", 12, "Command pulse [pulse]"},
    {"Scope_F", 13, "Command revolution [rev]"},
    {"Scope_F", 14, "Pulse error counts [pulse]"},
    {"Scope_F", 15, "Pulse command Freqency [kHz]"},
    {"Scope_F", 16, "Motor speed [rpm]"},
    {"Scope_F", 17, "Motor speed 15HZ[rpm]"},
    {"Scope_F", 18, "Analog speed command [rpm]"},
    {"Scope_F", 19, "Speed command [rpm]"},
    {"Scope_F", 20, "Motor current [A rms]"},
    {"Scope_F", 21, "Analog torque command [Arms]"},
    {"Scope_F", 22, "Torque command [Arms]"},
    {"Scope_F", 23, "Power bus voltage [V]"},
    {"Scope_F", 24, "Load inertia ratio [times]"},
    {"Scope_F", 25, "#_C_debug_DI_Status"},
    {"Scope_F", 26, "#_C_debug_DO_Status"},
    {"Alarm_f", 1, "No Alarm! Not Need to Reset!"},
    {"Alarm_f", 3, "Alarm Reset can't clean this alram until to eliminate the error source, then this alarm information would automatically disappear!"},
    {"Alarm_f", 4, "It must to reboot the Drive again to clean error message after eliminating error source!"},
    {"Alarm_f", 5, "Alarm reset can't clean this error message because this may be inner hardware EEPROM error!"},
    {"Main_F", 2, "Open DSP Flash APP Err!"},
    {"Main_F", 3, "Open KeyPad Flash APP Err!"},
    // The editor grid's tool tips by column.
    {"ParaList_F", 72, "Get Help"},
    {"ParaList_F", 73, "Edit Parameter"},
    {"ParaList_F", 74, "Re-read paramete"},
    // The choices of the editor's option dialogs.
    {"ParaWriteDlg_F", 10, "Write Changed Parameters"},
    {"ParaWriteDlg_F", 11, "Write All Parameters"},
    {"ParaCmpType_F", 0, "Current Values in Working Area VS. Default Values in Drive"},
    {"ParaCmpType_F", 1, "Current Values in Working Area VS. Current Values in Drive"},
    {"ParaConfig_F", 10, "from Driver"},
    {"ParaConfig_F", 11, "from Parameter File ( *.par )"},
    {"ParaChgVer_F", 0, "to the Connected Driver's"},
    {"ParaChgVer_F", 1, "to Selected :"},
    // The keypad file list's headings that carry no blanks of their own.
    {"ParaKpdFiles_F", 11, "Idx"},
    {"ParaKpdFiles_F", 12, "Drv Type"},
    {"ParaKpdFiles_F", 13, "J Type"},
    // The pulse choices of the wizard's input dialog (123 has two wordings and stays built in).
    {"ParaWizardInput_F", 124, "CW+CCW pulse"},
    {"ParaWizardInput_F", 125, "Pulse+Direction"},
    // The wizard's status grid headings.
    {"ParaWizard_F", 71, "Parameter"},
    {"ParaWizard_F", 72, "Original Vals"},
    {"ParaWizard_F", 73, "Setting Vals"},
    {"ParaWizard_F", 74, "Write Result"},
    {"ParaWizard_F", 75, "Reason"},
    // The wizard's digital input functions by code, its outputs by code + 50.
    {"ParaWizard_F", 0, "NA"},
    {"ParaWizard_F", 1, "SON"},
    {"ParaWizard_F", 2, "ARST"},
    {"ParaWizard_F", 3, "GAIN"},
    {"ParaWizard_F", 4, "CCLR"},
    {"ParaWizard_F", 5, "ZCLAMP"},
    {"ParaWizard_F", 6, "CMDINV"},
    {"ParaWizard_F", 7, "PINHIBIT"},
    {"ParaWizard_F", 9, "TRQLM"},
    {"ParaWizard_F", 10, "SPDLM"},
    {"ParaWizard_F", 11, "GDIV0"},
    {"ParaWizard_F", 14, "SPD0"},
    {"ParaWizard_F", 15, "SPD1"},
    {"ParaWizard_F", 16, "TCM0"},
    {"ParaWizard_F", 17, "TCM1"},
    {"ParaWizard_F", 18, "S_P"},
    {"ParaWizard_F", 19, "S_T"},
    {"ParaWizard_F", 20, "T_P"},
    {"ParaWizard_F", 21, "EMGS"},
    {"ParaWizard_F", 22, "CWL"},
    {"ParaWizard_F", 23, "CCWL"},
    {"ParaWizard_F", 25, "TLLM"},
    {"ParaWizard_F", 26, "TRLM"},
    {"ParaWizard_F", 50, "NA"},
    {"ParaWizard_F", 51, "SRDY"},
    {"ParaWizard_F", 52, "SON"},
    {"ParaWizard_F", 53, "ZSPD"},
    {"ParaWizard_F", 54, "TSPD"},
    {"ParaWizard_F", 55, "TOPS"},
    {"ParaWizard_F", 56, "TQL"},
    {"ParaWizard_F", 57, "ALRM"},
    {"ParaWizard_F", 58, "BRKR"},
    // The scope's tool button hints, and the spectrum window's.
    {"Scope_F", 101, "Open a SCP file"},
    {"Scope_F", 102, "Save as a SCP file"},
    {"Scope_F", 103, "Show All Screen"},
    {"Scope_F", 104, "Zoom in"},
    {"Scope_F", 105, "Zoom out"},
    {"Scope_F", 106, "Privous Screen"},
    {"Scope_F", 107, "Shift Left"},
    {"Scope_F", 108, "Shift Right"},
    {"Scope_F", 109, "Shift Up"},
    {"Scope_F", 110, "Shift Down"},
    {"Scope_F", 111, "Print Screen"},
    {"Scope_F", 112, "Scree second swithe(20<->120)"},
    {"Scope_F", 113, "Clear Sreen"},
    {"Scope_F", 114, "Help on the scope"},
    {"ScopeFFT_F", 103, "Show All Screen"},
    {"ScopeFFT_F", 104, "Zoom in"},
    {"ScopeFFT_F", 105, "Zoom out"},
    {"ScopeFFT_F", 106, "Privous Screen"},
    {"ScopeFFT_F", 107, "Shift Left"},
    {"ScopeFFT_F", 108, "Shift Right"},
    {"ScopeFFT_F", 109, "Shift Up"},
    {"ScopeFFT_F", 110, "Shift Down"},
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
    std::vector<QByteArray> order;
    std::map<QByteArray, QByteArray> sections;
    auto section = [&](const QByteArray& name) -> QByteArray& {
        if (!sections.count(name))
            order.push_back(name);
        return sections[name];
    };
    const auto items = demo::monitorItems();
    for (std::size_t i = 0; i < items.size(); ++i)
        for (int lang = 0; lang < demo::kLanguages; ++lang)
            section("MonState_F") += QByteArray::number(int(i)) + "." + QByteArray::number(lang) + "=" +
                                     QByteArray::fromStdString(items[i][std::size_t(lang)]) + "\r\n";
    section("MonState_F") += numberedTexts(std::begin(kMonitorMessages), std::end(kMonitorMessages));
    section("DIO_F") += numberedTexts(std::begin(kDioMessages), std::end(kDioMessages));
    section("DriveReleases") += numberedTexts(std::begin(kReleaseMessages), std::end(kReleaseMessages));
    section("ParaWizard_F") += numberedTexts(std::begin(kWizardMessages), std::end(kWizardMessages));
    section("ParaList_F") += numberedTexts(std::begin(kEditorTitleMessages), std::end(kEditorTitleMessages));
    section("CTorvel_COMM") += numberedTexts(std::begin(kLinkMessages), std::end(kLinkMessages));
    for (const EnglishText& m : kEnglishMessages)
        section(m.section) += QByteArray::number(m.number) + ".0=" + m.text + "\r\n";
    QByteArray text;
    for (const QByteArray& name : order)
        text += (text.isEmpty() ? "[" : "\r\n[") + name + "]\r\n" + sections[name];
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
