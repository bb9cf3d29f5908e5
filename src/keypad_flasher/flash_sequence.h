#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <string>

#include "clock.h"
#include "keypad_image.h"
#include "keypad_protocol.h"
#include "t_comm.h"

namespace torvel::keypad {

enum class Lamp { Com, Fault, Erase, Program, Verify };
enum class LampColor { White, Yellow, Green, Red };

// What one run needs from the window, copied when the run starts.
struct FlashSettings {
    QString fileName;
    std::string device;      // the port to open
    int packDelayMs = 50;    // type B: wait after a package is sent
    int bufferSize = kDefaultBufferSize;  // type B package size
    bool step1 = true;       // communication test
    bool step2 = true;       // erase
    bool step34 = true;      // image information and programming
    bool step5 = true;       // verify
    bool treatAsA = false;   // a type B image on a keypad that reports type A
};

struct FlashOutcome {
    bool ok = false;
    QString headline;   // the failed step's headline; empty on success
    QString stepError;  // the failed step's own text
    QString message;    // what the user is shown, once
    bool verified = false;
    std::uint16_t verifyWord = 0;
};

// The flash sequence of the keypad boot loader: image, communication test, erase, image
// information, packages, verify. A run blocks its caller, so it runs on a worker thread; it
// reports through signals, which reach a window on another thread queued and in order.
class FlashSequence : public QObject {
    Q_OBJECT
public:
    explicit FlashSequence(Clock& clock = steadyClock(), QObject* parent = nullptr);

    FlashOutcome runFlash(const FlashSettings& settings);
    // Step 5 alone on the last image: opens the port, verifies, closes the port.
    FlashOutcome runVerifyAlone(const FlashSettings& settings);
    // Asks a run to stop at its next wait (the program is closing); thread-safe. The request holds
    // until clearAbort(), so one made before the run began is not lost.
    void requestAbort() { abort_ = true; }
    void clearAbort() { abort_ = false; }

    bool OpenBinFile();
    bool EnableComm();
    bool Erase();
    bool ImageInfo();
    bool ApProgram();
    bool Verify();

    int deviceCode() const { return deviceCode_; }
    const PackagePlan& plan() const { return plan_; }
    const KeypadImage& image() const { return image_; }
    QString stepError() const { return stepError_; }
    std::uint16_t verifyWord() const { return verifyWord_; }
    TComm& comm() { return comm_; }

signals:
    void logLine(const QString& text);
    void lampChanged(int lamp, int color);
    void gridReset(int rows, int columns, int imageType, int packageSize);
    void gridRow(int row, const QString& label, const QByteArray& bytes);
    void progressRange(int position, int maximum);
    void packageNumber(int k);
    void packageTotal(const QString& text);
    void loaderVersion(const QString& text);
    // Emitted by whoever started the run on the worker thread, once the run has returned.
    void runDone(bool ok, const QString& headline, const QString& stepError, const QString& message);

private:
    struct Exchange {
        std::uint8_t command;
        Bytes payload;
        int replyDelayMs;
        QString timeoutText;
        int sendRow;
        QString sendLabel;
        int receiveRow;
        QString receiveLabel;
    };

    void AddLog(const QString& text) { emit logLine(text); }
    bool DelayMs(int ms);
    void setLamp(Lamp lamp, LampColor color) { emit lampChanged(int(lamp), int(color)); }
    void setProgress(int position, int maximum);
    void stepStart(int step);
    bool stepOver(int step);
    bool failStep(int step, const QString& text);
    bool send(int step, const Bytes& frame);
    Bytes collectReply(std::size_t expected, int maxReads);
    bool exchange(int step, const Exchange& x, Bytes& reply);
    bool programPackage(ImageType type, int k, int sendWaitMs, int replyWaitMs);
    bool choosePackageSize(const QString& tag, int& size) const;
    FlashOutcome fail(const QString& headline);
    int gridColumns(ImageType type) const;

    Clock& clock_;
    TComm comm_;
    FlashSettings settings_;
    KeypadImage image_;
    PackagePlan plan_;
    ImageType type_ = ImageType::A;
    int deviceCode_ = -1;
    std::uint16_t verifyWord_ = 0;
    QString stepError_;
    int progress_ = 0;
    int progressMax_ = 100;
    std::atomic<bool> abort_{false};
};

} // namespace torvel::keypad
