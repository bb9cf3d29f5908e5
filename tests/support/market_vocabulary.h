#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <iconv.h>
#include <span>

// Each Chinese language speaks one vocabulary: one term for each thing of the drive, as an
// engineer of that market writes it. A text of a language fails when it holds a word of the other
// market, the other market's characters, or a second word for a thing that language already names.
namespace vocabulary {

struct Variant {
    const char* avoided;
    const char* used;  // what the language says instead
};

// Traditional Chinese, as written in Taiwan. The terms of the setup wizard's own captions set the
// words: 扭矩, 脈波, 接點, 狀態監視.
inline constexpr Variant kTraditional[] = {
    {"轉矩", "扭矩"},         {"警報", "異警"},         {"報警", "異警"},       {"脈衝", "脈波"},
    {"參數組態", "參數配置"}, {"操作器", "操作面板"},   {"覆蓋", "覆寫"},       {"觸點", "接點"},
    {"狀態監控", "狀態監視"}, {"監控", "監視"},         {"出錯", "錯誤"},       {"指令", "命令"},
    // The mainland's words for what Taiwan names otherwise.
    {"信息", "訊息, 資訊"},   {"默認", "預設"},       {"軟件", "軟體"},
    {"程序", "程式"},         {"數據", "資料"},         {"菜單", "選單"},       {"打印", "列印"},
    {"保存", "儲存"},         {"設置", "設定"},         {"屏幕", "螢幕"},       {"窗口", "視窗"},
    {"串口", "通訊埠"},       {"端口", "埠"},           {"字節", "位元組"},     {"模擬", "類比"},
    {"電機", "馬達"},         {"使能", "致能"},         {"反饋", "回授"},       {"點動", "寸動"},
    {"寄存器", "暫存器"},     {"固件", "韌體"},         {"內存", "記憶體"},     {"線程", "執行緒"},
    {"加載", "載入"},         {"打開", "開啟"},         {"支持", "支援"},       {"地址", "位址"},
    {"波特率", "鮑率"},       {"帶寬", "頻寬"},         {"死區", "不感帶"},     {"用戶", "使用者"},
    {"復位", "重置"},         {"閾值", "準位"},         {"硬件", "硬體"},       {"超時", "逾時"},
};

// Simplified Chinese, as written in mainland China.
inline constexpr Variant kSimplified[] = {
    {"扭矩", "转矩"},         {"警报", "报警"},         {"异警", "报警"},       {"脉波", "脉冲"},
    {"组态", "配置"},         {"操作器", "操作面板"},   {"覆写", "覆盖"},       {"接点", "触点"},
    {"伺服启动", "伺服使能"}, {"伺服准备完成", "伺服准备好"}, {"零速度", "零速"}, {"监控", "监视"},
    {"命令", "指令"},         {"刹车", "抱闸"},         {"制动器", "抱闸"},     {"通信", "通讯"},
    {"准位", "阈值"},
    // Taiwan's words for what the mainland names otherwise.
    {"资讯", "信息"},         {"讯息", "信息"},         {"档案", "文件"},       {"预设", "默认"},
    {"软体", "软件"},         {"程式", "程序"},         {"选单", "菜单"},       {"列印", "打印"},
    {"储存", "保存"},         {"萤幕", "屏幕"},         {"视窗", "窗口"},       {"通讯埠", "串口"},
    {"位元", "字节"},         {"类比", "模拟"},         {"马达", "电机"},       {"致能", "使能"},
    {"回授", "反馈"},         {"煞车", "抱闸"},       {"寸动", "点动"},       {"暂存器", "寄存器"},
    {"韧体", "固件"},         {"记忆体", "内存"},       {"执行绪", "线程"},     {"载入", "加载"},
    {"支援", "支持"},         {"位址", "地址"},         {"鲍率", "波特率"},     {"频宽", "带宽"},
    {"不感带", "死区"},       {"使用者", "用户"},       {"逾时", "超时"},       {"硬体", "硬件"},
    {"介面", "界面"},         {"汇入", "导入"},         {"汇出", "导出"},       {"相容", "兼容"},
    {"内建", "内置"},         {"外挂", "外接"},         {"原点复归", "原点回归"},
};

inline std::span<const Variant> of(int language)
{
    if (language == 1)
        return kTraditional;
    if (language == 2)
        return kSimplified;
    return {};
}

// Whether a character is written in the code page that holds only the language's own forms: Big5
// has no simplified character, GB2312 no traditional one.
inline bool inOwnCodePage(int language, QChar c)
{
    // One converter per language and thread, kept: a walk asks for every character it shows.
    struct Converter {
        iconv_t cd;
        explicit Converter(const char* to) : cd(iconv_open(to, "UTF-16LE")) {}
        ~Converter()
        {
            if (cd != reinterpret_cast<iconv_t>(-1))
                iconv_close(cd);
        }
    };
    thread_local Converter big5("BIG5"), gb2312("GB2312");
    iconv_t cd = language == 1 ? big5.cd : gb2312.cd;
    if (cd == reinterpret_cast<iconv_t>(-1))
        return true;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char16_t unit = c.unicode();
    char* in = reinterpret_cast<char*>(&unit);
    size_t inLeft = sizeof unit;
    char buffer[8];
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    return iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1);
}

// What a text of the language says that the language does not: each avoided word with the word
// used instead, and each ideograph of the other written form. Empty for English and for a text
// without faults.
inline QStringList faults(int language, const QString& text)
{
    QStringList found;
    for (const Variant& v : of(language))
        if (text.contains(QString::fromUtf8(v.avoided)))
            found << QStringLiteral("%1 (say %2)").arg(QString::fromUtf8(v.avoided), QString::fromUtf8(v.used));
    if (language == 1 || language == 2)
        for (QChar c : text)
            if (c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF && !inOwnCodePage(language, c))
                found << QStringLiteral("%1 (%2)").arg(c, language == 1 ? QStringLiteral("not traditional")
                                                                       : QStringLiteral("not simplified"));
    return found;
}

} // namespace vocabulary
