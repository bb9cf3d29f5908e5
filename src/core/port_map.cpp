/*
 * Keeps a process-wide table from COM numbers to device paths, and the folder searched for
 * unmapped ports, both under one mutex. ComDevice copies the entry and folder under the lock, then
 * resolves them through torvel::comDevice outside it. The settings loaders and PortTextDevice feed
 * in numbers parsed from key names or typed text.
 */
#include "port_map.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <map>
#include <mutex>

#include "ini_file.h"
#include "serial_port.h"

namespace {
std::mutex mapMutex;
std::map<int, QString> mapped;
QString deviceFolder;

const QString kSettingsFile = QStringLiteral("TorvB_SW.ini");
const QString kPortsSection = QStringLiteral("Ports");
} // namespace

void SetComDevice(int comNumber, const QString& device)
{
    std::lock_guard lock(mapMutex);
    // An empty value removes the entry, so a blank "Com3=" line leaves port 3 unmapped.
    if (device.isEmpty())
        mapped.erase(comNumber);
    else
        mapped[comNumber] = device;
}

void ClearComDevices()
{
    std::lock_guard lock(mapMutex);
    mapped.clear();
}

void SetSerialDeviceFolder(const QString& folder)
{
    std::lock_guard lock(mapMutex);
    deviceFolder = folder;
}

QString ComDevice(int comNumber)
{
    QString path;
    QString folder;
    {
        std::lock_guard lock(mapMutex);
        auto it = mapped.find(comNumber);
        if (it != mapped.end())
            path = it->second;
        folder = deviceFolder;
    }
    const std::string dir = folder.isEmpty() ? std::string("/dev") : QFile::encodeName(folder).toStdString();
    return QFile::decodeName(torvel::comDevice(comNumber, QFile::encodeName(path).toStdString(), dir).c_str());
}

void RegisterComDevices(const torvel::IniFile& settings)
{
    // Only "com" plus one to three digits counts. Earlier entries are kept or overwritten here,
    // never cleared.
    static const QRegularExpression comKey(QStringLiteral("^com([0-9]{1,3})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (const QString& key : settings.keyNames(kPortsSection)) {
        auto match = comKey.match(key);
        if (match.hasMatch())
            SetComDevice(match.captured(1).toInt(), settings.readString(kPortsSection, key, {}));
    }
}

void LoadComDevices(const QString& folder)
{
    const torvel::IniFile settings(QDir(folder).filePath(kSettingsFile));
    RegisterComDevices(settings);
}

QString PortTextDevice(const QString& text)
{
    // Blanks between COM and the number are allowed and the text is trimmed first, so " com 12 "
    // resolves to ComDevice(12).
    static const QRegularExpression com(QStringLiteral("^COM\\s*([0-9]{1,3})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch m = com.match(trimmed);
    if (m.hasMatch())
        return ComDevice(m.captured(1).toInt());
    return trimmed;
}
