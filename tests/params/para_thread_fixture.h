#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "demo_drive.h"
#include "drive_codes.h"
#include "drive_fixture.h"
#include "god_mode.h"
#include "link_globals.h"
#include "para_cfg_table.h"
#include "para_thread.h"
#include "para_workspace.h"
#include "port_lock.h"
#include "test_app.h"
#include "torvel_comm.h"

// What the editor window does for the worker, without a widget: records every posted code,
// allocates a group's records on code 2, and acknowledges awaited codes at once or, when asked,
// only when the test says so (late, out of order).
class ParaSink final : public QObject, public ParaEditorView {
public:
    struct Msg {
        int code;
        qintptr lParam;
        quint64 sequence;
        QString errText;  // sErrMsg when a code 0 arrived
    };

    explicit ParaSink(CParaThread& thread) : thread_(thread) {}

    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::Type(WM_PARA_THREAD))
            return QObject::event(e);
        auto* w = static_cast<torvel::WorkerEvent*>(e);
        const int code = int(w->wParam);
        msgs.push_back({code, w->lParam, w->sequence, code == kParaFailed ? sErrMsg.get() : QString()});
        if (code == kParaGroupBegins)
            Alloc_Para_Group(nextGroup++, w->lParam & 0xFFFF);
        if (onMessage)
            onMessage(msgs.back());
        if (w->sequence != 0) {
            if (autoAck)
                thread_.acknowledge(w->sequence);
            else
                held.push_back(w->sequence);
        }
        return true;
    }

    void Show_Group_Page() override { pages.push_back(nShowGroupNo); }
    bool Ask_Yes_No(const QString&, const QString& text) override
    {
        asked.push_back(text);
        return answerYes;
    }
    void Show_Message(const QString& text) override { shown.push_back(text); }

    std::vector<int> codes() const
    {
        std::vector<int> out;
        for (const auto& m : msgs)
            out.push_back(m.code);
        return out;
    }
    int count(int code) const
    {
        int n = 0;
        for (const auto& m : msgs)
            n += m.code == code;
        return n;
    }
    const Msg* last(int code) const
    {
        for (auto it = msgs.rbegin(); it != msgs.rend(); ++it)
            if (it->code == code)
                return &*it;
        return nullptr;
    }
    void reset()
    {
        msgs.clear();
        held.clear();
        pages.clear();
        asked.clear();
        shown.clear();
        nextGroup = 0;
    }

    std::vector<Msg> msgs;
    std::vector<quint64> held;
    std::vector<int> pages;
    std::vector<QString> asked;
    std::vector<QString> shown;
    bool autoAck = true;
    bool answerYes = true;
    int nextGroup = 0;
    std::function<void(const Msg&)> onMessage;

private:
    CParaThread& thread_;
};

inline void pumpEvents(int ms = 1)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The worker on DriveComm, on-line to the simulated drive holding the demo image.
struct ParaThreadFixture : DriveFixture {
    static QString bin() { return QStringLiteral(TORVEL_BIN_DIR); }
    static std::optional<DriveCodes> codes() { return LoadDriveCodes(bin()); }

    CParaThread thread{DriveComm, codes()};
    ParaSink sink{thread};

    // The drive's registers stand still: a read of P0-04 gives the image's value.
    ParaThreadFixture() { liveMonitor = false; }

    void SetUp() override
    {
        needCoreApp();
        DriveFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(connect()) << err();
        GodMode.Set_Hidden(false);
        Clear_Para_Workspace();
        nParaSource = kSourceDrive;
        nWriteMode = 0;
        thread.SetTarget(&sink, &sink);
    }

    void TearDown() override
    {
        thread.Stop();
        thread.waitIdle(5000);
        DriveFixture::TearDown();
        GodMode.Set_Hidden(false);
        Clear_Para_Workspace();
    }

    // Runs one command and handles its messages until the worker is idle again.
    void run(int command)
    {
        sink.reset();
        thread.SetCmd(command);
        thread.Start();
        waitIdle();
    }
    void waitIdle()
    {
        for (int i = 0; i < 20000 && thread.isBusy(); ++i)
            pumpEvents();
        ASSERT_FALSE(thread.isBusy()) << "the worker did not finish";
        pumpEvents(0);
    }
    // Pumps until a message with this code has arrived (or a few seconds passed).
    bool waitFor(int code, int times = 1)
    {
        for (int i = 0; i < 5000; ++i) {
            if (sink.count(code) >= times)
                return true;
            pumpEvents();
        }
        return false;
    }

    // The layout of the workspace version from the generator's table, as the editor would load it.
    void loadLayout(int version, ParaSource source)
    {
        torvel::ParaCfgTable table(bin() + "/" + demo::kDatabaseFile);
        ASSERT_TRUE(table.open());
        ASSERT_TRUE(table.Chk_Version_Exist(version));
        thread.SetQuery(table.checkedRows());
        nParaSource = source;
        run(4);
        ASSERT_EQ(sink.count(kParaLayoutLoaded), 1) << err();
    }

    // The drive's version 1012 read into the workspace: layout from the table, values from the drive.
    void readDrive()
    {
        loadLayout(1012, kSourceDrive);
        run(2);
        ASSERT_EQ(sink.count(kParaValuesLoaded), 1) << err();
    }

    static std::string err() { return sErrMsg.get().toStdString(); }
    static std::uint16_t address(int g, int no) { return std::uint16_t((g << 8) | no); }
    // Position of Pg-no in the workspace, -1 when not there.
    static int position(int g, int no)
    {
        for (int p = 0; p < nGroupCap[g]; ++p)
            if (pParaInfo[g][p].Para_No == no)
                return p;
        return -1;
    }
    // Whether the program asked the drive to write register 0x0208.
    bool wroteP208()
    {
        drive.waitIdle(1000);
        const auto got = drive.received();
        return std::string(got.begin(), got.end()).find(":01060208") != std::string::npos;
    }
};
