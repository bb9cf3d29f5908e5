// The parameter editor window on the offscreen platform against the simulated drive: reading,
// editing, writing, comparing, resets and closing, with the prompter answering every box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QTabWidget>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

#include "demo_drive.h"
#include "drive_codes.h"
#include "drive_fixture.h"
#include "form_activation.h"
#include "god_mode.h"
#include "ini_file.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "db_alias.h"
#include "para_cfg_table.h"
#include "para_kpd_dialogs.h"
#include "para_list_form.h"
#include "para_option_dialogs.h"
#include "para_list_table.h"
#include "para_report.h"
#include "para_workspace.h"
#include "hostile_files.h"
#include "port_lock.h"
#include "port_map.h"
#include "scripted_prompter.h"
#include "sim_drive.h"
#include "text_services.h"
#include "torvel_comm.h"
#include "window_title_fit.h"
#include "zip_peek.h"

namespace {

// The folder holding the demo drive image, captions, sample file, drive codes and database, as set
// at build time.
const QString kBin = QStringLiteral(TORVEL_BIN_DIR);

// The editor over the drive holding the demo image, its program folder holding the description
// table and its alias only.
struct EditorFx : DriveFixture {
    // The editor's worker, tied to the fixture's drive link and the drive codes read from kBin.
    CParaThread thread{DriveComm, LoadDriveCodes(kBin)};
    QObject hookOwner;
    // Lines the editor writes to the message page, in order. The hook that clears the page also
    // empties this list.
    QStringList lines;
    // Stands in for the main window's left panel that holds the message page.
    QWidget msgPanel;
    // Stays true once any call to the page-show hook has asked for a check.
    bool projectChecked = false;
    QColor msgColour;
    // The answers the editor's option dialogs give through ParaChoices. convertTarget starts
    // empty.
    std::optional<int> writeMode = 0;
    std::optional<int> compareKind = 1;
    std::optional<int> convertTarget;
    std::optional<int> configSource = 0;
    bool acceptConversion = false;
    // Each record the conversion prompt was raised for, as group × 100 + number, so P1-55 becomes
    // 155.
    std::vector<int> asked;
    std::unique_ptr<TParaList_F> editor;

    EditorFx()
    {
        liveMonitor = false;
        dataFiles = {QStringLiteral("DbAliases.ini"), QString::fromLatin1(demo::kDatabaseFile)};
    }

    void SetUp() override
    {
        DriveFixture::SetUp();
        // Stops here when the base fixture has already failed, so no connection is tried.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(connect()) << sErrMsg.get().toStdString();
        // These flags and the workspace are globals that outlive each test, so each run resets
        // them before the editor is made.
        GodMode.Set_Hidden(false);
        Clear_Para_Workspace();
        bParaFromMenu = false;
        bQuietLoad = false;
        bLoadDone = false;
        bLoadFail = false;
        // In order, the hooks add a message line, clear the page, leave the third hook empty, show
        // the panel (remembering any check request), and set the panel's width and colour.
        SetMainWindowHooks(&hookOwner, {[this](const QString& l) { lines << l; }, [this] { lines.clear(); }, {},
                                        [this](bool check) {
                                            msgPanel.show();
                                            projectChecked = projectChecked || check;
                                        },
                                        [this](int width, const QColor& colour) {
                                            msgPanel.setFixedWidth(width);
                                            msgColour = colour;
                                        }});
        editor = makeEditor();
    }

    void TearDown() override
    {
        // The editor goes first so it receives no more worker messages. Then the worker is stopped
        // and given up to five seconds to idle before the drive fixture closes the link.
        editor.reset();
        thread.Stop();
        thread.waitIdle(5000);
        DriveFixture::TearDown();
        Clear_Para_Workspace();
    }

    std::unique_ptr<TParaList_F> makeEditor()
    {
        ParaChoices c;
        c.writeMode = [this](QWidget*) { return writeMode; };
        c.compareKind = [this](QWidget*) { return compareKind; };
        c.convertTarget = [this](QWidget*) { return convertTarget; };
        c.configSource = [this](QWidget*) { return configSource; };
        // Stands in for the conversion prompt: it records which record asked. When accepted, it
        // puts 4400 into the shared TmpParaInfo.
        c.conversionValue = [this](QWidget*) {
        asked.push_back(TmpParaInfo.Para_Gp * 100 + TmpParaInfo.Para_No);
        if (!acceptConversion)
            return false;
        TmpParaInfo.Set_Val(4400);
        return true;
    };
        return std::make_unique<TParaList_F>(thread, folder.path(), c);
    }

    static void pump()
    {
        // The 1 ms sleep gives the worker and the simulated drive time between rounds of event
        // processing.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool waitUntil(const std::function<bool()>& done)
    {
        // At most 20000 rounds, at least 20 seconds of sleeping, before giving up and returning
        // false, so a missing result fails instead of hanging.
        for (int i = 0; i < 20000; ++i) {
            if (done())
                return true;
            pump();
        }
        return false;
    }
    bool boxShown(const QString& text)
    {
        // True when any box shown so far had exactly this text, not just the last one.
        for (const auto& s : prompts.shown)
            if (s.text == text)
                return true;
        return false;
    }
    void settle()
    {
        // Waits until the worker is idle and editing is allowed again, then runs 20 extra rounds
        // so queued signals reach the grid.
        ASSERT_TRUE(waitUntil([this] { return !thread.isBusy() && bParaEditable; }));
        for (int i = 0; i < 20; ++i)
            pump();
    }
    void readAll()
    {
        editor->tbReadParaClick();
        // Either flag ends the load. A failure then reports the last box's text.
        ASSERT_TRUE(waitUntil([] { return bLoadDone || bLoadFail; }));
        ASSERT_FALSE(bLoadFail) << prompts.lastText().toStdString();
        settle();
    }
    // Finds the grid row of parameter number no by searching the group's first nGroupCap records,
    // and returns −1 if it is absent. Rows and numbers differ because hidden parameters get no
    // row.
    int rowOf(int g, int no) const
    {
        for (int p = 0; p < nGroupCap[g]; ++p)
            if (pParaInfo[g][std::size_t(p)].Para_No == no)
                return p;
        return -1;
    }
    QString cell(int g, int no, int col) const { return editor->groupModel(g)->text(rowOf(g, no), col); }
    // Waits for the simulated drive to go idle, then reads its register (g << 8) | no. For
    // example, P1-34 is 1 × 256 + 34 = 0x0122.
    std::uint16_t driveValue(int g, int no)
    {
        drive.waitIdle(1000);
        return drive.image().read(std::uint16_t((g << 8) | no));
    }
};

TEST_F(EditorFx, ReadAllFromDriveBuildsOnePagePerGroupWithRowsAndScaledValues)
{
    readAll();
    EXPECT_TRUE(boxShown("Read from Driver OK !"));
    // The demo image has five groups, so one page is built for each.
    EXPECT_EQ(editor->pageCount(), 5);
    EXPECT_EQ(editor->pages()->tabText(1), "  P 1 - XX  ");
    // The first column's header shows version 1012 as "V 1.012".
    EXPECT_EQ(editor->groupModel(0)->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "V 1.012");
    // Hidden parameters get no row: every row of a page holds a parameter.
    for (int g = 0; g < editor->pageCount(); ++g) {
        // Row count equals nGroupCap: no blank trailing row on a group page.
        EXPECT_EQ(editor->groupModel(g)->rowCount(), nGroupCap[g]) << "P" << g;
        for (int i = 0; i < nGroupCap[g]; ++i)
            EXPECT_FALSE(editor->groupModel(g)->text(i, kColKey).isEmpty()) << "P" << g << " row " << i;
    }
    EXPECT_EQ(editor->groupModel(2)->rowCount(), 35);
    // The editor shows the first group once the read is done.
    EXPECT_EQ(editor->pages()->currentIndex(), 0);
    struct Row {
        int g, no;
        const char* key;
        const char* code;
        const char* value;
    };
    const Row rows[] = {
        {0, 0, "P0 - 00", "FWVER", "1.012"},  // decimal position 3
        {1, 55, "P1 - 55", "SPDLM", "2500"},
        {1, 5, "P1 - 05", "SPD1", "-300"},    // signed
        {1, 18, "P1 - 18", "TQLIM", "250"},    // 2500 with one decimal
        {2, 3, "P2 - 03", "TQFLT", "0.8"},    // 80 with two decimals
    };
    for (const Row& r : rows) {
        EXPECT_EQ(cell(r.g, r.no, kColKey), r.key);
        EXPECT_EQ(cell(r.g, r.no, kColCode).trimmed(), r.code);
        EXPECT_EQ(cell(r.g, r.no, kColValue), r.value) << r.key;
        // A fresh read leaves no change or difference marks.
        EXPECT_EQ(cell(r.g, r.no, kColMark), "");
    }
    // The maximum column shows P1-55's limit of 4500.
    EXPECT_EQ(cell(1, 55, kColMax), "4500");
    EXPECT_TRUE(bParaLoaded);
}

// SQLite opens the files beside the database by name and waits on a FIFO for ever: a Read with
// one of them not a regular file is refused with the file and the reason, and the editor goes on.
TEST_F(EditorFx, ReadRefusesADatabaseWhoseFilesBesideItAreNoRegularFiles)
{
    // The alias Torvel_B resolves to the database file inside the program folder.
    const QString db = torvel::resolveDbAlias(folder.path(), QStringLiteral("Torvel_B"));
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        const QString beside = db + QLatin1String(suffix);
        // The side file's name is taken by a FIFO, which an open would block on.
        ASSERT_TRUE(hostile::makeFifo(beside));
        prompts.shown.clear();
        bLoadDone = bLoadFail = false;
        {
            hostile::HangWatchdog dog(std::string("Read with a FIFO as ") + suffix);
            editor->findChild<QAction*>(QStringLiteral("tbReadPara"))->trigger();
            // Whichever comes first ends the wait: a box, a completed load or a failed load.
            ASSERT_TRUE(waitUntil([this] { return !prompts.shown.empty() || bLoadDone || bLoadFail; }));
        }
        EXPECT_FALSE(bLoadDone);
        ASSERT_FALSE(prompts.shown.empty());
        // The box names the side file by its native path and gives the reason.
        EXPECT_TRUE(prompts.lastText().contains(QDir::toNativeSeparators(beside) + ": the file is not a regular file"))
            << prompts.lastText().toStdString();
        // The FIFO is removed before the next pass, so only one side file is ever wrong at a time.
        ASSERT_TRUE(QFile::remove(beside));
        settle();
    }
    bLoadDone = bLoadFail = false;
    // With every side file gone, an ordinary read succeeds again.
    readAll();
    EXPECT_TRUE(boxShown("Read from Driver OK !"));
}

// The database as installed, and linked to a file on another disk: SQLite plays the journal that
// lies beside the file itself, not one beside the link.
TEST_F(EditorFx, ReadNeverLetsAJournalOpenOrDeleteAnotherFile)
{
    const QString db = torvel::resolveDbAlias(folder.path(), QStringLiteral("Torvel_B"));
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString victim = outside.filePath(QStringLiteral("keep.txt"));
    const QString fifo = outside.filePath(QStringLiteral("fifo"));
    ASSERT_TRUE(hostile::makeFifo(fifo));
    // The folder name contains a blank, so the path in the message has to survive it.
    const QString otherDisk = outside.filePath(QStringLiteral("other disk"));
    ASSERT_TRUE(QDir().mkpath(otherDisk));
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "as installed");
        QString file = db;
        if (linked) {
            file = otherDisk + QStringLiteral("/DB_MAIN_B.sqlite");
            // The database moves to the other folder and a symbolic link takes its old name.
            ASSERT_TRUE(QFile::rename(db, file));
            ASSERT_TRUE(QFile::link(file, db));
        }
        for (const QString& named : {victim, fifo}) {
            SCOPED_TRACE(named.toStdString());
            {
                QFile v(victim);
                // The victim file is rewritten before each case, so its survival is checked every
                // time.
                ASSERT_TRUE(v.open(QIODevice::WriteOnly));
                v.write("someone else's file\n");
            }
            {
                QFile j(file + QStringLiteral("-journal"));
                ASSERT_TRUE(j.open(QIODevice::WriteOnly));
                // The journal is placed beside the real file, not beside the link, and names the
                // victim or the FIFO.
                j.write(hostile::hotJournalNaming(QFile::encodeName(named)));
            }
            prompts.shown.clear();
            bLoadDone = bLoadFail = false;
            {
                hostile::HangWatchdog dog("Read with a journal naming " + named.toStdString());
                editor->findChild<QAction*>(QStringLiteral("tbReadPara"))->trigger();
                ASSERT_TRUE(waitUntil([this] { return !prompts.shown.empty() || bLoadDone || bLoadFail; }));
            }
            EXPECT_TRUE(QFileInfo::exists(victim)) << "a file outside the program was deleted";
            EXPECT_FALSE(bLoadDone);
            ASSERT_FALSE(prompts.shown.empty());
            // The journal path in the message is the one beside the canonical file. In the linked
            // case that is inside the other folder.
            const QString journal = QFileInfo(file).canonicalFilePath() + QStringLiteral("-journal");
            EXPECT_TRUE(prompts.lastText().contains(QDir::toNativeSeparators(journal) +
                                                    QStringLiteral(": the journal names another file")))
                << prompts.lastText().toStdString();
            // The journal is removed so the success check after this loop starts from a clean
            // file.
            QFile::remove(file + QStringLiteral("-journal"));
            settle();
        }
        bLoadDone = bLoadFail = false;
        readAll();
        EXPECT_TRUE(boxShown("Read from Driver OK !"));
        // The link stays a link: the database was opened where it lies.
        EXPECT_EQ(QFileInfo(db).isSymLink(), linked);
    }
}

