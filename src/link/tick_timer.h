#pragma once

#include "clock.h"

// Waits ms milliseconds on the given clock by sleeping (never spinning).
void BusyDelay(int ms, torvel::Clock& clock = torvel::steadyClock());
