// The real message boxes on the offscreen platform: where they stand and how they look.
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "clock.h"
#include "prompter.h"
#include "user_wait.h"

namespace {

struct BoxSeen {
    bool seen = false;
    QPoint centre;
    QColor background;
    int width = 0;
};

// Looks at the next message box once it runs and closes it; gives up after `tries` turns of the
// event loop without one.
void inspectNextBox(BoxSeen& out, int tries = 1000)
{
    QTimer::singleShot(0, [&out, tries] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (tries > 0)
                inspectNextBox(out, tries - 1);
            return;
        }
        out.seen = true;
        out.centre = box->frameGeometry().center();
        out.width = box->width();
        out.background = box->grab().toImage().pixelColor(2, 2);
        box->done(QMessageBox::Ok);
    });
}

BoxSeen informOver(QWidget* parent)
{
    setPrompter(nullptr);
    BoxSeen seen;
    inspectNextBox(seen);
    prompter().inform(parent, QStringLiteral("Parameters Compare Finished !"));
    return seen;
}

QPoint centreOf(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

TEST(DialogPrompter, ABoxOverAChildWindowOfTheMdiAreaIsCentredOnThatChild)
{
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.setGeometry(0, 0, 800, 600);
    auto* editor = new QWidget;
    QMdiSubWindow* child = area->addSubWindow(editor);
    main.show();
    child->setGeometry(450, 300, 320, 220);
    child->show();
    QCoreApplication::processEvents();

    const BoxSeen box = informOver(editor);
    ASSERT_TRUE(box.seen);
    EXPECT_LE((box.centre - centreOf(child)).manhattanLength(), 2);
}

TEST(DialogPrompter, ABoxOverADialogIsCentredOnItAndKeepsTheStandardColours)
{
    QDialog dialog;
    QPalette olive = dialog.palette();
    olive.setColor(QPalette::Window, QColor(0x80, 0x80, 0x00));
    dialog.setPalette(olive);
    dialog.setGeometry(350, 150, 400, 300);  // within the offscreen screen of 800 x 600
    dialog.show();
    QCoreApplication::processEvents();

    const BoxSeen box = informOver(&dialog);
    ASSERT_TRUE(box.seen);
    EXPECT_LE((box.centre - centreOf(&dialog)).manhattanLength(), 2);
    EXPECT_EQ(box.background, QApplication::palette().color(QPalette::Window));
}

// The real save dialog says which file type the user had chosen, for a name typed without an
// extension.
TEST(DialogPrompter, SaveDialogTellsTheChosenFileType)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::function<void(int)> answer = [&](int tries) {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (tries > 0)
                QTimer::singleShot(1, [&, tries] { answer(tries - 1); });
            return;
        }
        dialog->selectNameFilter(QStringLiteral("Book (*.xls *.xlsx)"));
        dialog->selectFile(dir.filePath(QStringLiteral("run")));
        static_cast<QDialog*>(dialog)->accept();  // the dialog's own checks run, as on its Save button
    };
    QTimer::singleShot(0, [&] { answer(1000); });
    QString chosen;
    DialogPrompter real;
    const QString path = real.saveFileNameAndFilter(nullptr, QStringLiteral("Save"), dir.path(),
                                                    QStringLiteral("Trace (*.scp);;Book (*.xls *.xlsx)"), &chosen);
    EXPECT_EQ(QFileInfo(path).fileName(), "run");
    EXPECT_EQ(chosen, "Book (*.xls *.xlsx)");
}

// The window manager writes a box's title in its title bar, beside its buttons, and cuts what does
// not fit; an untitled box shows the application's long title.
TEST(DialogPrompter, ABoxIsWideEnoughForItsTitle)
{
    const QString program = QCoreApplication::applicationName();
    const QString appTitle = QStringLiteral("Marvek Torvel Qeltro Series - Torvel-B Software");
    QCoreApplication::setApplicationName(appTitle);
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int titleBarButtons = 3 * 20;
    setPrompter(nullptr);
    const struct {
        QString title;
        QString shown;
    } cases[] = {{QString(), appTitle}, {QStringLiteral("Write Parameter file"), QStringLiteral("Write Parameter file")}};
    for (const auto& c : cases) {
        BoxSeen box;
        inspectNextBox(box);
        prompter().inform(nullptr, QStringLiteral("OK !"), c.title);
        ASSERT_TRUE(box.seen);
        EXPECT_GE(box.width, QFontMetrics(titleFont).horizontalAdvance(c.shown) + titleBarButtons)
            << c.shown.toStdString();
    }
    QCoreApplication::setApplicationName(program);
}

// A box raised inside a long wait of the user's (a question in the middle of a drive sequence): the
// pointer is the usual one while the box is up, and the wait counts afresh once it is answered.
TEST(DialogPrompter, ABoxInsideALongWaitShowsTheUsualPointer)
{
    QWidget window;
    window.show();
    setPrompter(nullptr);
    torvel::UserWait wait;
    // Past half a second the wait's own slices show the program busy.
    torvel::userWaitClock().sleepMs(torvel::UserWait::kBusyAfterMs + 2 * torvel::UserWait::kSliceMs);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    bool seen = false;
    bool busyWhileUp = true;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = true;
            busyWhileUp = QGuiApplication::overrideCursor() != nullptr;
            box->done(QMessageBox::Yes);
        }
    });
    look.start(5);
    prompter().askYesNo(&window, QStringLiteral("DI2 is ON. Turn off?"));
    look.stop();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(busyWhileUp);
    torvel::UserWait::checkIn();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    wait.end();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
