#include "help_pages.h"
#include "help_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstring>
#include <csignal>
#include <unistd.h>
#include <sys/wait.h>
#include <optional>
#include <signal.h>
#include <vector>
#include <QDir>

#include "help_browser.h"
#include "help_file_builder.h"
#include "link_globals.h"
#include "scripted_prompter.h"
#include "xdg_open_standin.h"

namespace {

TEST(HelpPages, IdsFilesAndLocations)
{
    const std::pair<int, const char*> pages[] = {
        {0x102, "110ComPort.htm"}, {0x111, "110ComPort.htm"}, {0x112, "120Language.htm"},
        {0x201, "210Scope.htm"},   {0x208, "210Scope.htm"},   {0x20A, "220Gain.htm"},
        {0x204, "240mon.htm"},     {0x205, "250AnalogZero.htm"}, {0x301, "310Module.htm"},
        {0x302, "320Alarm.htm"},   {0x401, "410Para_List.htm"}, {0x402, "420SetupWizard.htm"},
        {0x101, ""},               {0x20B, ""},               {0, ""},  {-1, ""},
    };
    for (const auto& [id, page] : pages)
        EXPECT_EQ(HelpPageName(id).toStdString(), page) << std::hex << id;

    EXPECT_EQ(ParaHelpPageName(1, 5), "p1-05.htm");
    EXPECT_EQ(ParaHelpPageName(10, 12), "p10-12.htm");
    EXPECT_EQ(HelpFileName(0), "Torvel_B_ENG.chm");
    EXPECT_EQ(HelpFileName(1), "Torvel_B_CHT.chm");
    EXPECT_EQ(HelpFileName(2), "Torvel_B_CHS.chm");
    EXPECT_EQ(HelpFileName(3), "Torvel_B_ENG.chm");
    EXPECT_EQ(HelpLocation("/opt/t/", 2, kHelpTopicPage), "/opt/t/Torvel_B_CHS.chm::/HTML/010MAIN.htm");
    EXPECT_TRUE(ProgramFolder().endsWith(u'/'));
}

class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ChmArchive::setReaderProgram(HELP_READER); }
    void TearDown() override
    {
        HelpWindow::destroyInstance();
        nLangSW = 0;
    }
    ScriptedPrompter prompts_;
};

// The commands look in the program folder for the language's file; where it is missing the help
// window says so once and nothing else happens.
TEST_F(HelpWindowTest, CommandsAskForTheLanguagesFileInTheProgramFolder)
{
    nLangSW = 2;
    ShowHelpFilePage(kHelpTopicPage);
    EXPECT_EQ(HelpWindow::instance()->requestedLocation(), ProgramFolder() + "Torvel_B_CHS.chm::/HTML/010MAIN.htm");
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_TRUE(prompts_.lastText().contains(ProgramFolder() + "Torvel_B_CHS.chm"));

    nLangSW = 0;
    EXPECT_TRUE(ShowHelpPage(0x999));
    EXPECT_EQ(HelpWindow::instance()->requestedLocation(), ProgramFolder() + "Torvel_B_ENG.chm::/HTML/");
    EXPECT_TRUE(ShowHelpPage(0x102));
    EXPECT_TRUE(HelpWindow::instance()->requestedLocation().endsWith("::/HTML/110ComPort.htm"));
}

// A small help file compiled here: one page links to another and shows a picture.
class ChmHelpTest : public HelpWindowTest {
protected:
    void SetUp() override
    {
        HelpWindowTest::SetUp();
        if (!HelpFileBuilder::available())
            GTEST_SKIP() << "chmcmd (Free Pascal utilities) is not installed";
        ASSERT_TRUE(dir_.isValid());
        ASSERT_EQ(HelpFileBuilder::build(dir_.path(), "Torvel_B_ENG.chm", pages()), "");
    }

