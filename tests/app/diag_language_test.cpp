// The scope, the spectrum, the tuning window and its warning, the digital I/O window, the status
// monitor, analog zero, system information and the alarm window in each Chinese language, looked at
// more closely than the walk through every window does: every grid cell and every hint, and an
// English word left inside a text that is otherwise Chinese; the spectrum, the picture export's
// question and the tuning window's warning, which lie off the windows' main paths; and a language
// chosen in the settings dialog while one of them lies behind another reaches all it built itself
// (alarm texts, I/O states, the last zeroing's outcome, the scope's legend and view history).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "alarm_form.h"
#include "analog_zero_form.h"
#include "dio_form.h"
#include "gain_form.h"
#include "link_globals.h"
#include "mon_state_form.h"
#include "program_fixture.h"
#include "queue_short.h"
#include "scope_fft_form.h"
#include "scope_form.h"
#include "scope_steps.h"
#include "scope_plot.h"
#include "setting_form.h"
#include "sys_inf_form.h"
#include "text_services.h"
#include "torvel_comm.h"

namespace {

// Words every language keeps: units, signal, port and product names and the trade's abbreviations.
const QSet<QString> kKeptWords = {
    QStringLiteral("CH"),   QStringLiteral("DI"),     QStringLiteral("DO"),   QStringLiteral("FFT"),
    QStringLiteral("SCP"),  QStringLiteral("BMP"),    QStringLiteral("Excel"), QStringLiteral("ID"),
    QStringLiteral("EEPROM"), QStringLiteral("Torv"), QStringLiteral("Torvel"), QStringLiteral("TVM"),
    QStringLiteral("rpm"),  QStringLiteral("Hz"),     QStringLiteral("kHz"),  QStringLiteral("mV"),
    QStringLiteral("rms"),  QStringLiteral("Arms"),   QStringLiteral("dB"),
    QStringLiteral("ASCII"), QStringLiteral("RTU"),   QStringLiteral("REF"),  QStringLiteral("GND"),
    QStringLiteral("CN"),   QStringLiteral("pulse"),  QStringLiteral("kpps"), QStringLiteral("kW"),
    QStringLiteral("kg"),   QStringLiteral("ms"),     QStringLiteral("ohm"),  QStringLiteral("mH"),
    QStringLiteral("rev"),
};

// The English words of a text, once register names, file names and patterns, units in brackets,
// signal mnemonics in parentheses and a link fault's code (a slow read says "dwReadLength=0" in
// every language) are taken out; a word with a digit is a name or a number.
QStringList englishWords(QString text)
{
    static const QRegularExpression kept(
        QStringLiteral(R"(P\d+-\d+|\S+\.ini|\*\.\w+|\([A-Z0-9_ ]+\)|\[[^\]]*\]|dwReadLength=\d+)"));
    static const QRegularExpression token(QStringLiteral("[A-Za-z0-9_]+"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    text.remove(kept);
    QStringList words;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (w.size() >= 2 && !w.contains(digit) && !kKeptWords.contains(w))
            words << w;
    }
    return words;
}

// Every text a window shows: its caption, its labels, buttons and their hints, group and page
// titles, list entries, grid cells, edits and the entries of its menus.
std::vector<std::pair<QString, QString>> shownTexts(QWidget* form, bool edits = true)
{
    std::vector<std::pair<QString, QString>> out;
    auto add = [&](const QObject* o, const QString& text) {
        if (!text.isEmpty())
            out.emplace_back(QString::fromLatin1(o->metaObject()->className()) + ' ' + o->objectName(), text);
    };
    add(form, form->windowTitle());
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(form))
            continue;
        add(w, w->toolTip());
        if (auto* l = qobject_cast<QLabel*>(w)) {
            add(l, l->text());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            add(b, b->text());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            add(g, g->title());
        } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                add(t, t->tabText(i));
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i)
                add(c, c->itemText(i));
        } else if (auto* g = qobject_cast<QTableWidget*>(w)) {
            for (int r = 0; r < g->rowCount(); ++r)
                for (int c = 0; c < g->columnCount(); ++c)
                    if (g->item(r, c))
                        add(g, g->item(r, c)->text());
        } else if (auto* e = qobject_cast<QLineEdit*>(w); e && edits && !qobject_cast<QComboBox*>(e->parentWidget())) {
            add(e, e->text());
        }
    }
    for (QMenu* m : form->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            if (a->isVisible())
                add(a, a->text());
    return out;
}