TEST_F(EditorFx, IconsFollowTheAttributesOnlyWhileEditingIsAllowedAndHelpOpensThePage)
{
    readAll();
    QTableView* view = editor->pageView(0);
    view->resize(800, 400);
    auto iconPixel = [&](int no) {
        // The pixel is read three pixels into the top-left of the read-only column's cell.
        const QRect r = view->visualRect(editor->groupModel(0)->index(rowOf(0, no), kColReadOnly));
        return view->viewport()->grab().toImage().pixelColor(r.topLeft() + QPoint(3, 3));
    };
    EXPECT_EQ(iconPixel(2), QColor(128, 128, 128));  // P0-02 read only
    EXPECT_NE(iconPixel(3), QColor(128, 128, 128));  // P0-03 writable
    // With editing off, even a read-only parameter shows no grey icon.
    bParaEditable = false;
    EXPECT_NE(iconPixel(2), QColor(128, 128, 128));
    bParaEditable = true;

    QString page;
    // The second editor hook receives the help page name. Its text follows the form
    // "p<group>-<two-digit number>.htm".
    SetParaEditorHooks({{}, [&](const QString& p) { page = p; }, {}, {}});
    QTableView* g2 = editor->pageView(2);
    emit g2->doubleClicked(editor->groupModel(2)->index(rowOf(2, 5), kColDesc));
    EXPECT_EQ(page, "p2-05.htm");
    // The hooks are reset so no later test calls into this test's local page variable.
    SetParaEditorHooks({});
    EXPECT_EQ(Get_KpdFileText(ModelInfo{{}, {'A', '7', 0}, 1, 3}), "BL03 - A7");
}

TEST_F(EditorFx, HintAndCursorFollowTheColumnsWhereverTheyLie)
{
    readAll();
    editor->show();
    editor->pages()->setCurrentIndex(1);
    QTableView* view = editor->pageView(1);
    QWidget* port = view->viewport();
    // Sends a plain mouse move to the viewport at (x, 5) and returns the cursor and hint that
    // result.
    auto hover = [&](int x) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 5), port->mapToGlobal(QPointF(x, 5)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &move);
        return std::make_pair(port->cursor().shape(), port->toolTip());
    };
    struct Zone {
        int column;
        Qt::CursorShape cursor;
        const char* hint;
    };
    const Zone zones[] = {{kColKey, Qt::ArrowCursor, ""},          {kColReadOnly, Qt::ArrowCursor, ""},
                          {kColCode, Qt::SizeAllCursor, "Re-read paramete"}, {kColValue, Qt::IBeamCursor, "Edit Parameter"},
                          {kColMark, Qt::ArrowCursor, ""},         {kColDef, Qt::ArrowCursor, ""},
                          {kColDesc, Qt::WhatsThisCursor, "Get Help"}};
    // Wide enough for every column, then so narrow that the description is reached by scrolling.
    for (int width : {900, 300}) {
        editor->resize(width, 400);
        QCoreApplication::processEvents();
        // Scrolled fully right, so at the narrow width the description column comes into view.
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
        for (const Zone& z : zones) {
            const int left = view->columnViewportPosition(z.column);
            const int right = left + view->columnWidth(z.column) - 1;
            // Columns outside the viewport after scrolling cannot be hovered, so they are skipped.
            if (right < 0 || left >= port->width())
                continue;
            SCOPED_TRACE(testing::Message() << "width " << width << " column " << z.column);
            // Both the first and the last visible pixel of the column are hovered. The hit test
            // must follow each column's position after resizing and scrolling.
            for (int x : {std::max(left, 0), std::min(right, port->width() - 1)}) {
                const auto [cursor, hint] = hover(x);
                EXPECT_EQ(cursor, z.cursor) << x;
                EXPECT_EQ(hint, z.hint) << x;
            }
        }
    }
    // The narrow pass did scroll, so the columns really moved.
    EXPECT_GT(view->horizontalScrollBar()->value(), 0);
}

TEST_F(EditorFx, ConfigurationFromTheDriveIsStoredAndFilesMustBeParameterFiles)
{
    prompts.answers = {0x4000 /* Yes: reload the version the table has */};
    editor->tbConfigClick();
    ASSERT_TRUE(waitUntil([&] { return boxShown("Read Configurations OK !"); })) << prompts.lastText().toStdString();
    settle();
    // The first box was the reload question, answered Yes.
    EXPECT_EQ(prompts.shown.front().text, "Config of this Version already Existed ! Reload Config ?");
    EXPECT_EQ(editor->pageCount(), 5);

    // The next choice takes the configuration from a file instead of the drive.
    configSource = 1;
    QFile txt(folder.filePath("cfg.txt"));
    ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
    txt.close();
    prompts.fileNames = {txt.fileName()};
    editor->tbConfigClick();
    // A file that is not a .par file is refused and the pages stay.
    EXPECT_EQ(prompts.lastText(), "The Parameter Configuration only exists in (*.par) files!");
    EXPECT_EQ(editor->pageCount(), 5);

    // A .PAR file in capitals is taken; answering No to the reload leaves everything.
    ASSERT_TRUE(QFile::copy(kBin + "/" + demo::kSampleFile, folder.filePath("SAMPLE.PAR")));
    prompts.fileNames = {folder.filePath("SAMPLE.PAR")};
    prompts.shown.clear();
    prompts.answers = {0x10000 /* No */};
    editor->tbConfigClick();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.lastText(), "Config of this Version already Existed ! Reload Config ?");
    // After answering No, no command runs.
    EXPECT_FALSE(thread.isBusy());
}

TEST_F(EditorFx, FirstQuietReadShowsNoBox)
{
    bQuietLoad = true;
    readAll();
    EXPECT_FALSE(boxShown("Read from Driver OK !"));
    // The quiet flag lasts for one read only and is cleared afterwards.
    EXPECT_FALSE(bQuietLoad);
}

