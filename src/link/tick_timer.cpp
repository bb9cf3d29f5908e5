/*
 * Delays by passing the wait to the clock's sleepMs rather than spinning.
 */
#include "tick_timer.h"

void BusyDelay(int ms, torvel::Clock& clock) { clock.sleepMs(ms); }
