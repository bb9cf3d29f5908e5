/*
 * Gives the link's numbered texts through GetMsg under section CTorvel_COMM, with the English text
 * from a built-in table as each one's default.
 */
#include "comm_messages.h"

#include <map>

#include "text_services.h"

namespace {

const char* const kSection = "CTorvel_COMM";

// The table is a function-local static, built once on the first lookup, and C++ makes that first
// build thread-safe.
const std::map<int, const char*>& defaults()
{
    // Numbers without an entry, namely 15, 18 to 25, 27 and any above 38, get an empty default
    // from CommMsg.
    static const std::map<int, const char*> texts = {
        {0, "Com port open Failed !"},
        {1, "Com port already opened !"},
        {2, "DCB Set Error !"},
        {3, "Auto Detection Baud/Protocol Failed !"},
        {4, "Read Exceeds MAX Data no. !"},
        {5, " Comm port Sending Failed !"},
        {6, "Comm port read Error !"},
        {7, "Comm port no response !"},
        {8, "Read STX Error !"},
        {9, "Cmd Parameter Err ! Not Supported !"},
        {10, "Read Data no. Error !"},
        {11, "Read LRC Check Error !"},
        {12, "Read CRC Check Error !"},
        {13, "Comm port read Scope Data Error!"},
        {14, "Read CFG Exceeds MAX no. !"},
        {16, "Password Err ! Parameter is write Protected !"},
        {17, "Stop Auto Detect"},
        {26, "Writ the READ ONLY parameter!"},
        {28, "Password Err ! Parameter is write Protected !"},
        {29, "SON Protection: This parameter cannot be enabled when Servo On!"},
        {30, "Please check Comm Port or re-plug comm prot!"},
        {31, "Comm line does not fall quiet ! Data keeps arriving unasked."},
        {32, "The drive's P2-08 codes are missing (DriveCodes.ini) !"},
        {33, "DCB Error !"},
        {34, "The drive was still streaming scope data nobody asked for: the stream was stopped."},
        {35, "The drive goes on streaming scope data: it did not take the stop."},
        {36, "A drive on the line is streaming scope data that this program did not start: nothing is sent "
             "until it stops."},
        {37, "The drive now answering at %1 is another one (%2), not the drive this was meant for, %3: nothing "
             "was sent to it."},
        {38, "The drive %1 does not answer: nothing was sent to it. Try again once the window shows its states."},
    };
    return texts;
}

} // namespace

QString CommMsg(int number)
{
    // A missing number yields an empty QString as default; a found one is converted from Latin-1.
    auto it = defaults().find(number);
    return GetMsg(kSection, number, it == defaults().end() ? QString() : QString::fromLatin1(it->second));
}

// Same number 5 as CommMsg(5), but with a default that lacks the table entry's leading blank.
QString CommSendFailedRtuMsg() { return GetMsg(kSection, 5, QStringLiteral("Comm port Sending Failed !")); }