TEST_F(EditorFx, ValueEntriesAreCheckedAgainstTheLimitsWithTheExactTexts)
{
    readAll();
    struct Case {
        int g, no;
        const char* entry;
        const char* message;  // empty: accepted
        int raw;
    };
    // The cases run in order on the same records. A refused entry keeps the value before it: 2500
    // for P1-55 until "4500" is taken, and 0x1F for P2-05 when "0x1G" is refused.
    const Case cases[] = {
        {1, 55, "5000", "Value Exceeds Min or Max Limit !\n\nMax Value is : 4500", 2500},
        {1, 55, "-5", "Value Exceeds Min or Max Limit !\n\nMin Value is : 0", 2500},
        {1, 55, "abc", "'abc' is not a valid integer value", 2500},
        {1, 55, "4500", "", 4500},
        {1, 5, "-5000", "", -5000},
        {1, 18, "15", "", 15},  // raw entry even with a decimal position
        {2, 5, "1F", "", 0x1F},  // hexadecimal
        {2, 5, "0x1F", "", 0x1F},
        {2, 5, "0x1G", "'0x1G' is not a valid integer value", 0x1F},
    };
    for (const Case& c : cases) {
        prompts.shown.clear();
        const int i = rowOf(c.g, c.no);
        // false defers the write: the value is only stored and marked.
        const bool ok = editor->SetParaValue(c.g, i, false, c.entry);
        // An entry is accepted exactly when no message is expected.
        EXPECT_EQ(ok, *c.message == 0) << c.entry;
        EXPECT_EQ(prompts.lastText(), c.message) << c.entry;
        EXPECT_EQ(pParaInfo[c.g][std::size_t(i)].Get_Val(), c.raw) << c.entry;
        if (ok) {
            EXPECT_EQ(cell(c.g, c.no, kColMark), "*");
        }
    }
}

TEST_F(EditorFx, EnterWritesOneValueAndReadOnlyParametersTakeNothing)
{
    readAll();
    const int row = rowOf(1, 34);
    // The selection call takes rowOf + 1, as every call in this file does.
    editor->GridSelectCell(1, kColValue, row + 1);
    QLineEdit* edit = editor->valueEdit();
    ASSERT_TRUE(edit && !edit->isHidden());
    EXPECT_EQ(edit->text(), "150");
    edit->setText("321");
    // The editor acts on the release of Return, so a release event is sent.
    QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &enter);
    EXPECT_EQ(cell(1, 34, kColMark), "*");  // until the worker confirms
    // The mark clears once the worker has written the value.
    ASSERT_TRUE(waitUntil([&] { return cell(1, 34, kColMark).isEmpty(); }));
    settle();
    EXPECT_EQ(driveValue(1, 34), 321);
    // The modify flag is cleared after a successful write.
    EXPECT_FALSE(pParaInfo[1][std::size_t(row)].Is_Modify());

    // P0-02 is read only: Enter stores and writes nothing.
    const int ro = rowOf(0, 2);
    editor->GridSelectCell(0, kColValue, ro + 1);
    // The value editor of a read-only parameter is itself read only.
    ASSERT_TRUE(editor->valueEdit()->isReadOnly());
    editor->valueEdit()->setText("5");
    QCoreApplication::sendEvent(editor->valueEdit(), &enter);
    settle();
    EXPECT_EQ(pParaInfo[0][std::size_t(ro)].Get_Val(), 16);  // the demo drive's motor code
    EXPECT_EQ(cell(0, 2, kColMark), "");
    EXPECT_EQ(driveValue(0, 2), 16);
}

// Like the program's message box: showing it takes the keyboard focus from the value editor.
struct FocusTakingPrompter final : Prompter {
    std::vector<QString> texts;
    Prompter* before = nullptr;

    // Installs itself for its lifetime and puts the previous prompter back when destroyed, so it
    // must not outlive that one.
    explicit FocusTakingPrompter(Prompter* previous) : before(previous) { setPrompter(this); }
    ~FocusTakingPrompter() override { setPrompter(before); }
    int message(QWidget*, const QString&, const QString& text, Icon, int, int defaultButton) override
    {
        texts.push_back(text);
        // Clears the focus as a real box would, so leaving the editor by focus loss is exercised
        // too.
        if (QWidget* w = QApplication::focusWidget())
            w->clearFocus();
        // The default button is returned without running any dialog.
        return defaultButton;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

TEST_F(EditorFx, TheEditorStartsFromTheRawValueSoEnterOnAScaledValueKeepsIt)
{
    readAll();
    EXPECT_EQ(cell(2, 3, kColValue), "0.8");  // raw 80 with two decimals
    editor->GridSelectCell(2, kColValue, rowOf(2, 3) + 1);
    QLineEdit* edit = editor->valueEdit();
    ASSERT_TRUE(edit && !edit->isHidden());
    // The editor starts from the raw word 80, not the scaled "0.8". Enter with no change therefore
    // writes 80 back, with no box.
    EXPECT_EQ(edit->text(), "80");
    prompts.shown.clear();
    QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &enter);
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return cell(2, 3, kColMark).isEmpty(); }));
    settle();
    EXPECT_EQ(pParaInfo[2][std::size_t(rowOf(2, 3))].Get_Val(), 80);
    EXPECT_EQ(driveValue(2, 3), 80);

    // A hexadecimal parameter starts from the text its entry takes.
    editor->GridSelectCell(2, kColValue, rowOf(2, 5) + 1);
    ASSERT_TRUE(pParaInfo[2][std::size_t(rowOf(2, 5))].Is_Hex());
    // Parsed as hexadecimal, the editor's starting text gives the record's current value.
    EXPECT_EQ(Parse_Para_Entry(editor->valueEdit()->text(), true), pParaInfo[2][std::size_t(rowOf(2, 5))].Get_Val());
}

