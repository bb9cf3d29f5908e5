/*
 * Builds the flasher's main window and runs each flash or verify on a worker thread. The
 * constructor builds the fixed main area and the engineering panel, hides the panel until Ctrl+V,
 * then moves a FlashSequence onto worker_ and wires its signals back. startWork copies every
 * setting out of the widgets on the GUI thread, marks the window busy and queues the run on the
 * engine. The engine's signals then drive the lamps, progress, grid and log, and runDone ends in
 * onFinished, which clears the busy state. running_ is the shared guard: it blocks a second run
 * and closing the window, and it makes Exit wait for the run to stop.
 */
#include "main_f.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "ini_settings.h"
#include "kpd_about_f.h"
#include "port_map.h"
#include "prompter.h"

namespace torvel::keypad {

namespace {

// The dialog offers BIN files first and all files second.
const QString kFileFilter = QStringLiteral("BIN files(*.bin);;ALL Files (*)");

// Indexed by the color number setLamp receives, from 0 to 3.
const char* const kLampColors[] = {"white", "yellow", "lime", "red"};

// Returns the same pointer, so a widget can be made, named and stored in one expression. The
// object names let findChild look widgets up.
template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Parses with the C locale, so the system's digit grouping never applies, and blanks around the
// number are trimmed. " 50 " gives 50 and true; "5a" gives false and value 0.
bool parseInt(const QString& text, int& value)
{
    bool ok = false;
    value = QLocale::c().toInt(text.trimmed(), &ok);
    return ok;
}

QString notAnInteger(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

} // namespace

// The default exit handler ends the event loop with status 0; setExitHandler replaces it.
TMainF::TMainF(Clock& clock, QWidget* parent)
    : QMainWindow(parent), exit_([] { QCoreApplication::exit(0); })
{
    setObjectName(QStringLiteral("MainF"));
    setWindowTitle(kMainCaption);

    auto* central = new QWidget(this);
    auto* top = new QHBoxLayout;
    auto* mainArea = new QWidget(central);
    mainArea->setFixedSize(573, 343);
    buildMain(mainArea);
    top->addWidget(mainArea, 0, Qt::AlignTop);
    top->addWidget(buildEngineering(), 1);
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(top);
    // sg spans the full width below the main and engineering areas, and it is hidden with the rest
    // of the engineering view.
    layout->addWidget(sg, 1);
    setCentralWidget(central);

    Action1 = named(new QAction(this), "Action1");
    Action1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    Action1->setShortcutContext(Qt::WindowShortcut);
    addAction(Action1);
    connect(Action1, &QAction::triggered, this, &TMainF::Action1Execute);
    // An edit box with the focus would take Ctrl+V as paste before the shortcut sees it; the port
    // box holds the focus itself and hands its keys to its edit line directly.
    for (QWidget* w : findChildren<QWidget*>()) {
        // The filter is installed only after both areas are built, so every edit box gets it,
        // Edit2 included. That is also how a double click on the read-only Edit2 reaches
        // eventFilter.
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QComboBox*>(w))
            w->installEventFilter(this);
    }

    for (QWidget* w : engineering_)
        w->setVisible(false);
    for (int lamp = 0; lamp < 5; ++lamp)
        setLamp(lamp, int(LampColor::White));
    // Auto starts checked, which ticks all four step switches.
    CheckBox7->setChecked(true);
    CheckBox7Click();

    // The engine has no parent, so it can move to worker_. It is deleted on the worker when the
    // thread finishes.
    engine_ = new FlashSequence(clock);
    engine_->moveToThread(&worker_);
    connect(&worker_, &QThread::finished, engine_, &QObject::deleteLater);
    wireEngine();
    worker_.start();

    about_ = new TKpd_About_F(this);

