/*
 * Holds the texts of the DriveReleases section of the message file: what the program reports about
 * releases from the digital I/O window that did or did not reach a drive. The releases include
 * forced outputs, forced servo-on, software-set inputs and jog. Each entry gives English,
 * traditional Chinese and simplified Chinese. Several entries are fragments with the placeholders
 * %1 and %2, such as "%1 (%2)", "Comm%1, station %2" and "%1:". Their Chinese forms use full-width
 * brackets, colon and comma, so a line built from fragments keeps each language's own punctuation.
 */
#include "ui_text.h"

namespace demo {
namespace {

// What the program says of what the digital I/O window gives back to a drive.
const UiText kTexts[] = {
    {TextFile::Message, "DriveReleases", "1",
     {"The drive did not answer: these releases did not reach it before the program ended:",
      "驅動器沒有回應：程式結束前，下列釋放未送達驅動器：",
      "驱动器没有响应：程序结束前，下列释放未送达驱动器："}},
    {TextFile::Message, "DriveReleases", "2",
     {"The program is off-line: these releases did not reach the drive before the program ended:",
      "程式目前離線：程式結束前，下列釋放未送達驅動器：",
      "程序目前离线：程序结束前，下列释放未送达驱动器："}},
    {TextFile::Message, "DriveReleases", "3",
     {"The drive now answering at %1 is another one (%2): nothing the I/O window owes is written to it. These "
      "releases stay owed to the drive they were meant for, which still holds what they give back; it gets them when "
      "it answers again:",
      "目前在 %1 回應的是另一台驅動器（%2），I/O 視窗待送出的釋放一律不會寫入它。下列釋放仍保留給原本的驅動器，"
      "該驅動器仍維持這些釋放要解除的狀態；待它再次回應時才會送出：",
      "目前在 %1 响应的是另一台驱动器（%2），I/O 窗口待发送的释放一律不会写入它。下列释放仍保留给原来的驱动器，"
      "该驱动器仍保持这些释放要解除的状态；待它再次响应时才会发送："}},
    {TextFile::Message, "DriveReleases", "4",
     {"Releases not taken yet",
      "釋放尚未被驅動器接受",
      "释放尚未被驱动器接受"}},
    {TextFile::Message, "DriveReleases", "5",
     {"Comm%1, station %2",
      "Comm%1，站號 %2",
      "Comm%1，站号 %2"}},
    {TextFile::Message, "DriveReleases", "6",
     {"These releases did not reach the drive they were meant for before the program ended:",
      "程式結束前，下列釋放未送達原驅動器：",
      "程序结束前，下列释放未送达原驱动器："}},
    {TextFile::Message, "DriveReleases", "7",
     {"device id 0x%1, firmware %2",
      "裝置 ID 0x%1，韌體版本 %2",
      "设备 ID 0x%1，固件版本 %2"}},
    {TextFile::Message, "DriveReleases", "8",
     {"device id 0x%1",
      "裝置 ID 0x%1",
      "设备 ID 0x%1"}},
    {TextFile::Message, "DriveReleases", "9",
     {"%1 (%2)",
      "%1（%2）",
      "%1（%2）"}},
    {TextFile::Message, "DriveReleases", "10",
     {"Forced outputs",
      "強制輸出",
      "强制输出"}},
    {TextFile::Message, "DriveReleases", "11",
     {"Forced servo-on",
      "強制伺服 ON",
      "强制伺服使能"}},
    {TextFile::Message, "DriveReleases", "12",
     {"Input states set by software",
      "軟體設定的輸入狀態",
      "软件设定的输入状态"}},
    {TextFile::Message, "DriveReleases", "13",
     {"Inputs under software control",
      "由軟體控制的輸入",
      "由软件控制的输入"}},
    {TextFile::Message, "DriveReleases", "14",
     {"Jog command",
      "寸動命令",
      "点动指令"}},
    {TextFile::Message, "DriveReleases", "15",
     {"These releases did not reach the drive, so it still holds what they give back:",
      "下列釋放未送達驅動器，因此驅動器仍維持它們要解除的狀態：",
      "下列释放未送达驱动器，因此驱动器仍保持它们要解除的状态："}},
    {TextFile::Message, "DriveReleases", "16",
     {"The program releases it as soon as the drive answers again.",
      "驅動器再次回應時，程式會立即解除。",
      "驱动器再次响应时，程序会立即解除。"}},
    {TextFile::Message, "DriveReleases", "17",
     {"The drive refused these releases, so what they give back stays forced in the drive:",
      "驅動器拒絕了下列釋放，因此這些強制狀態仍保留在驅動器中：",
      "驱动器拒绝了下列释放，因此这些强制状态仍保留在驱动器中："}},
    {TextFile::Message, "DriveReleases", "18",
     {"%1:",
      "%1：",
      "%1："}},
};

} // namespace

// Hands out the whole table. kTexts has static storage, so the span stays valid for the program's
// whole run. forEachUiText visits this table sixth, after the diagnostics table and before the
// wizard's.
std::span<const UiText> releasesTexts()
{
    // The array converts to a span whose size comes from its bound, 18 entries here, so an added
    // entry is counted with no edit to this function.
    return kTexts;
}

} // namespace demo