// A refused entry, left by Enter or by an arrow key, is told once and leaves the value kept in the
// workspace and the drive in the grid and in the editor.
TEST_F(EditorFx, ARefusedEntryIsToldOnceAndTheKeptValueShowsAgain)
{
    readAll();
    editor->show();
    // The window must be active for the edit box to receive keyboard focus.
    QApplication::setActiveWindow(editor.get());
    ASSERT_TRUE(waitUntil([&] { return editor->isActiveWindow(); }));
    struct Case {
        const char* entry;
        Qt::Key leaveBy;
        const char* told;
    };
    const Case cases[] = {
        {"abc", Qt::Key_Return, "'abc' is not a valid integer value"},
        {"abc", Qt::Key_Down, "'abc' is not a valid integer value"},
        {"5000", Qt::Key_Return, "Value Exceeds Min or Max Limit !\n\nMax Value is : 4500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " left by key " + std::to_string(c.leaveBy));
        // A new prompter for each case, so texts holds only this case's boxes.
        FocusTakingPrompter boxes(&prompts);
        editor->pages()->setCurrentIndex(1);  // the user edits on the page in view
        editor->GridSelectCell(1, kColValue, rowOf(1, 55) + 1);
        QLineEdit* edit = editor->valueEdit();
        edit->setFocus();
        ASSERT_TRUE(waitUntil([&] { return edit->hasFocus(); }));
        edit->setText(c.entry);
        // A typed key marks the entry as edited before it is left.
        QKeyEvent typed(QEvent::KeyRelease, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
        QCoreApplication::sendEvent(edit, &typed);
        // Pressed and released, as a keyboard sends it: the editor takes an arrow when it is pressed.
        QKeyEvent press(QEvent::KeyPress, c.leaveBy, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &press);
        QKeyEvent leave(QEvent::KeyRelease, c.leaveBy, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &leave);
        for (int i = 0; i < 20; ++i)
            pump();
        // Exactly one box, even though the key and the lost focus both end the edit.
        EXPECT_EQ(boxes.texts, std::vector<QString>{QString::fromLatin1(c.told)});
        // The grid, the editor, the workspace and the drive all still show the kept 2500.
        EXPECT_EQ(cell(1, 55, kColValue), "2500");
        EXPECT_EQ(cell(1, 55, kColMark), "");
        EXPECT_EQ(edit->text(), "2500");
        EXPECT_EQ(pParaInfo[1][std::size_t(rowOf(1, 55))].Get_Val(), 2500);
        settle();
        EXPECT_EQ(driveValue(1, 55), 2500);
    }
}

// The read opens P2-08 with the unlock codes; what it shows and saves is the closing code, never an
// unlock code, with or without the hidden parameters.
TEST_F(EditorFx, P208ShowsAndSavesTheClosingCodeNeverAnUnlockCode)
{
    const DriveCodes codes = *LoadDriveCodes(kBin);
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden parameters shown" : "hidden parameters not shown");
        GodMode.Set_Hidden(hidden);
        bLoadDone = false;
        readAll();
        // The P2-08 record after the read. Its original word must be the closing code.
        const CParaInfo& r = pParaInfo[2][std::size_t(rowOf(2, 8))];
        EXPECT_EQ(r.Get_orgVal(), codes.closing);
        EXPECT_EQ(cell(2, 8, kColValue), QString::asprintf("0x%04X", codes.closing));
        // Each unlock code is searched in hexadecimal and decimal form in every column of the row.
        for (std::uint16_t unlock : {codes.firstUnlock, codes.secondUnlock})
            for (const QString& text : {QString::asprintf("%04X", unlock), QString::number(unlock)})
                for (int c = 0; c < kParaGridColumns; ++c)
                    EXPECT_FALSE(cell(2, 8, c).contains(text, Qt::CaseInsensitive)) << c;
    }
    GodMode.Set_Hidden(false);

    // The saved files hold the closing code as well.
    const QString txt = folder.filePath("set.txt");
    prompts.fileNames = {txt};
    editor->tbSaveClick();
    ASSERT_EQ(prompts.lastText(), "Parameter File Save OK !");
    QFile f(txt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // QByteArray::number prints hexadecimal in lowercase, so both sides are uppercased before
    // searching.
    EXPECT_FALSE(text.toUpper().contains(QByteArray::number(codes.secondUnlock, 16).toUpper()));
    EXPECT_FALSE(text.toUpper().contains(QByteArray::number(codes.firstUnlock, 16).toUpper()));

    // A re-read of P2-08 alone and a compare with the drive show no unlock code either.
    lines.clear();
    compareKind = 1;
    editor->tbCmpaParaClick();
    ASSERT_TRUE(waitUntil([&] { return boxShown("Parameters Compare Finished !"); }));
    settle();
    // No message line of the compare may show an unlock code in either form.
    for (const QString& l : lines)
        for (std::uint16_t unlock : {codes.firstUnlock, codes.secondUnlock})
            EXPECT_FALSE(l.contains(QString::asprintf("%04X", unlock)) || l.contains(QString::number(unlock)))
                << l.toStdString();
    drive.waitIdle(1000);
    // Selecting the code cell re-reads this one parameter from the drive.
    editor->GridSelectCell(2, kColCode, rowOf(2, 8) + 1);
    ASSERT_TRUE(waitUntil([&] { return cell(2, 8, kColMark).isEmpty(); }));
    settle();
    EXPECT_EQ(pParaInfo[2][std::size_t(rowOf(2, 8))].Get_orgVal(), codes.closing);
}

TEST_F(EditorFx, WriteRequestedWhileTheWorkerIsBusyIsRefusedAndStaysMarked)
{
    readAll();
    // Each drive answer takes 300 ms, so the worker stays busy long enough for the write request
    // to arrive.
    drive.setTurnaround(300);  // a slow drive keeps the re-read busy
    // A re-read of P1-34 is started straight on the worker.
    thread.SetPara(1, rowOf(1, 34));
    thread.SetCmd(10);
    thread.Start();
    ASSERT_TRUE(waitUntil([&] { return thread.isBusy(); }));
    prompts.shown.clear();
    // true asks for an immediate write, which the busy worker cannot take.
    EXPECT_FALSE(editor->SetParaValue(1, rowOf(1, 34), true, "777"));
    EXPECT_EQ(prompts.lastText(), "Thread not Response !");
    // The refused value stays marked as changed.
    EXPECT_EQ(cell(1, 34, kColMark), "*");
    drive.setTurnaround(0);
    settle();
    // The drive never received 777.
    EXPECT_NE(driveValue(1, 34), 777);
}

TEST_F(EditorFx, WriteChangedThenAllClearsMarksAndSkipsExcludedRecords)
{
    readAll();
    ASSERT_TRUE(editor->SetParaValue(1, rowOf(1, 4), false, "444"));
    // Mode 0 writes only the marked parameters.
    writeMode = 0;
    editor->tbWriteParaClick();
    ASSERT_TRUE(waitUntil([&] { return boxShown("Write Parameters to Device OK !"); }));
    settle();
    EXPECT_EQ(driveValue(1, 4), 444);
    EXPECT_EQ(cell(1, 4, kColMark), "");

    // Servo on: writing all is refused before anything is marked.
    drive.setServoOn(true);
    writeMode = 1;
    prompts.shown.clear();
    editor->tbWriteParaClick();
    EXPECT_EQ(prompts.lastText(), "Servo is ON now! Please set Servo off!");
    // Nothing was marked, because the servo check comes first.
    EXPECT_EQ(cell(1, 2, kColMark), "");
    drive.setServoOn(false);

    // P3-04 is excluded from writing all: its workspace value never reaches the drive.
    pParaInfo[3][std::size_t(rowOf(3, 4))].Set_Val(99);
    pParaInfo[1][std::size_t(rowOf(1, 6))].Set_Val(123);
    prompts.shown.clear();
    editor->tbWriteParaClick();
    ASSERT_TRUE(waitUntil([&] { return boxShown("Write Parameters to Device OK !"); }));
    settle();
    EXPECT_EQ(driveValue(1, 6), 123);
    // P3-04 keeps the drive's 5 despite the 99 in the workspace.
    EXPECT_EQ(driveValue(3, 4), 5);
    EXPECT_EQ(cell(1, 6, kColMark), "");
}

TEST_F(EditorFx, CompareListsDifferencesOnTheComparePageAndInTheMessages)
{
    readAll();
    // The workspace now holds 2000 while the drive keeps 2500.
    pParaInfo[1][std::size_t(rowOf(1, 55))].Set_Val(2000);
    compareKind = 1;
    editor->tbCmpaParaClick();
    ASSERT_TRUE(waitUntil([&] { return boxShown("Parameters Compare Finished !"); }));
    settle();
    ParaGridModel* cmp = editor->compareModel();
    ASSERT_NE(cmp, nullptr);
    EXPECT_EQ(editor->pageCount(), 6);
    EXPECT_EQ(editor->pages()->tabText(5), "Compare Result");
    ASSERT_EQ(cmp->rowCount(), 2);  // one difference and the empty last row
    EXPECT_EQ(cmp->text(0, kColKey), "P1 - 55");
    EXPECT_EQ(cmp->text(0, kColMark), "$");
    // The difference is also marked "$" on its group page, while equal parameters stay unmarked.
    EXPECT_EQ(cell(1, 55, kColMark), "$");
    EXPECT_EQ(cell(1, 3, kColMark), "");
    // Each line gives workspace and drive values right-aligned in eight characters: "    2000"
    // against "    2500".
    EXPECT_TRUE(lines.contains("P1 - 55 =     2000 <==>     2500"));
    EXPECT_FALSE(lines.contains("All Parameters are Equal !"));
    // The second message line gives the version.
    EXPECT_EQ(lines.at(1), "Version is : V1.012");
    // The result is on the message page, so the page is shown, maroon and wide enough.
    EXPECT_TRUE(msgPanel.isVisible());
    EXPECT_EQ(msgPanel.width(), 300);
    EXPECT_EQ(msgColour, QColor(0x80, 0, 0));
    // Each difference gets its framed value; the empty row kept for the next one has no frame.
    QTableView* cmpView = editor->pageView(5);
    cmpView->resize(800, 200);
    const QImage shot = cmpView->viewport()->grab().toImage();
    auto frameLeft = [&](int row) {
        const QRect r = cmpView->visualRect(cmp->index(row, kColValue));
        // The pixel at the left edge of the value cell, at its vertical centre, is the frame
        // colour.
        return shot.pixelColor(r.left(), r.center().y());
    };
    EXPECT_EQ(frameLeft(0), QColor(0, 0, 255));
    EXPECT_NE(frameLeft(1), QColor(0, 0, 255));

    // Against the defaults: every value that differs from its default, marked "#".
    compareKind = 0;
    prompts.shown.clear();
    editor->tbCmpaParaClick();
    ASSERT_TRUE(waitUntil([&] { return boxShown("Parameters Compare Finished !"); }));
    settle();
    EXPECT_EQ(editor->pageCount(), 6);
    // Marked "#" because the value differs from its default.
    EXPECT_EQ(cell(1, 34, kColMark), "#");  // 150 against the default 100 of 1012
    EXPECT_TRUE(lines.contains("P1 - 34 =      150 <==>      100"));
}

TEST_F(EditorFx, ResetIsAlwaysToldThenTheReconnectionsOwnResult)
{
    const QString reset = "All Parameters of Drive have been Reset !\n\nMatch PC's Comm setting to Drv automatically !";
    // The simulated drive's link settings after a reset, which the reconnection must find.
    drive.setLink(1, 3, 0);  // the drive's settings after a reset
    // The reset message is always shown first, then the reconnection runs. It succeeds here at
    // baud index 3.
    editor->OnParaThreadMsg(kParaDriveReset, 0);
    EXPECT_TRUE(bOnLine);
    EXPECT_EQ(nBaud, 3);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.lastText(), reset);

    // Settings the reconnection does not try, so it fails: the port closes and a second box
    // follows.
    drive.setLink(1, 1, 0);  // no answer at the reset settings
    prompts.shown.clear();
    editor->OnParaThreadMsg(kParaDriveReset, 0);
    EXPECT_FALSE(bOnLine);
    EXPECT_FALSE(DriveComm.IsOpen());
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].text, reset);
    EXPECT_TRUE(prompts.shown[1].text.startsWith("Reset Parameters Of Drive Failed!\n"));
}

TEST_F(EditorFx, CommChangeAnsweredNoKeepsThePortAndYesReconnects)
{
    prompts.answers = {0x10000 /* No */};
    // The worker reports new link settings. Answered No, the old baud and the open port are kept.
    editor->OnParaThreadMsg(kParaLinkWritten, Para_Msg_NoValue(1, 2));
    EXPECT_EQ(nBaud, 1);
    EXPECT_TRUE(DriveComm.IsOpen());
    drive.setLink(1, 2, 0);
    prompts.answers = {0x4000 /* Yes */};
    // Answered Yes, the editor reconnects at the new baud after the drive has moved to it.
    editor->OnParaThreadMsg(kParaLinkWritten, Para_Msg_NoValue(1, 2));
    EXPECT_EQ(nBaud, 2);
    EXPECT_TRUE(bOnLine);
}

TEST_F(EditorFx, WorkerMessagesFormatRowsAndRefuseBadGroupAnnouncements)
{
    nParaVer = 1012;
    // A code 2 for a group that is not the next page, or with a count out of bounds, makes nothing.
    editor->OnParaThreadMsg(kParaGroupBegins, Para_Msg_Pos(3, 4));
    // A count of 300 exceeds the 256 records a group may hold.
    editor->OnParaThreadMsg(kParaGroupBegins, Para_Msg_Pos(0, 300));
    EXPECT_EQ(editor->pageCount(), 0);
    // Group 0 is the next page, and a count of 2 makes that page with two slots.
    editor->OnParaThreadMsg(kParaGroupBegins, Para_Msg_Pos(0, 2));
    ASSERT_EQ(editor->pageCount(), 1);
    ASSERT_EQ(pParaInfo[0].size(), 2u);
    CParaInfo& r = pParaInfo[0][0];
    ConfBlock conf{};
    conf[kConfMax] = 1000;
    conf[kConfAttr708] = 0x0200;  // two decimals
    r.Set_Config(conf);
    r.Set_Idx(0, 7);
    r.Set_Val(15);
    // The configured message fills row 0's texts, and the value message refreshes its value cell.
    editor->OnParaThreadMsg(kParaConfigured, Para_Msg_Pos(0, 0));
    editor->OnParaThreadMsg(kParaValueSet, Para_Msg_Pos(0, 0));
    EXPECT_EQ(editor->groupModel(0)->text(0, kColKey), "P0 - 07");
    // The raw 15 with two decimals shows as 0.15.
    EXPECT_EQ(editor->groupModel(0)->text(0, kColValue), "0.15");
    r.Set_Val(100);
    editor->OnParaThreadMsg(kParaValueSet, Para_Msg_Pos(0, 0));
    // 100 with two decimals shows as "1", with no trailing zeros.
    EXPECT_EQ(editor->groupModel(0)->text(0, kColValue), "1");
    // A record index beyond the group is ignored.
    editor->OnParaThreadMsg(kParaValueSet, Para_Msg_Pos(0, 9));
}

