#include "diag_log.h"

// Until the log file service exists the lines are dropped.
void Add2Inf(const QString&) {}