    // Started from the program folder, the ports carry the main program's names.
    LoadComDevices(ProgramFolder());
}

// The order matters. The abort request lets a running sequence return. quit then ends the worker's
// event loop once control comes back to it, and wait blocks until the thread has finished, along
// with the engine's deleteLater.
TMainF::~TMainF()
{
    engine_->requestAbort();
    worker_.quit();
    worker_.wait();
}

void TMainF::buildMain(QWidget* area)
{
    auto* grid = new QGridLayout(area);
    grid->addWidget(named(new QLabel(QStringLiteral("COM Port"), area), "Label1"), 0, 0);
    ComboBox1 = named(new QComboBox(area), "ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumWidth(140);
    for (int i = 1; i <= 9; ++i)
        ComboBox1->addItem(QStringLiteral("COM %1").arg(i));
    // No item is chosen; the editable text shows COM1, which is the same port selectedDevice falls
    // back to.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QStringLiteral("COM1"));
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(named(new QLabel(QStringLiteral("Keypad Loader Version"), area), "Label2"), 0, 2);
    EditVer = named(new QLineEdit(area), "EditVer");
    EditVer->setReadOnly(true);
    grid->addWidget(EditVer, 0, 3);

    auto* group = named(new QGroupBox(QStringLiteral("Select BIN File"), area), "GroupBox1");
    auto* fileRow = new QHBoxLayout(group);
    Edit2 = named(new QLineEdit(group), "Edit2");
    Edit2->setReadOnly(true);
    bbOpenBin = named(new QPushButton(QStringLiteral("..."), group), "bbOpenBin");
    fileRow->addWidget(Edit2, 1);
    fileRow->addWidget(bbOpenBin);
    grid->addWidget(group, 1, 0, 1, 4);
    connect(bbOpenBin, &QPushButton::clicked, this, &TMainF::bbOpenBinClick);

    auto* lamps = new QHBoxLayout;
    // This order fixes the lamp numbers that setLamp takes: 0 COM, 1 Fault, 2 Erase, 3 Program, 4
    // Verify.
    const char* names[] = {"ShapeCom", "ShapeFault", "ShapeErase", "ShapeProgram", "ShapeVerify"};
    const char* labels[] = {"COM", "Fault", "Erase", "Program", "Verify"};
    for (int i = 0; i < 5; ++i) {
        auto* shape = named(new QLabel(area), names[i]);
        shape->setFixedSize(25, 25);
        shapes_.push_back(shape);
        lamps->addWidget(shape);
        auto* label = new QLabel(QString::fromLatin1(labels[i]), area);
        label->setObjectName(QStringLiteral("Label%1").arg(4 + i));
        lamps->addWidget(label);
        lamps->addSpacing(12);
    }
    lamps->addStretch(1);
    grid->addLayout(lamps, 2, 0, 1, 4);

    ProgressBar1 = named(new QProgressBar(area), "ProgressBar1");
    ProgressBar1->setTextVisible(false);
    grid->addWidget(ProgressBar1, 3, 0, 1, 4);

    auto* buttons = new QHBoxLayout;
    bbFlash = named(new QPushButton(QStringLiteral("Start Flash"), area), "bbFlash");
    Button3 = named(new QPushButton(QStringLiteral("Exit"), area), "Button3");
    Button4 = named(new QPushButton(QStringLiteral("About"), area), "Button4");
    buttons->addWidget(bbFlash);
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);
    grid->addLayout(buttons, 4, 0, 1, 4);
    connect(bbFlash, &QPushButton::clicked, this, &TMainF::bbFlashClick);
    connect(Button3, &QPushButton::clicked, this, &TMainF::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TMainF::Button4Click);
}

QWidget* TMainF::buildEngineering()
{
    auto* panel = new QWidget(this);
    auto* grid = new QGridLayout(panel);

    // Memo2 is the error log that AddLog appends to. Memo1 holds only its name, and its visibility
    // is what engineeringViewShown and Action1Execute read as the view's state.
    Memo2 = named(new QPlainTextEdit(panel), "Memo2");
    Memo2->setPlainText(QStringLiteral("                 [Error Log]"));
    Memo1 = named(new QPlainTextEdit(QStringLiteral("Memo1"), panel), "Memo1");
    grid->addWidget(Memo2, 0, 0, 1, 2);
    grid->addWidget(Memo1, 0, 2);

    auto* group2 = named(new QGroupBox(panel), "GroupBox2");
    auto* g2 = new QGridLayout(group2);
    g2->addWidget(named(new QLabel(QStringLiteral("Pack Delay Time"), group2), "Label9"), 0, 0);
    EditPackDelay = named(new QLineEdit(QStringLiteral("50"), group2), "EditPackDelay");
    g2->addWidget(EditPackDelay, 0, 1);
    g2->addWidget(named(new QLabel(QStringLiteral("Buffer Size"), group2), "Label3"), 1, 0);
    EditBuff = named(new QLineEdit(QString::number(kDefaultBufferSize), group2), "EditBuff");
    g2->addWidget(EditBuff, 1, 1);
    lbPackageTotal = named(new QLabel(QStringLiteral("PackageTotal"), group2), "lbPackageTotal");
    g2->addWidget(lbPackageTotal, 2, 0, 1, 2);
    grid->addWidget(group2, 1, 0);

    auto* group3 = named(new QGroupBox(panel), "GroupBox3");
    auto* g3 = new QGridLayout(group3);
    g3->addWidget(named(new QLabel(QStringLiteral("Flash Counter:"), group3), "Label11"), 0, 0);
    Label10 = named(new QLabel(QStringLiteral("0"), group3), "Label10");
    g3->addWidget(Label10, 0, 1);
    lbPackNo = named(new QLabel(QStringLiteral("PackNo"), group3), "lbPackNo");
    g3->addWidget(lbPackNo, 0, 2);
    Button2 = named(new QPushButton(QStringLiteral("Clear Flash Counter"), group3), "Button2");
    g3->addWidget(Button2, 1, 0, 1, 2);
    CheckBox1 = named(new QCheckBox(QStringLiteral("Tx/Rx Content"), group3), "CheckBox1");
    CheckBox1->setChecked(true);
    g3->addWidget(CheckBox1, 1, 2);
    g3->addWidget(named(new QPushButton(QStringLiteral("Button1"), group3), "Button1"), 2, 0);
    btVerify = named(new QPushButton(QStringLiteral("Verify"), group3), "btVerify");
    g3->addWidget(btVerify, 2, 1);
    grid->addWidget(group3, 1, 1);

    auto* switches = new QVBoxLayout;
    CheckBox2 = named(new QCheckBox(panel), "CheckBox2");
    CheckBox3 = named(new QCheckBox(panel), "CheckBox3");
    CheckBox4 = named(new QCheckBox(panel), "CheckBox4");
    CheckBox5 = named(new QCheckBox(panel), "CheckBox5");
    CheckBox7 = named(new QCheckBox(QStringLiteral("Auto"), panel), "CheckBox7");
    CheckBox6 = named(new QCheckBox(QStringLiteral("Treat as A"), panel), "CheckBox6");
    for (QCheckBox* box : {CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox7, CheckBox6})
        switches->addWidget(box);
    Edit1 = named(new QLineEdit(QStringLiteral("Edit1"), panel), "Edit1");
    btClear = named(new QPushButton(QStringLiteral("Clear"), panel), "btClear");
    switches->addWidget(Edit1);
    switches->addWidget(btClear);
    grid->addLayout(switches, 1, 2);

    // Parented to the window rather than the panel, because the constructor places it in the
    // central layout below both areas.
    sg = named(new QTableView(this), "sg");
    sg->setModel(&grid_);
    sg->verticalHeader()->setVisible(false);
    // Fixed row heights keep a grid of 100,000+ rows cheap to scroll.
    sg->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sg->verticalHeader()->setDefaultSectionSize(20);
    sg->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sg->horizontalHeader()->setDefaultSectionSize(60);
    sg->horizontalHeader()->resizeSection(0, 120);
    sg->setMinimumHeight(160);

    connect(Button2, &QPushButton::clicked, this, &TMainF::Button2Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &TMainF::CheckBox1Click);
    connect(btVerify, &QPushButton::clicked, this, &TMainF::btVerifyClick);
    connect(btClear, &QPushButton::clicked, this, &TMainF::btClearClick);
    connect(CheckBox7, &QCheckBox::toggled, this, &TMainF::CheckBox7Click);
    connect(Edit1, &QLineEdit::textEdited, this, &TMainF::Edit1Change);
    // The view's row 0 reaches sgSelectCell as grid row 1.
    connect(sg->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    sgSelectCell(current.row() + 1, current.column());
            });