TEST_F(EditorFx, ClosingDuringALoadStopsTheWorkerAndDropsItsMessages)
{
    bParaOpen = true;
    editor->tbReadParaClick();
    // Once a second page exists, the worker is mid-load.
    ASSERT_TRUE(waitUntil([&] { return editor->pageCount() >= 2; }));
    editor->close();
    // Closing stops the worker at once, clears the open flag and releases every port lock.
    EXPECT_FALSE(thread.isBusy());
    EXPECT_FALSE(bParaOpen);
    EXPECT_EQ(nComLockCount, 0);
    editor.reset();
    // Lets any message still queued by the stopped worker arrive after the editor is gone.
    for (int i = 0; i < 50; ++i)
        pump();
    // A new editor starts clean and can read at once.
    editor = makeEditor();
    bLoadDone = false;
    readAll();
    EXPECT_EQ(editor->pageCount(), 5);
}

TEST_F(EditorFx, RemovingThePagesReleasesTheRecordsButClosingKeepsThem)
{
    readAll();
    ASSERT_EQ(nGroupNo, 5);
    editor->close();
    EXPECT_EQ(nGroupNo, 5);  // the workspace outlives the window
    EXPECT_FALSE(pParaInfo[1].empty());

    editor.reset();
    editor = makeEditor();
    bLoadDone = false;
    readAll();
    // A version the table does not know: the read empties the workspace before it refuses.
    drive.image().write(0x0000, 999);
    editor->tbReadParaClick();
    EXPECT_TRUE(boxShown("Config of this Version is NOT Existed ! Read Abort !\n\nPress Config to Load ..."));
    EXPECT_EQ(editor->pageCount(), 0);
    EXPECT_EQ(nGroupNo, 0);
    EXPECT_EQ(nVisibleGroupNo, 0);
    // Every group of the workspace is empty and has a count of 0, not only the ones the read had
    // filled.
    for (int g = 0; g < kMaxParaGroups; ++g) {
        EXPECT_TRUE(pParaInfo[g].empty()) << "P" << g;
        EXPECT_EQ(nGroupCap[g], 0) << "P" << g;
    }
}

TEST_F(EditorFx, ALanguageChangeRenewsTheDescriptionsOnlyOnceTheWorkerIsIdle)
{
    struct Restore {
        torvel::IniFile* captions;
        int lang;
        ~Restore()
        {
            delete CaptionIni.exchange(captions);
            nLangSW = lang;
        }
    } restore{CaptionIni.exchange(new torvel::IniFile(kBin + "/" + demo::kCaptionFile)), nLangSW.load()};
    nLangSW = 0;
    readAll();
    ASSERT_FALSE(cell(1, 2, kColDesc).isEmpty());
    // The language switch runs the active window's activation again.
    auto activate = [&] { FormActivation::of(editor.get())->rerun(); };
    // A new read: once its second group is announced the worker waits for the editor, mid-load.
    bLoadDone = false;
    editor->tbReadParaClick();
    ASSERT_TRUE(waitUntil([&] { return editor->pageCount() >= 2; }));
    ASSERT_TRUE(thread.isBusy());
    // A marker text shows whether the descriptions get renewed.
    editor->groupModel(0)->setText(0, kColDesc, QStringLiteral("old language"));
    nLangSW = 1;
    // The activation rerun during the load leaves the descriptions alone.
    activate();
    EXPECT_EQ(editor->groupModel(0)->text(0, kColDesc), "old language");  // records untouched
    ASSERT_TRUE(waitUntil([] { return bLoadDone || bLoadFail; }));
    settle();
    // Once idle, the rerun renews each description from GetParaCaption in the new language.
    activate();
    EXPECT_EQ(editor->groupModel(0)->text(0, kColDesc), GetParaCaption(0, pParaInfo[0][0].Para_No, QString()));
    EXPECT_EQ(cell(1, 2, kColDesc), GetParaCaption(1, 2, QString()));
}

TEST_F(EditorFx, SampleConfigurationFromTheMenu)
{
    editor.reset();
    bParaFromMenu = true;
    editor = makeEditor();
    // No sample file is in the folder, so status pane 3 reports it, text as shown.
    EXPECT_EQ(editor->statusText(3), "Sameple Configure File Not Exist!");
    EXPECT_FALSE(bParaFromMenu);
    EXPECT_EQ(editor->pageCount(), 0);
}

TEST_F(EditorFx, SampleLayoutIsShownAndStoredOnlyForAVersionTheTableLacks)
{
    ASSERT_TRUE(QFile::copy(kBin + "/" + demo::kSampleFile, folder.filePath(demo::kSampleFile)));
    const QString db = torvel::resolveDbAlias(folder.path(), QStringLiteral("Torvel_B"));
    // Rewrites version 1012 from the given rows, with P1-2's maximum replaced. An empty row list
    // leaves the version with no rows.
    auto storeRows = [&](const std::vector<torvel::ParaCfgRow>& rows, int changedMax) {
        std::vector<CParaInfo> records;
        for (const auto& r : rows) {
            CParaInfo p;
            ConfBlock conf = r.conf;
            if (r.group == 1 && r.number == 2)
                conf[kConfMax] = std::uint16_t(changedMax);
            p.Set_Config(conf);
            p.Set_Idx(r.group, r.number);
            records.push_back(p);
        }
        torvel::ParaCfgTable t(db);
        return t.open() && t.storeVersion(1012, records);
    };
    // P1-2's stored maximum, or −1 when the table will not open and −2 when the row is absent.
    auto storedMax = [&]() -> int {
        torvel::ParaCfgTable t(db);
        if (!t.open())
            return -1;
        const auto rows = t.readVersion(1012);
        for (const auto& r : rows.value_or(std::vector<torvel::ParaCfgRow>{}))
            if (r.group == 1 && r.number == 2)
                return r.conf[kConfMax];
        return -2;
    };
    std::vector<torvel::ParaCfgRow> delivered;
    {
        torvel::ParaCfgTable t(db);
        ASSERT_TRUE(t.open());
        delivered = t.readVersion(1012).value();
        ASSERT_FALSE(delivered.empty());
    }
    // The delivered table's maximum for P1-2, which the sample's layout carries as well.
    const int sampleMax = storedMax();
    // The table's own rows for the version differ from the sample's: they must stay.
    ASSERT_TRUE(storeRows(delivered, sampleMax - 1));
    auto open = [&] {
        editor.reset();
        bParaFromMenu = true;
        editor = makeEditor();
        settle();
    };
    open();
    // An empty status pane means the sample file was found.
    EXPECT_EQ(editor->statusText(3), "");
    EXPECT_EQ(editor->pageCount(), 5);  // the sample's layout is in the editor
    EXPECT_EQ(cell(1, 55, kColKey), "P1 - 55");
    // The table already held version 1012, so its own differing row was kept.
    EXPECT_EQ(storedMax(), sampleMax - 1);
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();

    // Without the version in the table, the sample's rows are stored.
    ASSERT_TRUE(storeRows({}, 0));
    // −2 confirms that version 1012 now has no rows.
    ASSERT_EQ(storedMax(), -2);
    open();
    EXPECT_EQ(editor->pageCount(), 5);
    // The sample's rows were stored, bringing back the delivered maximum.
    EXPECT_EQ(storedMax(), sampleMax);
}

TEST_F(EditorFx, SaveAndOpenAParameterFileGivesTheValuesBack)
{
    editor->tbSaveClick();
    // Before any read, the workspace is empty and there is nothing to save.
    EXPECT_EQ(prompts.lastText(), "No Parameters can be Saved !");
    readAll();
    const QString par = folder.filePath("set.PAR");
    pParaInfo[1][std::size_t(rowOf(1, 34))].Set_Val(1234);
    prompts.fileNames = {par};
    editor->tbSaveClick();
    EXPECT_EQ(prompts.lastText(), "Parameter File Save OK !");
    // The saved file's path is shown in the window title.
    EXPECT_EQ(editor->windowTitle(), "Torvel-B Parameters List : " + par);

    // Overwrite refused: the file stays as it was.
    const auto size = QFileInfo(par).size();
    prompts.fileNames = {par};
    prompts.answers = {0x10000 /* No */};
    prompts.shown.clear();
    editor->tbSaveClick();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "File Existed, Overwrite it ?");
    EXPECT_EQ(QFileInfo(par).size(), size);

    prompts.fileNames = {folder.filePath("set.xyz")};
    editor->tbSaveClick();
    EXPECT_EQ(prompts.lastText(), "Don't support this file format!");
    // An unknown extension is refused and nothing is written.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("set.xyz")));

    // The value is changed so the open has something to restore.
    pParaInfo[1][std::size_t(rowOf(1, 34))].Set_Val(1);
    bLoadDone = false;
    prompts.fileNames = {par};
    editor->tbOpenClick();
    ASSERT_TRUE(waitUntil([] { return bLoadDone || bLoadFail; }));
    settle();
    EXPECT_FALSE(bLoadFail) << prompts.lastText().toStdString();
    EXPECT_TRUE(boxShown("Read from Para File OK !"));
    EXPECT_EQ(pParaInfo[1][std::size_t(rowOf(1, 34))].Get_Val(), 1234);
    EXPECT_EQ(cell(1, 34, kColValue), "1234");
    EXPECT_EQ(editor->windowTitle(), "Torvel-B Parameters List : " + par);
}

