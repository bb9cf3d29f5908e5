// The keypad block list on the offscreen platform, scanning the simulated keypad's demo sets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "demo_drive.h"
#include "demo_keypad.h"
#include "drive_codes.h"
#include "drive_fixture.h"
#include "link_globals.h"
#include "para_kpd_dialogs.h"
#include "para_thread.h"
#include "port_lock.h"
#include "port_map.h"
#include "scripted_prompter.h"
#include "sim_drive.h"
#include "torvel_comm.h"
#include "window_title_fit.h"

namespace {

// The drive codes come from the directory given by TORVEL_BIN_DIR.
const QString kBin = QStringLiteral(TORVEL_BIN_DIR);

// The simulated keypad with the demonstration sets, on-line.
struct DemoKeypadListFx : DriveFixture {
    // A member, so the thread exists before SetUp connects. It talks through DriveComm with the
    // codes loaded from kBin.
    CParaThread thread{DriveComm, LoadDriveCodes(kBin)};

    void SetUp() override
    {
        DriveFixture::SetUp();
        // When the base set-up failed fatally there is no drive to configure, so the rest is
        // skipped.
        if (HasFatalFailure())
            return;
        // Identity and demo sets go in before connect(), so the connection already finds a named
        // keypad holding the sets.
        drive.setDeviceId(CParaThread::kKeypadNamedId);
        torvel::sim::storeDemoKeypadSets(drive.keypad());
        ASSERT_TRUE(connect()) << sErrMsg.get().toStdString();
    }

    void TearDown() override
    {
        // The thread is stopped and given up to 5000 to go idle before the base tear-down. This
        // keeps any request from still running against the drive as it goes away.
        thread.Stop();
        thread.waitIdle(5000);
        DriveFixture::TearDown();
    }

protected:
    // A keypad holds no parameter image.
    void loadDrive() override {}
};

TEST_F(DemoKeypadListFx, ScanShowsEachDemoSetAndTheEmptyBlock)
{
    TParaKpdInputFileName_F nameDlg;
    // The name callback ignores its first argument and turns the watt code into text, so 75
    // becomes "75W". Column 3 and the tail of column 4 are checked in that form.
    TParaKpdFiles_F list(thread, [](int, int watt) { return QString::number(watt) + "W"; }, nameDlg);
    list.DeviceId = CParaThread::kKeypadNamedId;
    list.show();
    list.bbScanClick();
    // An empty prompt record means the scan raised no error box.
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
    EXPECT_TRUE(list.bbReadWrite->isEnabled());

    const auto sets = demo::keypadSets();
    // Row 0 is the header, rows 1 to N hold the N sets in block order, and row N+1 holds the first
    // empty block: 3 sets give 5 rows.
    ASSERT_EQ(list.strgdFileInfo->rowCount(), int(sets.size()) + 2);  // header, sets, one empty block
    auto text = [&](int row, int column) {
        const QTableWidgetItem* item = list.strgdFileInfo->item(row, column);
        return item ? item->text() : QString();
    };
    // Indexed by jType, so a set with jType 1 shows "L".
    const char* inertia[] = {"X", "L", "M"};
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const int row = int(k) + 1;
        SCOPED_TRACE(row);
        EXPECT_EQ(text(row, 0), QString::number(k));
        EXPECT_EQ(text(row, 1), "Torv-B");
        EXPECT_EQ(text(row, 2), inertia[sets[k].jType]);
        EXPECT_EQ(text(row, 3), QString::number(sets[k].wattCode) + "W");
        // Column 4 joins the series letter, the inertia letter, the watt text and the name: jType
        // 2, watt code 15 and name "07" give "BM15W - 07".
        EXPECT_EQ(text(row, 4), QStringLiteral("B") + inertia[sets[k].jType] + QString::number(sets[k].wattCode) +
                                    "W - " + sets[k].name);
    }
    // The empty block shows text only in the name column, led by three spaces.
    EXPECT_EQ(text(int(sets.size()) + 1, 4), "   Empty");
    // Every port lock the scan took has been released again.
    EXPECT_EQ(nComLockCount, 0);

    // A stored set can be renamed.
    list.strgdFileInfo->setCurrentCell(2, 4);
    // Row 2, column 4 is the name cell of the second stored set.
    EXPECT_TRUE(list.renameOffered());
}

