#include "ui_text.h"

namespace demo {
namespace {

const UiText kTexts[] = {
    {TextFile::Message, "CTorvel_COMM", "31",
     {"Comm line does not fall quiet ! Data keeps arriving unasked.",
      "通訊線路無法靜止 ! 不斷收到未要求的資料。",
      "通讯线路无法静止 ! 不断收到未要求的数据。"}},
    {TextFile::Message, "CTorvel_COMM", "0", {"Com port open Failed !", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "1", {"Com port already opened !", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "2", {"DCB Set Error !", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "3", {"Auto Detection Baud/Protocol Failed !", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "4", {"Read Exceeds MAX Data no. !", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "6", {"Comm port read Error !", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "7", {"Comm port no response !", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "8", {"Read STX Error !", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "9", {"Cmd Parameter Err ! Not Supported !", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "10", {"Read Data no. Error !", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "11", {"Read LRC Check Error !", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "12", {"Read CRC Check Error !", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "13", {"Comm port read Scope Data Error!", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "14", {"Read CFG Exceeds MAX no. !", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "16",
     {"Password Err ! Parameter is write Protected !",
      nullptr,
      nullptr}},
    {TextFile::Message, "CTorvel_COMM", "17", {"Stop Auto Detect", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "26", {"Writ the READ ONLY parameter!", nullptr, nullptr}},
    {TextFile::Message, "CTorvel_COMM", "28",
     {"Password Err ! Parameter is write Protected !",
      nullptr,
      nullptr}},
    {TextFile::Message, "CTorvel_COMM", "29",
     {"SON Protection: This parameter cannot be enabled when Servo On!",
      nullptr,
      nullptr}},
    {TextFile::Message, "CTorvel_COMM", "30",
     {"Please check Comm Port or re-plug comm prot!",
      nullptr,
      nullptr}},
    {TextFile::Message, "CTorvel_COMM", "32",
     {"The drive was still streaming scope data nobody asked for: the stream was stopped.",
      "伺服驅動器仍持續傳送未要求的示波器資料：已停止傳送。",
      "伺服驱动器仍在持续发送未请求的示波器数据：已停止发送。"}},
    {TextFile::Message, "CTorvel_COMM", "33",
     {"The drive goes on streaming scope data: it did not take the stop.",
      "伺服驅動器持續傳送示波器資料：未接受停止指令。",
      "伺服驱动器持续发送示波器数据：未接受停止命令。"}},
};

} // namespace

std::span<const UiText> linkTexts()
{
    return kTexts;
}

} // namespace demo
