/*
 * Shows the magnitude spectra of both scope channels and lets the user zoom, shift, drag out a
 * region and step back through earlier views. Samples enter fFFTIn, either through TakeSelection
 * or through PrepareBuffers plus input(). ComputeSpectrum turns them into fFFTMag and dFFTScale,
 * and DrawSpectrum clamps the requested view, stores it in view_ and paints the curves, legend and
 * both axes onto the plot's canvas. Every navigation command builds its new view from view_ and
 * goes through redraw, which clears the frame first. Views are pushed onto FFTHistory only by a
 * dragged region, and ComputeAndDrawAll clears the history for each new spectrum.
 */
#include "scope_fft_form.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <new>

#include "fft_real.h"
#include "form_activation.h"
#include "link_globals.h"
#include "prompter.h"
#include "scope_export.h"
#include "scope_globals.h"
#include "scope_plot.h"
#include "text_services.h"

namespace {

const QColor kBackground(0x00, 0x80, 0x80);  // the class library's 0x808000 is blue-green-red
const std::array<QColor, 2> kCurve{QColor(Qt::yellow), QColor(Qt::white)};
const QColor kAxisText(Qt::magenta);
constexpr double kHzPerHalfSpectrum = 1000.0;  // half the 2000 samples a second the scope takes

// Up to 15 significant digits without trailing zeros, so an axis value such as 62.5 prints as
// "62.5".
QString general(double v) { return QString::number(v, 'g', 15); }

// The history keeps whole numbers; a long selection's magnitudes can pass what 32 bits hold.
std::int32_t toInt32(double v) { return std::int32_t(std::clamp(v, -2147483648.0, 2147483647.0)); }

} // namespace

