/*
 * Drives the status monitor window and its polling worker over the simulated drive. MonSink stands
 * in for the window so a test can read the worker's raw messages, while the fixture resets the
 * monitor's shared globals before each test and stops the worker before the drive goes away. The
 * tests cover the item list and its formats, close and reopen, the scope blocking polls, failed
 * and silent polls, refused openings, and messages that arrive after the close.
 */
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <memory>

#include "main_window_services.h"
#include "mon_drive_fixture.h"
#include "mon_state_form.h"
#include "mon_thread.h"
#include "mon_value_text.h"
#include "worker_thread.h"

namespace {

// Receives the worker's messages without a window, keeping each one's text.
class MonSink final : public QObject {
public:
    struct Msg {
        qintptr wParam;
        int item;
        std::uint16_t value;
        QString text;
    };
    // Filled on the GUI thread as events are handled, so it is read only after pumping or
    // spinning.
    std::vector<Msg> msgs;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::Type(WM_MONITOR_VALUE))
            return QObject::event(e);
        auto* w = static_cast<torvel::WorkerEvent*>(e);
        // The packed lParam is split back into item and raw value, so a test can check which item
        // each message was for.
        msgs.push_back({w->wParam, MonItemOf(w->lParam), MonValueOf(w->lParam), w->text});
        return true;
    }
};

struct MonStateTest : MonDriveFixture {
    TMonThread worker{DriveComm};

    void SetUp() override
    {
        MonDriveFixture::SetUp();
        // These globals outlive a window; without the reset, a previous test's poll position or
        // built flag would leak into this one.
        nMonPollIndex = 0;
        nMonFieldCount = 0;
        bMonItemsBuilt = false;
    }
    void TearDown() override
    {
        // Stopped before the fixture's teardown so no poll runs against a drive being torn down.
        worker.Stop(10000);
        MonDriveFixture::TearDown();
    }

    std::unique_ptr<TMonState_F> open()
    {
        // Set before construction, as a menu opening would; the close is expected to clear it.
        bMonOpen = true;
        auto w = std::make_unique<TMonState_F>(worker);
        w->show();
        return w;
    }
    // The text the window's construction fails with.
    QString openFails()
    {
        try {
            TMonState_F w(worker);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        // An empty result means the construction did not throw.
        return {};
    }
};

} // namespace

TEST_F(MonStateTest, ShowsEveryItemOfTheDriveWithItsFormat)
{
    // 0xFFF6 is -10 as a signed word, which item 10 shows with two decimals as "-0.10".
    drive.diag().setItem(10, 0xFFF6);
    auto w = open();
    ASSERT_EQ(w->ItemCount(), 19);  // P0-04's maximum is 18
    EXPECT_EQ(nMonFieldCount, 19);
    EXPECT_EQ(w->ItemLabel(3)->text(), "3 : < Empty Item >");
    // Until its first poll arrives, each field shows "-----".
    EXPECT_EQ(w->ValueField(18)->text(), "-----");
    ASSERT_TRUE(pumpUntil([&] { return w->ValueField(18)->text() != "-----"; }));
    EXPECT_EQ(w->ValueField(13)->text(), "16");
    EXPECT_EQ(w->ValueField(7)->text(), "25.50");
    EXPECT_EQ(w->ValueField(10)->text(), "-0.10");
    EXPECT_EQ(w->ValueField(14)->text(), "310.5");
    EXPECT_EQ(w->ValueField(0)->text(), "1234");
    // The worker keeps polling for as long as the window is open.
    EXPECT_FALSE(worker.IsIdle());
    // At its first size the whole list and the Help button show without scrolling.
    auto* button = w->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    ASSERT_NE(button, nullptr);
    const QRect help(button->mapTo(w.get(), QPoint(0, 0)), button->size());
    EXPECT_TRUE(w->rect().contains(help)) << help.bottom() << " > " << w->height();
}

TEST_F(MonStateTest, CloseStopsTheWorkerAndAReopenResumesAfterTheLastItem)
{
    auto w = open();
    ASSERT_TRUE(pumpUntil([&] { return w->ValueField(4)->text() != "-----"; }));
    w->close();
    EXPECT_TRUE(worker.IsIdle());
    EXPECT_EQ(nMonFieldCount, 0);
    EXPECT_FALSE(bMonOpen);
    EXPECT_FALSE(bMonItemsBuilt);
    const int seen = drive.diag().selections();
    // Read before the window is destroyed, as the position where the next run should start.
    const std::int16_t next = nMonPollIndex;
    w.reset();
    EXPECT_EQ(drive.diag().selections(), seen);  // nothing polls once closed

    drive.clearReceived();
    auto again = open();
    ASSERT_TRUE(pumpUntil([&] { return drive.diag().selections() > seen; }));
    // The first selection of the new run is the item after the last one polled.
    char expect[16];
    // The expected selection frame ends in the item as four hex digits; the modulo wraps past the
    // last item, so a next of 19 selects item 0 and 23 selects item 4.
    std::snprintf(expect, sizeof expect, ":01060004%04X", unsigned(next % 19));
    EXPECT_NE(sent().find(expect), std::string::npos) << sent();
}

