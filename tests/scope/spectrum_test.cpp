/*
 * Checks the spectrum window and the math under it: the transform length, the layout of the real
 * FFT's output, the magnitudes made from it, the limits and tick steps of a spectrum view, and the
 * form that takes two channels' selections and draws them. The form tests drive it through its
 * handlers as a user would, with a ScriptedPrompter that records every prompt shown and supplies
 * queued file names and answers.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <cmath>
#include <complex>
#include <random>

#include "fft_real.h"
#include "scope_fft_form.h"
#include "scope_globals.h"
#include "scope_plot.h"
#include "scripted_prompter.h"
#include "spectrum_math.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A tone of `hz` sampled 2000 times a second, as the scope samples.
std::vector<std::int16_t> tone(double hz, int n, double amplitude = 10000)
{
    std::vector<std::int16_t> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s[std::size_t(i)] = std::int16_t(std::lround(amplitude * std::sin(2 * kPi * hz * i / 2000.0)));
    return s;
}

// Index of the largest magnitude, skipping bin 0 so that a DC offset cannot win.
std::int32_t peakBin(const std::vector<float>& m)
{
    return std::int32_t(std::max_element(m.begin() + 1, m.end()) - m.begin());
}

} // namespace

TEST(SpectrumMath, LengthIsTheNextPowerOfTwoAndAtLeastTwo)
{
    // Each pair is a selection length and the expected transform length: the next power of two at
    // or above it, and never below 2.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{1, 2}, {2, 2}, {3, 4}, {1000, 1024}, {1024, 1024}, {1025, 2048}};
    for (auto [l, n] : cases)
        EXPECT_EQ(SpectrumLength(l), n) << l;
}

TEST(SpectrumMath, AdapterGivesFFTRealsLayoutOfTheDft)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1000, 1000);
    for (std::int32_t n : {2, 4, 16, 64}) {
        std::vector<float> in(static_cast<std::size_t>(n)), out(static_cast<std::size_t>(n));
        for (float& v : in)
            v = d(rng);
        FFTReal fft(n);
        fft.do_fft(out.data(), in.data());
        // FFTReal puts the real part of bin k at out[k] for 0..n/2 and the imaginary part at
        // out[n/2 + k] for 0 < k < n/2; each is checked against a direct DFT sum within 0.05.
        for (std::int32_t k = 0; k <= n / 2; ++k) {
            std::complex<double> sum;
            for (std::int32_t t = 0; t < n; ++t)
                sum += double(in[std::size_t(t)]) * std::polar(1.0, -2 * kPi * k * t / n);
            EXPECT_NEAR(out[std::size_t(k)], sum.real(), 0.05) << n << " re " << k;
            if (k > 0 && k < n / 2)
                EXPECT_NEAR(out[std::size_t(n / 2 + k)], sum.imag(), 0.05) << n << " im " << k;
        }
    }
}

TEST(SpectrumMath, BinZeroIsItsOwnMagnitudeWithoutTheNyquistTerm)
{
    // Alternating samples: everything in the Nyquist term, nothing at 0 Hz.
    std::vector<float> in{1, -1, 1, -1, 1, -1, 1, -1}, out(8);
    FFTReal(8).do_fft(out.data(), in.data());
    ASSERT_NEAR(out[4], 8, 1e-4);
    // An 8-point transform gives 4 magnitudes, and bin 0 stays 0 even though the Nyquist term
    // out[4] holds 8.
    const std::vector<float> m = SpectrumMagnitudes(out);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_NEAR(m[0], 0, 1e-4);
    std::vector<float> dc{-3, -3, -3, -3}, dcOut(4);
    FFTReal(4).do_fft(dcOut.data(), dc.data());
    // A constant -3 over 4 samples sums to -12, and bin 0's magnitude is its size, 12.
    EXPECT_NEAR(SpectrumMagnitudes(dcOut)[0], 12, 1e-4);
}

TEST(SpectrumMath, ViewLimitsAndTickSteps)
{
    // The SpectrumView fields read first, last, top, bottom here; each row gives the bins expected
    // after limiting to 512 bins.
    const struct {
        SpectrumView in;
        std::int32_t first, last;
    } bins[] = {{{5, 5, 10, 0}, 0, 5}, {{30, 10, 10, 0}, 0, 10}, {{100, 90, 10, 0}, 70, 90}, {{-5, 900, 10, 0}, 0, 511},
                {{0, 0, 10, 0}, 0, 1}};
    // When last is not above first, first drops to 20 below last and is clamped at 0 (100..90
    // becomes 70..90); an empty 0..0 opens to 0..1, even when only one bin exists.
    for (const auto& c : bins) {
        const SpectrumView v = LimitSpectrumView(c.in, 512);
        EXPECT_EQ(v.first, c.first) << c.in.first << ".." << c.in.last;
        EXPECT_EQ(v.last, c.last) << c.in.first << ".." << c.in.last;
    }
    // An equal top and bottom of 4 are pushed 3 apart each way, to 7 and 1.
    const SpectrumView flat = LimitSpectrumView({0, 10, 4, 4}, 512);
    EXPECT_EQ(flat.top, 7);
    EXPECT_EQ(flat.bottom, 1);
    EXPECT_EQ(LimitSpectrumView({0, 10, 4, 9}, 512).bottom, 1);  // bottom above top meets it, then opens
    const SpectrumView one = LimitSpectrumView({0, 0, 1, 0}, 1);
    EXPECT_EQ(one.first, 0);
    EXPECT_EQ(one.last, 1);
    // A zero magnitude span still gets a step of 1.
    EXPECT_EQ(SpectrumFrequencyStep(37), 5);
    EXPECT_EQ(SpectrumFrequencyStep(1000), 500);
    EXPECT_EQ(SpectrumMagnitudeStep(9900), 1000);
    EXPECT_EQ(SpectrumMagnitudeStep(0.5), 0.1);
    EXPECT_EQ(SpectrumMagnitudeStep(0.3), 0.05);
    EXPECT_EQ(SpectrumMagnitudeStep(0), 1);
    EXPECT_EQ(SpectrumScale({std::vector<float>{2, 2}, std::vector<float>{2, 2}}), 1.0);
    EXPECT_EQ(SpectrumScale({std::vector<float>{1, 100}, std::vector<float>{1, 1}}), 100.0);
}

// Each test gets a fresh form and prompter, and the two scope channels are named in the shared
// ScopeCh table first.
struct SpectrumWindowTest : ::testing::Test {
    ScriptedPrompter prompts;
    TScopeFFT_F form;
    SpectrumWindowTest()
    {
        ScopeCh[0].sChName = QStringLiteral("Motor speed");
        ScopeCh[1].sChName = QStringLiteral("Torque");
    }
};

TEST_F(SpectrumWindowTest, ToneOf250HzPeaksAtBin128)
{
    // 250 Hz over 1024 samples peaks at 250 * 1024 / 2000 = 128; 500 Hz over 1000 samples is
    // padded to the same 1024 points and peaks at 256.
    const std::vector<std::int16_t> a = tone(250, 1024), b = tone(500, 1000);
    ASSERT_TRUE(form.TakeSelection(a, b));
    EXPECT_EQ(form.nFFTLen, 1024);
    EXPECT_EQ(form.nFFTBins, 512);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("FFT : 512 Pts."));
    EXPECT_EQ(peakBin(form.magnitudes()[0]), 128);
    EXPECT_EQ(peakBin(form.magnitudes()[1]), 256);
    EXPECT_EQ(form.view().first, 0);
    EXPECT_EQ(form.view().last, 511);
    // The peak's column is drawn in channel 1's colour near the top of the plot.
    const QImage& c = form.plot()->canvas();
    // This is bin 128's column on a plot whose width spans bins 0..511; the top 20 rows of it and
    // its two neighbours are searched for channel 1's yellow.
    const int x = TScopeFFT_F::kLeft + int(128 * double(form.plotWidth()) / 511);
    bool yellow = false;
    for (int y = 0; y < 20 && !yellow; ++y)
        for (int dx = -1; dx <= 1; ++dx)
            yellow |= c.pixelColor(x + dx, y) == QColor(Qt::yellow);
    EXPECT_TRUE(yellow);
}

TEST_F(SpectrumWindowTest, TinyAndFlatSelectionsDrawWithFiniteScales)
{
    // A single sample, an empty selection, two equal samples, all zeros and a constant must each
    // still give a finite scale and a view with room in both directions.
    const std::vector<std::vector<std::int16_t>> selections{{5}, {}, {3, 3}, std::vector<std::int16_t>(64, 0),
                                                             std::vector<std::int16_t>(64, 700)};
    for (const auto& s : selections) {
        ASSERT_TRUE(form.TakeSelection(s, s));
        EXPECT_TRUE(std::isfinite(form.dFFTScale)) << s.size();
        EXPECT_GT(form.view().top, form.view().bottom);
        EXPECT_GT(form.view().last, form.view().first);
    }
    // One sample per channel gives the smallest transform, 2 points, and a title showing its
    // single bin.
    ASSERT_TRUE(form.TakeSelection({1}, {2}));
    EXPECT_EQ(form.nFFTLen, 2);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("FFT : 1 Pts."));
}

TEST_F(SpectrumWindowTest, NavigationKeepsItsBoundsAndRemembersMouseZooms)
{
    ASSERT_TRUE(form.TakeSelection(tone(250, 1024), tone(100, 1024)));
    // Zooming in from 0..511 keeps first at 0 and cuts last to int(511 * 0.9) = 459.
    form.tbFFTzoomInClick();
    EXPECT_EQ(form.view().first, 0);  // a first bin of 0 stays 0
    EXPECT_EQ(form.view().last, int(511 * 0.9));
    form.imgFFTDblClick();
    const SpectrumView all = form.view();
    // After the double click shows everything, shifting right finds no room: a prompt says so and
    // the view stays.
    form.tbFFTshiftRightClick();
    EXPECT_EQ(prompts.lastText(), QStringLiteral("Out of boundaries!"));
    EXPECT_EQ(form.view().first, all.first);
    form.tbFFTshiftLeftClick();
    // Shifting left has no room either, so a second prompt is shown and the view still ends at the
    // last bin.
    EXPECT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(form.view().last, all.last);

    // Dragging from 100 to 300 pixels into the plot shows a band while the button is held and, on
    // release, zooms to those pixels scaled by 511 / plotWidth into bins.
    form.imgFFTMouseDown(QPoint(TScopeFFT_F::kLeft + 100, 50));
    form.imgFFTMouseMove(QPoint(TScopeFFT_F::kLeft + 300, 200));
    EXPECT_TRUE(form.plot()->bandShown());
    form.imgFFTMouseUp(QPoint(TScopeFFT_F::kLeft + 300, 200));
    EXPECT_FALSE(form.plot()->bandShown());
    const SpectrumView zoomed = form.view();
    EXPECT_EQ(zoomed.first, int(100 * 511.0 / form.plotWidth()));
    EXPECT_EQ(zoomed.last, int(300 * 511.0 / form.plotWidth()));
    // The double click shows all, and actExitExecute brings back the band's view, so a mouse zoom
    // is remembered.
    form.imgFFTDblClick();
    form.actExitExecute();
    EXPECT_EQ(form.view().first, zoomed.first);
    EXPECT_EQ(form.view().last, zoomed.last);

    // A one-pixel drag is too small to zoom.
    form.imgFFTMouseDown(QPoint(200, 100));
    form.imgFFTMouseUp(QPoint(201, 101));  // too small: only erased
    EXPECT_EQ(form.view().first, zoomed.first);
}

TEST_F(SpectrumWindowTest, PictureSavesAsABitmap)
{
    ASSERT_TRUE(form.TakeSelection(tone(250, 1024), tone(100, 1024)));
    // QTemporaryDir removes the bitmap and its folder when the test ends.
    QTemporaryDir dir;
    const QString path = dir.filePath("fft.bmp");
    prompts.fileNames.push_back(path);
    form.muSaveFileBmpClick();
    const QImage back(path);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), form.plot()->canvas().size());
    // This saves again to the same path with No as the queued answer; the last prompt shown
    // carries the title Write BMP file.
    prompts.fileNames.push_back(path);
    prompts.answers.push_back(QMessageBox::No);
    form.muSaveFileBmpClick();
    EXPECT_EQ(prompts.shown.back().title, QStringLiteral("Write BMP file"));
}

// Shown, each tool button's hint says what it does; its caption is only the button's text.
TEST_F(SpectrumWindowTest, ToolButtonsHintWhatTheyDo)
{
    form.show();
    EXPECT_EQ(form.tbFFTshowAll->text(), QStringLiteral("All"));
    EXPECT_EQ(form.tbFFTshowAll->toolTip(), QStringLiteral("Show All Screen"));
    EXPECT_EQ(form.tbFFTprivous->toolTip(), QStringLiteral("Privous Screen"));
    form.hide();
}
