#include "drive_identity.h"

#include "text_services.h"

namespace {

// The words that name a drive were first the owner of debts' own; they stay in its section.
QString msg(int number, const char* def) { return GetMsg(QStringLiteral("DriveReleases"), number, QString::fromUtf8(def)); }

} // namespace

QString DriveAddressText(const DriveIdentity& drive)
{
    return msg(5, "Comm%1, station %2").arg(drive.port + 1).arg(drive.station);
}

QString DriveIdentityText(const DriveIdentity& drive)
{
    const QString id = QStringLiteral("%1").arg(drive.id, 8, 16, QLatin1Char('0')).toUpper();
    if (drive.firmware == DriveIdentity::kUnknown)
        return msg(8, "device id 0x%1").arg(id);
    return msg(7, "device id 0x%1, firmware %2").arg(id, QString::number(drive.firmware / 1000.0, 'f', 3));
}

QString DriveTitle(const DriveIdentity& drive)
{
    return msg(9, "%1 (%2)").arg(DriveAddressText(drive), DriveIdentityText(drive));
}
