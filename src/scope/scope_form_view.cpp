#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QToolTip>
#include <stdexcept>

#include "axis_layout.h"
#include "channel_catalogue.h"
#include "diag_log.h"
#include "link_globals.h"
#include "prompter.h"
#include "queue_short.h"
#include "scope_form.h"
#include "scope_globals.h"
#include "scope_plot.h"
#include "text_services.h"

namespace {

const QColor kNavy(0, 0, 128);
const QColor kOutside(128, 128, 128);  // the classic desktop's inactive caption colour
const QColor kAxisText(144, 238, 144);
const QColor kPen[2] = {QColor(255, 255, 0), QColor(255, 255, 255)};
// The top of the legend, below the two rows of time-axis texts; the time axis's strip begins right
// of the value axis's texts.
constexpr int kLegendTop = 440;
constexpr int kTimeStripLeft = 108;
constexpr int kLegendLeft1 = 150;
constexpr int kLegendLeft2 = 410;
constexpr int kLegendGap = 24;

QString printed(const QString& format, double value) { return QString::asprintf(format.toLatin1().constData(), value); }

} // namespace

std::int32_t TScope_F::count() const { return DSP_CH1.Count(); }

bool TScope_F::viewBlocked() const { return ScopeRunning == 1 || state_ != RunState::Idle || DSP_CH1.Count() == 0; }

void TScope_F::calculateScales()
{
    if (!Calculate_d_X_d_Y(gView, scales_))
        Add2Inf(QStringLiteral("Calculate_d_X_d_Y() Exception: view %1..%2 %3..%4 cannot be scaled")
                    .arg(gView.start).arg(gView.end).arg(gView.max).arg(gView.min));
}

void TScope_F::clearPlot()
{
    QPainter p(&imgScope->canvas());
    p.fillRect(imgScope->canvas().rect(), kOutside);
    p.fillRect(QRect(kPlotLeft, kPlotTop, kPlotWidth, kPlotHeight), kNavy);
    imgScope->clearMarks();
    legendShown_ = false;
}

void TScope_F::DrawDSPData()
{
    // An empty recording (a file saved after Clear, a run stopped before its first frame) shows the
    // whole buffer's plot with its axes and legend, and no trace.
    if (count() == 0)
        gView = {0, ScopeBlocks() * kSamplesPerBlock - 1, gView.max, gView.min};
    else
        gView = ClampView(gView, count());
    calculateScales();
    QImage& canvas = imgScope->canvas();
    {
        QPainter p(&canvas);
        p.fillRect(QRect(kPlotLeft, kPlotTop, kPlotWidth, kPlotHeight), kNavy);
        p.setClipRect(QRect(kPlotLeft, kPlotTop, kPlotWidth, kPlotHeight));
        CQueue_Short* queues[] = {&DSP_CH1, &DSP_CH2};
        for (int ch = 0; ch < 2; ++ch) {
            p.setPen(kPen[ch]);
            p.drawPolyline(ReducedTrace(*queues[ch], gView, scales_));
        }
        p.setClipping(false);
        p.fillRect(QRect(0, 0, kPlotLeft, canvas.height()), kOutside);
        p.fillRect(QRect(0, 0, canvas.width(), kPlotTop), kOutside);
        p.fillRect(QRect(0, kPlotBottom, canvas.width(), canvas.height() - kPlotBottom), kOutside);
        p.fillRect(QRect(kPlotRight, 0, canvas.width() - kPlotRight, canvas.height()), kOutside);
    }
    imgScope->clearMarks();
    drawLegend();
    showViewBounds();
    const int blocks = ScopeBlocks();
    drawTimeAxis(float(TimeOfPosition(gView.end, blocks)), float(TimeOfPosition(gView.start, blocks)));
    drawValueAxis(float(gView.min), float(gView.max));
    imgScope->update();
}

void TScope_F::showPointerHint()
{
    imgScope->setToolTip(msg(323, "Time=") + stTime->text() + QStringLiteral("\n Ch1=") + stData1->text() +
                         QStringLiteral(" \n Ch2=") + stData2->text());
}

void TScope_F::showViewBounds()
{
    Label3->setText(msg(311, "Max:%1").arg(gView.max));
    Label4->setText(msg(312, "Min:%1").arg(gView.min));
    Label5->setText(msg(313, "start:%1").arg(gView.start));
    Label6->setText(msg(314, "end:%1").arg(gView.end));
}