TEST_F(EditorFx, OpenRefusesMissingFilesUnknownKindsAndForeignDevices)
{
    prompts.fileNames = {folder.filePath("none.par")};
    editor->tbOpenClick();
    ASSERT_GE(prompts.shown.size(), 2u);
    // A missing file gives two boxes in this order and sets the fail flag.
    EXPECT_EQ(prompts.shown[0].text, "File not Exists !");
    EXPECT_EQ(prompts.shown[1].text, "Open file failed!");
    EXPECT_TRUE(bLoadFail);

    QFile other(folder.filePath("x.abc"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    prompts.shown.clear();
    prompts.fileNames = {other.fileName()};
    editor->tbOpenClick();
    EXPECT_EQ(prompts.lastText(), "Don't support this file format!");

    // A text file of another device asks first; No leaves the workspace alone.
    bLoadFail = false;
    readAll();
    QFile txt(folder.filePath("set.txt"));
    ASSERT_TRUE(editor->SetParaValue(1, rowOf(1, 4), false, "300"));
    ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
    txt.write("P0 - 00 , FWVER ,  1.012 , \r\n");
    txt.close();
    prompts.shown.clear();
    prompts.answers = {0x10000 /* No */};
    bLoadFail = false;
    // The drive's check on the file is answered No, so the open returns false and the pages stay.
    EXPECT_FALSE(editor->OpenTextParaFile(txt.fileName()));
    EXPECT_TRUE(bLoadFail);
    EXPECT_EQ(editor->pageCount(), 5);
}

TEST_F(EditorFx, ExchangeFilesSavedAndOpenedAgainGiveTheValuesBack)
{
    readAll();
    int value = 1000;
    // Each format gets its own value, 1001, 1002 and 1003, so a file that gave back a neighbour's
    // value would fail.
    for (const char* name : {"set.txt", "set.docx", "set.xlsx"}) {
        const QString path = folder.filePath(name);
        pParaInfo[1][std::size_t(rowOf(1, 34))].Set_Val(std::uint16_t(++value));
        prompts.fileNames = {path};
        editor->tbSaveClick();
        ASSERT_EQ(prompts.lastText(), "Parameter File Save OK !") << name;
        pParaInfo[1][std::size_t(rowOf(1, 34))].Set_Val(1);
        prompts.fileNames = {path};
        prompts.shown.clear();
        bLoadDone = false;
        editor->tbOpenClick();
        ASSERT_TRUE(waitUntil([] { return bLoadDone || bLoadFail; })) << name;
        settle();
        EXPECT_EQ(editor->windowTitle(), "Torvel-B Parameters List : " + path) << name;
        EXPECT_EQ(prompts.lastText(), "Read from Para File OK !") << name;
        EXPECT_EQ(editor->pageCount(), 5) << name;
        EXPECT_EQ(cell(1, 34, kColValue), QString::number(value)) << name;
    }
}

// A word file of one part whose comment ends in an end record's signature and some text: the zip
// library passes over that record and reads the package's own directory, and so the open reads the
// values.
TEST_F(EditorFx, AWordFileWhoseCommentEndsInAnEndRecordSignatureOpens)
{
    readAll();
    const QString saved = folder.filePath("set.docx");
    pParaInfo[1][std::size_t(rowOf(1, 34))].Set_Val(1357);
    prompts.fileNames = {saved};
    editor->tbSaveClick();
    ASSERT_EQ(prompts.lastText(), "Parameter File Save OK !");
    // Takes the document part out of the saved file to build a package of that part alone.
    const QByteArray document = zip_peek::part(saved, "word/document.xml");
    ASSERT_FALSE(document.isEmpty());
    const QString noted = folder.filePath("noted.docx");
    ASSERT_TRUE(zip_peek::write(noted, {{"word/document.xml", document}}));
    {
        QFile f(noted);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // A zip file ends with the end record's two-byte comment length, zero here.
        ASSERT_EQ(bytes.right(2), QByteArray(2, '\0'));  // no comment yet
        const QByteArray comment = "Checked by the service team. PK\x05\x06 Torvel-B settings";
        // The zero length is replaced by the comment's length in little-endian order, followed by
        // the comment itself.
        bytes = bytes.left(bytes.size() - 2) + zip_peek::littleEndian(std::uint64_t(comment.size()), 2) + comment;
        // The comment's signature is followed by 18 characters, so it sits 22 bytes before the
        // end. That is exactly where the end record of a file without a comment would start.
        ASSERT_EQ(bytes.mid(bytes.size() - 22, 4), QByteArray("PK\x05\x06"));
        ASSERT_TRUE(f.seek(0));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    pParaInfo[1][std::size_t(rowOf(1, 34))].Set_Val(1);
    prompts.fileNames = {noted};
    prompts.shown.clear();
    bLoadDone = false;
    editor->tbOpenClick();
    ASSERT_TRUE(waitUntil([] { return bLoadDone || bLoadFail; }));
    settle();
    EXPECT_FALSE(bLoadFail) << (prompts.shown.empty() ? std::string() : prompts.shown.front().text.toStdString());
    EXPECT_EQ(prompts.lastText(), "Read from Para File OK !");
    EXPECT_EQ(editor->windowTitle(), "Torvel-B Parameters List : " + noted);
    EXPECT_EQ(cell(1, 34, kColValue), "1357");
}

// Hand entry refuses a value outside the limits; an exchange file holding one is refused whole,
// naming each such value with its limits in the form the file shows them, and nothing is stored.
TEST_F(EditorFx, ExchangeFileValuesOutsideTheLimitsAreRefusedAndNamed)
{
    for (const char* name : {"far.txt", "far.docx", "far.xlsx"}) {
        SCOPED_TRACE(name);
        bLoadDone = false;
        bLoadFail = false;
        readAll();
        pParaInfo[1][std::size_t(rowOf(1, 55))].Set_Val(5000);  // maximum 4500
        pParaInfo[2][std::size_t(rowOf(2, 3))].Set_Val(2600);  // maximum 25 with two decimals
        pParaInfo[1][std::size_t(rowOf(1, 34))].Set_Val(321);   // within its limits
        const QString path = folder.filePath(name);
        prompts.fileNames = {path};
        // Saving does not check limits, so the file holds both out-of-range values.
        editor->tbSaveClick();
        ASSERT_EQ(prompts.lastText(), "Parameter File Save OK !");

        prompts.fileNames = {path};
        prompts.shown.clear();
        bLoadDone = false;
        bLoadFail = false;
        editor->tbOpenClick();
        ASSERT_TRUE(waitUntil([] { return bLoadDone || bLoadFail; }));
        settle();
        EXPECT_TRUE(bLoadFail);
        EXPECT_FALSE(boxShown("Read from Para File OK !"));
        const QString told = prompts.shown.empty() ? QString() : prompts.shown.front().text;
        EXPECT_TRUE(told.contains("P1-55 = 5000  (Min: 0, Max: 4500)")) << told.toStdString();
        // 2600 with two decimals shows as 26, against the maximum of 25.
        EXPECT_TRUE(told.contains("P2-03 = 26  (Min: 0, Max: 25)")) << told.toStdString();
        // A value within its limits is not named.
        EXPECT_FALSE(told.contains("P1-34")) << told.toStdString();
        // Nothing is stored, including the value within its limits, since the whole file is
        // refused.
        EXPECT_NE(pParaInfo[1][std::size_t(rowOf(1, 55))].Get_Val(), 5000);
        EXPECT_NE(pParaInfo[2][std::size_t(rowOf(2, 3))].Get_Val(), 2600);
        EXPECT_NE(pParaInfo[1][std::size_t(rowOf(1, 34))].Get_Val(), 321);
    }
}

// The shipped captions replace every placeholder of the editor and its option dialogs, in each
// language.
TEST_F(EditorFx, ShippedCaptionsNameTheEditorItsLegendAndItsDialogs)
{
    struct Restore {
        torvel::IniFile* captions;
        int lang;
        ~Restore()
        {
            delete CaptionIni.exchange(captions);
            nLangSW = lang;
        }
    } restore{CaptionIni.exchange(new torvel::IniFile(kBin + "/" + demo::kCaptionFile)), nLangSW.load()};
    // The title text expected in languages 0, 1 and 2.
    const char* titles[3] = {"Torvel-B Parameters List", "參數", "参数"};
    for (int lang = 0; lang < 3; ++lang) {
        SCOPED_TRACE(lang);
        nLangSW = lang;
        editor.reset();
        editor = makeEditor();
        EXPECT_TRUE(editor->windowTitle().contains(QString::fromUtf8(titles[lang]))) << editor->windowTitle().toStdString();
        for (int k = 1; k <= 4; ++k) {
            // The four legend labels start with R, S, P and M followed by " : ", and the caption
            // text comes after.
            const auto* legend = editor->findChild<QLabel*>(QStringLiteral("StaticText%1").arg(k));
            ASSERT_NE(legend, nullptr);
            EXPECT_TRUE(legend->text().startsWith(QString(QChar::fromLatin1("RSPM"[k - 1])) + " : "))
                << legend->text().toStdString();
            EXPECT_GT(legend->text().size(), 5);
        }
        // The texts never widen the window beyond the size it opens at.
        EXPECT_LE(editor->minimumSizeHint().width(), editor->sizeHint().width());
        // The dialogs are made after the language is set, so they take that language's captions.
        TParaCmpType_F compare;
        TParaConfig_F config;
        for (QDialog* d : {static_cast<QDialog*>(&compare), static_cast<QDialog*>(&config)}) {
            d->show();
            EXPECT_NE(d->windowTitle(), "Dialog") << d->objectName().toStdString();
            EXPECT_FALSE(d->windowTitle().isEmpty());
            d->hide();
        }
        if (lang == 0) {
            EXPECT_EQ(compare.windowTitle(), "Compare Parameters");
            EXPECT_EQ(config.windowTitle(), "Open Configurations");
        }
    }
}

TEST_F(EditorFx, PrintButtonsHandTheStagedRowsToTheOutput)
{
    readAll();
    std::vector<std::size_t> printed;
    // The output only counts the rows it receives, so no printer is used.
    editor->setPrintOutput([&](const torvel::ParaReport&, const std::vector<torvel::ParaListRow>& rows, const QString&,
                               const QString&) {
        printed.push_back(rows.size());
        return true;
    });
    editor->tbParaPrintClick();
    editor->tbParaDifClick();
    ASSERT_EQ(printed.size(), 2u);
    // The difference print receives fewer rows than the full list, but more than none.
    EXPECT_GT(printed[0], printed[1]);
    EXPECT_GT(printed[1], 0u);
}

TEST_F(EditorFx, PrintOffersTheSetUpThenThePreviewFromWhichThePagesPrint)
{
    readAll();
    prompts.shown.clear();
    std::vector<QString> steps;
    const QString pdf = folder.filePath("list.pdf");
    bool setupAccepted = true;
    torvel::ReportWindows windows;
    // Sends the pages to a PDF file in the folder, and accepts or cancels as setupAccepted says.
    windows.setup = [&](QWidget*, QPrinter& printer, const QString& title) {
        steps.push_back("set-up " + title);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return setupAccepted;
    };
    windows.preview = [&](QWidget*, QPrinter& printer, const QString& title,
                          const std::function<void(QPrinter&)>& paint) {
        steps.push_back("preview " + title);
        paint(printer);  // the user prints from the preview
    };
    editor->setReportWindows(windows);
    editor->tbParaPrintClick();
    // The set-up comes before the preview, each with its own title.
    EXPECT_EQ(steps, (std::vector<QString>{"set-up Parameter Print", "preview Parameter Print Preview"}));
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();

    // A cancelled set-up shows no preview, prints nothing and is no failure.
    steps.clear();
    ASSERT_TRUE(QFile::remove(pdf));
    setupAccepted = false;
    editor->tbParaDifClick();
    EXPECT_EQ(steps, (std::vector<QString>{"set-up Parameter Print"}));
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
}

TEST_F(EditorFx, TheProgramsPreviewWindowDrawsTheReport)
{
    readAll();
    prompts.shown.clear();
    torvel::ReportWindows windows = torvel::Default_Report_Windows();
    // The set-up is accepted without a dialog; only the program's own preview window runs.
    windows.setup = [](QWidget*, QPrinter&, const QString&) { return true; };
    QString title;
    int painted = 0;
    const auto preview = windows.preview;
    windows.preview = [&](QWidget* parent, QPrinter& printer, const QString& t,
                          const std::function<void(QPrinter&)>& paint) {
        // The user looks at the pages and closes the preview.
        QTimer::singleShot(0, [&] {
            // Runs once the preview's modal loop processes events, takes its title and closes it.
            if (QWidget* w = QApplication::activeModalWidget()) {
                title = w->windowTitle();
                static_cast<QDialog*>(w)->reject();
            }
        });
        // Counts each time the preview asks for the pages to be painted.
        preview(parent, printer, t, [&](QPrinter& p) {
            ++painted;
            paint(p);
        });
    };
    editor->setReportWindows(windows);
    editor->tbParaPrintClick();
    EXPECT_EQ(title, "Parameter Print Preview");
    EXPECT_GT(painted, 0);
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
}

TEST_F(EditorFx, ConversionFrom1009To1012AsksWhereTheOldValueDoesNotFit)
{
    // The drive now holds its parameters under version 1009.
    drive.loadParameters((kBin + "/" + demo::kImageFile).toStdString(), 1009);
    readAll();
    ASSERT_EQ(nParaVer, 1009);
    pParaInfo[1][std::size_t(rowOf(1, 55))].Set_Val(4800);  // above the narrowed maximum of 1012
    convertTarget = 1012;
    acceptConversion = true;
    editor->tbCverParaClick();
    ASSERT_TRUE(waitUntil([&] { return boxShown("Version Conversion OK !"); })) << prompts.lastText().toStdString();
    settle();
    EXPECT_EQ(nParaVer, 1012);
    EXPECT_EQ(editor->pageCount(), 5);
    EXPECT_EQ(lines.at(0), "Start Version Conversion ...");
    EXPECT_EQ(lines.at(1), "V1.009 ---->>> V1.012");
    EXPECT_EQ(asked, (std::vector<int>{155, 205}));  // P1-55 out of range, P2-05 now hexadecimal
    // The conversion prompt's 4400 was taken for P1-55.
    EXPECT_EQ(pParaInfo[1][std::size_t(rowOf(1, 55))].Get_Val(), 4400);
    EXPECT_EQ(cell(1, 55, kColValue), "4400");
    EXPECT_EQ(pParaInfo[2][std::size_t(rowOf(2, 10))].Get_Val(), 101);  // new: its default
    EXPECT_EQ(pParaInfo[1][std::size_t(rowOf(1, 4))].Get_Val(), 200);     // carried over
    EXPECT_TRUE(lines.contains("       A New Value Entered !"));
    EXPECT_TRUE(lines.contains("       Use Default Value !"));
    EXPECT_EQ(lines.last(), "Version Conversion OK !");
    EXPECT_TRUE(msgPanel.isVisible());
    EXPECT_TRUE(projectChecked);
    EXPECT_EQ(msgPanel.width(), 300);
    // Navy, where the compare page was maroon.
    EXPECT_EQ(msgColour, QColor(0, 0, 0x80));

    // The same version again is refused before anything changes.
    prompts.shown.clear();
    editor->tbCverParaClick();
    EXPECT_EQ(prompts.lastText(), "Version is the same !\n\nNo Need to Convert !");
}

TEST(ParaDialogs, OptionDialogsKeepOrResetTheirChoiceAndListVersions)
{
    TParaWriteDlg_F write;
    write.show();
    // The write dialog starts on the first option.
    EXPECT_EQ(write.choice(), 0);
    EXPECT_EQ(write.windowTitle(), "Write Parameters to Driver");
    EXPECT_GE(write.width(), Window_Title_Width(&write));
    write.select(1);
    write.hide();
    write.show();
    // The write dialog keeps its choice across hide and show.
    EXPECT_EQ(write.choice(), 1);

    TParaConfig_F config;
    config.show();
    config.select(1);
    config.hide();
    config.show();
    // The configuration dialog goes back to the first option each time it is shown.
    EXPECT_EQ(config.choice(), 0);

    TParaChgVer_F versions(kBin + "/" + demo::kDatabaseFile);
    versions.show();
    EXPECT_GE(versions.width(), Window_Title_Width(&versions));
    ASSERT_GE(versions.versions()->count(), 2);
    // Versions are listed ascending as number / 1000 with three decimals, so 5 shows as "  0.005".
    EXPECT_EQ(versions.versions()->itemText(0), "  0.005");
    EXPECT_EQ(versions.versions()->itemText(1), "  1.003");
    EXPECT_EQ(versions.choice(), 0);
    EXPECT_EQ(versions.Get_Sel_Version(), 5);
    versions.versions()->setCurrentIndex(3);
    // Index 3 holds version 1012.
    EXPECT_EQ(versions.Get_Sel_Version(), 1012);

    QTemporaryDir empty;
    TParaChgVer_F none(empty.filePath("empty.sqlite"));
    none.show();
    EXPECT_EQ(none.versions()->count(), 0);
    // Without versions there is no selection, and Get_Sel_Version gives none.
    EXPECT_EQ(none.choice(), -1);
    EXPECT_FALSE(none.Get_Sel_Version());
}

TEST(ParaDialogs, ConversionPromptChecksTheTargetLimitsAndTakesItsOwnHexDefault)
{
    ScriptedPrompter prompts;
    ConfBlock conf{};
    conf[kConfMax] = 100;
    // −100 is stored as its two's-complement word.
    conf[kConfMin] = std::uint16_t(-100);
    conf[kConfDef] = 7;
    conf[kConfAttr708] = attr708::kSigned;
    TmpParaInfo.Set_Config(conf);
    OldTmpParaInfo = TmpParaInfo;
    TParaCVTUser_F prompt;
    prompt.show();
    // The prompt starts from the default 7.
    EXPECT_EQ(prompt.edit()->text(), "7");
    EXPECT_TRUE(prompt.bbOKClick());  // the default as shown
    prompt.edit()->setText("-100");
    EXPECT_TRUE(prompt.bbOKClick());
    EXPECT_EQ(TmpParaInfo.Get_Val(), -100);
    prompt.edit()->setText("-101");
    EXPECT_FALSE(prompt.bbOKClick());
    // Each limit has its own message, which gives the limit in decimal.
    EXPECT_EQ(prompts.lastText(), "Value Exceeds Min Limit !\n\nMin Value is -100");
    prompt.edit()->setText("101");
    EXPECT_FALSE(prompt.bbOKClick());
    EXPECT_EQ(prompts.lastText(), "Value Exceeds Max Limit !\n\nMax Value is 100");
    prompt.hide();

    conf[kConfMax] = 0x01FF;
    conf[kConfMin] = 0;
    conf[kConfDef] = 0x0101;
    conf[kConfAttr708] = 0;
    conf[kConfAttr709] = attr709::kHex;
    TmpParaInfo.Set_Config(conf);
    prompt.show();
    const QString shown = prompt.edit()->text();
    // With the hexadecimal bit, the default is shown in 0x form.
    EXPECT_TRUE(shown.startsWith("0x")) << shown.toStdString();
    EXPECT_TRUE(prompt.bbOKClick());
    EXPECT_EQ(TmpParaInfo.Get_Val(), 0x0101);
    // Both bare and 0x-prefixed hexadecimal entries are taken.
    for (const char* entry : {"1F", "0x1F"}) {
        prompt.edit()->setText(entry);
        EXPECT_TRUE(prompt.bbOKClick());
        EXPECT_EQ(TmpParaInfo.Get_Val(), 0x1F);
    }
}

TEST(ParaDialogs, ConversionPromptSetsTheSourceBesideTheTarget)
{
    ScriptedPrompter prompts;
    // Builds a record whose code and unit fill all five text words from the given five characters.
    auto record = [](int group, int number, std::int16_t min, std::int16_t max, std::uint16_t attr708) {
        ConfBlock conf{};
        conf[kConfMax] = std::uint16_t(max);
        conf[kConfMin] = std::uint16_t(min);
        conf[kConfDef] = 10;
        conf[kConfAttr708] = attr708;
        const char code[] = "SPD1 ";
        const char unit[] = "rpm  ";
        for (int k = 0; k < kConfTextLen; ++k) {
            conf[std::size_t(kConfCode + k)] = std::uint8_t(code[k]);
            conf[std::size_t(kConfUnit + k)] = std::uint8_t(unit[k]);
        }
        CParaInfo r;
        r.Set_Config(conf);
        r.Set_Idx(group, number);
        return r;
    };
    OldTmpParaInfo = record(1, 5, -5000, 5000, attr708::kSigned);
    // −300 as a raw word, readable only through the source's signed bit.
    OldTmpParaInfo.Set_Val(std::uint16_t(-300));
    // The target is unsigned with limits 0 to 3000, so the source's −300 cannot be carried over.
    TmpParaInfo = record(1, 5, 0, 3000, 0);
    nOldParaVer = 1009;
    nNewParaVer = 1012;
    sCvtReason = QStringLiteral("The lower limit went up");
    TParaCVTUser_F prompt;
    prompt.show();
    QCoreApplication::processEvents();

    auto box = [&](const char* name) { return prompt.findChild<QGroupBox*>(name); };
    auto label = [&](const char* name) { return prompt.findChild<QLabel*>(name); };
    ASSERT_TRUE(box("grpbxOld") && box("grpbxNew"));
    EXPECT_EQ(box("grpbxOld")->title(), "Source : V1.009");
    EXPECT_EQ(box("grpbxNew")->title(), "Target : V1.012");
    // Source on the left, target on the right, side by side.
    EXPECT_LT(box("grpbxOld")->geometry().right(), box("grpbxNew")->geometry().left());
    EXPECT_EQ(box("grpbxOld")->geometry().top(), box("grpbxNew")->geometry().top());
    EXPECT_EQ(label("reMsg")->text(), "The lower limit went up\nPlease Input the Correct Value !");

    struct Field {
        const char* name;
        const char* text;
        QWidget* parent;
        bool marked;
    };
    // "marked" names the labels for range, sign and form, which must show the highlight colour;
    // the others must not.
    const Field fields[] = {
        {"stOldName", "P1 - 05", box("grpbxOld"), false}, {"stOldCode", "SPD1", box("grpbxOld"), false},
        {"stOldVal", "-300", box("grpbxOld"), false},     {"stOldUnit", "rpm", box("grpbxOld"), false},
        {"stOldRange", " ( -5000 ~ 5000 )", box("grpbxOld"), true},
        {"stOldSign", "Signed", box("grpbxOld"), true},   {"stOldHex", "decimal", box("grpbxOld"), true},
        {"stName", "P1 - 05", box("grpbxNew"), false},    {"stCode", "SPD1", box("grpbxNew"), false},
        {"stVal", "10", box("grpbxNew"), false},          {"stUnit", "rpm", box("grpbxNew"), false},
        {"stRange", " ( 0 ~ 3000 )", box("grpbxNew"), true},
        {"stSign", "Unsigned", box("grpbxNew"), true},    {"stHex", "decimal", box("grpbxNew"), true},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        QLabel* l = label(f.name);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->text().trimmed(), QString::fromLatin1(f.text).trimmed());
        EXPECT_EQ(l->parentWidget(), f.parent);
        // Each label is wide enough for its whole text.
        EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()));
        const QColor inside = l->grab().toImage().pixelColor(1, 1);
        if (f.marked)
            EXPECT_EQ(inside, QColor(0x0F, 0x9C, 0xF0));
        else
            EXPECT_NE(inside, QColor(0x0F, 0x9C, 0xF0));
    }
    // "New Value :" stands on the left of its edit box, on the same line.
    QLabel* stNew = label("stNew");
    ASSERT_NE(stNew, nullptr);
    EXPECT_EQ(stNew->text(), "New Value :");
    EXPECT_LT(stNew->geometry().right(), prompt.edit()->geometry().left());
    EXPECT_LE(std::abs(stNew->geometry().center().y() - prompt.edit()->geometry().center().y()), 2);
    EXPECT_GE(prompt.width(), 472);
    EXPECT_GE(prompt.height(), 340);
    EXPECT_GE(prompt.width(), Window_Title_Width(&prompt));
    // The edit box starts from the target's default of 10.
    EXPECT_EQ(prompt.edit()->text(), "10");
}

