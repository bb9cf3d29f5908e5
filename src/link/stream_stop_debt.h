#pragma once

#include <functional>

#include "drive_identity.h"

// A stop of the scope stream that its drive was not seen to take (another drive took the line, or
// the drive went on streaming) is owed to that drive. The owner of what the program owes drives
// (drive_releases.h) takes it from here, so that the scope, which lies below that owner, can tell
// it. Called on the GUI thread.
using StreamStopOwed = std::function<void(const DriveIdentity& drive)>;
void SetStreamStopDebts(StreamStopOwed owed);
void OweStreamStop(const DriveIdentity& drive);