TEST_F(MonStateTest, ItemsTurnToDashesWhileTheScopeRunsAndComeBackAfter)
{
    auto w = open();
    ASSERT_TRUE(pumpUntil([&] { return w->ValueField(18)->text() == "250"; }));
    // With the scope running, every poll fails and every field shows "- - - -" rather than a stale
    // value.
    ScopeRunning = 1;
    ASSERT_TRUE(pumpUntil([&] {
        for (int i = 0; i < 19; ++i)
            if (w->ValueField(i)->text() != "- - - -")
                return false;
        return true;
    }));
    ScopeRunning = 0;
    ASSERT_TRUE(pumpUntil([&] { return w->ValueField(13)->text() == "16" && w->ValueField(0)->text() == "1234"; }));
}

TEST_F(MonStateTest, AFailedItemCarriesItsTextInTheMessage)
{
    MonSink sink;
    worker.SetTarget(&sink);
    // Every item fails on the scope, so each message must carry the scope text of its own.
    ScopeRunning = 1;
    worker.Start(3);
    ASSERT_TRUE(pumpUntil([&] { return sink.msgs.size() >= 3; }));
    worker.Stop(10000);
    // Overwritten only after the stop, so a text that matches below came in the message and was
    // not read from the shared error later.
    sErrMsg = QStringLiteral("something else");
    for (const auto& m : sink.msgs) {
        EXPECT_EQ(m.wParam, 0);
        EXPECT_TRUE(m.text.contains("Scope is Running!")) << m.text.toStdString();
    }
    // Items are polled in order from 0.
    EXPECT_EQ(sink.msgs[0].item, 0);
    EXPECT_EQ(sink.msgs[1].item, 1);
    EXPECT_EQ(sink.msgs[2].item, 2);
}

TEST_F(MonStateTest, OnlyASilentDriveLeavesNoValueFreshAndSlowsThePoll)
{
    using torvel::sim::DriveFault;
    MonSink sink;
    worker.SetTarget(&sink);
    worker.Start(19);
    // wParam 1 is a fresh value, 0 is one failed item, and kMonNoneFresh is a round in which no
    // item was fresh.
    const auto count = [&](qintptr wParam) {
        return std::count_if(sink.msgs.begin(), sink.msgs.end(), [&](const MonSink::Msg& m) { return m.wParam == wParam; });
    };
    ASSERT_TRUE(SpinUntil([&] { return count(1) >= 3; }, 5000));
    // A spoilt answer and the drive's refusal cost their own item; the poll goes on at its pace.
    drive.injectFault(DriveFault::BadCheck, 0, 1);
    // The single bad check costs exactly one item.
    ASSERT_TRUE(SpinUntil([&] { return count(0) == 1; }, 5000));
    drive.refuse(0x0004, 0x04);
    ASSERT_TRUE(SpinUntil([&] { return count(0) >= 5; }, 5000));
    drive.clearFaults();
    sink.msgs.clear();
    ASSERT_TRUE(SpinUntil([&] { return count(1) >= 3; }, 5000));
    // Failures on single items never count as a silent drive.
    EXPECT_EQ(count(kMonNoneFresh), 0);

    // A drive that says nothing leaves no value fresh; it is asked again about once a second.
    drive.injectFault(DriveFault::Silence, 0, -1);
    ASSERT_TRUE(SpinUntil([&] { return count(kMonNoneFresh) >= 1; }, 5000));
    const auto asked = drive.requestsSeen();
    SpinFor(2500);
    EXPECT_GE(drive.requestsSeen() - asked, 1u);
    // Over 2.5 s, between 1 and 4 requests means roughly one request a second.
    EXPECT_LE(drive.requestsSeen() - asked, 4u) << "a silent drive is asked at the poll's own pace";
    EXPECT_FALSE(worker.IsIdle());
    EXPECT_FALSE(sink.msgs.back().text.isEmpty());
    // It answers again: values come by themselves.
    drive.clearFaults();
    const auto before = count(1);
    EXPECT_TRUE(SpinUntil([&] { return count(1) > before + 2; }, 2000));
}

TEST_F(MonStateTest, OpeningFailsOnAnotherSeriesWhileTheScopeRunsAndOnAHostileItemCount)
{
    // Device 0x30001 belongs to another series, so the opening is refused with a heading line and
    // the series text.
    drive.setDeviceId(0x30001);
    QString text = openFails();
    EXPECT_TRUE(text.contains("The Driver connected is not Torv-B type !")) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("狀態監視初始化失敗 !\n\n"))) << text.toStdString();

    drive.setDeviceId(0x00030002);
    ScopeRunning = 1;
    text = openFails();
    // While the scope runs, even the ID read fails, and both texts reach the message.
    EXPECT_TRUE(text.contains("Get Driver ID failed !")) << text.toStdString();
    EXPECT_TRUE(text.contains("Scope is Running!")) << text.toStdString();
    ScopeRunning = 0;

    auto block = drive.image().cfgBlock(0x0004);
    // With a maximum of 0xFFFF, MonItemCount gives 0, so the opening fails before any field is
    // built or the worker starts.
    block[0] = 0xFFFF;  // unsigned: 65536 items
    drive.image().setCfgBlock(0x0004, block);
    text = openFails();
    EXPECT_TRUE(text.contains("65536")) << text.toStdString();
    EXPECT_EQ(nMonFieldCount, 0);
    EXPECT_FALSE(bMonItemsBuilt);
    EXPECT_TRUE(worker.IsIdle());
}

TEST_F(MonStateTest, MessagesAfterTheCloseAreIgnored)
{
    auto w = open();
    w->close();
    const QString before = w->ValueField(2)->text();
    // Value 77 for item 2 arrives after the close and must leave the field as it was.
    w->OnMonitorValue(1, MonPack(2, 77));
    EXPECT_EQ(w->ValueField(2)->text(), before);
}
