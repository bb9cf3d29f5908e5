#pragma once

#include <QComboBox>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "axis_layout.h"
#include "clock.h"
#include "scope_view.h"
#include "window_drive.h"

class CTorvel_COMM;
struct SSCP_CHITEM;
struct ScpRecording;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QTextEdit;
class QTimer;
class QToolButton;
class ScopePlot;
class TScpThread;

// The catalogue entry a channel list's entry stands for: the list and the row in it. The entry that
// keeps the channel chosen before at the end of a refilled list carries its own, whatever its row.
struct ChannelEntry {
    bool ext = false;
    int row = -1;
    bool operator==(const ChannelEntry&) const = default;
};

// A channel list that tells the window before it opens, so the window can fill it with the
// extended list while Shift is held.
class ChannelCombo final : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> aboutToOpen;
    void showPopup() override
    {
        if (aboutToOpen)
            aboutToOpen();
        QComboBox::showPopup();
    }
};

// The scope window: two channels streamed from the drive, plotted live while a run lasts, then
// zoomed, shifted and measured. The acquisition thread is its own; the port lock is held by the
// window for the whole run, from Run until the thread has ended the stream and the port is back.
class TScope_F final : public QWidget {
public:
    enum class RunState { Idle, Waiting, Running, Stopping };

    explicit TScope_F(CTorvel_COMM& comm, torvel::Clock& clock = torvel::steadyClock(), QWidget* parent = nullptr);
    ~TScope_F() override;
    // Ends a run going on (the drive's stream stopped, the port lock given back) and joins the
    // window's thread, touching no widget: the program's end without its display.
    void endRunWithoutWindow();

    // Commands, public for the menus, keys and tests.
    void FormActivate();
    // Every text the window builds itself, in the current language: captions, hints, channel
    // names, the Run button, the view's bounds and history, the legend.
    void Relabel();
    void bbRunClick();
    void tbClearClick();
    void tbSecBuffClick();
    void muScpShakingClick();
    void tbShowALLClick();
    void ZoomInExecute();
    void ZoomOutExecute();
    void actPriviousExecute();
    void ShiftLeftExecute();
    void ShiftRightExecute();
    void ShiftUpExecute();
    void ShiftDownExecute();
    void PickHistoryView(const ScopeView& v);
    void strgdDebugSCPDblClick();
    // A channel list opened with or without Shift, and a row chosen in it (ch 0 or 1).
    void OpenChannelList(int ch, bool shift);
    void ChooseChannelRow(int ch, int row);
    // Mouse on the picture, in its coordinates.
    void imgScopeMouseDown(QPoint at);
    void imgScopeMouseMove(QPoint at);
    void imgScopeMouseUp(QPoint at);
    void imgScopeDblClick(QPoint at);
    // Runs a start that waits out the pause after a stop at once (tests).
    void FinishDeferredStart();
    // Scope files: the Open and Save buttons, and the load and save steps behind them. Each step
    // that fails leaves its text in sErrMsg.
    void tbOpenClick();
    void tbSaveClick();
    bool LoadScopeFile(const QString& path);
    bool ApplyScopeFile(const QString& path);
    bool SaveScpFile(const QString& path);
    // Exports: the workbook (from Save), the text of raw samples and the bitmap of the plot.
    bool SaveScpExcel(const QString& path);
    void actSaveDataTxtExecute();
    void actSaveBMPExecute();
    // Prints the view on one landscape page.
    void tbPrinterClick();
    // Offers the print dialog for the printer; false when cancelled. Tests set up a PDF file.
    std::function<bool(QPrinter&)> choosePrinter;

    // Asks for the assigned address; the default shows an input box.
    std::function<QString(const QString& caption, const QString& prompt, const QString& def)> askText;

    RunState state() const { return state_; }
    const ViewScales& scales() const { return scales_; }
    ScopePlot* plot() const { return imgScope; }
    // Where the axes' ticks and texts were drawn last.
    const AxisLayout& valueAxisLayout() const { return valueAxis_; }
    const AxisLayout& timeAxisLayout() const { return timeAxis_; }
    QComboBox* channelList(int ch) const { return ch == 0 ? cbxCh1 : cbxCh2; }
    QString legendText(int ch) const;
    // Row of a channel id in the standard or extended (ext) list, -1 when none (file loading).
    static int FindMonItem(bool ext, int id);
    // Frames the window's acquisition thread has stored since its last run began.
    std::int64_t FramesReceived() const;
    // Stream reads of its last run that got nothing.
    std::int64_t StreamReadFailures() const;

