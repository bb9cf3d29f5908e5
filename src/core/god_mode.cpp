/*
 * Defines the one process-wide flag object, whose three flags all start off.
 */
#include "god_mode.h"

CGodMode GodMode;