// The texts of a window, and any more the test names, that are still English; edits: with what the
// edits hold (an entry the user made stays as it is).
std::string englishLeft(QWidget* form, const std::vector<std::pair<QString, QString>>& more = {}, bool edits = true)
{
    auto texts = shownTexts(form, edits);
    texts.insert(texts.end(), more.begin(), more.end());
    std::string left;
    for (const auto& [where, text] : texts)
        if (const QStringList words = englishWords(text); !words.isEmpty())
            left += where.toStdString() + ": \"" + text.toStdString() + "\" (" + words.join(' ').toStdString() + "); ";
    return left;
}

// Runs check on the next modal dialog the program shows, then closes it.
void onNextDialog(std::function<void(QDialog*)> check)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, check] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            check(dialog);
            dialog->reject();
        }
    });
    poll->start(20);
}

struct DiagLanguage : ProgramFixture {
    // The boxes and file dialogs shown since the last look, still English.
    std::string englishBoxes()
    {
        std::string left;
        auto look = [&](const char* what, const QString& text) {
            if (!englishWords(text).isEmpty())
                left += what + (": \"" + text.toStdString()) + "\"; ";
        };
        for (; boxesSeen_ < prompts.shown.size(); ++boxesSeen_) {
            look("box", prompts.shown[boxesSeen_].text);
            look("box title", prompts.shown[boxesSeen_].title);
        }
        for (; dialogsSeen_ < prompts.fileDialogTitles.size(); ++dialogsSeen_)
            look("file dialog", prompts.fileDialogTitles[dialogsSeen_]);
        look("file dialog's types", prompts.lastFilter);
        return left;
    }

    TScope_F* scopeAfterARun()
    {
        auto* scope = open<TScope_F>("muScope", ChildKind::Scope);
        if (!scope)
            return nullptr;
        RunStopAndZoom(scope, shownTexts());
        return scope;
    }
    static std::vector<std::pair<QString, QString>> legend(TScope_F* scope)
    {
        return {{"legend", scope->legendText(0)}, {"legend", scope->legendText(1)}};
    }

    // The language chosen in the settings dialog, as the user does: its language page, OK.
    void chooseInSettings(int language)
    {
        TSetting_F settings(DriveComm, main.get());
        Setting_F = &settings;
        QTimer::singleShot(200, &settings, [&settings, language] {
            settings.rbLang[language]->click();
            settings.rbOnLine->setChecked(true);
            settings.bbOK->click();
        });
        main->actions["muSettingF"]->trigger();
        Setting_F = nullptr;
        SpinFor(100);
        ASSERT_EQ(nLangSW, language);
    }

private:
    std::size_t boxesSeen_ = 0;
    std::size_t dialogsSeen_ = 0;
};

constexpr std::pair<const char*, int> kChinese[] = {{"muLagBig5", 1}, {"MuLagGB", 2}};

