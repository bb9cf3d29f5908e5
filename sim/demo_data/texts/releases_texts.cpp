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
     {"The link now addresses another drive. These releases of the I/O window did not reach the drive they were " "meant for; it still holds what they give back, and gets them once the link addresses it again:",
      "連線已改至另一台驅動器。下列 I/O 視窗的釋放未送達原驅動器；它仍保持這些釋放要解除的狀態，待連線再次指向它時才會送達：",
      "连接已改至另一台驱动器。下列 I/O 窗口的释放未送达原驱动器；它仍保持这些释放要解除的状态，待连接再次指向它时才会送达："}},
    {TextFile::Message, "DriveReleases", "4",
     {"Releases not taken yet",
      "釋放尚未被驅動器接受",
      "释放尚未被驱动器接受"}},
    {TextFile::Message, "DriveReleases", "5",
     {"Com%1, station %2",
      "Com%1，站號 %2",
      "Com%1，站号 %2"}},
    {TextFile::Message, "DriveReleases", "6",
     {"These releases did not reach the drive they were meant for before the program ended:",
      "程式結束前，下列釋放未送達原驅動器：",
      "程序结束前，下列释放未送达原驱动器："}},
};

} // namespace

std::span<const UiText> releasesTexts()
{
    return kTexts;
}

} // namespace demo
