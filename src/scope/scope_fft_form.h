#pragma once

#include <QDialog>
#include <array>
#include <memory>
#include <vector>

#include "axis_layout.h"
#include "spectrum_math.h"
#include "view_history.h"

class FFTReal;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class ScopePlot;

// The spectrum of a stretch of both scope channels: magnitude per frequency bin, drawn with a
// frequency axis in Hz and a relative magnitude axis, zoomed and shifted like the scope's plot.
// Made once and hidden; each selection on the scope plot prepares, fills and shows it again.
class TScopeFFT_F final : public QDialog {
public:
    static constexpr int kLeft = 40;

    explicit TScopeFFT_F(QWidget* parent = nullptr);
    ~TScopeFFT_F() override;

    // Sizes the input arrays for a selection of `selection` samples (at least 1) and zeroes them.
    // False with "Out of Memory !" in sErrMsg when the memory is not there.
    bool PrepareBuffers(std::int32_t selection);
    std::vector<float>& input(int ch) { return fFFTIn[std::size_t(ch)]; }
    // Prepares, fills (each channel's samples in the order given) and draws a selection; false
    // with the reason in sErrMsg when the arrays could not be made.
    bool TakeSelection(const std::vector<std::int16_t>& ch1, const std::vector<std::int16_t>& ch2);
    // Computes and draws both spectra, then shows the window modally.
    void ShowSpectrum();
    // The steps of ShowSpectrum before the window is shown.
    void ComputeAndDrawAll();

    void ComputeSpectrum();
    void FindRange(std::int32_t first, std::int32_t last);
    void DrawFrame();
    void DrawSpectrum(std::int32_t first, std::int32_t last, double top, double bottom);

    // Commands, public for the tool bar, keys and tests.
    void imgFFTDblClick();
    void tbFFTzoomInClick();
    void tbFFTzoomOutClick();
    void tbFFTshiftLeftClick();
    void tbFFTshiftRightClick();
    void tbFFTshiftUpClick();
    void tbFFTshiftDownClick();
    void actExitExecute();
    void muSaveFileBmpClick();
    void FormActivate();
    void imgFFTMouseDown(QPoint at);
    void imgFFTMouseMove(QPoint at);
    void imgFFTMouseUp(QPoint at);

    std::int32_t nFFTLen = 0;
    std::int32_t nFFTBins = 0;
    double dFFTScale = 1.0;
    SpectrumView view() const { return view_; }
    const std::array<std::vector<float>, 2>& magnitudes() const { return fFFTMag; }
    ScopePlot* plot() const { return imgFFT; }
    int plotWidth() const { return nFFTPlotW; }
    int plotHeight() const { return nFFTPlotH; }
    // Where the axes' ticks and texts were drawn last.
    const AxisLayout& magnitudeAxisLayout() const { return magnitudeAxis_; }
    const AxisLayout& frequencyAxisLayout() const { return frequencyAxis_; }

    ScopePlot* imgFFT;
    QLabel* Label1;
    QPushButton* bbClose;
    QMenu *popFFT, *pmScreenBuf;
    QToolButton *tbFFTshowAll, *tbFFTzoomIn, *tbFFTzoomOut, *tbFFTprivous, *tbFFTshiftLeft, *tbFFTshiftRight,
        *tbFFTshiftUp, *tbFFTshiftDown;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString msg(int number, const char* def) const;
    void redraw(const SpectrumView& v);
    void drawCurves(const SpectrumView& v, double xStep, double yScale);
    void drawLegend();
    void drawFrequencyAxis(const SpectrumView& v);
    void drawMagnitudeAxis(const SpectrumView& v, double yScale);

    std::array<std::vector<float>, 2> fFFTIn, fFFTOut, fFFTMag;
    std::unique_ptr<FFTReal> fft_;
    SpectrumView view_;
    int nFFTPlotW = 0, nFFTPlotH = 0;
    AxisLayout magnitudeAxis_, frequencyAxis_;
    CViewHistory FFTHistory;
    QPoint anchor_;
    bool dragging_ = false;
};