    // These are the widgets Ctrl+V shows or hides; group2 and group3 carry their own child
    // controls with them.
    engineering_ = {Memo2, Memo1, group2, group3, sg, btClear, CheckBox2, CheckBox3, CheckBox4,
                    CheckBox5, CheckBox7, CheckBox6, Edit1};
    return panel;
}

void TMainF::wireEngine()
{
    // The engine lives on worker_, so these connections are queued and each slot runs on the GUI
    // thread.
    connect(engine_, &FlashSequence::logLine, this, &TMainF::AddLog);
    connect(engine_, &FlashSequence::lampChanged, this, &TMainF::setLamp);
    connect(engine_, &FlashSequence::gridReset, this, &TMainF::onGridReset);
    connect(engine_, &FlashSequence::gridRow, &grid_, &FrameGridModel::setRow);
    // The value is clamped, so a position past the maximum shows a full bar rather than being
    // rejected by the progress bar.
    connect(engine_, &FlashSequence::progressRange, this, [this](int position, int maximum) {
        ProgressBar1->setRange(0, maximum);
        ProgressBar1->setValue(std::min(position, maximum));
    });
    connect(engine_, &FlashSequence::packageNumber, this, [this](int k) { lbPackNo->setText(QString::number(k)); });
    connect(engine_, &FlashSequence::packageTotal, lbPackageTotal, &QLabel::setText);
    connect(engine_, &FlashSequence::loaderVersion, EditVer, &QLineEdit::setText);
    connect(engine_, &FlashSequence::runDone, this, &TMainF::onFinished);
}