TEST_F(DiagLanguage, ScopeAndSpectrumShowTheChosenLanguage)
{
    TScopeFFT_F spectrum;
    SetHiddenDialog(DialogKind::ScopeFFT, &spectrum);
    for (const auto& [command, language] : kChinese) {
        SCOPED_TRACE(command);
        main->actions[command]->trigger();
        TScope_F* scope = scopeAfterARun();
        ASSERT_NE(scope, nullptr);
        auto more = legend(scope);
        more.emplace_back("time axis", scope->timeAxisLayout().texts.back().text);
        more.emplace_back("value axis", scope->valueAxisLayout().texts.back().text);
        EXPECT_EQ(englishLeft(scope, more), "");

        // The spectrum of a stretch dragged on the plot with FFT ticked.
        std::string spectrumLeft = "not shown";
        onNextDialog([&](QDialog* shown) { spectrumLeft = englishLeft(shown); });
        scope->ckFFT->setChecked(true);
        QTest::mousePress(scope->plot(), Qt::LeftButton, {}, QPoint(300, 100));
        QTest::mouseMove(scope->plot(), QPoint(700, 300));
        QTest::mouseRelease(scope->plot(), Qt::LeftButton, {}, QPoint(700, 300));
        EXPECT_EQ(spectrumLeft, "");
        scope->ckFFT->setChecked(false);

        // The picture saved over an older one: the question's title is the export's own, not the
        // text of a failed save.
        const QString picture = path(QStringLiteral("plot.bmp"));
        QFile older(picture);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.close();
        prompts.fileNames.push_back(picture);
        prompts.answers.push_back(QMessageBox::No);
        scope->pmSaveBMP->trigger();
        ASSERT_FALSE(prompts.shown.empty());
        EXPECT_NE(prompts.shown.back().title,
                  GetFormMsg(QStringLiteral("Scope_F"), 1, QStringLiteral("Save Scope Data File II Error  !")));
        EXPECT_EQ(englishBoxes(), "");
        closeWindow(scope);
    }
    SetHiddenDialog(DialogKind::ScopeFFT, nullptr);
}

// The scope's axes after a run and zoomed, and the spectrum's of a stretch dragged on its plot, in
// each language: every text the axes draw lies whole inside the picture, clear of the plot, the
// ticks and every other text.
TEST_F(DiagLanguage, ScopeAndSpectrumDrawTheirAxesWhole)
{
    TScopeFFT_F spectrum;
    SetHiddenDialog(DialogKind::ScopeFFT, &spectrum);
    const QRect plot(kPlotLeft, kPlotTop, kPlotWidth, kPlotHeight);
    for (const auto& [command, language] : {std::pair{"muLagEng", 0}, std::pair{"muLagBig5", 1}, std::pair{"MuLagGB", 2}}) {
        SCOPED_TRACE(command);
        main->actions[command]->trigger();
        TScope_F* scope = scopeAfterARun();
        ASSERT_NE(scope, nullptr);
        const QSize canvas = scope->plot()->canvas().size();
        EXPECT_EQ(LayoutFaults({&scope->valueAxisLayout(), &scope->timeAxisLayout()}, plot, canvas)
                      .join(QStringLiteral("; "))
                      .toStdString(),
                  "");
        EXPECT_FALSE(scope->valueAxisLayout().texts.empty());

        std::string spectrumFaults = "not shown";
        onNextDialog([&](QDialog*) {
            spectrumFaults = LayoutFaults({&spectrum.magnitudeAxisLayout(), &spectrum.frequencyAxisLayout()},
                                          QRect(TScopeFFT_F::kLeft, 0, spectrum.plotWidth(), spectrum.plotHeight()),
                                          spectrum.plot()->canvas().size())
                                 .join(QStringLiteral("; "))
                                 .toStdString();
        });
        scope->ckFFT->setChecked(true);
        QTest::mousePress(scope->plot(), Qt::LeftButton, {}, QPoint(300, 100));
        QTest::mouseMove(scope->plot(), QPoint(700, 300));
        QTest::mouseRelease(scope->plot(), Qt::LeftButton, {}, QPoint(700, 300));
        EXPECT_EQ(spectrumFaults, "");
        EXPECT_FALSE(spectrum.magnitudeAxisLayout().texts.empty());
        scope->ckFFT->setChecked(false);
        closeWindow(scope);
    }
    SetHiddenDialog(DialogKind::ScopeFFT, nullptr);
}

