#include "ui_text.h"

namespace demo {
namespace {

// A text the code joins to another with a blank at its edge has no English entry: a file value
// loses its outer blanks, so the English stays the one built into the code.
const UiText kTexts[] = {
    // The drive link's failures.
    {TextFile::Message, "CTorvel_COMM", "31",
     {"Comm line does not fall quiet ! Data keeps arriving unasked.",
      "通訊線路無法靜止 ! 不斷收到未要求的資料。",
      "通讯线路无法静止 ! 不断收到未要求的数据。"}},
    {TextFile::Message, "CTorvel_COMM", "0", {"Com port open Failed !", "通訊埠開啟失敗！", "串口打开失败！"}},
    {TextFile::Message, "CTorvel_COMM", "1", {"Com port already opened !", "通訊埠已開啟！", "串口已打开！"}},
    {TextFile::Message, "CTorvel_COMM", "2",
     {"DCB Set Error !", "通訊埠參數 (DCB) 設定錯誤！", "串口参数 (DCB) 设置错误！"}},
    {TextFile::Message, "CTorvel_COMM", "3",
     {"Auto Detection Baud/Protocol Failed !", "自動偵測鮑率/通訊協定失敗！", "自动检测波特率/通讯协议失败！"}},
    {TextFile::Message, "CTorvel_COMM", "4",
     {"Read Exceeds MAX Data no. !", "讀取筆數超過上限！", "读取数据个数超过上限！"}},
    {TextFile::Message, "CTorvel_COMM", "5", {nullptr, "通訊埠傳送失敗！", "串口发送失败！"}},
    {TextFile::Message, "CTorvel_COMM", "6", {"Comm port read Error !", "通訊埠讀取錯誤！", "串口读取错误！"}},
    {TextFile::Message, "CTorvel_COMM", "7", {"Comm port no response !", "通訊無回應！", "通讯无响应！"}},
    {TextFile::Message, "CTorvel_COMM", "8",
     {"Read STX Error !", "讀取起始字元 (STX) 錯誤！", "读取起始字符 (STX) 错误！"}},
    {TextFile::Message, "CTorvel_COMM", "9",
     {"Cmd Parameter Err ! Not Supported !", "命令參數錯誤！不支援此命令！", "指令参数错误！不支持该指令！"}},
    {TextFile::Message, "CTorvel_COMM", "10", {"Read Data no. Error !", "讀取資料筆數錯誤！", "读取数据个数错误！"}},
    {TextFile::Message, "CTorvel_COMM", "11",
     {"Read LRC Check Error !", "讀取 LRC 檢查碼錯誤！", "读取 LRC 校验错误！"}},
    {TextFile::Message, "CTorvel_COMM", "12",
     {"Read CRC Check Error !", "讀取 CRC 檢查碼錯誤！", "读取 CRC 校验错误！"}},
    {TextFile::Message, "CTorvel_COMM", "13",
     {"Comm port read Scope Data Error!", "通訊埠讀取示波器資料錯誤！", "串口读取示波器数据错误！"}},
    {TextFile::Message, "CTorvel_COMM", "14",
     {"Read CFG Exceeds MAX no. !", "讀取參數配置 (CFG) 筆數超過上限！", "读取配置 (CFG) 个数超过上限！"}},
    {TextFile::Message, "CTorvel_COMM", "16",
     {"Password Err ! Parameter is write Protected !", "密碼錯誤！參數已防寫保護！", "密码错误！参数受写保护！"}},
    {TextFile::Message, "CTorvel_COMM", "17", {"Stop Auto Detect", "自動偵測已停止", "自动检测已停止"}},
    {TextFile::Message, "CTorvel_COMM", "26",
     {"Writ the READ ONLY parameter!", "無法寫入唯讀參數！", "无法写入只读参数！"}},
    {TextFile::Message, "CTorvel_COMM", "28",
     {"Password Err ! Parameter is write Protected !", "密碼錯誤！參數已防寫保護！", "密码错误！参数受写保护！"}},
    {TextFile::Message, "CTorvel_COMM", "29",
     {"SON Protection: This parameter cannot be enabled when Servo On!",
      "SON 保護：伺服啟動 (Servo On) 時無法設定此參數！",
      "SON 保护：伺服使能 (Servo On) 时无法设置此参数！"}},
    {TextFile::Message, "CTorvel_COMM", "30",
     {"Please check Comm Port or re-plug comm prot!",
      "請檢查通訊埠，或重新插拔通訊線！",
      "请检查串口，或重新插拔通讯线！"}},
    {TextFile::Message, "CTorvel_COMM", "32",
     {"The drive's P2-08 codes are missing (DriveCodes.ini) !",
      "缺少驅動器的 P2-08 代碼 (DriveCodes.ini)！",
      "缺少驱动器的 P2-08 代码 (DriveCodes.ini)！"}},
    {TextFile::Message, "CTorvel_COMM", "33", {"DCB Error !", "通訊埠參數 (DCB) 錯誤！", "串口参数 (DCB) 错误！"}},

    // Number parsing: the text typed stands right before each of these.
    {TextFile::Message, "My_Str", "0", {nullptr, "：數值不可大於", "：数值不能大于"}},
    {TextFile::Message, "My_Str", "1", {nullptr, "：數值不可小於", "：数值不能小于"}},
    {TextFile::Message, "My_Str", "2", {nullptr, "：不是正確的整數！", "：不是正确的整数！"}},
    {TextFile::Message, "My_Str", "3", {nullptr, "：不是正確的實數！", "：不是正确的实数！"}},

    // Messages several windows share: the port lock's refusals, the link's, the wizard's files.
    {TextFile::SysMessage, "Global value", "1", {"Scope is Running!", "示波器執行中！", "示波器正在运行！"}},
    {TextFile::SysMessage, "Global value", "5",
     {"File Existed, Overwrite it ?", "檔案已存在，要覆寫嗎？", "文件已存在，是否覆盖？"}},
    {TextFile::SysMessage, "Global value", "6", {"Write Parameter file", "寫入參數檔", "写入参数文件"}},
    {TextFile::SysMessage, "Global value", "29", {"File not Exists !", "檔案不存在！", "文件不存在！"}},
    {TextFile::SysMessage, "Global value", "43", {"No Parameters Opened !", "尚未開啟參數！", "尚未打开参数！"}},
    {TextFile::SysMessage, "Global value", "102", {"Can't connect Device!", "無法連接裝置！", "无法连接设备！"}},
    {TextFile::SysMessage, "Global value", "103",
     {"Connecting Device Failed!", "連接裝置失敗！", "连接设备失败！"}},
    {TextFile::SysMessage, "Global value", "104",
     {"Can't get com port control!", "無法取得通訊埠控制權！", "无法获取串口控制权！"}},
    {TextFile::SysMessage, "Global value", "105",
     {"It's Off-Line now! Please Set it On-Line!", "目前為離線狀態！請設定為連線！", "当前为离线状态！请设置为在线！"}},
    // The mark a text from a file ends in where a box, the log or a list shows it cut.
    {TextFile::SysMessage, "Global value", "106",
     {"… [cut: %1 characters in all]", "… [已截斷，全文共 %1 個字元]", "… [已截断，全文共 %1 个字符]"}},

    // Why a file was refused, as every reader says it; a folder's English is the system's own text.
    {TextFile::SysMessage, "Global value", "390",
     {"the file is not a regular file", "此檔案不是一般檔案", "该文件不是普通文件"}},
    {TextFile::SysMessage, "Global value", "391", {"the file is too large", "檔案過大", "文件过大"}},
    {TextFile::SysMessage, "Global value", "392",
     {"another program is writing the file", "另一個程式正在寫入此檔案", "另一个程序正在写入该文件"}},
    {TextFile::SysMessage, "Global value", "393", {nullptr, "這是資料夾，不是檔案", "这是文件夹，不是文件"}},
    {TextFile::SysMessage, "Global value", "394",
     {"another program is using the database; try again once it is done with it",
      "另一個程式正在使用此資料庫，請待該程式用完後再試",
      "另一个程序正在使用该数据库，请待该程序用完后重试"}},

    // The link stopping a scope stream nobody asked for.
    {TextFile::Message, "CTorvel_COMM", "34",
     {"The drive was still streaming scope data nobody asked for: the stream was stopped.",
      "驅動器仍在傳送未經要求的示波器資料：程式已將其停止。",
      "驱动器仍在发送未经请求的示波器数据：程序已将其停止。"}},
    {TextFile::Message, "CTorvel_COMM", "35",
     {"The drive goes on streaming scope data: it did not take the stop.",
      "驅動器持續傳送示波器資料：未接受停止命令。",
      "驱动器持续发送示波器数据：未接受停止指令。"}},
    {TextFile::Message, "CTorvel_COMM", "36",
     {"A drive on the line is streaming scope data that this program did not start: nothing is sent until it stops.",
      "線路上有驅動器正在傳送示波器資料，但並非本程式啟動：在它停止之前不會送出任何資料。",
      "线路上有驱动器正在发送示波器数据，但并非本程序启动：在它停止之前不会发送任何数据。"}},
    // The gate that keeps every exchange to the drive it is meant for.
    {TextFile::Message, "CTorvel_COMM", "37",
     {"The drive now answering at %1 is another one (%2), not the drive this was meant for, %3: nothing was sent to "
      "it.",
      "目前在 %1 回應的是另一台驅動器（%2），不是此操作所針對的驅動器 %3：未傳送任何資料給它。",
      "目前在 %1 响应的是另一台驱动器（%2），不是此操作所针对的驱动器 %3：未向它发送任何数据。"}},
    {TextFile::Message, "CTorvel_COMM", "38",
     {"The drive %1 does not answer: nothing was sent to it. Try again once the window shows its states.",
      "驅動器 %1 沒有回應：未傳送任何資料給它。請待視窗再次顯示其狀態後重試。",
      "驱动器 %1 没有响应：未向它发送任何数据。请待窗口再次显示其状态后重试。"}},
    // The toolkit's own dialogs: what its Chinese translations leave in English (the English is the
    // toolkit's own text), and the units of a file list's sizes.
    {TextFile::Message, "Toolkit", "1", {"Folder", "資料夾", "文件夹"}},
    {TextFile::Message, "Toolkit", "2", {"Drive", "磁碟機", "磁盘"}},
    {TextFile::Message, "Toolkit", "3", {"Double Sided Printing", "雙面列印", "双面打印"}},
    {TextFile::Message, "Toolkit", "4", {"Off", "無", "关闭"}},
    {TextFile::Message, "Toolkit", "5", {"Long side binding", "長邊裝訂", "长边装订"}},
    {TextFile::Message, "Toolkit", "6", {"Short side binding", "短邊裝訂", "短边装订"}},
    {TextFile::Message, "Toolkit", "10", {"%1 bytes", "%1 位元組", "%1 字节"}},
    {TextFile::Message, "Toolkit", "11", {"KiB", "KB", "KB"}},
    {TextFile::Message, "Toolkit", "12", {"MiB", "MB", "MB"}},
    {TextFile::Message, "Toolkit", "13", {"GiB", "GB", "GB"}},
    {TextFile::Message, "Toolkit", "14", {"TiB", "TB", "TB"}},
};

} // namespace

std::span<const UiText> linkTexts()
{
    return kTexts;
}

} // namespace demo
