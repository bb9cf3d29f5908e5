/*
 * Tests the scope printout: ScopePrintLayout's geometry for a paper size, canvas size, view and
 * stored sample count, ScopePrintLabel's channel text, and the print button of a TScope_F form
 * writing a PDF. The fixture swaps the form's printer dialog for one that counts its calls and
 * sends output to a temporary PDF. Prompts go to a scripted prompter so messages are recorded. The
 * PDF tests read the file back through the pdftotext tool, as laid-out text or as word boxes, and
 * need it installed.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>
#include <QTemporaryDir>

#include "link_globals.h"
#include "queue_short.h"
#include "scope_form.h"
#include "scope_globals.h"
#include "scope_plot.h"
#include "scope_printout.h"
#include "scripted_prompter.h"
#include "torvel_comm.h"

TEST(ScopePrintLayout, PlotFollowsTheScreenPictureNotThePaper)
{
    // Only the paper width varies; the expected extents stay six times the 800 by 390 canvas, 4800
    // and 2340, and only the x values move, 600 and 5400 in from w.
    for (int w : {4960, 7016, 9000}) {
        const ScopePrintGeometry g = ScopePrintLayout(w, 4000, QSize(800, 390), {0, 999, 1000, -1000}, 5000);
        EXPECT_EQ(g.PW, 4800);
        EXPECT_EQ(g.PH, 2340);
        EXPECT_EQ(g.X1, w - 600);
        EXPECT_EQ(g.X0, w - 600 - 4800);
        EXPECT_EQ(g.Y0, 200);
        EXPECT_EQ(g.Y1, 2540);
        // 998 is end 999 minus start 0 minus one; 2000 is top 1000 minus bottom -1000.
        EXPECT_DOUBLE_EQ(g.DX, 4800.0 / 998);
        EXPECT_DOUBLE_EQ(g.DY, 2340.0 / 2000);
    }
}

TEST(ScopePrintLayout, StepsComeFromTheViewLimitedToTheStoredSamples)
{
    // The view reaches 39999 but only 1000 samples are stored, so its end becomes 999 and 5910,
    // six times 985, is divided by 998.
    const ScopePrintGeometry g = ScopePrintLayout(7016, 4961, QSize(985, 470), {0, 39999, 32767, -32768}, 1000);
    EXPECT_EQ(g.view.end, 999);
    EXPECT_DOUBLE_EQ(g.DX, 5910.0 / 998);
    // A two-sample view, 10 to 11, is widened to end at 12; at the stored end, 98 to 99 of 100,
    // the span of two is kept without passing sample 99.
    const ScopePrintGeometry two = ScopePrintLayout(7016, 4961, QSize(985, 470), {10, 11, 5, -5}, 100);
    EXPECT_EQ(two.view.end, 12);
    const ScopePrintGeometry atEnd = ScopePrintLayout(7016, 4961, QSize(985, 470), {98, 99, 5, -5}, 100);
    EXPECT_LE(atEnd.view.end, 99);
    EXPECT_EQ(atEnd.view.end - atEnd.view.start, 2);
    // Equal top and bottom, 5 and 5, must still give a positive vertical step.
    EXPECT_GT(ScopePrintLayout(7016, 4961, QSize(985, 470), {0, 1, 5, 5}, 2).DY, 0);
}

// The label follows the recording: the address its samples were streamed from, whatever the
// channel's list has chosen since.
TEST(ScopePrintLayout, AssignedAddressShowsAsASigned16BitValue)
{
    ScopeCh[0].sChName = QStringLiteral("#Assigned");
    ScopeCh[0].bChExtData = true;
    ScopeCh[0].nChID = kAssignAddressId;
    ScopeCh[0].nChAddrData = 0x1234;
    ScopeCh[0].bChExtSel = false, ScopeCh[0].nChSel = 3, ScopeCh[0].nAssignAddr = 7;
    // 0x1234 is 4660; the value shows while external data is set and the id is kAssignAddressId,
    // whatever nChSel and nAssignAddr hold.
    EXPECT_EQ(ScopePrintLabel(0), QStringLiteral("CH 1 : #Assigned Value=4660"));
    ScopeCh[0].nChAddrData = 0x9000;
    // 0x9000 is 36864, read as signed 16 bits: 36864 - 65536 = -28672.
    EXPECT_EQ(ScopePrintLabel(0), QStringLiteral("CH 1 : #Assigned Value=-28672"));
    // Another id drops the value even with the external selection now set.
    ScopeCh[0].nChID = 3;
    ScopeCh[0].bChExtSel = true, ScopeCh[0].nChSel = 0;
    EXPECT_EQ(ScopePrintLabel(0), QStringLiteral("CH 1 : #Assigned"));
    ScopeCh[0].nChID = kAssignAddressId;
    ScopeCh[0].bChExtData = false;  // id 255 of the standard list is no address
    EXPECT_EQ(ScopePrintLabel(0), QStringLiteral("CH 1 : #Assigned"));
}

struct ScopePrintTest : ::testing::Test {
    ScriptedPrompter prompts;
    QTemporaryDir dir;
    std::unique_ptr<TScope_F> form;
    int dialogs = 0;
    void SetUp() override
    {
        setPrompter(&prompts);
        // ScopeRunning is shared by all tests, reset so one test's value does not reach the next.
        ScopeRunning = 0;
        form = std::make_unique<TScope_F>(DriveComm);
        form->FormActivate();
        // Instead of asking the user, counts each call, prints to scope.pdf in the temporary
        // folder and returns true as an accepted dialog.
        form->choosePrinter = [this](QPrinter& printer) {
            ++dialogs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir.filePath("scope.pdf"));
            return true;
        };
        // The sample queues are shared globals, emptied so each test starts with no data.
        DSP_CH1.Clear();
        DSP_CH2.Clear();
    }
    void TearDown() override
    {
        // The form goes while the scripted prompter is still set, then prompting is cleared.
        form.reset();
        setPrompter(nullptr);
    }
};

TEST_F(ScopePrintTest, EmptyBufferPrintsNothing)
{
    // With no stored samples printing stops before the dialog, so no call is counted and no file
    // written.
    form->tbPrinterClick();
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("scope.pdf")));
}

TEST_F(ScopePrintTest, PdfCarriesTheLabelsAndTheViewStaysWithinTheSamples)
{
    for (int i = 0; i < 500; ++i)
        DSP_CH1.Put(std::int16_t(i * 10)), DSP_CH2.Put(std::int16_t(-i * 10));
    ScopeCh[0].sChName = QStringLiteral("Speed");
    ScopeCh[0].bChExtData = false;
    ScopeCh[1].sChName = QStringLiteral("Torque");
    ScopeCh[1].bChExtData = true;
    ScopeCh[1].nChID = kAssignAddressId;
    // Channel 2 shows Value=4660 from 0x1234; channel 1, without external data, shows its name
    // alone.
    ScopeCh[1].nChAddrData = 0x1234;
    gView = {0, 39999, 32767, -32768};
    form->tbPrinterClick();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
    // Printing narrows the shared gView to the 500 stored samples.
    EXPECT_LE(gView.end, 499);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), dir.filePath("scope.pdf"), QStringLiteral("-")});
    // Bounded at 30 seconds so a hung tool fails the test instead of blocking it.
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("CH 1 : Speed"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("CH 2 : Torque Value=4660"))) << out.toStdString();
}

TEST_F(ScopePrintTest, APrinterThatCannotStartSaysSo)
{
    DSP_CH1.Put(1), DSP_CH2.Put(2);
    form->choosePrinter = [this](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The folder does not exist, so the PDF cannot be opened and the form prompts "Printer
        // Error!".
        printer.setOutputFileName(dir.filePath("missing/folder/scope.pdf"));
        return true;
    };
    form->tbPrinterClick();
    EXPECT_EQ(prompts.lastText(), QStringLiteral("Printer Error!"));
}

// At the printer's 720 pixels an inch the value texts at the left of the plot end before its frame,
// so no curve runs over them.
TEST_F(ScopePrintTest, ValueTextsStayLeftOfTheFrame)
{
    for (int i = 0; i < 500; ++i)
        DSP_CH1.Put(std::int16_t(i * 60)), DSP_CH2.Put(std::int16_t(-i * 60));
    // Scale 1.0 keeps the axis texts at raw values, with samples up to 499 * 60 = 29940.
    ScopeCh[0].dChScale = ScopeCh[1].dChScale = 1.0;
    form->tbShowALLClick();  // the screen's axis texts, "(Ch1)    32767.00" the widest
    form->tbPrinterClick();
    QProcess text;
    // -bbox lists each word with its box in points, which the lines below scale to the page's
    // pixels.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), dir.filePath("scope.pdf"), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\""));
    const QRegularExpressionMatch pm = page.match(out);
    ASSERT_TRUE(pm.hasMatch()) << out.left(400).toStdString();
    // Points are tenths of the page's 720 pixels an inch.
    const double pageW = pm.captured(1).toDouble() * 10;
    // The layout is recomputed for the PDF's width, the form's canvas and the view left by
    // printing, with 500 stored, to find where the frame was drawn.
    const ScopePrintGeometry g = ScopePrintLayout(int(std::lround(pageW)), 0, form->plot()->canvas().size(), gView, 500);
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    int valueWords = 0;
    for (auto it = word.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const double xMin = m.captured(1).toDouble() * 10, xMax = m.captured(3).toDouble() * 10;
        const double yMin = m.captured(2).toDouble() * 10;
        if (yMin > g.Y1 + 40 || xMin > g.X0)
            continue;  // the time axis (from 50 below the plot) and the labels
        ++valueWords;
        // Each value text must end more than 15 pixels, at 720 an inch, before the frame.
        EXPECT_LT(xMax, g.X0 - 15) << m.captured(5).toStdString() << " ends at " << xMax << ", frame at " << g.X0;
    }
    EXPECT_GE(valueWords, 44);  // "(Ch1)"/"(Ch2)" and a number, 11 rows of each
}