void TScope_F::drawTimeAxis(float left, float right)
{
    // The axis has the strip between the plot and the legend to itself, right of the value axis's
    // texts: a redraw of the axis paints over neither.
    QImage& canvas = imgScope->canvas();
    sXAxisText = TimeAxisTexts(left, right);
    timeAxis_ = LayOutTimeAxis(sXAxisText, msg(325, "(sec)"), canvas, kLegendTop);
    QPainter p(&canvas);
    p.fillRect(QRect(kTimeStripLeft, kPlotBottom + 1, canvas.width() - kTimeStripLeft, kLegendTop - kPlotBottom - 1),
               kOutside);
    p.setPen(Qt::black);
    for (const QLine& tick : timeAxis_.ticks)
        p.drawLine(tick);
    p.setPen(kAxisText);
    DrawTexts(p, timeAxis_, 0, timeAxis_.texts.size() - 1);
    p.setPen(QColor(120, 170, 255));
    DrawTexts(p, timeAxis_, timeAxis_.texts.size() - 1, timeAxis_.texts.size());
}

void TScope_F::drawValueAxis(float lo, float hi)
{
    QImage& canvas = imgScope->canvas();
    sYAxisText1 = ValueAxisTexts(lo, hi, ScopeCh[0].dChScale, 1);
    sYAxisText2 = ValueAxisTexts(lo, hi, ScopeCh[1].dChScale, 2);
    valueAxis_ = LayOutValueAxis(sYAxisText1, sYAxisText2, msg(324, "(value)"), canvas);
    QPainter p(&canvas);
    // The texts' column down to the legend, the ticks beside the plot, and the strip above the plot
    // where the name stands: what was there goes, whatever its language, before the new is drawn.
    p.fillRect(QRect(0, 0, kTimeStripLeft, kLegendTop), kOutside);
    p.fillRect(QRect(0, 0, kPlotLeft, kPlotBottom + 1), kOutside);
    p.fillRect(QRect(0, 0, canvas.width(), kPlotTop), kOutside);
    p.setPen(Qt::black);
    for (const QLine& tick : valueAxis_.ticks)
        p.drawLine(tick);
    // Channel 1's mark and value for each tick, then channel 2's, then the name.
    const std::size_t perChannel = std::size_t(sYAxisText1.size()) * 2;
    p.setPen(kPen[0]);
    DrawTexts(p, valueAxis_, 0, perChannel);
    p.setPen(kPen[1]);
    DrawTexts(p, valueAxis_, perChannel, valueAxis_.texts.size() - 1);
    p.setPen(QColor(120, 170, 255));
    DrawTexts(p, valueAxis_, valueAxis_.texts.size() - 1, valueAxis_.texts.size());
}

QString TScope_F::legendText(int ch) const
{
    const ScopeChannel& c = ScopeCh[std::size_t(ch)];
    QString t = QStringLiteral("CH %1 : ").arg(ch + 1) + c.sChName;
    if (c.recordsAssignedAddress())
        t += QLatin1Char(' ') + msg(303, "Value=") + QString::asprintf("%hd", std::int16_t(c.nChAddrData));
    return t;
}

void TScope_F::drawLegend()
{
    QImage& canvas = imgScope->canvas();
    QPainter p(&canvas);
    p.fillRect(QRect(0, kLegendTop, canvas.width(), canvas.height() - kLegendTop), kOutside);
    QFont f = p.font();
    f.setPointSize(12);
    p.setFont(f);
    const int ascent = p.fontMetrics().ascent();
    const QString first = legendText(0);
    p.setPen(kPen[0]);
    p.drawText(kLegendLeft1, kLegendTop + ascent, first);
    // Channel 2 keeps its place unless channel 1's text reaches it (an assigned address with its
    // value): then it follows that text.
    const int second = std::max(kLegendLeft2, kLegendLeft1 + p.fontMetrics().horizontalAdvance(first) + kLegendGap);
    p.setPen(kPen[1]);
    p.drawText(second, kLegendTop + ascent, legendText(1));
    legendShown_ = true;
}

void TScope_F::showView(const ScopeView& v, bool push)
{
    if (push)
        gViewHistory.Push(gView);
    gView = ClampView(v, count());
    clearPlot();
    DrawDSPData();
}

