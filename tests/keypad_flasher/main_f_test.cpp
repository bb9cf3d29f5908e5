#include "main_f.h"

#include <functional>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "flash_fixture.h"
#include "hostile_files.h"
#include "ini_settings.h"
#include "port_map.h"
#include "scripted_prompter.h"
#include "serial_port.h"

using namespace torvel;
using namespace torvel::keypad;
using namespace torvel::keypad::test;
using Fault = torvel::sim::KeypadLoaderPeer::Fault;

namespace {

struct Window : ::testing::Test {
    sim::ManualClock clock;
    sim::KeypadLoaderPeer loader{clock};
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    std::unique_ptr<TMainF> window;

    void SetUp() override
    {
        clock.attach(&loader);
        ASSERT_TRUE(loader.start());
        window = std::make_unique<TMainF>(clock);
        combo()->setEditText(QString::fromStdString(loader.devicePath()));
    }
    void TearDown() override
    {
        window.reset();
        SetProgramFolder({});
        SetSerialDeviceFolder({});
        ClearComDevices();
    }

    void showWindow()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The port as the user gives it: the box's text selected and typed over. The box holds the
    // focus and passes the keys on to its edit line, as on a desktop.
    void typePort(const QString& text)
    {
        combo()->setFocus();
        QTest::keyClick(combo(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(combo(), text);
    }
    bool clickStartAndWait()
    {
        QSignalSpy done(window.get(), &TMainF::runFinished);
        QTest::mouseClick(button("bbFlash"), Qt::LeftButton);
        return done.wait(20000) && done.first().first().toBool();
    }

    template <typename W>
    W* get(const char* name) { return window->findChild<W*>(QString::fromLatin1(name)); }
    QComboBox* combo() { return get<QComboBox>("ComboBox1"); }
    QPushButton* button(const char* name) { return get<QPushButton>(name); }
    QLineEdit* edit(const char* name) { return get<QLineEdit>(name); }

    std::vector<std::uint8_t> chooseImage(const QString& name, std::size_t size)
    {
        auto bytes = patternImage(size);
        prompter.fileNames.push_back(writeImage(dir, name, bytes));
        button("bbOpenBin")->click();
        loader.setExpectedImage(bytes);
        return bytes;
    }

    bool runToEnd()
    {
        QSignalSpy done(window.get(), &TMainF::runFinished);
        button("bbFlash")->click();
        return done.wait(20000) && done.first().first().toBool();
    }

    QStringList messages() const
    {
        QStringList texts;
        for (const auto& shown : prompter.shown)
            texts << shown.text;
        return texts;
    }

    int lamp(const char* name) { return get<QLabel>(name)->property("lampColor").toInt(); }
};

TEST_F(Window, CtrlVTogglesTheEngineeringViewEvenFromAnEditBox)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_FALSE(window->engineeringViewShown());
    // The port box has the focus (its edit line gets the keys through it).
    QLineEdit* portEdit = combo()->lineEdit();
    combo()->setFocus();
    const QString before = portEdit->text();
    const QSize normalSize = window->size();
    QTest::keyClick(combo(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(window->engineeringViewShown());
    EXPECT_EQ(portEdit->text(), before);  // not pasted
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->width() > normalSize.width(); }));  // room for the view
    button("Button2")->setFocus();
    QTest::keyClick(button("Button2"), Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(window->engineeringViewShown());
    // The normal look again: no empty area where the view was.
    (void)QTest::qWaitFor([&] { return window->size() == normalSize; });
    QTest::qWait(50);
    EXPECT_EQ(window->size(), normalSize);
}

TEST_F(Window, ANewRunForgetsTheLastVersionAndTheLogShowsItsNewestLine)
{
    showWindow();
    chooseImage("Vorak01A_v.bin", 300);
    ASSERT_TRUE(clickStartAndWait()) << messages().join("|").toStdString();
    EXPECT_EQ(edit("EditVer")->text(), "V2.005");

    // This time the keypad does not answer step 1: no version of its own to show.
    loader.setFault(Fault::NoReply, 1);
    EXPECT_FALSE(clickStartAndWait());
    EXPECT_EQ(messages().last().left(16).toStdString(), "Enable Com fail!");
    EXPECT_EQ(edit("EditVer")->text().toStdString(), "");

    // The log was written while hidden; shown, it opens at its newest line.
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(window->engineeringViewShown());
    auto* log = get<QPlainTextEdit>("Memo2");
    QScrollBar* bar = log->verticalScrollBar();
    (void)QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); });
    QTest::qWait(50);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(log->toPlainText().endsWith("Enable Com Error! \nCom Port No Response!\n0")) << log->toPlainText().right(200).toStdString();

    // Shown, it follows the lines of the next run.
    const int before = bar->maximum();
    EXPECT_FALSE(clickStartAndWait());
    (void)QTest::qWaitFor([&] { return bar->maximum() > before && bar->value() == bar->maximum(); });
    EXPECT_GT(bar->maximum(), before);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// An image that cannot be read is refused before the line is used, in a box that names the file
