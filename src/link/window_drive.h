#pragma once

#include <optional>

#include "drive_gate.h"
#include "drive_identity.h"

// The drive a window works with: none until the window's first good exchange with a drive, then
// that one to the window's close. Re-activation, a language switch, a settings OK or a reconnect
// never give it another: to work with another drive the user closes the window and opens it again.
// A station the program itself writes to that drive moves it there with the drive.
struct WindowDrive {
    DriveIdentity drive;           // not known() before the window's first good exchange
    const char* window = nullptr;  // the window's objectName, naming what it changes in the drive
    bool bound() const { return drive.known(); }
};

// A scope of a window's exchanges on the calling thread (drive_gate.h): bound to the window's
// drive, or, while it has none, to the drive that answers first; keep() makes that one the
// window's drive once the exchanges showed it is one the window works with. A scope that writes
// says so: who answers is asked before its first exchange.
class WindowExchanges {
public:
    using Use = ExchangesFor::Use;
    explicit WindowExchanges(WindowDrive& own, Use use = Use::Reads) : own_(own)
    {
        if (own.bound()) {
            // A drive the program moved to another station is still the window's.
            own.drive = FollowMoves(own.drive);
            scope_.emplace(own.drive, own.window, use);
        } else {
            scope_.emplace(ExchangesFor::kFirstToAnswer, own.window, use);
        }
    }
    WindowExchanges(const WindowExchanges&) = delete;
    WindowExchanges& operator=(const WindowExchanges&) = delete;

    // The drive the scope's exchanges went to, not known() while none went out.
    DriveIdentity drive() const { return scope_->bound() ? scope_->drive() : DriveIdentity{}; }
    void keep()
    {
        if (!own_.bound() && scope_->bound())
            own_.drive = scope_->drive();
    }

private:
    WindowDrive& own_;
    std::optional<ExchangesFor> scope_;
};