// isVisibleTo(this) reports on the view even while the window itself is hidden, such as before
// show.
bool TMainF::engineeringViewShown() const { return Memo1->isVisibleTo(this); }

std::string TMainF::selectedDevice() const
{
    // An empty box is no choice: the first port, as the box shows when the window opens.
    QString text = ComboBox1->currentText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("COM1");
    return QFile::encodeName(PortTextDevice(text)).toStdString();
}

bool TMainF::readSettings(FlashSettings& settings)
{
    int bufferSize = 0;
    // The fields are checked in order, and the first bad one stops the run with its message. For
    // example, a buffer of 2000 gives "Buffer Size must be 1 to 1032!".
    if (!parseInt(EditBuff->text(), bufferSize) || bufferSize < kMinBufferSize || bufferSize > kMaxBufferSize) {
        showMessage(QStringLiteral("Buffer Size must be %1 to %2!").arg(kMinBufferSize).arg(kMaxBufferSize));
        return false;
    }
    int packDelay = 0;
    if (!parseInt(EditPackDelay->text(), packDelay)) {
        showMessage(notAnInteger(EditPackDelay->text()));
        return false;
    }
    // Everything the run needs is copied out of the widgets here, so the worker never reads them.
    settings.fileName = fileName_;
    settings.device = selectedDevice();
    settings.bufferSize = bufferSize;
    settings.packDelayMs = packDelay;
    settings.step1 = CheckBox2->isChecked();
    settings.step2 = CheckBox3->isChecked();
    settings.step34 = CheckBox4->isChecked();
    settings.step5 = CheckBox5->isChecked();
    settings.treatAsA = CheckBox6->isChecked();
    return true;
}