void TScope_F::tbShowALLClick()
{
    if (viewBlocked())
        return;
    showView(ShowAllView(count()), true);
}

void TScope_F::ZoomInExecute()
{
    if (!viewBlocked())
        showView(ZoomInView(gView, count()), true);
}

void TScope_F::ZoomOutExecute()
{
    if (!viewBlocked())
        showView(ZoomOutView(gView, count()), true);
}

void TScope_F::actPriviousExecute()
{
    if (viewBlocked())
        return;
    const ScopeView v = gViewHistory.Pop();
    if (v.start != -1)
        showView(v, false);
}

void TScope_F::PickHistoryView(const ScopeView& v)
{
    if (!viewBlocked())
        showView(v, false);
}

void TScope_F::shift(ShiftDir dir)
{
    if (viewBlocked())
        return;
    ScopeView v = gView;
    if (!ShiftView(v, dir, count())) {
        prompter().warn(this, msg(120, "Out of Boundaries"));
        return;
    }
    showView(v, false);
}

void TScope_F::ShiftLeftExecute() { shift(ShiftDir::Left); }
void TScope_F::ShiftRightExecute() { shift(ShiftDir::Right); }
void TScope_F::ShiftUpExecute() { shift(ShiftDir::Up); }
void TScope_F::ShiftDownExecute() { shift(ShiftDir::Down); }

void TScope_F::resetReadouts()
{
    for (QLabel* l : {stData1, stData2, stTime, StaticText1, stInterval, stR1, stR2})
        l->clear();
    referencePos_ = 0;
    pressValues_ = {};
    hasReference_ = hasPress_ = false;
}

void TScope_F::updateRelative()
{
    // Without a reference there is no interval, and without a press nothing to be relative to.
    if (hasReference_)
        stInterval->setText(QString::asprintf("%8.04f", (referencePos_ - pointerPos_) * dSamplePeriod));
    if (!hasPress_)
        return;
    CQueue_Short* queues[] = {&DSP_CH1, &DSP_CH2};
    QLabel* rel[] = {stR1, stR2};
    for (int ch = 0; ch < 2; ++ch) {
        const ScopeChannel& c = ScopeCh[std::size_t(ch)];
        const int v = queues[ch]->GetFromNewest(std::clamp(pointerPos_, 0, std::max(count() - 1, 0)));
        rel[ch]->setText(printed(c.sChFormat, (v - pressValues_[std::size_t(ch)]) * c.dChScale));
    }
}

