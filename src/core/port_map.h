#pragma once

#include <QString>

// Device behind a "ComN" port name. The settings file's [Ports] section registers its entries
// here when it is loaded; a name without an entry is the N-th serial device of the machine.
void SetComDevice(int comNumber, const QString& device);
void ClearComDevices();
QString ComDevice(int comNumber);