    static std::map<QString, QByteArray> pages()
    {
        return {
            {"HTML/010MAIN.htm", "<html><head><title> Main  topic </title></head><body><h1>Main topic</h1>"
                                 "<p><a href=\"220Gain.htm\">Gain</a></p><img src=\"pic.png\"></body></html>"},
            {"HTML/220Gain.htm", "<html><body><p>Gain page</p><p><a href=\"230DIO.htm\">DIO</a></p></body></html>"},
            {"HTML/230DIO.htm", "<html><head><title>Digital I/O</title></head><body><p>DIO page</p></body></html>"},
            {"HTML/pic.png", HelpFileBuilder::png(3, 2)},
        };
    }

    void write(const QString& name, const QByteArray& text)
    {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QString location(const QString& page) const { return HelpLocation(dir_.path() + '/', 0, page); }

    QTemporaryDir dir_;
};

// Tab moves to the page's first link, Return follows it. Keys sent to a QWindow come the way the
// window system delivers them, so a window locked by a modal dialog never gets them.
template <typename Target>
void followFirstLink(Target* view)
{
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Return);
}

TEST_F(ChmHelpTest, ShowsPagesWithTheirPicturesAndFollowsLinksInsideTheFile)
{
    HelpWindow* help = HelpWindow::instance();
    ASSERT_TRUE(help->showLocation(location(kHelpTopicPage)));
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->pageFound());
    EXPECT_TRUE(help->browser()->toPlainText().contains("Main topic"));
    const QImage shown = help->browser()->document()->resource(QTextDocument::ImageResource, QUrl("pic.png")).value<QImage>();
    EXPECT_EQ(shown.size(), QSize(3, 2));

    followFirstLink(help->browser());
    EXPECT_TRUE(help->browser()->toPlainText().contains("Gain page"));
    EXPECT_EQ(help->shownLocation(), dir_.filePath("Torvel_B_ENG.chm") + "::/HTML/220Gain.htm");
    EXPECT_TRUE(prompts_.shown.empty());
}

TEST_F(ChmHelpTest, MissingPageOrNoPageShowsTheNoticeInTheWindow)
{
    HelpWindow* help = HelpWindow::instance();
    for (const QString page : {"nothere.htm", ""}) {
        ASSERT_TRUE(help->showLocation(location(page)));
        EXPECT_FALSE(help->pageFound());
        EXPECT_TRUE(help->browser()->toPlainText().contains("The page cannot be displayed.")) << page.toStdString();
    }
    // Names inside a help file match without regard to case, as the help files were written for.
    ASSERT_TRUE(help->showLocation(location("220gain.HTM")));
    EXPECT_TRUE(help->pageFound());
    EXPECT_TRUE(prompts_.shown.empty());
}

// A damaged help file is reported once per request or shows the notice; it never brings the
// program down.
TEST_F(ChmHelpTest, DamagedHelpFileIsReportedNotFatal)
{
    QFile whole(dir_.filePath("Torvel_B_ENG.chm"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QByteArray damaged[] = {QByteArray(), QByteArray("not a help file"), bytes.left(bytes.size() / 2),
                                  bytes.left(bytes.size() - 100)};
    HelpWindow* help = HelpWindow::instance();
    for (const QByteArray& content : damaged) {
        write("Torvel_B_CHT.chm", content);
        const size_t before = prompts_.shown.size();
        const QString damagedLocation = HelpLocation(dir_.path() + '/', 1, kHelpTopicPage);
        if (help->showLocation(damagedLocation))
            EXPECT_EQ(prompts_.shown.size(), before);
        else
            EXPECT_EQ(prompts_.shown.size(), before + 1);
        // The next request opens the file afresh.
        ASSERT_TRUE(help->showLocation(location(kHelpTopicPage)));
        EXPECT_TRUE(help->pageFound());
    }
}

// The help reader's processes that this program started.
std::vector<pid_t> readerProcesses()
{
    std::vector<pid_t> found;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : children.readAll().split(' ')) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
            if (!pid.trimmed().isEmpty() && comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("torvel_help_rea"))
                found.push_back(pid_t(pid.trimmed().toInt()));
        }
    }
    return found;
}