// Answers the next modal dialog once it runs.
void whenModal(std::function<void()> answer) { QTimer::singleShot(0, std::move(answer)); }

TEST_F(EditorFx, KeypadBlockListCountsScanAndRename)
{
    drive.setDeviceId(CParaThread::kKeypadNamedId);
    TParaKpdInputFileName_F nameDlg;
    // Lists the keypad's blocks. The model text for any block is "100W".
    TParaKpdFiles_F list(thread, [](int, int) { return QStringLiteral("100W"); }, nameDlg);
    list.DeviceId = CParaThread::kKeypadNamedId;

    // With a block count of 0, the error box is shown only after the first event round, once the
    // list is on the screen.
    drive.keypad().setCount(0);
    list.show();
    EXPECT_TRUE(prompts.shown.empty());  // told once the list is on the screen
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.lastText(), "Reading KeyPad Information Error !\n\nGet Rom Block Size out of Range !");
    EXPECT_FALSE(list.bbReadWrite->isEnabled());
    list.hide();

    drive.keypad().setCount(100);
    list.show();
    EXPECT_TRUE(list.bbReadWrite->isEnabled());
    // One leading row plus one row per block, numbered from 0, so row 100 is block 99.
    ASSERT_EQ(list.strgdFileInfo->rowCount(), 101);
    EXPECT_EQ(list.strgdFileInfo->item(100, 0)->text(), "99");
    // The keypad with named blocks has five columns; the plain one has four.
    EXPECT_EQ(list.strgdFileInfo->columnCount(), 5);
    list.hide();

    drive.keypad().setCount(2);
    auto& kp = drive.keypad();
    // Block 1 gets 0x5A5A in word 0 and the name characters 'A' and '7' in words 0x0F and 0x10.
    // Block 0 stays empty.
    const std::pair<int, int> words[] = {{0, 0x5A5A}, {1, 1}, {2, 1}, {3, 3}, {0x0F, 'A'}, {0x10, '7'}};
    for (auto [a, v] : words)
        kp.setWord(1, std::uint16_t(a), std::uint16_t(v));
    list.show();
    EXPECT_EQ(list.strgdFileInfo->item(2, 1)->text(), "");  // details only after a scan
    list.bbScanClick();
    EXPECT_EQ(list.strgdFileInfo->item(1, 4)->text(), "   Empty");
    EXPECT_EQ(list.strgdFileInfo->item(1, 1)->text(), "----");
    EXPECT_EQ(list.strgdFileInfo->item(2, 1)->text(), "Torv-B");
    EXPECT_EQ(list.strgdFileInfo->item(2, 2)->text(), "L");
    // The name combines the model text with the two name characters.
    EXPECT_EQ(list.strgdFileInfo->item(2, 4)->text(), "BL100W - A7");
    EXPECT_EQ(nComLockCount, 0);

    list.strgdFileInfo->setCurrentCell(2, 4);
    EXPECT_EQ(list.GetSelBlock(), 1);
    EXPECT_TRUE(list.renameOffered());
    whenModal([&] {
        nameDlg.Edit1->setText("b2");
        nameDlg.OKBtnClick();  // refused: lower case
        nameDlg.Edit1->setText("B");
        nameDlg.OKBtnClick();  // refused: one character
        nameDlg.Edit1->setText("B2");
        nameDlg.OKBtnClick();
    });
    list.muRenameClick();
    EXPECT_EQ(list.strgdFileInfo->item(2, 4)->text(), "BL100W - B2");
    drive.waitIdle(1000);
    // The new name is written into words 0x0F and 0x10 of block 1.
    EXPECT_EQ(kp.word(1, 0x0F), 'B');
    EXPECT_EQ(kp.word(1, 0x10), '2');
    ASSERT_GE(prompts.shown.size(), 2u);
    // The lower-case refusal comes first, then the one-character refusal.
    EXPECT_EQ(prompts.shown[prompts.shown.size() - 2].text, "Must be numbers or A~Z!");
    EXPECT_EQ(prompts.shown.back().text, "File Name Must be two digits!");
    list.hide();

    list.DeviceId = CParaThread::kKeypadId;
    list.show();
    EXPECT_EQ(list.strgdFileInfo->columnCount(), 4);
    list.strgdFileInfo->setCurrentCell(2, 3);
    // The plain keypad does not offer renaming.
    EXPECT_FALSE(list.renameOffered());
}