// Exit and About stay enabled, so Exit can still ask a running sequence to stop.
void TMainF::setBusy(bool busy)
{
    running_ = busy;
    bbFlash->setEnabled(!busy);
    btVerify->setEnabled(!busy);
    btClear->setEnabled(!busy);
}

// running_ turns away a second run while one is queued or going. A verify-only run keeps the
// counter, version, grid and progress left by the earlier flash.
void TMainF::startWork(bool verifyOnly)
{
    FlashSettings settings;
    if (running_ || !readSettings(settings))
        return;
    if (!verifyOnly) {
        ++flashCounter_;
        Label10->setText(QString::number(flashCounter_));
        // A version left from an earlier run would pass for this keypad's when step 1 fails.
        EditVer->clear();
        grid_.clearCells();
        ProgressBar1->setValue(ProgressBar1->minimum());
    }
    setBusy(true);
    FlashSequence* engine = engine_;
    engine->clearAbort();
    // Given a functor and an object on another thread, invokeMethod queues the call, so the run
    // and its runDone happen on worker_. The settings are copied into the lambda.
    QMetaObject::invokeMethod(engine, [engine, settings, verifyOnly] {
        const FlashOutcome out = verifyOnly ? engine->runVerifyAlone(settings) : engine->runFlash(settings);
        emit engine->runDone(out.ok, out.headline, out.stepError, out.message);
    });
}

void TMainF::bbFlashClick() { startWork(false); }

// The stand-alone Verify opens the port itself, since every run closes it.
void TMainF::btVerifyClick() { startWork(true); }

// With an exit pending, the program ends without a message or log line. A failed run that has a
// headline logs a line such as "Flash Counter=3 at <time>=>headline, step error". The message box
// is shown on success too.
void TMainF::onFinished(bool ok, const QString& headline, const QString& stepError, const QString& message)
{
    setBusy(false);
    if (exitPending_) {
        exit_();
        return;
    }
    if (!ok && !headline.isEmpty()) {
        AddLog(QStringLiteral("Flash Counter=%1 at %2=>%3, %4")
                   .arg(flashCounter_)
                   .arg(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat), headline,
                        stepError));
    }
    showMessage(message);
    emit runFinished(ok);
}

void TMainF::bbOpenBinClick()
{
    // An empty answer keeps the previous file, and Edit2 shows the kept name either way.
    const QString chosen = prompter().openFileName(this, QString(), fileName_, kFileFilter);
    if (!chosen.isEmpty())
        fileName_ = chosen;
    Edit2->setText(fileName_);
}

void TMainF::btClearClick() { grid_.clearCells(); }

void TMainF::Button2Click()
{
    flashCounter_ = 0;
    Label10->setText(QStringLiteral("0"));
}

// Closing the window is refused mid-run, so Exit is the way out of a run.
void TMainF::Button3Click()
{
    if (running_) {
        // The run closes the port at its next wait; the program ends when it has.
        exitPending_ = true;
        engine_->requestAbort();
        return;
    }
    exit_();
}

void TMainF::Button4Click() { about_->show(); }

void TMainF::Action1Execute()
{
    // Memo1's visibility stands for the whole view, so each press flips every widget in
    // engineering_ together. The window size is saved only when the view is being shown.
    const bool show = !Memo1->isVisibleTo(this);
    if (show)
        normalSize_ = size();
    for (QWidget* w : engineering_)
        w->setVisible(show);
    if (show) {
        scrollLogToEnd();
        return;
    }
    // The view made the window larger; without it the window goes back to the size it had. The
    // layouts learn of the hidden controls through posted requests: handled now, and the window's
    // own layout run again, they let its minimum shrink before it is resized.
    if (normalSize_.isValid() && !isMaximized() && !isFullScreen()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        layout()->activate();
        resize(normalSize_);
    }
}