// The spectrum's axes zoomed in twice with its buttons keep a font one reads, whole, and "All"
// gives back the picture the spectrum opened with: a label that has no room is left out, the
// axis's font stays.
TEST_F(DiagLanguage, SpectrumAxesStayReadableWhenZoomedAndAllRestoresThem)
{
    TScopeFFT_F spectrum;
    SetHiddenDialog(DialogKind::ScopeFFT, &spectrum);
    struct Look {
        int magnitudePixels, frequencyPixels;
        QStringList magnitudes, frequencies;
        std::string faults;
    };
    auto look = [&] {
        auto texts = [](const AxisLayout& l) {
            QStringList out;
            for (const PlacedText& t : l.texts)
                out << t.text;
            return out;
        };
        return Look{spectrum.magnitudeAxisLayout().font.pixelSize(), spectrum.frequencyAxisLayout().font.pixelSize(),
                    texts(spectrum.magnitudeAxisLayout()), texts(spectrum.frequencyAxisLayout()),
                    LayoutFaults({&spectrum.magnitudeAxisLayout(), &spectrum.frequencyAxisLayout()},
                                 QRect(TScopeFFT_F::kLeft, 0, spectrum.plotWidth(), spectrum.plotHeight()),
                                 spectrum.plot()->canvas().size())
                        .join(QStringLiteral("; "))
                        .toStdString()};
    };
    for (const auto& [command, language] : {std::pair{"muLagEng", 0}, std::pair{"muLagBig5", 1}, std::pair{"MuLagGB", 2}}) {
        SCOPED_TRACE(command);
        main->actions[command]->trigger();
        TScope_F* scope = scopeAfterARun();
        ASSERT_NE(scope, nullptr);
        std::vector<Look> seen;
        onNextDialog([&](QDialog*) {
            seen.push_back(look());
            for (int i = 0; i < 2; ++i) {
                QTest::mouseClick(spectrum.tbFFTzoomIn, Qt::LeftButton);
                seen.push_back(look());
            }
            QTest::mouseClick(spectrum.tbFFTshowAll, Qt::LeftButton);
            seen.push_back(look());
        });
        scope->ckFFT->setChecked(true);
        QTest::mousePress(scope->plot(), Qt::LeftButton, {}, QPoint(300, 100));
        QTest::mouseMove(scope->plot(), QPoint(700, 300));
        QTest::mouseRelease(scope->plot(), Qt::LeftButton, {}, QPoint(700, 300));
        scope->ckFFT->setChecked(false);
        ASSERT_EQ(seen.size(), 4u);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(seen[i].magnitudePixels, 9) << seen[i].magnitudes.join(' ').toStdString();
            EXPECT_GE(seen[i].frequencyPixels, 9) << seen[i].frequencies.join(' ').toStdString();
            EXPECT_GE(seen[i].magnitudes.size(), 3) << seen[i].magnitudes.join(' ').toStdString();
            EXPECT_GE(seen[i].frequencies.size(), 3) << seen[i].frequencies.join(' ').toStdString();
            EXPECT_EQ(seen[i].faults, "");
        }
        EXPECT_EQ(seen[3].magnitudePixels, seen[0].magnitudePixels);
        EXPECT_EQ(seen[3].frequencyPixels, seen[0].frequencyPixels);
        EXPECT_EQ(seen[3].magnitudes, seen[0].magnitudes);
        EXPECT_EQ(seen[3].frequencies, seen[0].frequencies);
        closeWindow(scope);
    }
    SetHiddenDialog(DialogKind::ScopeFFT, nullptr);
}

TEST_F(DiagLanguage, TuningWindowAndItsWarningShowTheChosenLanguage)
{
    for (const auto& [command, language] : kChinese) {
        SCOPED_TRACE(command);
        main->actions[command]->trigger();
        auto* gain = open<TGain_F>("muGain", ChildKind::Gain);
        ASSERT_NE(gain, nullptr);
        EXPECT_EQ(englishLeft(gain), "");
        auto* pages = gain->findChild<QTabWidget*>(QStringLiteral("pgctlMethod"));
        pages->setCurrentIndex(1);
        gain->findChild<QRadioButton*>(QStringLiteral("ckAssignBW"))->click();
        SpinFor(20);
        EXPECT_EQ(englishLeft(gain), "");

        // The drive's gains taken into the calculation, and their download to a drive in an
        // auto-tuning mode, which asks to switch it to manual mode.
        pages->setCurrentIndex(0);
        gain->findChild<QPushButton*>(QStringLiteral("bbUpload"))->click();
        gain->findChild<QPushButton*>(QStringLiteral("bbImport"))->click();
        drive.image().write(0x0220, 21);
        prompts.answers.push_back(QMessageBox::Yes);  // download
        std::string warningLeft = "not shown";
        onNextDialog([&](QDialog* shown) { warningLeft = englishLeft(shown); });
        gain->findChild<QPushButton*>(QStringLiteral("bbDownload"))->click();
        EXPECT_EQ(warningLeft, "");
        EXPECT_EQ(englishBoxes(), "");
        closeWindow(gain);
    }
}