TEST_F(EditorFx, KeypadWriteNamesTheBlockAndReadBringsTheSetBack)
{
    readAll();
    drive.setDeviceId(CParaThread::kKeypadId);
    drive.keypad().setCount(5);
    pParaInfo[1][std::size_t(rowOf(1, 34))].Set_Val(777);
    prompts.shown.clear();
    whenModal([&] {
        editor->kpdFiles()->strgdFileInfo->setCurrentCell(3, 0);  // block 2
        editor->kpdFiles()->accept();
    });
    editor->tbWriteParaClick();
    ASSERT_TRUE(waitUntil([&] { return !prompts.shown.empty(); }));
    settle();
    // The block chosen in row 3 (block 2) is named "03", and that name is written into its name
    // words.
    EXPECT_STREQ(WorkModelInfo.KpName, "03");
    EXPECT_EQ(drive.keypad().word(2, 0), 0x5A5A);
    EXPECT_EQ(drive.keypad().word(2, 0x0F), '0');
    EXPECT_EQ(drive.keypad().word(2, 0x10), '3');

    // Reading from the keypad asks only while the editor is the active window.
    bParaListActive = false;
    prompts.shown.clear();
    editor->tbReadParaClick();
    // While the editor is not the active window, no block list is offered.
    EXPECT_TRUE(prompts.shown.empty());
    bParaListActive = true;
    pParaInfo[1][std::size_t(rowOf(1, 34))].Set_Val(1);
    bLoadDone = false;
    whenModal([&] {
        editor->kpdFiles()->strgdFileInfo->setCurrentCell(3, 0);
        editor->kpdFiles()->accept();
    });
    editor->tbReadParaClick();
    ASSERT_TRUE(waitUntil([&] { return boxShown("Read from KeyPad OK !") || bLoadFail; })) << prompts.lastText().toStdString();
    settle();
    EXPECT_EQ(cell(1, 34, kColValue), "777");
    EXPECT_EQ(editor->windowTitle(), "Torvel-B Parameters List : From Keypad");
    // The active flag is global, so it is cleared for later tests.
    bParaListActive = false;
}

} // namespace
