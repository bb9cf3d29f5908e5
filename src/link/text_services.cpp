#include "text_services.h"

// Until the INI services exist every lookup yields its built-in default.
QString GetMsg(const QString&, int, const QString& def) { return def; }
QString GetGlobalMsg(int, const QString& def) { return def; }
