#pragma once

#include <QString>
#include <cstdint>
#include <functional>

// How many times the program has moved a drive to another station so far (NoteDriveMoved below).
std::uint64_t DriveMovesMade();

// A drive as the link reaches it and as it names itself: the port and station it answers at, its
// device id (function 0x67) and its firmware version (P0-00, kUnknown when it refused to say). Two
// drives of one series with one firmware version at one port and station look alike.
struct DriveIdentity {
    static constexpr int kUnknown = -1;
    int port = -1;
    int station = -1;
    std::uint32_t id = 0;
    int firmware = kUnknown;
    // The moves of drives the program had made when this was read: only a later one can have
    // taken this drive elsewhere.
    std::uint64_t movesBefore = DriveMovesMade();

    bool operator==(const DriveIdentity& o) const
    {
        return port == o.port && station == o.station && id == o.id && firmware == o.firmware;
    }
    // Read off a drive at all (a default one names none).
    bool known() const { return port >= 0; }
    bool sameAddress(const DriveIdentity& o) const { return port == o.port && station == o.station; }
    // The same drive as far as the program can tell, both having said their firmware version.
    bool identifiedAs(const DriveIdentity& o) const
    {
        return sameAddress(o) && id == o.id && firmware != kUnknown && firmware == o.firmware;
    }
};

// A keypad names itself by its device id alone: below P3-00 it shows the words of the block chosen
// last, so P0-00 is no version of it.
inline bool IsKeypadId(std::uint32_t id) { return id == 0x00030800 || id == 0x00030801; }

// "Comm1, station 1", as the settings window names the port.
QString DriveAddressText(const DriveIdentity& drive);
// "device id 0x00030002, firmware 1.012"
QString DriveIdentityText(const DriveIdentity& drive);
// "Comm1, station 1 (device id 0x00030002, firmware 1.012)"
QString DriveTitle(const DriveIdentity& drive);

// A drive the program itself moved to another station (its station written from the settings
// window or a parameter list) is the same drive: whatever is bound to it, or owed to it, follows it
// there. The mover notes the move once the drive answered the write, naming the drive as it was.
void NoteDriveMoved(const DriveIdentity& from, int station);
// The drive as it answers now, through the moves the program made of it since it was read. A
// drive read after a move (another one of the same model and firmware put at the station it left)
// is not taken there.
DriveIdentity FollowMoves(DriveIdentity drive);
// Told of each move, on the mover's thread: the owner of what the program owes a drive.
void SetDriveMoveObserver(std::function<void(const DriveIdentity& from, int station)> observer);