// and says why, as every reader does.
TEST_F(Window, AnImageThatCannotBeReadIsToldWithItsNameAndWhy)
{
    showWindow();
    const struct {
        const char* name;
        std::function<bool(const QString&)> make;
        const char* why;
    } cases[] = {
        {"Vorak01A_fifo.bin", [](const QString& p) { return hostile::makeFifo(p); }, "the file is not a regular file"},
        {"Vorak01A_zero.bin", [](const QString& p) { return QFile::link("/dev/zero", p); }, "the file is not a regular file"},
        {"Vorak01A_dir.bin", [](const QString& p) { return QDir().mkdir(p); }, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(c.make(file));
        prompter.fileNames.push_back(file);
        button("bbOpenBin")->click();
        EXPECT_FALSE(clickStartAndWait());
        EXPECT_EQ(messages().last(), "Open Bin File Failed!\nCan't Open BIN File!\n" + file + ": " + c.why);
    }
    EXPECT_TRUE(loader.commands().empty());
}

TEST_F(Window, APortWithoutADeviceOpensNothing)
{
    // The machine's one serial device is the keypad loader, so it is COM 1; COM 2 has no device.
    QTemporaryDir devices;
    ASSERT_TRUE(QFile::link(QString::fromStdString(loader.devicePath()), devices.filePath("ttyS0")));
    SetSerialDeviceFolder(devices.path());
    showWindow();
    chooseImage("Vorak01A_n.bin", 300);
    const QString head = "Enable Com fail!\nComTest Step Failed!\nCom Port Send Error!\nEnable Com Port Error!\n"
                         "Error opening serial port\n";
    const struct {
        const char* port;
        const char* why;
    } cases[] = {
        {"COM 2", "No such device"},
        {"com9", "No such device"},
        {"/dev/torvel-no-such-port", "No such file or directory"},
    };
    for (const auto& c : cases) {
        typePort(QString::fromLatin1(c.port));
        EXPECT_FALSE(clickStartAndWait()) << c.port;
        EXPECT_EQ(messages().last().toStdString(), (head + QString::fromLatin1(c.why)).toStdString()) << c.port;
        EXPECT_EQ(lamp("ShapeCom"), int(LampColor::Red)) << c.port;
    }
    EXPECT_TRUE(loader.received().empty());
    EXPECT_TRUE(loader.commands().empty());

    typePort("COM 1");
    EXPECT_TRUE(clickStartAndWait()) << messages().join("|").toStdString();
    EXPECT_EQ(loader.commands().front(), 1);
}

TEST_F(Window, PortNamesComeFromTheSettingsFileBesideTheProgram)
{
    // Quorrel started from the main program's folder: COM 2 is the device its [Ports] names.
    QTemporaryDir folder;
    QFile ini(folder.filePath("TorvB_SW.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Comm]\r\nPort=1\r\n\r\n[Ports]\r\nCom2=" + QByteArray::fromStdString(loader.devicePath()) + "\r\n\r\n");
    ini.close();
    SetProgramFolder(folder.path());
    window = std::make_unique<TMainF>(clock);
    showWindow();
    const auto image = chooseImage("Vorak01A_p.bin", 1500);

    // The second item of the list, picked with the arrow keys.
    combo()->setFocus();
    QTest::keyClick(combo(), Qt::Key_Down);
    QTest::keyClick(combo(), Qt::Key_Down);
    ASSERT_EQ(combo()->currentText(), "COM 2");
    ASSERT_TRUE(clickStartAndWait()) << messages().join("|").toStdString();
    EXPECT_EQ(loader.image(), image);
}


TEST_F(Window, TypeARunFillsTheGridAndReportsOnce)
{
    get<QCheckBox>("CheckBox1")->setChecked(false);  // grid hidden, filled all the same
    const auto image = chooseImage("Vorak01A_w.bin", 2100);
    QSignalSpy done(window.get(), &TMainF::runFinished);
    button("bbFlash")->click();
    // Until the worker's report is handled the window is busy.
    EXPECT_TRUE(window->running());
    EXPECT_FALSE(button("bbFlash")->isEnabled());
    EXPECT_FALSE(button("btVerify")->isEnabled());
    EXPECT_FALSE(button("btClear")->isEnabled());
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(done.wait(20000));
    ASSERT_TRUE(done.first().first().toBool()) << messages().join("|").toStdString();

    EXPECT_EQ(messages(), QStringList{"Keypad Flash Completed!\nVerify Result=0x0000"});
    EXPECT_EQ(prompter.shown.back().title, QCoreApplication::applicationName());
    EXPECT_EQ(prompter.shown.back().icon, Prompter::Icon::Information);
    EXPECT_EQ(loader.image(), image);
    EXPECT_TRUE(button("bbFlash")->isEnabled());
    EXPECT_EQ(get<QLabel>("Label10")->text(), "1");
    EXPECT_EQ(get<QLabel>("lbPackageTotal")->text(), "PackageTotal=2, Fsize=2100");
    EXPECT_EQ(edit("EditVer")->text(), "V2.005");
    for (const char* shape : {"ShapeCom", "ShapeErase", "ShapeProgram", "ShapeVerify"})
        EXPECT_EQ(lamp(shape), int(LampColor::Green)) << shape;
    FrameGridModel& grid = window->gridModel();
    EXPECT_EQ(grid.gridColumns(), 1039);
    EXPECT_EQ(grid.gridRows(), 2 * 2 + 20);
    EXPECT_EQ(grid.cellText(1, 0), "CommTest Send:");
    EXPECT_EQ(grid.cellText(1, 1), "0x00A3");
    EXPECT_EQ(grid.cellText(7, 0), "Package Send:0");
    EXPECT_EQ(grid.cellText(7, 1), "0xA3");
    EXPECT_EQ(grid.cellText(10, 0), "Package Receive:1");
    EXPECT_EQ(grid.cellText(14, 0), "Verify Send:");
    EXPECT_FALSE(get<QTableView>("sg")->isVisibleTo(window.get()));
    // The port was given back: it can be taken again at once.
    SerialPort port;
    EXPECT_TRUE(port.open(loader.devicePath())) << port.lastErrorText();
    port.close();

    button("btClear")->click();
    EXPECT_EQ(grid.cellText(7, 1), "");
    EXPECT_EQ(grid.cellText(1, 0), "");
}

// Blanks at either end of a name are part of the file's name on this system: the keypad gets the
// file chosen, never a neighbour whose name lacks them, while the type still comes from the name
// without its blanks.
TEST_F(Window, TheFileChosenIsTheFileFlashedWhateverBlanksItsNameHas)
{
    showWindow();
    const struct {
        const char* chosen;
        const char* neighbour;  // a bigger file named as the chosen one without its blanks
    } cases[] = {
        {"Vorak01A_x.bin ", "Vorak01A_x.bin"},
        {"Vorak01A_y.bin ", nullptr},
        {"  Vorak01A_z.bin", "Vorak01A_z.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        if (c.neighbour)
            writeImage(dir, QString::fromLatin1(c.neighbour), std::vector<std::uint8_t>(4096, 0x5A));
        prompter.shown.clear();
        const auto image = chooseImage(QString::fromLatin1(c.chosen), 2000);
        ASSERT_TRUE(runToEnd()) << messages().join("|").toStdString();
        EXPECT_EQ(get<QLabel>("lbPackageTotal")->text(), "PackageTotal=1, Fsize=2000");
        EXPECT_EQ(loader.image(), image);
        EXPECT_TRUE(get<QPlainTextEdit>("Memo2")->toPlainText().contains("Flash File Type=Vorak01A\n"));
    }
}

// The two sample images the demo puts beside the programs flash into the simulated boot loader of
// their type, as the README tells a newcomer to try.
TEST_F(Window, TheDemoImagesFlashIntoTheSimulatedLoader)
{
    showWindow();
    for (int deviceCode : {0, 1}) {
        const QString file = QDir(TORVEL_BIN_DIR).filePath(deviceCode == 0 ? "Vorak01A_demo.bin" : "Vorak01B_demo.bin");
        SCOPED_TRACE(file.toStdString());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
        loader.setDeviceCode(deviceCode);
        loader.setExpectedImage(image);
        prompter.fileNames.push_back(file);
        button("bbOpenBin")->click();
        ASSERT_TRUE(runToEnd()) << messages().join("|").toStdString();
        EXPECT_EQ(loader.image(), image);
    }
}

TEST_F(Window, TypeBGridSizeAndPackageHints)
{
    loader.setDeviceCode(1);
    const auto image = chooseImage("Vorak01B_w.bin", 1000);
    ASSERT_TRUE(runToEnd()) << messages().join("|").toStdString();
    FrameGridModel& grid = window->gridModel();
    EXPECT_EQ(grid.gridColumns(), 263);
    EXPECT_EQ(grid.gridRows(), 2 * 4 + 20);
    // Byte 0 of package 3's data sits in column 7 of row 13.
    window->sgSelectCell(13, 7);
    EXPECT_EQ(get<QTableView>("sg")->toolTip(),
              QStringLiteral("filebuf[744]=0x%1").arg(QString::number(image[744], 16).toUpper()));
    window->sgSelectCell(13, 6);  // the index byte
    EXPECT_EQ(get<QTableView>("sg")->toolTip(), "");
    window->sgSelectCell(14, 7);  // a reply row
    EXPECT_EQ(get<QTableView>("sg")->toolTip(), "");
    window->sgSelectCell(15, 6 + 8);  // the last package holds 8 bytes: columns 7 to 14
    EXPECT_EQ(get<QTableView>("sg")->toolTip(),
              QStringLiteral("filebuf[999]=0x%1").arg(QString::number(image[999], 16).toUpper()));
    window->sgSelectCell(15, 7 + 8);
    EXPECT_EQ(get<QTableView>("sg")->toolTip(), "");
}

TEST_F(Window, FailedRunShowsOneBoxAndLogsTheCounter)
{
    chooseImage("Vorak01A_f.bin", 1500);
    loader.setFault(Fault::BadCrc, 2);
    EXPECT_FALSE(runToEnd());
    EXPECT_EQ(messages(), QStringList{"Erase fail!\nErase Step Failed!\nCRC check Error!"});
    EXPECT_EQ(lamp("ShapeErase"), int(LampColor::Red));
    const QString log = get<QPlainTextEdit>("Memo2")->toPlainText();
    EXPECT_TRUE(log.startsWith("                 [Error Log]\n--Step0. OpenBinFile()--> Start"));
    EXPECT_TRUE(log.contains("Flash Counter=1 at ")) << log.toStdString();
    EXPECT_TRUE(log.contains("=>Erase fail!, Erase Step Failed!\nCRC check Error!")) << log.toStdString();
    EXPECT_TRUE(button("bbFlash")->isEnabled());
}

TEST_F(Window, AnEmptyImageIsRefusedBeforeTheKeypadIsTouched)
{
    // An empty image would erase the keypad and leave it without firmware, yet verify clean.
    for (int deviceCode : {0, 1}) {
        loader.setDeviceCode(deviceCode);
        prompter.shown.clear();
        chooseImage(deviceCode == 0 ? "Vorak01A_empty.bin" : "Vorak01B_empty.bin", 0);
        EXPECT_FALSE(runToEnd());
        EXPECT_EQ(messages(), QStringList{"Open Bin File Failed!\nThe BIN File is Empty!"});
        EXPECT_TRUE(loader.commands().empty());
        EXPECT_EQ(lamp("ShapeErase"), int(LampColor::White));
        EXPECT_TRUE(button("bbFlash")->isEnabled());
        const QString log = get<QPlainTextEdit>("Memo2")->toPlainText();
        EXPECT_TRUE(log.contains("--Step0. OpenBinFile()--> Error")) << log.toStdString();
    }
}

TEST_F(Window, SettingsThatCannotRunAreRefusedFirst)
{
    chooseImage("Vorak01B_r.bin", 300);
    for (const char* size : {"0", "1033", "x"}) {
        edit("EditBuff")->setText(QString::fromLatin1(size));
        button("bbFlash")->click();
    }
    EXPECT_EQ(messages(), QStringList(3, "Buffer Size must be 1 to 1032!"));
    edit("EditBuff")->setText("248");
    edit("EditPackDelay")->setText("5o");
    button("bbFlash")->click();
    EXPECT_EQ(messages().last(), "'5o' is not a valid integer value");
    EXPECT_FALSE(window->running());
    EXPECT_EQ(get<QLabel>("Label10")->text(), "0");
    EXPECT_TRUE(loader.commands().empty());
}

TEST_F(Window, ByteColumnWidthFromEdit1)
{
    auto* view = get<QTableView>("sg");
    QLineEdit* width = edit("Edit1");
    for (const char* text : {"0", "-3"}) {
        width->setText(QString::fromLatin1(text));
        window->Edit1Change();
    }
    EXPECT_EQ(view->columnWidth(5), 60);
    EXPECT_TRUE(messages().isEmpty());
    width->setText("abc");
    window->Edit1Change();
    EXPECT_EQ(messages(), QStringList{"'abc' is not a valid integer value"});
    width->setText("80");
    window->Edit1Change();
    EXPECT_EQ(view->columnWidth(5), 80);
    EXPECT_EQ(view->columnWidth(0), 120);
}

TEST_F(Window, PortBoxNamesAndAutoSwitches)
{
    combo()->setCurrentIndex(2);
    EXPECT_EQ(window->selectedDevice(), comDevice(3, {}));
    combo()->setEditText("/dev/ttyXYZ9");
    EXPECT_EQ(window->selectedDevice(), "/dev/ttyXYZ9");
    combo()->setEditText("com4");
    EXPECT_EQ(window->selectedDevice(), comDevice(4, {}));
    auto* autoBox = get<QCheckBox>("CheckBox7");
    EXPECT_TRUE(autoBox->isChecked());
    autoBox->setChecked(false);
    for (const char* name : {"CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5"})
        EXPECT_FALSE(get<QCheckBox>(name)->isChecked()) << name;
}

TEST_F(Window, ExitDuringARunStopsItFirstAndAboutDoesNotBlock)
{
    chooseImage("Vorak01A_x.bin", 64000 - 300);
    int exits = 0;
    window->setExitHandler([&] { ++exits; });
    QSignalSpy done(window.get(), &TMainF::runFinished);
    button("bbFlash")->click();
    button("Button3")->click();
    EXPECT_EQ(exits, 0);  // not while the run still holds the port
    EXPECT_TRUE(QTest::qWaitFor([&] { return exits == 1; }, 20000));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_FALSE(window->running());
    SerialPort port;
    EXPECT_TRUE(port.open(loader.devicePath())) << port.lastErrorText();

    button("Button4")->click();
    auto* about = window->findChild<QDialog*>("Kpd_About_F");
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(about->windowTitle(), "Keypad Flasher");

    // A double click on the file box opens the file dialog too; cancelling keeps the old name.
    const QString before = edit("Edit2")->text();
    QTest::mouseDClick(edit("Edit2"), Qt::LeftButton);
    EXPECT_EQ(edit("Edit2")->text(), before);
}

} // namespace
