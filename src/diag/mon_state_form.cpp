/*
 * Builds the status monitor window: one name label and one value field per monitor item, with the
 * item count taken from P0-04's maximum read through the worker. The constructor checks the drive
 * and builds the items before the window is shown. Activation starts the worker, whose
 * WM_MONITOR_VALUE events come in through event() and fill the fields in OnMonitorValue.
 * nMonFieldCount and bMonItemsBuilt are shared globals: the worker starts only while
 * bMonItemsBuilt is set, and values are dropped while nMonFieldCount is 0. Closing or destroying
 * the window stops the worker once and clears both globals.
 */
#include "mon_state_form.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "diag_hooks.h"
#include "drive_regs.h"
#include "diag_log.h"
#include "form_activation.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "mon_thread.h"
#include "mon_value_text.h"
#include "para_info.h"
#include "port_lock.h"
#include "prompter.h"
#include "text_services.h"
#include "worker_thread.h"

int nMonFieldCount = 0;
bool bMonItemsBuilt = false;

namespace {

// Labels and value fields use the same pitch, so their rows line up. Label i sits at 24*i+48 in
// the group box. Field i sits at 24*i+8 inside pnlVal, which is at y 38, so it lands at 24*i+46.
constexpr int kRowPitch = 24;
constexpr int kHelpId = 0x204;

QFont boldFont(int points)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(points);
    f.setBold(true);
    return f;
}