TScopeFFT_F::TScopeFFT_F(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ScopeFFT_F"));
    // Its activation only builds texts: a language switch runs it behind other windows too.
    auto* activation = new FormActivation(this, [this] { FormActivate(); });
    activation->setLanguageStep([this] { FormActivate(); });
    setWindowTitle(QStringLiteral("FFT"));
    auto* root = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // Builds one tool button and adds it to the bar, so the bar's order is the order of the calls
    // below.
    auto button = [&](QToolButton*& b, const char* name, const char* text, QStyle::StandardPixmap icon, auto handler) {
        b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromLatin1(text));
        b->setIcon(style()->standardIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(b, &QToolButton::clicked, this, handler);
        bar->addWidget(b);
    };
    button(tbFFTshowAll, "tbFFTshowAll", "All", QStyle::SP_TitleBarMaxButton, [this] { imgFFTDblClick(); });
    button(tbFFTzoomIn, "tbFFTzoomIn", "Zoom in", QStyle::SP_ArrowUp, [this] { tbFFTzoomInClick(); });
    button(tbFFTzoomOut, "tbFFTzoomOut", "Zoom out", QStyle::SP_ArrowDown, [this] { tbFFTzoomOutClick(); });
    // The hidden "Previous" button pops the history, as Ctrl+X does; its menu still lists the
    // stored views.
    button(tbFFTprivous, "tbFFTprivous", "Previous", QStyle::SP_ArrowBack, [this] { actExitExecute(); });
    tbFFTprivous->hide();
    button(tbFFTshiftLeft, "tbFFTshiftLeft", "Left", QStyle::SP_MediaSeekBackward, [this] { tbFFTshiftLeftClick(); });
    button(tbFFTshiftRight, "tbFFTshiftRight", "Right", QStyle::SP_MediaSeekForward, [this] { tbFFTshiftRightClick(); });
    button(tbFFTshiftUp, "tbFFTshiftUp", "Up", QStyle::SP_TitleBarShadeButton, [this] { tbFFTshiftUpClick(); });
    button(tbFFTshiftDown, "tbFFTshiftDown", "Down", QStyle::SP_TitleBarUnshadeButton, [this] { tbFFTshiftDownClick(); });
    bar->addStretch(1);
    root->addLayout(bar);

    imgFFT = new ScopePlot(this);
    imgFFT->setObjectName(QStringLiteral("imgFFT"));
    imgFFT->onPress = [this](QPoint p) { imgFFTMouseDown(p); };
    imgFFT->onMove = [this](QPoint p) { imgFFTMouseMove(p); };
    imgFFT->onRelease = [this](QPoint p) { imgFFTMouseUp(p); };
    imgFFT->onDoubleClick = [this](QPoint) { imgFFTDblClick(); };
    imgFFT->setContextMenuPolicy(Qt::CustomContextMenu);
    root->addWidget(imgFFT);

    auto* bottom = new QHBoxLayout;
    bbClose = new QPushButton(QStringLiteral("OK"), this);
    bbClose->setObjectName(QStringLiteral("bbClose"));
    connect(bbClose, &QPushButton::clicked, this, &QDialog::accept);
    Label1 = new QLabel(QStringLiteral("[Hz]"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    bottom->addWidget(bbClose);
    bottom->addStretch(1);
    bottom->addWidget(Label1);
    root->addLayout(bottom);

    popFFT = new QMenu(this);
    popFFT->setObjectName(QStringLiteral("popFFT"));
    popFFT->addAction(QStringLiteral("Save As BMP File (*.bmp)"), this, [this] { muSaveFileBmpClick(); })
        ->setObjectName(QStringLiteral("muSaveFileBmp"));
    connect(imgFFT, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { popFFT->popup(imgFFT->mapToGlobal(at)); });
    pmScreenBuf = new QMenu(this);
    pmScreenBuf->setObjectName(QStringLiteral("pmScreenBuf"));
    tbFFTprivous->setMenu(pmScreenBuf);
    // Picking a stored view from the menu redraws it; a ScopeView's max and min become the view's
    // top and bottom.
    FFTHistory.SetMenu(pmScreenBuf, [this](const ScopeView& v) {
        redraw({v.start, v.end, double(v.max), double(v.min)});
    });
    auto* back = new QAction(this);
    back->setObjectName(QStringLiteral("actExit"));
    back->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    connect(back, &QAction::triggered, this, [this] { actExitExecute(); });
    addAction(back);

    // A kLeft-pixel margin on the left holds the magnitude texts, and a 50-pixel band below the
    // plot holds the frequency texts and the legend.
    nFFTPlotW = imgFFT->canvas().width() - kLeft;
    nFFTPlotH = imgFFT->canvas().height() - 50;
    DrawFrame();
}

TScopeFFT_F::~TScopeFFT_F() = default;

void TScopeFFT_F::showEvent(QShowEvent* e)
{
    // Qt opens a dialog at no more than two thirds of the screen's width, which draws the picture
    // shrunk and its axis texts blurred ("800" reads "300"). It takes at least the size its picture
    // needs with the captions of the day (its layout brought up to date first), as far as the
    // screen has the room, with some left for the window's frame.
    layout()->activate();
    // screen() can be null before the window is placed, and then the size is left to Qt.
    if (const QScreen* s = screen())
        resize(size().expandedTo(sizeHint()).boundedTo(s->availableGeometry().size() - QSize(16, 48)));
    QDialog::showEvent(e);
}

QString TScopeFFT_F::msg(int number, const char* def) const { return GetFormMsg(this, number, QString::fromLatin1(def)); }

void TScopeFFT_F::FormActivate()
{
    const QString caption = windowTitle();
    LoadCaptions(this);
    setWindowTitle(caption);  // the caption names the points shown, not the language's text
    // After the captions, which gave each tool button its caption as its hint.
    const std::pair<QToolButton*, std::pair<int, const char*>> hints[] = {
        {tbFFTshowAll, {103, "Show All Screen"}}, {tbFFTzoomIn, {104, "Zoom in"}},
        {tbFFTzoomOut, {105, "Zoom out"}},        {tbFFTprivous, {106, "Privous Screen"}},
        {tbFFTshiftLeft, {107, "Shift Left"}},    {tbFFTshiftRight, {108, "Shift Right"}},
        {tbFFTshiftUp, {109, "Shift Up"}},        {tbFFTshiftDown, {110, "Shift Down"}},
    };
    // Each hint comes from its message number, with the English text as the fallback.
    for (const auto& [b, text] : hints)
        b->setToolTip(msg(text.first, text.second));
}

bool TScopeFFT_F::PrepareBuffers(std::int32_t selection)
{
    // A selection of 0 or fewer samples is raised to 1 before SpectrumLength derives the transform
    // length; the magnitude arrays hold half of that length.
    const std::int32_t n = SpectrumLength(std::max(selection, 1));
    try {
        for (std::size_t c = 0; c < 2; ++c) {
            fFFTIn[c].assign(std::size_t(n), 0.0f);
            fFFTOut[c].assign(std::size_t(n), 0.0f);
            fFFTMag[c].assign(std::size_t(n / 2), 0.0f);
        }
        fft_ = std::make_unique<FFTReal>(n);
    } catch (const std::bad_alloc&) {
        // On failure, every array and the transform are released and the lengths are zeroed, so
        // ComputeSpectrum returns early and drawCurves finds no magnitudes to draw.
        for (std::size_t c = 0; c < 2; ++c)
            fFFTIn[c] = {}, fFFTOut[c] = {}, fFFTMag[c] = {};
        fft_.reset();
        nFFTLen = nFFTBins = 0;
        sErrMsg = QStringLiteral("Out of Memory !");
        return false;
    }
    nFFTLen = n;
    nFFTBins = n / 2;
    return true;
}

bool TScopeFFT_F::TakeSelection(const std::vector<std::int16_t>& ch1, const std::vector<std::int16_t>& ch2)
{
    // The buffers are sized by the longer channel, so the shorter channel's tail keeps the zeros
    // that PrepareBuffers wrote. The copy relies on the transform length being at least that size.
    if (!PrepareBuffers(std::int32_t(std::max(ch1.size(), ch2.size()))))
        return false;
    for (std::size_t c = 0; c < 2; ++c) {
        const std::vector<std::int16_t>& from = c == 0 ? ch1 : ch2;
        std::copy(from.begin(), from.end(), fFFTIn[c].begin());
    }
    ComputeAndDrawAll();
    return true;
}

void TScopeFFT_F::ComputeSpectrum()
{
    // Without a transform (after PrepareBuffers failed), the spectrum and dFFTScale keep what they
    // had.
    if (!fft_)
        return;
    for (std::size_t c = 0; c < 2; ++c) {
        fft_->do_fft(fFFTOut[c].data(), fFFTIn[c].data());
        fFFTMag[c] = SpectrumMagnitudes(fFFTOut[c]);
    }
    // dFFTScale converts the stored magnitudes into the units that drawMagnitudeAxis prints.
    dFFTScale = SpectrumScale(fFFTMag);
}

void TScopeFFT_F::FindRange(std::int32_t first, std::int32_t last)
{
    // Sets only the vertical range of view_, from the magnitudes between the two bins.
    SpectrumRange(fFFTMag, first, last, view_.top, view_.bottom);
}

void TScopeFFT_F::ComputeAndDrawAll()
{
    // Stored views belong to the previous spectrum and its bin count, so they are dropped.
    FFTHistory.Reset();
    ComputeSpectrum();
    DrawFrame();
    FindRange(0, nFFTBins - 1);
    DrawSpectrum(0, nFFTBins - 1, view_.top, view_.bottom);
    setWindowTitle(msg(300, "FFT : %1 Pts.").arg(nFFTBins));
}

void TScopeFFT_F::ShowSpectrum()
{
    ComputeAndDrawAll();
    prompter().showModal(*this);
}

void TScopeFFT_F::DrawFrame()
{
    QPainter p(&imgFFT->canvas());
    const QImage& c = imgFFT->canvas();
    // The plot area gets the background colour, while the left margin and the bottom band are
    // painted black.
    p.fillRect(QRect(kLeft, 0, c.width() - kLeft, nFFTPlotH), kBackground);
    p.fillRect(QRect(0, 0, kLeft, c.height()), Qt::black);
    p.fillRect(QRect(0, nFFTPlotH, c.width(), c.height() - nFFTPlotH), Qt::black);
    imgFFT->update();
}

void TScopeFFT_F::DrawSpectrum(std::int32_t first, std::int32_t last, double top, double bottom)
{
    // The clamped view is stored before the scales are derived, so later zoom and shift commands
    // start from what is actually shown.
    view_ = LimitSpectrumView({first, last, top, bottom}, nFFTBins);
    // Pixels per bin; for example, a 600-pixel plot showing bins 0 to 300 gives 2.
    const double xStep = double(nFFTPlotW) / double(view_.last - view_.first);
    // Pixels per magnitude unit: top maps to y 0 and bottom maps to nFFTPlotH.
    const double yScale = double(nFFTPlotH) / (view_.top - view_.bottom);
    drawCurves(view_, xStep, yScale);
    drawLegend();
    drawFrequencyAxis(view_);
    drawMagnitudeAxis(view_, yScale);
    imgFFT->update();
}

void TScopeFFT_F::drawCurves(const SpectrumView& v, double xStep, double yScale)
{
    QPainter p(&imgFFT->canvas());
    // Clipping keeps magnitudes outside the vertical range from painting over the margins.
    p.setClipRect(QRect(kLeft, 0, nFFTPlotW, nFFTPlotH));
    for (std::size_t c = 0; c < 2; ++c) {
        const std::vector<float>& m = fFFTMag[c];
        if (m.empty())
            continue;
        p.setPen(kCurve[c]);
        // For example, with top 100, bottom 0 and a 400-pixel plot, yScale is 4, so a magnitude of
        // 25 is drawn at y = (100 - 25) * 4 = 300.
        auto y = [&](std::int32_t b) { return int((v.top - m[std::size_t(b)]) * yScale); };
        // Many bins to a pixel column: the column's first, lowest, highest and last point draw
        // the same picture as a line per bin, at the cost of the plot's width.
        QPolygon line;
        // Each pixel column adds at most four points.
        line.reserve(4 * (nFFTPlotW + 2));
        line << QPoint(kLeft, y(v.first));
        double x = kLeft;
        int column = kLeft, lo = 0, hi = 0, lastY = 0;
        bool open = false;
        auto flush = [&] {
            if (open)
                line << QPoint(column, lo) << QPoint(column, hi) << QPoint(column, lastY);
            open = false;
        };
        // A one-bin spectrum is shown over two bins; only the bins that exist are drawn.
        for (std::int32_t b = v.first + 1; b <= v.last && b < std::int32_t(m.size()); ++b) {
            x += xStep;
            const int px = int(x), py = y(b);
            // A bin in a new column first closes the previous column with its lowest, highest and
            // last points, then opens the new column at this bin. With xStep 0.25, four bins share
            // one column.
            if (!open || px != column) {
                flush();
                line << QPoint(px, py);
                column = px, lo = hi = lastY = py, open = true;
                continue;
            }
            lo = std::min(lo, py), hi = std::max(hi, py), lastY = py;
        }
        flush();
        p.drawPolyline(line);
    }
}

void TScopeFFT_F::drawLegend()
{
    QPainter p(&imgFFT->canvas());
    const int h = imgFFT->canvas().height();
    // The band is cleared first so that earlier names do not show through; the frequency axis is
    // drawn into this band afterwards.
    p.fillRect(QRect(0, nFFTPlotH, imgFFT->canvas().width(), h - nFFTPlotH), Qt::black);
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    for (std::size_t c = 0; c < 2; ++c) {
        p.setPen(kCurve[c]);
        // Channel 1 starts at x 40 and channel 2 at x 280, with the text's top 20 pixels above the
        // canvas bottom.
        p.drawText(c == 0 ? 40 : 280, h - 20 + p.fontMetrics().ascent(),
                   QStringLiteral("CH %1 : ").arg(c + 1) + ScopeCh[c].sChName);
    }
}

void TScopeFFT_F::drawFrequencyAxis(const SpectrumView& v)
{
    // For example, 512 bins over 1000 Hz gives about 1.953 Hz per bin; the max() avoids dividing
    // by zero when there are no bins.
    const double binWidth = kHzPerHalfSpectrum / double(std::max(nFFTBins, 1));
    const double range = double(v.last - v.first) * binWidth;
    const double f0 = double(v.first) * binWidth;
    const double step = SpectrumFrequencyStep(range);
    // Starts at the multiple of step at or below f0, and the loop adds step before each use. With
    // f0 12 and step 10, the texts are 20, 30 and so on, up to 9 of them; a value still below f0
    // is skipped.
    double t = std::trunc(f0 / step) * step;
    QStringList texts;
    std::vector<int> xs;
    for (int i = 0; i < 9; ++i) {
        t += step;
        if (t < f0)
            continue;
        xs.push_back(int((t - f0) / range * nFFTPlotW + kLeft));
        texts << general(t);
    }
    // The laid-out ticks and texts are kept so that frequencyAxisLayout() reports what was drawn.
    frequencyAxis_ = LayOutFrequencyAxis(texts, xs, nFFTPlotH, imgFFT->canvas());
    QPainter p(&imgFFT->canvas());
    p.setPen(Qt::white);
    for (const QLine& tick : frequencyAxis_.ticks)
        p.drawLine(tick);
    p.setPen(kAxisText);
    DrawTexts(p, frequencyAxis_, 0, frequencyAxis_.texts.size());
}

void TScopeFFT_F::drawMagnitudeAxis(const SpectrumView& v, double yScale)
{
    const double range = (v.top - v.bottom) * dFFTScale;
    const double step = SpectrumMagnitudeStep(range);
    const double b0 = v.bottom * dFFTScale;
    // Starts one step below the truncated multiple, so the loop's first addition lands on it. With
    // b0 20 and step 10, t starts at 10, and the first text is 20.
    double t = std::trunc(b0 / step) * step - step;
    QStringList texts;
    std::vector<int> ys;
    for (int i = 0; i < 10; ++i) {
        t += step;
        // Snaps rounding residue to zero so the text reads "0" rather than a tiny exponent.
        if (std::fabs(t) < 1e-10)
            t = 0;
        if (t < b0)
            continue;
        // The value is divided by dFFTScale to get back to stored units, then mapped to pixels
        // like the curves.
        ys.push_back(int((v.top - t / dFFTScale) * yScale));
        texts << general(t);
    }
    magnitudeAxis_ = LayOutMagnitudeAxis(texts, ys, kLeft, nFFTPlotH, imgFFT->canvas());
    QPainter p(&imgFFT->canvas());
    p.setPen(Qt::white);
    for (const QLine& tick : magnitudeAxis_.ticks)
        p.drawLine(tick);
    p.setPen(kAxisText);
    DrawTexts(p, magnitudeAxis_, 0, magnitudeAxis_.texts.size());
}

void TScopeFFT_F::redraw(const SpectrumView& v)
{
    DrawFrame();
    DrawSpectrum(v.first, v.last, v.top, v.bottom);
}

void TScopeFFT_F::imgFFTDblClick()
{
    FindRange(0, nFFTBins - 1);
    // FindRange has just set view_.top and view_.bottom for the whole spectrum.
    redraw({0, nFFTBins - 1, view_.top, view_.bottom});
}

void TScopeFFT_F::tbFFTzoomInClick()
{
    // For example, bins 100 to 500 become 110 to 450, and top and bottom both shrink by a tenth.
    redraw({std::int32_t(view_.first * 1.1), std::int32_t(view_.last * 0.9), view_.top * 0.9, view_.bottom * 0.9});
}

void TScopeFFT_F::tbFFTzoomOutClick()
{
    // For example, bins 100 to 500 become 90 to 550; DrawSpectrum clamps anything past the bins
    // that exist.
    redraw({std::int32_t(view_.first * 0.9), std::int32_t(view_.last * 1.1), view_.top * 1.1, view_.bottom * 1.1});
}

void TScopeFFT_F::tbFFTshiftLeftClick()
{
    // "Left" moves the view 10 bins toward higher bins, and it is refused with a warning when the
    // last bin would pass nFFTBins.
    if (view_.last + 10 > nFFTBins) {
        prompter().warn(this, msg(120, "Out of boundaries!"));
        return;
    }
    redraw({view_.first + 10, view_.last + 10, view_.top, view_.bottom});
}

void TScopeFFT_F::tbFFTshiftRightClick()
{
    // "Right" moves the view 10 bins toward lower bins, and it is refused when the first bin would
    // drop below 0.
    if (view_.first - 10 < 0) {
        prompter().warn(this, msg(120, "Out of boundaries!"));
        return;
    }
    redraw({view_.first - 10, view_.last - 10, view_.top, view_.bottom});
}

// For example, top 100 and bottom 10 become 90 and 11.
void TScopeFFT_F::tbFFTshiftUpClick() { redraw({view_.first, view_.last, view_.top * 0.9, view_.bottom * 1.1}); }

void TScopeFFT_F::tbFFTshiftDownClick() { redraw({view_.first, view_.last, view_.top * 1.1, view_.bottom * 0.9}); }

void TScopeFFT_F::actExitExecute()
{
    const ScopeView v = FFTHistory.Pop();
    // A start of -1 marks an empty history and leaves the view as it is.
    if (v.start != -1)
        redraw({v.start, v.end, double(v.max), double(v.min)});
}

void TScopeFFT_F::imgFFTMouseDown(QPoint at)
{
    anchor_ = at;
    dragging_ = true;
    // The band starts as an empty rectangle at the press point.
    imgFFT->setBand(QRect(at, at));
}

void TScopeFFT_F::imgFFTMouseMove(QPoint at)
{
    if (dragging_)
        imgFFT->setBand(QRect(anchor_, at).normalized());
}

void TScopeFFT_F::imgFFTMouseUp(QPoint at)
{
    if (!dragging_)
        return;
    dragging_ = false;
    imgFFT->clearBand();
    const QRect r(QPoint(std::min(anchor_.x(), at.x()), std::min(anchor_.y(), at.y())),
                  QPoint(std::max(anchor_.x(), at.x()), std::max(anchor_.y(), at.y())));
    // A drag smaller than 3 pixels both ways counts as a click and changes nothing.
    if (r.right() - r.left() < 3 && r.bottom() - r.top() < 3)
        return;
    const double span = double(view_.last - view_.first);
    const double height = view_.top - view_.bottom;
    // Pixels map back to bins and magnitudes. For example, with a 600-pixel plot showing bins 0 to
    // 300, a left edge at x 140 gives bin (140 - 40) * 300 / 600 = 50. The magnitudes are
    // truncated to whole numbers.
    const SpectrumView next{std::int32_t((r.left() - kLeft) * span / nFFTPlotW + view_.first),
                            std::int32_t((r.right() - kLeft) * span / nFFTPlotW + view_.first),
                            std::trunc(view_.top - r.top() * height / nFFTPlotH),
                            std::trunc((nFFTPlotH - r.bottom()) * height / nFFTPlotH + view_.bottom)};
    // The history keeps whole magnitudes, hence the clamp to 32 bits.
    FFTHistory.Push({next.first, next.last, toInt32(next.top), toInt32(next.bottom)});
    redraw(next);
}

void TScopeFFT_F::muSaveFileBmpClick()
{
    QString path = prompter().saveFileName(this, msg(1, "Write BMP file"), QString(),
                                           msg(301, "Bit Map File [ *.bmp ]") + QStringLiteral(" (*.bmp *.BMP)"));
    if (path.isEmpty())
        return;
    // ".bmp" is appended only when the chosen file name has no dot.
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')))
        path += QStringLiteral(".bmp");
    if (QFileInfo::exists(path) &&
        !prompter().askYesNo(this, msg(0, "File Existed,Overwrite it ?"), msg(1, "Write BMP file")))
        return;
    QString error;
    // Writes the canvas exactly as last drawn, margins and legend included.
    if (!WritePlotBitmap(path, imgFFT->canvas(), &error))
        prompter().error(this, error);
}