    // Controls, named as the captions and texts know them.
    ChannelCombo *cbxCh1, *cbxCh2;
    QPushButton* bbRun;
    QLabel *stState, *stData1, *stData2, *stR1, *stR2, *stTime, *stInterval, *StaticText1;
    std::array<QLabel*, 2> lbDIO{};
    std::array<std::array<QLabel*, 6>, 2> stT{}, stBit{};
    QLineEdit* edTitle;
    // The file code of the data in the buffers, and the file last loaded or saved.
    std::uint16_t nFileCode = 0x6630;
    QString sScpFileName;
    QStatusBar* StatusBar_Scope;
    QLabel *statusPanel0, *statusPanel1;
    QTableWidget* strgdDebugSCP;
    QTextEdit* reMsg;
    QGroupBox* GroupBox3;
    QLabel *Label3, *Label4, *Label5, *Label6;
    QCheckBox* ckFFT;
    QMenu *pmBackNext, *popmuScope;
    QAction *muToggleDataDisplay, *muServoTuning, *muParameterSetting, *muScpShaking, *mpDataTxt, *pmSaveBMP;
    QToolButton *tbZoomIn, *tbZoomOut, *tbPrivous, *tbShowALL, *tbShiftLeft, *tbShiftRight, *tbShiftUp,
        *tbShiftDown, *tbClear, *tbSecBuff, *tbHelp, *tbOpen, *tbSave, *tbPrinter;
    ScopePlot* imgScope;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Stops and joins the window's thread, a run going on included.
    void endThread();

    // The run-state lamp beside Run: teal idle, green streaming, red failed.
    void setStateLamp(const QColor& c);
    void buildControls();
    QWidget* buildToolBar();
    QWidget* buildReadouts();
    void addKey(const char* name, const QKeySequence& key, void (TScope_F::*handler)());
    QString msg(int number, const char* def) const;
    void fillStandardLists();
    // Fills channel ch's list with the extended (ext) or the standard names, each entry carrying
    // the catalogue entry it names.
    void fillChannelList(int ch, bool ext);
    // Adds the entry that shows the channel chosen before at the end of the list, and selects it.
    void addShownEntry(int ch, const QString& text, std::optional<ChannelEntry> entry);
    // The catalogue entry of channel ch's list entry at index; none for an entry that names none.
    std::optional<ChannelEntry> listEntryAt(int ch, int index) const;
    // Both lists show a catalogue entry.
    bool channelsChosen() const;
    void chooseEntry(int ch, ChannelEntry entry);
    void applyAlignment();
    void sizeBuffers();

    void startRun();
    void beginAcquisition();
    void endOfRun();
    void onScopeData(int w, qintptr l, const QString& text);
    void liveDisplay(int n);
    void fillDebugRow(const QString& block);
    void setState(RunState s);
    void showRunCaption();
    void showDigitalRow(int ch);
    void takeFileChannel(int ch, const SSCP_CHITEM& item, const std::vector<std::int16_t>& samples,
                         bool current);
    bool takeDescriptorsFromLists();
    ScpRecording recording() const;
    QString sTxtFileName;

    // Drawing.
    bool viewBlocked() const;
    void calculateScales();
    void clearPlot();
    void DrawDSPData();
    void drawTimeAxis(float left, float right);
    void drawValueAxis(float lo, float hi);
    void drawLegend();
    void showStreamFault();
    void showViewBounds();
    // The plot's hint: the time and values under the pointer.
    void showPointerHint();
    void showView(const ScopeView& v, bool push);
    void shift(ShiftDir dir);
    void updateRelative();
    // Empties the value, time, reference, interval and relative readouts: a new recording has none
    // yet.
    void resetReadouts();
    // The channels' newest stored samples in the value readouts (empty when nothing is stored).
    void showNewestValues();
    std::int32_t count() const;

    // The port lock's owner of the window and its runs.
    static constexpr int kLockOwner = 0x203;
    CTorvel_COMM& comm_;
    torvel::Clock& clock_;
    std::unique_ptr<TScpThread> thread_;
    WindowDrive drive_{{}, "Scope_F"};  // from its first run that reached a drive of the series
    RunState state_ = RunState::Idle;
    ViewScales scales_;
    int nLangFilled = -1;
    int nS20M2Sized = 0;
    int nDbgRow = 0;
    QString sScpCaption;
    bool captionShowsFile_ = false;
    AxisLayout valueAxis_, timeAxis_;
    bool legendShown_ = false;  // the picture shows the legend (a clear removes it)
    // The heading Run put before the note, as shown; empty once a file's note replaced it.
    QString runNote_;
    // The last stream fault of a run, kept in the language it was told in.
    struct StreamFault {
        bool shown = false;
        int code = 0;
        QString text;
        int language = 0;
    } streamFault_;
    QTimer* startDelay_;
    class QHBoxLayout* plotRow_ = nullptr;
    // Mouse state.
    std::int32_t pointerPos_ = 0, referencePos_ = 0;
    std::array<std::int16_t, 2> pressValues_{};
    QPoint anchor_, lastPointer_{-1, -1};
    int pressY_ = 0;
    bool dragging_ = false;
    bool hasReference_ = false, hasPress_ = false;
};

// Time of the last Stop click on the window's clock (0: none yet).
extern std::int64_t nLastStopTick;