// An underlined green column heading at y 18 in the group box, with its text trimmed.
QLabel* headerLabel(QWidget* parent, const char* name, const char* text, int left)
{
    auto* l = new QLabel(QString::fromLatin1(text).trimmed(), parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setBold(true);
    f.setUnderline(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: green"));
    l->move(left, 18);
    return l;
}

} // namespace

// The fixed widgets are built first, then InitMonitor checks the drive and builds the items. A
// failing init clears bMonOpen, logs errno's text with the failure, and rethrows the same
// exception to the caller.
TMonState_F::TMonState_F(TMonThread& worker, QWidget* parent) : QWidget(parent), worker_(worker)
{
    setObjectName(QStringLiteral("MonState_F"));
    auto* activation = new FormActivation(this, [this] { FormActivate(); });
    activation->setLanguageStep([this] { RelabelItems(); });
    setWindowTitle(QStringLiteral("Status Monitor"));
    resize(393, 553);
    auto* scroll = new QScrollArea(this);
    auto* page = new QWidget;
    page->setMinimumSize(372, 100);
    gpbxMon = new QGroupBox(page);
    gpbxMon->setObjectName(QStringLiteral("gpbxMon"));
    gpbxMon->setGeometry(8, 8, 361, 100);
    lbItems = headerLabel(gpbxMon, "lbItems", "Monitor Items", 60);
    lbValue = headerLabel(gpbxMon, "lbValue", "Value", 285);
    pnlVal = new QFrame(gpbxMon);
    pnlVal->setObjectName(QStringLiteral("pnlVal"));
    pnlVal->setGeometry(270, 38, 73, 40);
    pnlVal->setAutoFillBackground(true);
    pnlVal->setStyleSheet(QStringLiteral("QFrame#pnlVal { background: #3FC4F5; }"));
    BitBtn1 = new QPushButton(QStringLiteral("Help"), page);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    connect(BitBtn1, &QPushButton::clicked, this, [] { DiagShowHelp(kHelpId); });
    scroll->setWidget(page);
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // A worker still busy from an earlier run is asked to stop. Its messages now come to this
    // window.
    worker_.SetTarget(this);
    if (!worker_.IsIdle())
        worker_.SetCmd(0);
    try {
        InitMonitor();
    } catch (const std::exception& e) {
        // errno is read before any further call can change it.
        const int err = errno;
        bMonOpen = false;
        const QString text = QString::fromUtf8(e.what());
        Add2Inf("State monitor form init fail!\nGetLastError()=" + QString::number(err) + ":" +
                QString::fromLocal8Bit(std::strerror(err)) + "\n" + text);
        throw;
    }
    // The page holds the group box plus 70 pixels for the Help button below it. With 10 items the
    // group box is 24*10+68 = 308, so the page is 378.
    page->resize(372, gpbxMon->height() + 70);
    // Tall enough that the last item and the Help button show without scrolling, as far as a
    // common screen allows; longer lists scroll.
    const int frame = 2 * scroll->frameWidth();
    // The window is never shorter than its designed 553 pixels and never taller than 760. With 10
    // items it stays 553. With 30 items the page is 858, so the window is capped at 760 and the
    // page scrolls.
    resize(width(), std::max(height(), std::min(page->height() + frame, 760)));
    openSize_ = size();
    move(10, 10);
    // This is set last, so startWorker never runs against items that are not yet built.
    bMonItemsBuilt = true;
}

// stopWorker returns at once if closeEvent already stopped the worker.
TMonState_F::~TMonState_F()
{
    stopWorker();
    nMonFieldCount = 0;
    bMonItemsBuilt = false;
}

void TMonState_F::InitMonitor()
{
    try {
        // keep() is reached only after every check has passed. A throw leaves the scope without
        // it.
        WindowExchanges exchanges(drive_);
        std::uint32_t id = 0;
        if (!worker_.GetDriveId(id))
            throw std::runtime_error(sErrMsg.get().toStdString());
        if (id != kTorvelBDriveId)
            throw std::runtime_error(
                GetFormMsg(this, 32, QStringLiteral("The Driver connected is not Torv-B type !")).toStdString());
        CParaInfo p004;
        if (!worker_.ReadParaInfo(0, 4, p004))
            throw std::runtime_error(sErrMsg.get().toStdString());
        // For example, a maximum of 15 gives 16 items. A maximum outside 0..255 gives 0, and the
        // message shows the count the drive asked for.
        itemCount_ = MonItemCount(p004.Get_MaxV());
        if (itemCount_ == 0)
            throw std::runtime_error(GetFormMsg(this, 35, QStringLiteral("The drive reports %1 monitor items; at most %2 can be shown !"))
                                         .arg(qint64(p004.Get_MaxV()) + 1)
                                         .arg(kMonMaxItems)
                                         .toStdString());
        exchanges.keep();
        // Existing fields are freed first, because CreateItemControls refuses to build while
        // nMonFieldCount is not 0.
        FreeItemControls();
        CreateItemControls();
    } catch (const std::exception& e) {
        // Every failure, from the worker or from the checks, is wrapped in message 33 and kept in
        // sErrMsg before it is rethrown.
        sErrMsg = GetFormMsg(this, 33, QStringLiteral("狀態監視初始化失敗 !")) + "\n\n" + QString::fromUtf8(e.what());
        throw std::runtime_error(sErrMsg.get().toStdString());
    }
}

void TMonState_F::FreeItemControls()
{
    // Widgets are deleted from the last one down, and only while the global count is within this
    // window's vectors. With a count of 3 and 3 fields, items 2, 1 and 0 are deleted. A count
    // larger than the vectors deletes nothing, and the vectors are simply cleared.
    while (nMonFieldCount != 0 && std::size_t(nMonFieldCount) <= valueFields_.size()) {
        --nMonFieldCount;
        delete valueFields_[std::size_t(nMonFieldCount)];
        delete itemLabels_[std::size_t(nMonFieldCount)];
    }
    valueFields_.clear();
    itemLabels_.clear();
}

// The form message whose number equals the item number gives the name. For example, item 3 shows
// "3 : " followed by message 3, or "< Empty Item >" when that message is missing.
QString TMonState_F::itemText(int i) const
{
    return QString::number(i) + " : " + GetFormMsg(this, i, QStringLiteral("< Empty Item >"));
}

void TMonState_F::CreateItemControls()
{
    // Building twice would leave the first set of widgets orphaned, so it is refused.
    if (nMonFieldCount != 0)
        throw std::runtime_error(GetFormMsg(this, 34, QStringLiteral("VCLs already allocated !")).toStdString());
    LoadCaptions(this);
    itemLabels_.reserve(std::size_t(itemCount_));
    valueFields_.reserve(std::size_t(itemCount_));
    for (int i = 0; i < itemCount_; ++i) {
        auto* label = new QLabel(itemText(i), gpbxMon);
        label->setFont(boldFont(10));
        label->setStyleSheet(QStringLiteral("color: black"));
        label->setGeometry(12, kRowPitch * i + 48, 250, 17);
        itemLabels_.push_back(label);
        // Value fields are children of pnlVal, so their y is counted from the panel's top.
        auto* value = new QLabel(kMonNoValue, pnlVal);
        value->setGeometry(7, kRowPitch * i + 8, 58, 17);
        value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        value->setAlignment(Qt::AlignCenter);
        value->setFont(boldFont(10));
        value->setAutoFillBackground(true);
        value->setStyleSheet(QStringLiteral("background: #000080; color: #00FFFF"));
        valueFields_.push_back(value);
        ++nMonFieldCount;
    }
    // With n items the group box is 24n+68 high and pnlVal 24n+9. With n = 4 these are 164 and
    // 105.
    gpbxMon->resize(gpbxMon->width(), kRowPitch * itemCount_ + 68);
    pnlVal->resize(pnlVal->width(), kRowPitch * nMonFieldCount + 9);
    BitBtn1->move(BitBtn1->x() + 280, gpbxMon->height() + 20);
}

bool TMonState_F::event(QEvent* e)
{
    // Only the worker's message type is handled here. Every other event goes on to QWidget.
    if (e->type() == QEvent::Type(WM_MONITOR_VALUE)) {
        auto* w = static_cast<torvel::WorkerEvent*>(e);
        OnMonitorValue(w->wParam, w->lParam, w->text);
        return true;
    }
    return QWidget::event(e);
}

void TMonState_F::startWorker()
{
    // lastFailure_ is cleared so the first failure of a new run is logged again.
    if (bMonItemsBuilt && worker_.IsIdle() && !stopped_) {
        lastFailure_.clear();
        worker_.SetDrive(drive_.drive);
        worker_.Start(nMonFieldCount);
    }
}

void TMonState_F::RelabelItems()
{
    if (bMonItemsBuilt)
        for (int i = 0; i < int(itemLabels_.size()); ++i)
            itemLabels_[std::size_t(i)]->setText(itemText(i));
}

// A failure while starting is shown to the user, and the window then closes.
void TMonState_F::FormActivate()
{
    try {
        startWorker();
        RelabelItems();
    } catch (const std::exception& e) {
        prompter().error(this, QString::fromUtf8(e.what()));
        close();
    }
}

void TMonState_F::OnMonitorValue(qintptr wParam, qintptr lParam, const QString& failure)
{
    // Messages that arrive after a stop, or before any fields exist, are dropped.
    if (nMonFieldCount == 0 || stopped_)
        return;
    // The item number is the high half of lParam. For example, 0x0003002A gives item 3 with the
    // value 42.
    const int item = MonItemOf(lParam);
    if (item < 0 || item >= nMonFieldCount || std::size_t(item) >= valueFields_.size())
        return;
    // A none-fresh message marks every field as failed, not only the item it names.
    if (wParam == kMonNoneFresh) {
        // No value can be fresh while the drive says nothing: none may look live.
        for (QLabel* field : valueFields_) {
            field->setText(kMonFailed);
            field->setToolTip(failure);
        }
    } else {
        QLabel* field = valueFields_[std::size_t(item)];
        // Only wParam 1 carries a value. Any other wParam shows the failed mark and puts the
        // failure text in the tooltip.
        field->setText(wParam == 1 ? MonValueText(item, MonValueOf(lParam)) : kMonFailed);
        field->setToolTip(wParam == 1 ? QString() : failure);
    }
    // The same failure item after item (the scope runs, the link is off-line) is logged once.
    if (wParam != 1 && !failure.isEmpty() && failure != lastFailure_) {
        lastFailure_ = failure;
        Add2Inf(failure);
    }
}

void TMonState_F::stopWorker()
{
    if (stopped_)
        return;
    // stopped_ is set before waiting, so OnMonitorValue ignores anything posted during the stop,
    // and later calls return at once.
    stopped_ = true;
    // Bounded: a step waits at most the port lock's own wait plus two transactions; past that the
    // window goes and the worker stops at its next check without posting again.
    if (!worker_.Stop(kStopWaitMs))
        Add2Inf(QStringLiteral("Mon state close: the monitor worker did not stop in time"));
    // The target is cleared so the worker no longer posts to this window.
    worker_.SetTarget(nullptr);
}

void TMonState_F::closeEvent(QCloseEvent* e)
{
    try {
        stopWorker();
    } catch (...) {
        prompter().error(this, QStringLiteral("Mon state close failed!"));
    }
    // The globals are cleared even when stopping failed, so the next monitor window starts from
    // zero.
    nMonFieldCount = 0;
    bMonOpen = false;
    bMonItemsBuilt = false;
    e->accept();
}
