#pragma once

#include <QString>

namespace torvel {
class IniFile;
}

// Device behind a "ComN" port name. The settings file's [Ports] section registers its entries
// here when it is loaded; a name without an entry is the N-th serial device of the machine.
// The main program and both flashers name their ports through these functions alone.
void SetComDevice(int comNumber, const QString& device);
void ClearComDevices();
// Empty when the name has no device: no entry and fewer serial devices than N.
QString ComDevice(int comNumber);

// Registers the entries of a settings file's [Ports] section ("Com1=/dev/ttyUSB0").
void RegisterComDevices(const torvel::IniFile& settings);
// Registers the [Ports] entries of TorvB_SW.ini in `folder`, so that a flasher started from the
// program folder names its ports as the main program does. Without the file (or when it cannot be
// read) the names stay as they were.
void LoadComDevices(const QString& folder);

// The device that the text of a port box names: "COM2", "COM 2" or "com2" is ComDevice(2), any
// other text is a device path as typed. Empty when the text names nothing or the port has no
// device: the caller opens nothing then.
QString PortTextDevice(const QString& text);

// The folder where unnamed ports are looked for among the serial devices ("/dev"); tests point it
// at a folder of their own. An empty path goes back to "/dev".
void SetSerialDeviceFolder(const QString& folder);
