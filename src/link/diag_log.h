#pragma once

#include <QString>

// One diagnostic log line. Never throws; safe from any thread.
void Add2Inf(const QString& text);
