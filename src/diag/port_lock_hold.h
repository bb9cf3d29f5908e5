#pragma once

// The port-lock holder lives beside the port lock; this header stays for the files that still
// include it by this name.
#include "drive_regs.h"
#include "port_lock.h"
