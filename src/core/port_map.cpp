#include "port_map.h"

#include <map>
#include <mutex>

#include "serial_port.h"

namespace {
std::mutex mapMutex;
std::map<int, QString> mapped;
} // namespace

void SetComDevice(int comNumber, const QString& device)
{
    std::lock_guard lock(mapMutex);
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

QString ComDevice(int comNumber)
{
    QString path;
    {
        std::lock_guard lock(mapMutex);
        auto it = mapped.find(comNumber);
        if (it != mapped.end())
            path = it->second;
    }
    return QString::fromStdString(torvel::comDevice(comNumber, path.toStdString()));
}
