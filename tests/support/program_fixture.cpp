#include "program_fixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QPointer>
#include <chrono>
#include <thread>

#include "app_seams.h"
#include "com_port_mutex.h"
#include "demo_drive.h"
#include "diag_log.h"
#include "drive_codes.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "para_list_form.h"
#include "port_lock.h"
#include "port_map.h"
#include "torvel_comm.h"

namespace {

const QString kBin = QStringLiteral(TORVEL_BIN_DIR);

// The delivered data files beside the programs, without the programs and the files a run writes.
void copyDataFiles(const QString& to)
{
    QDirIterator it(kBin, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        if (f.isExecutable() || f.fileName() == QLatin1String("TorvB_SW.ini") || f.fileName() == QLatin1String("LOG.ini"))
            continue;
        const QString rel = QDir(kBin).relativeFilePath(f.filePath());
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
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void SpinFor(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    SpinUntil([&] { return std::chrono::steady_clock::now() > end; }, ms + 1000);
}

void DriveFixture::SetUp()
{
    ASSERT_TRUE(folder.isValid());
    copyDataFiles(folder.path());
    const auto codes = LoadDriveCodes(folder.path());
    ASSERT_TRUE(codes);
    drive.setDriveCodes(*codes);
    ASSERT_TRUE(drive.loadParameters(path(demo::kImageFile).toStdString(), demo::kSampleVersion));
    drive.diag().setLive(true);
    ASSERT_TRUE(drive.start());
    drive.setLink(1, 1, 0);
    QFile ini(path(QStringLiteral("TorvB_SW.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Ports]\r\nCom1=" + QByteArray::fromStdString(drive.devicePath()) + "\r\n");
    ini.close();
    SetProgramFolder(folder.path());
    ComPortMutex::setFolder(folder.path());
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
    DriveComm.ClosePort();
    bOnLine = false;
    ScopeRunning = 0;
    Free_INI_File();
    ClearLogMemo();
    ClearComDevices();
    ComPortMutex::setFolder({});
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

bool DriveFixture::boxShown(const QString& text) const
{
    for (const auto& s : prompts.shown)
        if (s.text == text)
            return true;
    return false;
}

std::string DriveFixture::shownTexts() const
{
    std::string all;
    for (const auto& s : prompts.shown)
        all += "[" + s.text.toStdString() + "] ";
    return all;
}

void ProgramFixture::SetUp()
{
    DriveFixture::SetUp();
    if (HasFatalFailure())
        return;
    InstallTorvelBSeams();
    main = std::make_unique<TMain_F>();
    ASSERT_TRUE(main->initialized()) << shownTexts();
    Main_F = main.get();
    main->resize(1280, 900);
    main->show();
    ASSERT_TRUE(connect()) << sErrMsg.get().toStdString();
}

void ProgramFixture::TearDown()
{
    if (main) {
        // Children close first, each through its own close handler, as at the program's end.
        for (QMdiSubWindow* sub : main->mdiArea->subWindowList())
            if (sub->close())
                delete sub;
        SpinFor(20);
        main.reset();
    }
    SetWindowSeams({});
    SetParaEditorHooks({});
    for (int k = 0; k <= int(ChildKind::Tools); ++k)
        OpenFlag(ChildKind(k)) = false;
    bParaFromMenu = false;
    DriveFixture::TearDown();
}

QWidget* ProgramFixture::openFromMenu(const char* action, ChildKind kind)
{
    auto it = main->actions.find(QString::fromLatin1(action));
    EXPECT_NE(it, main->actions.end()) << action;
    if (it == main->actions.end())
        return nullptr;
    it->second->trigger();
    if (!SpinUntil([&] { return main->child(kind) != nullptr; }))
        return nullptr;
    QWidget* w = main->child(kind);
    // The activation runs queued after the frame has switched.
    SpinFor(50);
    return w;
}

void ProgramFixture::pick(QWidget* form)
{
    QMdiSubWindow* sub = subOf(form);
    ASSERT_NE(sub, nullptr);
    main->mdiArea->setActiveSubWindow(sub);
    SpinFor(50);
}

void ProgramFixture::closeWindow(QWidget* form)
{
    QPointer<QWidget> gone = form;
    if (QMdiSubWindow* sub = subOf(form))
        sub->close();
    SpinUntil([&] { return gone.isNull(); }, 5000);
}