TEST_F(DemoKeypadListFx, TheListIsAsWideAsItsGridAndItsTitle)
{
    TParaKpdInputFileName_F nameDlg;
    TParaKpdFiles_F list(thread, [](int, int watt) { return QString::number(watt) + "W"; }, nameDlg);
    struct Case {
        std::uint32_t device;
        int columns;
        int blocks;
        bool write;
    };
    // A named keypad shows a fifth, file-name column and a plain one does not. 100 blocks need a
    // vertical scroll bar and 4 do not. The last case returns to the named keypad after the plain
    // one, so it checks that the fifth column is rebuilt.
    const Case cases[] = {{CParaThread::kKeypadNamedId, 5, 4, false},
                          {CParaThread::kKeypadNamedId, 5, 100, true},
                          {CParaThread::kKeypadId, 4, 4, true},
                          {CParaThread::kKeypadNamedId, 5, 4, true}};  // the file names come back
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device " << c.device << " blocks " << c.blocks << " write " << c.write);
        drive.setDeviceId(c.device);
        drive.keypad().setCount(c.blocks);
        list.DeviceId = c.device;
        // The mode is set before show(), so the layout checked below is the one for that mode.
        c.write ? list.Set_Write_Mode() : list.Set_Read_Mode();
        list.show();
        QTableWidget* grid = list.strgdFileInfo;
        // The view lays out its scroll bars on its next turns of the event loop.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
        ASSERT_EQ(grid->columnCount(), c.columns);
        const int last = c.columns - 1;
        // The last column must end inside the viewport; with the horizontal bar hidden, this means
        // the grid was sized to fit every column.
        EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last), grid->viewport()->width());
        EXPECT_EQ(grid->columnWidth(last), c.columns == 5 ? 135 : 52);
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
        EXPECT_EQ(grid->verticalScrollBar()->isVisible(), c.blocks == 100);
        // The window must also be at least as wide as its title, as Window_Title_Width measures
        // it.
        EXPECT_GE(list.width(), Window_Title_Width(&list));
        // Hidden so that the next case's show() lays the list out again.
        list.hide();
    }
}

// What a box raised over the list looked like when it was shown.
struct BoxSeen {
    bool seen = false;
    QColor background;
    QPoint centre;
    bool listOnScreen = false;
    QString text;
};

// Looks at the next message box once it runs and closes it; gives up after `tries` turns of the
// event loop without one.
void inspectNextBox(const QWidget& list, BoxSeen& out, int tries = 1000)
{
    // A zero-delay timer fires on the next turn of whichever event loop runs, including a message
    // box's modal loop. `list` and `out` are captured by reference, so both must outlive the whole
    // chain of retries.
    QTimer::singleShot(0, [&list, &out, tries] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // Each retry queues a new zero-delay timer with one try fewer; at zero the chain ends
            // and out.seen stays false.
            if (tries > 0)
                inspectNextBox(list, out, tries - 1);
            return;
        }
        out.seen = true;
        // The pixel at (2, 2), just inside the edge, stands for the box's background.
        out.background = box->grab().toImage().pixelColor(2, 2);
        out.centre = box->geometry().center();
        // Read while the box is still open, so it tells whether the list was on screen beneath it.
        out.listOnScreen = list.windowHandle() && list.windowHandle()->isVisible();
        out.text = box->text();
        // Closing the box ends its modal loop, and the code that raised it carries on.
        box->done(QMessageBox::Ok);
    });
}

TEST_F(DemoKeypadListFx, BoxesOverTheListKeepTheStandardLookAndSitOverIt)
{
    TParaKpdInputFileName_F nameDlg;
    TParaKpdFiles_F list(thread, [](int, int) { return QStringLiteral("100W"); }, nameDlg);
    list.DeviceId = CParaThread::kKeypadNamedId;
    // With no blocks, the scan on show fails with the range error checked below, and that error
    // raises the box.
    drive.keypad().setCount(0);
    const QColor standard = QApplication::palette().color(QPalette::Window);
    setPrompter(nullptr);  // real boxes
    for (bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        write ? list.Set_Write_Mode() : list.Set_Read_Mode();
        BoxSeen box;
        // Armed before show(), so the timer is already queued when the box's modal loop starts.
        inspectNextBox(list, box);
        list.show();
        // Up to 50 turns of the loop for show() to lead to the box; the inspection itself runs
        // inside the box's own loop.
        for (int i = 0; i < 50 && !box.seen; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(box.seen);
        EXPECT_EQ(box.text, "Reading KeyPad Information Error !\n\nGet Rom Block Size out of Range !");
        EXPECT_TRUE(box.listOnScreen);
        EXPECT_EQ(box.background, standard);
        // The box centre must lie within 2 pixels, x plus y, of the list's centre.
        EXPECT_LE((box.centre - list.geometry().center()).manhattanLength(), 2);
        // The list paints its own colour, and that colour depends on the mode; the box keeps the
        // palette's window colour regardless.
        EXPECT_EQ(list.grab().toImage().pixelColor(2, 2), write ? QColor(0x80, 0x80, 0x00) : QColor(0x00, 0xFF, 0xFF));
        list.hide();
    }
    // Puts the fixture's scripted prompter back after the real boxes.
    setPrompter(&prompts);
}

} // namespace
