#pragma once

#include <QString>
#include <cstdint>

// A drive as the link reaches it and as it names itself: the port and station it answers at, its
// device id (function 0x67) and its firmware version (P0-00, kUnknown when it refused to say). Two
// drives of one series with one firmware version at one port and station look alike.
struct DriveIdentity {
    static constexpr int kUnknown = -1;
    int port = -1;
    int station = -1;
    std::uint32_t id = 0;
    int firmware = kUnknown;

    bool operator==(const DriveIdentity&) const = default;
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