void TScope_F::imgScopeMouseMove(QPoint at)
{
    if (viewBlocked() || at == lastPointer_)
        return;
    lastPointer_ = at;
    if (dragging_) {
        QToolTip::hideText();
        imgScope->setBand(QRect(anchor_, at).normalized());
        return;
    }
    if (!InPlot(at.x(), at.y()))
        return;
    pointerPos_ = std::clamp(PositionAtX(gView, scales_, at.x()), 0, count() - 1);
    const int x = int(std::trunc((0.5 - (pointerPos_ - gView.start)) * scales_.d_X + kPlotRight - 4));
    const std::int16_t s1 = DSP_CH1.GetFromNewest(pointerPos_), s2 = DSP_CH2.GetFromNewest(pointerPos_);
    imgScope->setMarks(QPoint(x, YOfValue(gView, scales_, s1) - 4), QPoint(x, YOfValue(gView, scales_, s2) - 4));
    stData1->setText(printed(ScopeCh[0].sChFormat, s1 * ScopeCh[0].dChScale));
    stData2->setText(printed(ScopeCh[1].sChFormat, s2 * ScopeCh[1].dChScale));
    stTime->setText(QString::asprintf("%8.04f", TimeOfPosition(pointerPos_, ScopeBlocks())));
    updateRelative();
    showPointerHint();
    if (imgScope->isVisible())
        QToolTip::showText(imgScope->mapToGlobal(at), imgScope->toolTip(), imgScope);
    const std::int16_t samples[] = {s1, s2};
    for (int ch = 0; ch < 2; ++ch) {
        const int bits = DigitalStatusBits(ScopeCh[std::size_t(ch)].bChExtData, ScopeCh[std::size_t(ch)].nChID);
        for (int b = 0; b < bits; ++b)
            stBit[std::size_t(ch)][std::size_t(b)]->setText((samples[ch] >> b) & 1 ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

void TScope_F::imgScopeMouseDown(QPoint at)
{
    if (viewBlocked())
        return;
    anchor_ = at;
    pressY_ = at.y();
    imgScope->setBand(QRect(at, at));
    pressValues_ = {DSP_CH1.GetFromNewest(std::clamp(pointerPos_, 0, count() - 1)),
                    DSP_CH2.GetFromNewest(std::clamp(pointerPos_, 0, count() - 1))};
    hasPress_ = true;
    updateRelative();
    dragging_ = true;
}

void TScope_F::imgScopeMouseUp(QPoint at)
{
    if (viewBlocked() || !dragging_)
        return;
    // Left, top, right and bottom of the band; its size counts the pixels between the corners.
    const QRect r(QPoint(std::min(anchor_.x(), at.x()), std::min(anchor_.y(), at.y())),
                  QPoint(std::max(anchor_.x(), at.x()), std::max(anchor_.y(), at.y())));
    dragging_ = false;
    imgScope->clearBand();
    if (r.right() - r.left() >= 13 || r.bottom() - r.top() >= 13) {
        const ScopeView v = DragView(gView, scales_, r, count());
        if (ckFFT->isChecked()) {
            // The band may reach past the oldest stored sample; only stored samples are handed on.
            const int n = std::min(v.end, count()) - v.start;
            std::vector<std::int16_t> a(std::size_t(std::max(n, 0))), b(a.size());
            DSP_CH1.GetFromNewest(v.start);
            DSP_CH2.GetFromNewest(v.start);
            for (std::size_t i = 0; i < a.size(); ++i)
                a[i] = DSP_CH1.GetPrev(), b[i] = DSP_CH2.GetPrev();
            if (scopeWindowHooks().showSpectrum)
                scopeWindowHooks().showSpectrum(a, b);
            return;
        }
        showView(v, true);
        return;
    }
    referencePos_ = pointerPos_;
    hasReference_ = true;
    StaticText1->setText(QString::asprintf("%8.04f", TimeOfPosition(referencePos_, ScopeBlocks())));
    updateRelative();
}

void TScope_F::imgScopeDblClick(QPoint)
{
    if (viewBlocked())
        return;
    const ScopeView v = DoubleClickView(gView, scales_, pointerPos_, pressY_, count());
    if (pointerPos_ + (gView.end - gView.start) > count())
        Add2Inf(QStringLiteral("start=%1||| end(%2) > DSP_CH1.data_no(%3)")
                    .arg(v.start).arg(pointerPos_ + (gView.end - gView.start)).arg(count()));
    showView(v, false);
}

int TScope_F::FindMonItem(bool ext, int id) { return ::FindMonItem(ext, id); }

namespace {

constexpr int kEntryRowRole = Qt::UserRole;
constexpr int kEntryExtRole = Qt::UserRole + 1;

} // namespace

void TScope_F::fillChannelList(int ch, bool ext)
{
    QComboBox* box = channelList(ch);
    box->clear();
    const std::vector<CMonItem>& list = ext ? ExtMonItem : StdMonItem;
    for (std::size_t row = 0; row < list.size(); ++row) {
        box->addItem(list[row].Get_Name(), int(row));
        box->setItemData(box->count() - 1, ext, kEntryExtRole);
    }
}

void TScope_F::addShownEntry(int ch, const QString& text, std::optional<ChannelEntry> entry)
{
    QComboBox* box = channelList(ch);
    box->addItem(text);
    if (entry) {
        box->setItemData(box->count() - 1, entry->row, kEntryRowRole);
        box->setItemData(box->count() - 1, entry->ext, kEntryExtRole);
    }
    box->setCurrentIndex(box->count() - 1);
}

std::optional<ChannelEntry> TScope_F::listEntryAt(int ch, int index) const
{
    const QComboBox* box = channelList(ch);
    if (index < 0 || index >= box->count())
        return std::nullopt;
    const QVariant row = box->itemData(index, kEntryRowRole);
    if (!row.isValid())
        return std::nullopt;
    const ChannelEntry e{box->itemData(index, kEntryExtRole).toBool(), row.toInt()};
    const std::size_t rows = e.ext ? ExtMonItem.size() : StdMonItem.size();
    if (e.row < 0 || std::size_t(e.row) >= rows)
        return std::nullopt;
    return e;
}

bool TScope_F::channelsChosen() const
{
    return listEntryAt(0, cbxCh1->currentIndex()) && listEntryAt(1, cbxCh2->currentIndex());
}

void TScope_F::fillStandardLists()
{
    std::vector<QString> before;
    for (const CMonItem& item : StdMonItem)
        before.push_back(item.Get_Name());
    TranslateStdMonItems();
    // A channel named by the catalogue takes the new name with it, so the legend, the printout and
    // the next save name it in the language shown; a name read from a file that the catalogue did
    // not give stays as the file has it.
    for (ScopeChannel& c : ScopeCh) {
        const int row = c.bChExtData ? -1 : FindMonItem(false, c.nChID);
        if (row >= 0 && c.sChName == before[std::size_t(row)])
            c.sChName = StdMonItem[std::size_t(row)].Get_Name();
    }
    // A new window starts on the first two signals; a language switch renames the entries and keeps
    // the channels in use, which the plot and the legend still show.
    const bool fresh = nLangFilled < 0;
    for (int ch = 0; ch < 2; ++ch) {
        QComboBox* box = channelList(ch);
        ScopeChannel& c = ScopeCh[std::size_t(ch)];
        const bool ext = !fresh && c.bChExtSel && c.nChSel >= 0 && std::size_t(c.nChSel) < ExtMonItem.size();
        int sel = fresh ? ch : c.nChSel;
        if (!ext && (sel < 0 || sel >= int(StdMonItem.size())))
            sel = ch;
        fillChannelList(ch, false);
        if (ext)
            addShownEntry(ch, ExtMonItem[std::size_t(sel)].Get_Name(), ChannelEntry{true, sel});
        else
            box->setCurrentIndex(sel);
        c.nChSel = sel;
        c.bChExtSel = ext;
        c.bChExtShown = c.bChExtFilled = false;
    }
}

void TScope_F::OpenChannelList(int ch, bool shift)
{
    ScopeChannel& c = ScopeCh[std::size_t(ch)];
    QComboBox* box = channelList(ch);
    c.bChExtShown = shift;
    if (shift != c.bChExtFilled) {
        const QString current = box->currentText();
        const std::optional<ChannelEntry> entry = listEntryAt(ch, box->currentIndex());
        fillChannelList(ch, shift);
        addShownEntry(ch, current, entry);
    }
    c.bChExtFilled = shift;
}

void TScope_F::ChooseChannelRow(int ch, int row)
{
    ScopeChannel& c = ScopeCh[std::size_t(ch)];
    QComboBox* box = channelList(ch);
    const int rows = c.bChExtShown ? kExtMonItems : kStdMonItems;
    const std::optional<ChannelEntry> entry = listEntryAt(ch, row);
    if (!entry)
        return;
    if (row >= rows) {
        // The entry kept at the end shows the channel chosen before, which stays chosen. A load
        // may have left the channel without one while the entry still shows it: picked, the
        // channel it shows is chosen again, so what the list shows is what a run or a save takes.
        if (*entry == ChannelEntry{c.bChExtSel, c.nChSel})
            return;
        box->setCurrentIndex(row);
    } else {
        if (box->count() > rows)
            box->removeItem(rows);
        box->setCurrentIndex(row);
    }
    chooseEntry(ch, *entry);
}

void TScope_F::chooseEntry(int ch, ChannelEntry entry)
{
    ScopeChannel& c = ScopeCh[std::size_t(ch)];
    c.bChExtSel = entry.ext;
    c.nChSel = entry.row;
    if (!(entry.ext && entry.row == 0)) {
        c.bAssignAddr = false;
        return;
    }
    const QString answer =
        askText ? askText(msg(304, "Enter Assigned Address"), msg(305, "Value"), QStringLiteral("0")) : QStringLiteral("0");
    bool ok = false;
    const QString t = answer.trimmed();
    const qlonglong v = t.startsWith(QLatin1Char('$')) ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok, 10);
    if (!ok || v < INT32_MIN || v > INT32_MAX) {
        prompter().error(this, msg(306, "'%1' is not a valid integer value").arg(answer));
        return;  // the row stays chosen; the earlier address stays with it
    }
    c.nAssignAddr = std::uint16_t(v & 0xFFFF);
    c.bAssignAddr = true;
}