// A fault of the help library ends its reader process, not the program: a reader that dies
// between two pages, and a file that makes the reader hang, both read "can't be read", and the
// next request opens the file afresh.
TEST_F(ChmHelpTest, AReaderThatDiesOrHangsCostsThePageNotTheProgram)
{
    HelpWindow* help = HelpWindow::instance();
    ASSERT_TRUE(help->showLocation(location(kHelpTopicPage)));
    ASSERT_TRUE(help->pageFound());
    const std::vector<pid_t> readers = readerProcesses();
    ASSERT_EQ(readers.size(), 1u);
    ASSERT_EQ(::kill(readers[0], SIGSEGV), 0);
    followFirstLink(help->browser());
    EXPECT_FALSE(help->pageFound());
    EXPECT_TRUE(help->browser()->toPlainText().contains("The help file can't be read.")) << help->browser()->toPlainText().toStdString();
    ASSERT_TRUE(help->showLocation(location("230DIO.htm")));
    EXPECT_TRUE(help->pageFound());
    EXPECT_TRUE(prompts_.shown.empty());

    // A reader that hangs, however long it would take: stopped, it never answers. The page says so
    // once the wait for it is over, and the next request starts a reader afresh.
    const std::vector<pid_t> second = readerProcesses();
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(::kill(second[0], SIGSTOP), 0);
    help->showLocation(location("220Gain.htm"));
    EXPECT_FALSE(help->pageFound());
    EXPECT_TRUE(help->browser()->toPlainText().contains("The help file can't be read.")) << help->browser()->toPlainText().toStdString();
    EXPECT_TRUE(prompts_.shown.empty());
    ASSERT_TRUE(help->showLocation(location(kHelpTopicPage)));
    EXPECT_TRUE(help->pageFound());

    // The directory block length of the file's ITSP header at its largest: depending on the build
    // the help library hangs on it or gives up at once. Either way the program stays, says nothing
    // is shown, and the next request is served.
    QFile whole(dir_.filePath("Torvel_B_ENG.chm"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QByteArray bytes = whole.readAll();
    const qsizetype itsp = bytes.indexOf("ITSP");
    ASSERT_GT(itsp, 0);
    bytes.replace(itsp + 16, 4, QByteArray("\xff\xff\xff\x7f", 4));
    write("Torvel_B_CHT.chm", bytes);
    if (help->showLocation(HelpLocation(dir_.path() + '/', 1, kHelpTopicPage)))
        EXPECT_FALSE(help->pageFound());
    EXPECT_LE(prompts_.shown.size(), 1u);
    ASSERT_TRUE(help->showLocation(location(kHelpTopicPage)));
    EXPECT_TRUE(help->pageFound());
}

// The reader ends with the program, however the program ends: a program killed while its reader
// is stopped leaves no reader behind.
TEST(HelpReader, EndsWithTheProgramThatStartedIt)
{
    if (!HelpFileBuilder::available())
        GTEST_SKIP() << "chmcmd (Free Pascal utilities) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(HelpFileBuilder::build(dir.path(), "any.chm", {{"HTML/a.htm", "<html><body>a</body></html>"}}), "");
    const QString file = dir.filePath(QStringLiteral("any.chm"));
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t middle = ::fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        // The "program": starts a reader on a file it can open, and once the reader has said so
        // (it is past its set-up, however slowly it started) stops it, so that only its death
        // signal can end it, tells its pid and waits to be killed.
        int toReader[2], fromReader[2];
        if (::pipe(toReader) != 0 || ::pipe(fromReader) != 0)
            ::_exit(1);
        const pid_t reader = ::fork();
        if (reader == 0) {
            ::dup2(toReader[0], STDIN_FILENO);
            ::dup2(fromReader[1], STDOUT_FILENO);
            const QByteArray program = QByteArray(HELP_READER);
            const QByteArray path = QFile::encodeName(file);
            ::execl(program.constData(), program.constData(), path.constData(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fromReader[1]);
        char said[3] = {};
        if (::read(fromReader[0], said, sizeof said) != ssize_t(sizeof said) || std::memcmp(said, "OK\n", 3) != 0)
            ::_exit(1);
        ::kill(reader, SIGSTOP);
        (void)!::write(pipeFds[1], &reader, sizeof reader);
        ::pause();
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    pid_t reader = 0;
    ASSERT_EQ(::read(pipeFds[0], &reader, sizeof reader), ssize_t(sizeof reader)) << "the reader did not open the file";
    ::close(pipeFds[0]);
    ASSERT_GT(reader, 0);
    ::kill(middle, SIGKILL);
    ::waitpid(middle, nullptr, 0);
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = ::kill(reader, 0) != 0;
        if (!gone)
            ::usleep(10 * 1000);
    }
    if (!gone)
        ::kill(reader, SIGKILL);
    EXPECT_TRUE(gone) << "the reader outlived the program that started it";
}

// Without its reader the help cannot be shown, and the box says why rather than blaming the file.
TEST_F(ChmHelpTest, AMissingReaderIsNamedAsTheReason)
{
    ChmArchive::setReaderProgram(dir_.filePath(QStringLiteral("no_such_reader")));
    HelpWindow* help = HelpWindow::instance();
    EXPECT_FALSE(help->showLocation(location(kHelpTopicPage)));
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_TRUE(prompts_.lastText().startsWith("The help can't be shown: the help reader")) << prompts_.lastText().toStdString();
    EXPECT_TRUE(prompts_.lastText().contains("cannot be started"));
    ChmArchive::setReaderProgram(HELP_READER);
}

// Runs the event loop until done() holds; false when it never did.
bool processUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 1000 && !done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Runs the event loop for up to ms of real time until done() holds; false when it never did.
bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

QToolButton* buttonOf(HelpWindow* help, QAction* action)
{
    for (QToolBar* bar : help->findChildren<QToolBar*>()) {
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
            return button;
    }
    return nullptr;
}

// What a user sees of the navigation: the enabled buttons and the page in the title bar.
struct Navigation {
    bool back, forward, home;
    QString page, title;
    bool operator==(const Navigation&) const = default;
};

void PrintTo(const Navigation& n, std::ostream* os)
{
    *os << "back " << n.back << " forward " << n.forward << " home " << n.home << " page "
        << n.page.toStdString() << " title \"" << n.title.toStdString() << '"';
}

Navigation navigation(HelpWindow* help)
{
    return {help->backAction()->isEnabled(), help->forwardAction()->isEnabled(), help->homeAction()->isEnabled(),
            help->shownLocation().section(u'/', -1), help->windowTitle()};
}

TEST_F(ChmHelpTest, BackForwardAndHomeFollowTheHistoryAndTheTitleNamesThePage)
{
    HelpWindow* help = HelpWindow::instance();
    const auto click = [help](QAction* action) {
        QToolButton* button = buttonOf(help, action);
        ASSERT_NE(button, nullptr) << action->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    };
    const QString file = "Torvel_B_ENG.chm";
    ASSERT_TRUE(help->showLocation(location(kHelpTopicPage)));
    EXPECT_EQ(navigation(help), (Navigation{false, false, true, "010MAIN.htm", "Main topic"}));
    followFirstLink(help->browser());
    EXPECT_EQ(navigation(help), (Navigation{true, false, true, "220Gain.htm", file}));
    followFirstLink(help->browser());
    EXPECT_EQ(navigation(help), (Navigation{true, false, true, "230DIO.htm", "Digital I/O"}));
    click(help->backAction());
    EXPECT_EQ(navigation(help), (Navigation{true, true, true, "220Gain.htm", file}));
    click(help->backAction());
    EXPECT_EQ(navigation(help), (Navigation{false, true, true, "010MAIN.htm", "Main topic"}));
    click(help->forwardAction());
    EXPECT_EQ(navigation(help), (Navigation{true, true, true, "220Gain.htm", file}));
    click(help->homeAction());
    EXPECT_EQ(navigation(help), (Navigation{true, false, true, "010MAIN.htm", "Main topic"}));

    // Home is the page the program opened last.
    ASSERT_TRUE(help->showLocation(location("230DIO.htm")));
    click(help->backAction());
    EXPECT_EQ(help->shownLocation().section(u'/', -1), "010MAIN.htm");
    click(help->homeAction());
    EXPECT_EQ(navigation(help), (Navigation{true, false, true, "230DIO.htm", "Digital I/O"}));

    // The pages of another help file have a history of their own.
    ASSERT_TRUE(QFile::copy(dir_.filePath(file), dir_.filePath("Torvel_B_CHS.chm")));
    ASSERT_TRUE(help->showLocation(HelpLocation(dir_.path() + '/', 2, "220Gain.htm")));
    EXPECT_EQ(navigation(help), (Navigation{false, false, true, "220Gain.htm", "Torvel_B_CHS.chm"}));
    EXPECT_TRUE(prompts_.shown.empty());
}

// Web and mail addresses go to the desktop's programs through xdg-open; the page stays as it was,
// and a link that nothing opens is reported once, in plain words.
TEST_F(ChmHelpTest, WebAndMailLinksOpenOutsideAndThePageStays)
{
    using Desktop = XdgOpenStandIn::Desktop;
    struct Case {
        const char* href;
        Desktop desktop;
        const char* said;   // the start of the message, or nothing
    };
    const Case cases[] = {
        {"https://support.example.com/manual?p=2", Desktop::Opens, nullptr},
        {"http://support.example.com/", Desktop::Opens, nullptr},
        {"mailto:support@example.com", Desktop::Opens, nullptr},
        {"HTTP://support.example.com/upper", Desktop::Opens, nullptr},
        {"http://nothing.example.com/", Desktop::NoMethod, "No program on this computer is set up to open this link:"},
        {"mailto:nobody@example.com", Desktop::Missing, "No program on this computer is set up to open this link:"},
        {"ftp://files.example.com/fw.bin", Desktop::Opens, "The help window cannot open this link:"},
        {"file:///etc/passwd", Desktop::Opens, "The help window cannot open this link:"},
    };
    std::map<QString, QByteArray> files = pages();
    for (size_t i = 0; i < std::size(cases); ++i)
        files["HTML/link" + QString::number(i) + ".htm"] =
            QByteArray("<html><head><title>Links</title></head><body><p>Support</p><a href=\"") + cases[i].href
            + "\">link</a></body></html>";
    ASSERT_EQ(HelpFileBuilder::build(dir_.path(), "Torvel_B_CHT.chm", files), "");

    HelpWindow* help = HelpWindow::instance();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.href);
        XdgOpenStandIn desktop(c.desktop);
        const QString page = "link" + QString::number(i) + ".htm";
        ASSERT_TRUE(help->showLocation(HelpLocation(dir_.path() + '/', 1, page)));
        const size_t shownBefore = prompts_.shown.size();
        followFirstLink(help->browser());
        const bool opens = c.said == nullptr;
        waitFor([&] { return opens ? !desktop.calls().isEmpty() : prompts_.shown.size() > shownBefore; });
        // Time for a second box or a late call, had there been one.
        waitFor([] { return false; }, 200);

        EXPECT_TRUE(help->pageFound());
        EXPECT_TRUE(help->shownLocation().endsWith("/" + page));
        EXPECT_TRUE(help->browser()->toPlainText().contains("Support"));
        EXPECT_EQ(help->windowTitle(), "Links");
        if (opens) {
            EXPECT_EQ(desktop.calls(), QStringList("1:" + QUrl(c.href).toString(QUrl::FullyEncoded)));
            EXPECT_EQ(prompts_.shown.size(), shownBefore);
        } else {
            ASSERT_EQ(prompts_.shown.size(), shownBefore + 1);
            EXPECT_TRUE(prompts_.lastText().startsWith(c.said)) << prompts_.lastText().toStdString();
            EXPECT_TRUE(prompts_.lastText().contains(QUrl(c.href).toDisplayString()));
            if (c.desktop == Desktop::Opens)
                EXPECT_TRUE(desktop.calls().isEmpty()) << "handed to the desktop";
        }
    }
}

// A dialog that runs modal locks the rest of the program; the help window is not locked by it:
// opened from the dialog, or open already, it takes the keyboard while the dialog stays open.
TEST_F(ChmHelpTest, UsableWhileAModalDialogRuns)
{
    for (const bool openFirst : {false, true}) {
        SCOPED_TRACE(openFirst ? "help open before the dialog" : "help opened from the dialog");
        HelpWindow::destroyInstance();
        HelpWindow* help = HelpWindow::instance();
        if (openFirst) {
            ASSERT_TRUE(help->showLocation(location(kHelpTopicPage)));
        }
        QDialog dialog;
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
        if (!openFirst) {
            ASSERT_TRUE(help->showLocation(location(kHelpTopicPage)));
            EXPECT_TRUE(processUntil([&] { return QApplication::activeWindow() == help; }));
        }
        QCoreApplication::processEvents();

        EXPECT_TRUE(help->isWindow());
        EXPECT_EQ(help->parentWidget(), nullptr);
        EXPECT_EQ(help->windowModality(), Qt::NonModal);
        followFirstLink(help->windowHandle());
        EXPECT_TRUE(help->browser()->toPlainText().contains("Gain page"));
        EXPECT_TRUE(dialog.isVisible());

        // A box of the help window's own is modal over it; once the box closes the help window
        // takes the keys again.
        {
            QDialog box(help);
            box.setWindowModality(Qt::ApplicationModal);
            box.show();
            QCoreApplication::processEvents();
            followFirstLink(help->windowHandle());
            EXPECT_TRUE(help->browser()->toPlainText().contains("Gain page"));
        }
        QCoreApplication::processEvents();
        followFirstLink(help->windowHandle());
        EXPECT_TRUE(help->browser()->toPlainText().contains("DIO page"));

        dialog.close();
        QCoreApplication::processEvents();
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->windowHandle()->transientParent(), nullptr);
    }
}

