#include "drive_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <chrono>
#include <thread>

#include "demo_drive.h"
#include "diag_log.h"
#include "drive_codes.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "port_lock.h"
#include "port_map.h"
#include "torvel_comm.h"

namespace {

const QString kBin = QStringLiteral(TORVEL_BIN_DIR);

// The delivered data files beside the programs, without the programs and the files a run writes;
// only the named ones when a list is given.
void copyDataFiles(const QString& to, const QStringList& only)
{
    QDirIterator it(kBin, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        if (f.isExecutable() || f.fileName() == QLatin1String("TorvB_SW.ini") || f.fileName() == QLatin1String("LOG.ini"))
            continue;
        const QString rel = QDir(kBin).relativeFilePath(f.filePath());
        if (!only.isEmpty() && !only.contains(rel))
            continue;
        QDir(to).mkpath(QFileInfo(rel).path());
        const QString dest = QDir(to).filePath(rel);
        QFile::copy(f.filePath(), dest);
        QFile::setPermissions(dest, QFile::ReadOwner | QFile::WriteOwner);
    }
}

} // namespace

bool SpinUntil(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The loop sleeps until an event comes; the tick wakes it to look again at what the drive's and
    // the workers' threads changed without one.
    QTimer tick;
    tick.start(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void SpinFor(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    SpinUntil([&] { return std::chrono::steady_clock::now() > end; }, ms + 1000);
}

void DriveFixture::loadDrive()
{
    ASSERT_TRUE(drive.loadParameters((kBin + "/" + demo::kImageFile).toStdString(), demo::kSampleVersion));
}

void DriveFixture::SetUp()
{
    ASSERT_TRUE(folder.isValid());
    copyDataFiles(folder.path(), dataFiles);
    // The drive's own codes, whatever the program folder holds.
    const auto codes = LoadDriveCodes(kBin);
    ASSERT_TRUE(codes);
    drive.setDriveCodes(*codes);
    loadDrive();
    if (HasFatalFailure())
        return;
    drive.diag().setLive(liveMonitor);
    ASSERT_TRUE(drive.start());
    drive.setLink(1, 1, 0);
    QFile ini(path(QStringLiteral("TorvB_SW.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Ports]\r\nCom1=" + QByteArray::fromStdString(drive.devicePath()) + "\r\n");
    ini.close();
    // Mapped as loading that file maps it, for tests that never load the program's settings.
    SetComDevice(1, QString::fromStdString(drive.devicePath()));
    SetProgramFolder(folder.path());
    nPort = 0;
    nSta = 1;
    nBaud = 1;
    nProtocol = 0;
    nLangSW = 0;
    bOnLine = false;
    ScopeRunning = 0;
    sErrMsg.clear();
}

void DriveFixture::TearDown()
{
    for (int i = nComLockCount; i > 0; --i)
        release_mutex();
    // Off-line first: a worker of this test still waiting for the port then leaves it closed for
    // the next test.
    bOnLine = false;
    DriveComm.ClosePort();
    ScopeRunning = 0;
    Free_INI_File();
    ClearLogMemo();
    ClearComDevices();
    SetProgramFolder({});
    drive.stop();
}

bool DriveFixture::connect()
{
    if (!take_port_lock(0x7E57, 5000))
        return false;
    std::uint32_t id = 0;
    const bool ok = DriveComm.OpenPort(nPort, nBaud, nProtocol) && DriveComm.ReadDeviceId(std::uint8_t(nSta.load()), id);
    if (ok) {
        nDeviceId = id;
        bOnLine = true;
    }
    release_mutex();
    return ok;
}

bool DriveFixture::connectAt(int station, int baud, int protocol)
{
    drive.setLink(station, baud, protocol);
    nSta = station;
    nBaud = baud;
    nProtocol = protocol;
    DriveComm.ClosePort();
    bOnLine = false;
    return connect();
}

bool DriveFixture::boxShown(const QString& text) const
{
    for (const auto& s : prompts.shown)
        if (s.text == text)
            return true;
    return false;
}

std::vector<SeenRequest> DriveFixture::requests() const { return ParseAsciiRequests(drive.received()); }

std::string DriveFixture::shownTexts() const
{
    std::string all;
    for (const auto& s : prompts.shown)
        all += "[" + s.text.toStdString() + "] ";
    return all;
}