TEST_F(DiagLanguage, DiagnosticWindowsShowTheChosenLanguage)
{
    drive.diag().raiseAlarm(13);
    struct Case {
        const char* command;
        ChildKind kind;
        std::function<void(QWidget*)> use;  // what the user does before looking
    };
    const Case cases[] = {
        {"muDIO", ChildKind::DIO,
         [](QWidget* w) { ASSERT_TRUE(SpinUntil([&] { return static_cast<TDIO_F*>(w)->pollsShown() > 0; })); }},
        {"muMon", ChildKind::Mon, [](QWidget*) {}},
        {"muAnalog", ChildKind::Analog, [](QWidget* w) { static_cast<TAnalogZero_F*>(w)->bbSpeed->click(); }},
        {"muModelInf", ChildKind::SysInf, [](QWidget*) {}},
        {"muAlarm", ChildKind::Alarm, [](QWidget*) {}},
    };
    for (const auto& [command, language] : kChinese) {
        main->actions[command]->trigger();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(command) + " " + c.command);
            QWidget* w = open<QWidget>(c.command, c.kind);
            ASSERT_NE(w, nullptr);
            c.use(w);
            EXPECT_EQ(englishLeft(w), "");
            if (auto* alarm = dynamic_cast<TAlarm_f*>(w)) {
                EXPECT_FALSE(alarm->StaticText5->text().isEmpty());
                alarm->PageControl1->setCurrentIndex(1);
                SpinFor(20);
                EXPECT_EQ(englishLeft(w), "");
            }
            EXPECT_EQ(englishBoxes(), "");
            closeWindow(w);
        }
    }
}

// Each window, opened in English and then left behind another, follows a language chosen in the
// settings dialog at once: what it built itself too, not only its captions.
TEST_F(DiagLanguage, ALanguageChosenInTheSettingsReachesEachWindowBehindAnother)
{
    drive.diag().raiseAlarm(13);
    struct Case {
        const char* command;
        ChildKind kind;
        const char* front;  // the window the user works in meanwhile
        ChildKind frontKind;
    };
    const Case cases[] = {
        {"muScope", ChildKind::Scope, "muModelInf", ChildKind::SysInf},
        {"muGain", ChildKind::Gain, "muModelInf", ChildKind::SysInf},
        {"muDIO", ChildKind::DIO, "muModelInf", ChildKind::SysInf},
        {"muAnalog", ChildKind::Analog, "muModelInf", ChildKind::SysInf},
        {"muModelInf", ChildKind::SysInf, "muAnalog", ChildKind::Analog},
        {"muAlarm", ChildKind::Alarm, "muModelInf", ChildKind::SysInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        QWidget* w = nullptr;
        if (c.kind == ChildKind::Scope)
            w = scopeAfterARun();
        else
            w = open<QWidget>(c.command, c.kind);
        ASSERT_NE(w, nullptr);
        if (auto* dio = dynamic_cast<TDIO_F*>(w)) {
            ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() > 0; }));
        }
        if (auto* zero = dynamic_cast<TAnalogZero_F*>(w))
            zero->bbSpeed->click();
        QWidget* front = open<QWidget>(c.front, c.frontKind);
        ASSERT_NE(front, nullptr);
        for (const int language : {1, 2}) {
            SCOPED_TRACE(language);
            chooseInSettings(language);
            auto* scope = dynamic_cast<TScope_F*>(w);
            // The scope's note was made at its run in English: the user's text from then on.
            EXPECT_EQ(englishLeft(w, scope ? legend(scope) : std::vector<std::pair<QString, QString>>{}, !scope), "");
        }
        chooseInSettings(0);
        EXPECT_EQ(englishBoxes(), "");
        closeWindow(front);
        closeWindow(w);
    }
}

} // namespace
