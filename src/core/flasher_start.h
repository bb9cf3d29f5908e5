#pragma once

#include <QString>

namespace torvel {
class SingleInstance;
}

// A flasher's claim to be the one running copy, made before it shows its window. -1: it is the
// first copy and goes on. 0: a running copy was asked to come forward, which is all a second start
// is for. Otherwise no copy can be reached (its lock file cannot be written, its socket has no
// place): it says why on stderr and in a box, and the result is the status to end with.
int ClaimFlasherStart(torvel::SingleInstance& instance, const QString& program);