void TMainF::CheckBox1Click() { sg->setVisible(CheckBox1->isChecked()); }

// Each toggle of Auto overwrites all four step switches; they can still be set one by one
// afterwards.
void TMainF::CheckBox7Click()
{
    for (QCheckBox* box : {CheckBox2, CheckBox3, CheckBox4, CheckBox5})
        box->setChecked(CheckBox7->isChecked());
}

// This is connected to textEdited, so only the user's typing lands here. Text that is not an
// integer, such as an emptied box, shows a message, and a value of 0 or less is ignored. Typing 80
// makes every byte column 80 wide.
void TMainF::Edit1Change()
{
    int width = 0;
    if (!parseInt(Edit1->text(), width)) {
        showMessage(notAnInteger(Edit1->text()));
        return;
    }
    if (width > 0)
        applyColumnWidths(width);
}

// The width is kept in byteColumnWidth_, so onGridReset can apply it again to a fresh model's
// columns.
void TMainF::applyColumnWidths(int width)
{
    byteColumnWidth_ = width;
    QHeaderView* header = sg->horizontalHeader();
    const int nameWidth = header->sectionSize(0);  // a new default would reach the name column too
    header->setDefaultSectionSize(width);
    header->resizeSection(0, nameWidth);
    for (int c = 1; c < grid_.columnCount(); ++c)
        header->resizeSection(c, width);
}

// The model's hint for the current cell becomes the whole table's tooltip.
void TMainF::sgSelectCell(int gridRow, int column)
{
    const QString hint = grid_.hint(gridRow, column);
    sg->setToolTip(hint);  // an empty tip switches hints off
}

// After the model takes its new shape, the byte columns get the kept width and the name column
// returns to 120, whatever width it had before.
void TMainF::onGridReset(int rows, int columns, int imageType, int packageSize)
{
    grid_.reset(rows, columns, imageType, packageSize);
    applyColumnWidths(byteColumnWidth_);
    sg->horizontalHeader()->resizeSection(0, 120);
}

// Lamp numbers outside the five shapes are ignored. The lampColor property keeps the color number
// readable from the widget, and a 25 by 25 label with a 12-pixel radius draws as a round lamp.
void TMainF::setLamp(int lamp, int color)
{
    if (lamp < 0 || lamp >= int(shapes_.size()))
        return;
    QLabel* shape = shapes_[std::size_t(lamp)];
    shape->setProperty("lampColor", color);
    shape->setStyleSheet(QStringLiteral("background: %1; border: 1px solid black; border-radius: 12px;")
                             .arg(QString::fromLatin1(kLampColors[color])));
}

void TMainF::AddLog(const QString& text)
{
    Memo2->appendPlainText(text);
    scrollLogToEnd();
}

// The newest line is the one a technician looks for, also when it arrived while the log was hidden.
void TMainF::scrollLogToEnd()
{
    QScrollBar* bar = Memo2->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// Every box of the flasher is the same information box, titled with the program's name.
void TMainF::showMessage(const QString& text) { prompter().inform(this, text, QCoreApplication::applicationName()); }

void TMainF::closeEvent(QCloseEvent* event)
{
    // Closing mid-run would leave the keypad half written with nobody watching.
    if (running_)
        event->ignore();
    else
        event->accept();
}

bool TMainF::eventFilter(QObject* watched, QEvent* event)
{
    // Only Ctrl+V with no other modifier toggles the view; returning true keeps the edit box from
    // pasting.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_V && key->modifiers() == Qt::ControlModifier) {
            Action1Execute();
            return true;
        }
    }
    // Edit2 is read-only, so a double click on it opens the file dialog instead.
    if (watched == Edit2 && event->type() == QEvent::MouseButtonDblClick) {
        bbOpenBinClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace torvel::keypad