// A main window like the program's: a menu bar and a tool bar at the top.
struct MainWindowStandIn {
    QMainWindow window;
    QToolBar* tools = nullptr;

    explicit MainWindowStandIn(const QRect& place)
    {
        window.menuBar()->addMenu("&Help")->addAction("Topic");
        tools = window.addToolBar("ToolBar1");
        tools->addAction("Manual");
        window.setCentralWidget(new QWidget);
        window.setGeometry(place);
        window.show();
    }
    // True when the help window lies over the menu bar or the tool bar.
    bool barsCoveredBy(const QWidget* help) const
    {
        for (const QWidget* bar : {static_cast<QWidget*>(window.menuBar()), static_cast<QWidget*>(tools)}) {
            if (help->frameGeometry().intersects(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())))
                return true;
        }
        return false;
    }
};

// The help window opens at the right of the main window's screen below the menu and tool bars:
// it does not hide them, and it has a useful size.
TEST_F(ChmHelpTest, OpensBesideTheMainWindowsMenuAndToolBar)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QRect mainPlace : {area, QRect(area.topLeft(), area.size() / 2), QRect(area.center(), area.size() / 3)}) {
        SCOPED_TRACE(mainPlace.y());
        MainWindowStandIn main(mainPlace);
        HelpWindow::destroyInstance();
        HelpWindow* help = HelpWindow::instance();
        ASSERT_TRUE(help->showLocation(location(kHelpTopicPage)));
        EXPECT_FALSE(main.barsCoveredBy(help));
        EXPECT_TRUE(area.contains(help->frameGeometry()));
        EXPECT_GE(help->width(), std::min(480, area.width() / 2));
        EXPECT_GE(help->height(), std::min(240, area.height() / 3));
    }
}

// Opened from the settings dialog at start, before the main window shows, the help window moves
// below the main window's bars the next time it is asked for; once the user has moved it, it
// stays where they put it.
TEST_F(ChmHelpTest, OpenedBeforeTheMainWindowItMovesBesideItLaterUnlessTheUserPlacedIt)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    HelpWindow* help = HelpWindow::instance();
    ASSERT_TRUE(help->showLocation(location(kHelpTopicPage)));
    EXPECT_TRUE(area.contains(help->frameGeometry()));

    MainWindowStandIn main(area);
    ASSERT_TRUE(help->showLocation(location("220Gain.htm")));
    EXPECT_FALSE(main.barsCoveredBy(help));

    const QPoint chosen = area.topLeft() + QPoint(10, 10);
    help->move(chosen);
    for (const char* page : {"230DIO.htm", "010MAIN.htm"}) {
        ASSERT_TRUE(help->showLocation(location(page)));
        EXPECT_EQ(help->pos(), chosen) << page;
    }
}

} // namespace

