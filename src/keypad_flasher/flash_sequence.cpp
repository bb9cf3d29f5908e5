/*
 * Runs the keypad boot-loader flash as a chain of steps. Each step logs its head, lights its lamp
 * yellow, and either ends with "Over" or goes through failStep, which lights the lamp red and
 * records the error text. runFlash calls the steps in order and skips those the settings switch
 * off. Once the communication test has reported the device code, it plans the packages again. The
 * first failure becomes a FlashOutcome, and the port is closed. Every DelayMs wait ends early once
 * abort_ is set. Log lines, lamps, grid rows and progress leave only as signals.
 */
#include "flash_sequence.h"

#include <algorithm>

namespace torvel::keypad {

namespace {

constexpr int kReplyKeep = 20;          // the loader's reply buffer
constexpr int kFirstByteLimitMs = 100;  // after the fixed wait, for the first byte of a reply
constexpr int kByteGapLimitMs = 50;     // between pieces of a reply an adapter delivers late
// Reads allowed for a single command's reply; a package reply gets only 4, because packages rely
// on their fixed waits.
constexpr int kExchangeReads = 500;
constexpr int kPackageReads = 4;
constexpr int kAbortSliceMs = 100;

// Indexed by step 0 to 5; the three tables must keep the same order. Lamp entry 0 is never lit,
// since stepStart and failStep set lamps only for steps above 0. Steps 3 and 4 share the Program
// lamp.
const char* const kStepHeads[] = {
    "--Step0. OpenBinFile()--> ", "--Step1. EnableComm()--> ", "--Step2. Erase()--> ",
    "--Step3. ImageInfo()--> ",   "--Step4. ApProgram()--> ",  "--Step5. Verify()--> ",
};

const char* const kStepPrefixes[] = {
    "", "ComTest Step Failed!\n", "Erase Step Failed!\n", "Image Info Step Failed!\n",
    "AP Program Step Failed!\n", "Verify Step Failed!\n",
};

const Lamp kStepLamps[] = {Lamp::Fault, Lamp::Com, Lamp::Erase, Lamp::Program, Lamp::Program, Lamp::Verify};

QByteArray toArray(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// 0xAB gives "0x00AB"; only the digits are upper-cased.
QString hex4(std::uint16_t v) { return QStringLiteral("0x") + QStringLiteral("%1").arg(v, 4, 16, QChar(u'0')).toUpper(); }

} // namespace

FlashSequence::FlashSequence(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), comm_(clock, this)
{
    // Every run uses 38400 baud and two stop bits.
    comm_.SetBaudRate(38400);
    comm_.SetStopBits(TStopBits::SB2);
}

bool FlashSequence::DelayMs(int ms)
{
    // Sliced so that a closing program does not wait out a six-second verify; measured against one
    // deadline so the slices' overshoots do not add up.
    const std::int64_t deadline = clock_.nowMs() + ms;
    // A 250 ms wait sleeps 100, 100, then whatever remains until the deadline, about 50.
    for (std::int64_t left = ms; left > 0 && !abort_; left = deadline - clock_.nowMs())
        clock_.sleepMs(int(std::min<std::int64_t>(left, kAbortSliceMs)));
    // This returns false whenever abort_ is set at the end, even if the full time has passed, so
    // callers treat it as an abort.
    return !abort_;
}

void FlashSequence::setProgress(int position, int maximum)
{
    // Kept so that later calls can advance the position by one or keep the maximum.
    progress_ = position;
    progressMax_ = maximum;
    emit progressRange(position, maximum);
}

void FlashSequence::stepStart(int step)
{
    AddLog(QString::fromLatin1(kStepHeads[step]) + QStringLiteral("Start"));
    if (step > 0)
        setLamp(kStepLamps[step], LampColor::Yellow);
}

bool FlashSequence::stepOver(int step)
{
    AddLog(QString::fromLatin1(kStepHeads[step]) + QStringLiteral("Over"));
    AddLog(QStringLiteral("=============================="));
    AddLog(QStringLiteral(" "));
    return true;
}

bool FlashSequence::failStep(int step, const QString& text)
{
    AddLog(QString::fromLatin1(kStepHeads[step]) + QStringLiteral("Error"));
    AddLog(QStringLiteral("        ") + text);
    if (step > 0) {
        // Pending input is discarded only on an open port. Step 0 touches neither the port nor a
        // lamp.
        if (comm_.PortOpen())
            comm_.SetInDataCount(0);
        setLamp(kStepLamps[step], LampColor::Red);
    }
    // fail() later puts the run's headline in front of this.
    stepError_ = QString::fromLatin1(kStepPrefixes[step]) + text;
    return false;
}

bool FlashSequence::send(int step, const Bytes& frame)
{
    if (comm_.OutputByte(frame))
        return true;
    // On an open port the port's last error explains the failed send; otherwise its last message
    // does.
    QString why = comm_.PortOpen() ? comm_.lastError() : comm_.lastMessage();
    return failStep(step, QStringLiteral("Com Port Send Error!\n") + why);
}

Bytes FlashSequence::collectReply(std::size_t expected, int maxReads)
{
    // The fixed wait should have brought the whole reply; an adapter that delivers it in pieces
    // gets a short grace for the rest instead of a false CRC failure.
    Bytes reply;
    // The first byte gets 100 ms. Each piece that arrives moves the deadline to 50 ms after it.
    std::int64_t deadline = clock_.nowMs() + kFirstByteLimitMs;
    for (int reads = 0; reads < maxReads && !abort_; ++reads) {
        const Bytes part = comm_.ReadInputByte();
        if (!part.empty()) {
            reply.insert(reply.end(), part.begin(), part.end());
            deadline = clock_.nowMs() + kByteGapLimitMs;
        }
        // Stops once the expected length has arrived, the port has closed, or a communication
        // error shows.
        if (reply.size() >= expected || !comm_.PortOpen() || comm_.ReadCommError() != 0)
            break;
        const std::int64_t left = deadline - clock_.nowMs();
        // A wait that times out or fails ends collection with what has come so far.
        if (left <= 0 || clock_.waitReadable(comm_.fd(), int(left)) <= 0)
            break;
    }
    // Only the first 20 bytes are kept.
    if (reply.size() > std::size_t(kReplyKeep))
        reply.resize(kReplyKeep);
    return reply;
}

bool FlashSequence::exchange(int step, const Exchange& x, Bytes& reply)
{
    // RTS is false while the frame goes out and is set true before the reply is awaited.
    comm_.SetRTSStatus(false);
    if (!DelayMs(10))
        return failStep(step, QStringLiteral("Flash aborted!"));
    const Bytes frame = requestFrame(x.command, x.payload);
    emit gridRow(x.sendRow, x.sendLabel, toArray(frame));
    if (!send(step, frame))
        return false;
    // One millisecond per frame byte. RTS is raised even after an abort, before the abort is
    // reported.
    const bool waited = DelayMs(int(frame.size()));
    comm_.SetRTSStatus(true);
    if (!waited || !DelayMs(x.replyDelayMs))
        return failStep(step, QStringLiteral("Flash aborted!"));
    reply = collectReply(std::size_t(replyLength(x.command)), kExchangeReads);
    // An empty reply fails with the step's own time-out text. A nonempty reply is shown in the
    // grid before it is checked, so a bad reply stays visible.
    if (reply.empty())
        return failStep(step, x.timeoutText);
    emit gridRow(x.receiveRow, x.receiveLabel, toArray(reply));
    // checkReply returns an empty text for a good reply.
    const QString bad = checkReply(x.command, reply);
    if (!bad.isEmpty())
        return failStep(step, bad);
    return true;
}

bool FlashSequence::OpenBinFile()
{
    stepStart(0);
    QString error;
    // loadKeypadImage fills image_, or fills error and returns false.
    if (!loadKeypadImage(settings_.fileName, image_, error))
        return failStep(0, error);
    AddLog(QStringLiteral("         sizeof(filebuf)=") + QString::number(kImageBufferSize));
    AddLog(QStringLiteral("         File Size=") + QString::number(image_.bytes.size()));
    AddLog(QStringLiteral("         bytesread OF FILE=") + QString::number(image_.bytes.size()));
    return stepOver(0);
}

bool FlashSequence::EnableComm()
{
    stepStart(1);
    // Closing first makes a changed device take effect on reopen.
    comm_.SetPortOpen(false);
    comm_.SetCommDevice(settings_.device);
    comm_.SetPortOpen(true);
    comm_.SetRTSStatus(false);
    // The result is ignored here; a pending abort shows at the exchange's first wait.
    DelayMs(10);
    if (!comm_.PortOpen()) {
        // The port did not open: one failure, with the reason the system gave.
        return failStep(1, QStringLiteral("Com Port Send Error!\nEnable Com Port Error!\n") + comm_.lastMessage());
    }
    Bytes reply;
    // The time-out text ends in the count of the last read, which is 0 when nothing came.
    const Exchange x{kEnableComm, {0, 0}, 37, QStringLiteral("Enable Com Error! \nCom Port No Response!\n0"), 1,
                     QStringLiteral("CommTest Send:"), 2, QStringLiteral("ComTest Receve:")};
    if (!exchange(1, x, reply))
        return false;
    // Byte 4 of the checked reply is the device code, and bytes 5 and 6 give the loader version,
    // the second padded to three digits.
    deviceCode_ = reply[4];
    setLamp(Lamp::Com, LampColor::Green);
    emit loaderVersion(QStringLiteral("V%1.%2").arg(reply[5]).arg(int(reply[6]), 3, 10, QChar(u'0')));
    comm_.SetInDataCount(0);
    DelayMs(10);
    return stepOver(1);
}

bool FlashSequence::Erase()
{
    stepStart(2);
    Bytes reply;
    // Erasing gets 3000 ms before the reply is read; grid rows 3 and 4.
    const Exchange x{kErase, {0, 0}, 3000, QStringLiteral("Comm Receive Time Out !"), 3,
                     QStringLiteral("Erase Send:"), 4, QStringLiteral("Erase Receve:")};
    if (!exchange(2, x, reply))
        return false;
    setLamp(Lamp::Erase, LampColor::Green);
    comm_.SetInDataCount(0);
    DelayMs(10);
    return stepOver(2);
}

bool FlashSequence::ImageInfo()
{
    stepStart(3);
    Bytes reply;
    // The full package count goes high byte first: 300 is sent as 0x01, 0x2C.
    const Bytes payload{std::uint8_t(plan_.full >> 8), std::uint8_t(plan_.full & 0xFF)};
    const Exchange x{kImageInfo, payload, 37, QStringLiteral("Comm Receive Time Out !"), 5,
                     QStringLiteral("(program)(img info)Send:"), 6, QStringLiteral("(program)(img info)Receive:")};
    if (!exchange(3, x, reply))
        return false;
    // The device echoes the count in bytes 4 and 5, and a different count fails the step.
    const int accepted = (reply[4] << 8) | reply[5];
    if (accepted != plan_.full) {
        return failStep(3, QStringLiteral("Response(%1) and Send(%2) PackageTotal are not the same!")
                               .arg(accepted)
                               .arg(plan_.full));
    }
    comm_.SetInDataCount(0);
    DelayMs(10);
    return stepOver(3);
}

bool FlashSequence::programPackage(ImageType type, int k, int sendWaitMs, int replyWaitMs)
{
    const QString at = QStringLiteral("at package ") + QString::number(k);
    comm_.SetRTSStatus(false);
    if (!DelayMs(50))
        return failStep(4, QStringLiteral("Flash aborted!"));
    // Every package advances the progress by one.
    setProgress(progress_ + 1, progressMax_);
    emit packageNumber(k);
    const int d = plan_.dataCount(k);
    // Package k's data starts at k times the package size; plan_.dataCount(k) says how many bytes
    // it holds.
    const Bytes frame = packageFrame(type, k, image_.bytes.data() + std::size_t(k) * std::size_t(plan_.size), std::size_t(d));
    // Package k uses grid rows 7 + 2k and 8 + 2k: package 0 uses rows 7 and 8, package 1 rows 9
    // and 10.
    emit gridRow(7 + 2 * k, QStringLiteral("Package Send:") + QString::number(k), toArray(frame));
    if (!send(4, frame))
        return false;
    const bool waited = DelayMs(sendWaitMs);
    comm_.SetRTSStatus(true);
    if (!waited || !DelayMs(replyWaitMs))
        return failStep(4, QStringLiteral("Flash aborted!"));
    const Bytes reply = collectReply(std::size_t(replyLength(kProgram)), kPackageReads);
    const QString receiveLabel = QStringLiteral("Package Receive:") + QString::number(k);
    // Unlike exchange, the reply row is shown even when empty.
    emit gridRow(8 + 2 * k, receiveLabel, toArray(reply));
    if (reply.empty())
        return failStep(4, QStringLiteral("Comm Receive Time Out !"));
    const QString bad = checkReply(kProgram, reply, at);
    // A good reply returns true; otherwise failStep records the error and returns false.
    return bad.isEmpty() || failStep(4, bad);
}

bool FlashSequence::ApProgram()
{
    stepStart(4);
    const int packDelay = settings_.packDelayMs;
    const bool typeA = type_ == ImageType::A;
    for (int k = 0; k < plan_.count(); ++k) {
        // Type A uses fixed waits of 320 ms after sending and 328 ms before reading. Type B uses
        // the configured package delay and 50 ms.
        if (!programPackage(type_, k, typeA ? 320 : packDelay, typeA ? 328 : 50))
            return false;
    }
    setLamp(Lamp::Program, LampColor::Green);
    return stepOver(4);
}

bool FlashSequence::Verify()
{
    stepStart(5);
    Bytes reply;
    // A zero byte, then the image checksum high byte first.
    const Bytes payload{0, std::uint8_t(image_.checksum >> 8), std::uint8_t(image_.checksum & 0xFF)};
    // The verify rows follow the package rows: with 3 packages they are rows 16 and 17.
    const int row = 10 + 2 * plan_.full;
    // Verifying gets 6000 ms before the reply is read.
    const Exchange x{kVerify, payload, 6000, QStringLiteral("Comm Receive Time Out !"), row,
                     QStringLiteral("Verify Send:"), row + 1, QStringLiteral("Verify Receive:")};
    if (!exchange(5, x, reply))
        return false;
    // The device's verify word is in reply bytes 5 and 6, high byte first.
    verifyWord_ = std::uint16_t((reply[5] << 8) | reply[6]);
    AddLog(QStringLiteral("         Verify Result=") + hex4(verifyWord_));
    setLamp(Lamp::Verify, LampColor::Green);
    comm_.SetInDataCount(0);
    DelayMs(10);
    return stepOver(5);
}

bool FlashSequence::choosePackageSize(const QString& tag, int& size) const
{
    // The file's tag picks the package size; an unknown tag yields false and leaves size
    // unchanged.
    if (tag == kTagTypeA) {
        size = kTypeAPackageSize;
        return true;
    }
    if (tag == kTagTypeB) {
        size = settings_.bufferSize;
        return true;
    }
    return false;
}

int FlashSequence::gridColumns(ImageType type) const
{
    // Type A rows are 1039 columns wide, type B rows the buffer size plus 15.
    return type == ImageType::A ? 1039 : settings_.bufferSize + 15;
}

FlashOutcome FlashSequence::fail(const QString& headline)
{
    // Every failed run ends with the port closed; the message is the headline, a newline, then the
    // step's error.
    comm_.SetPortOpen(false);
    FlashOutcome out;
    out.headline = headline;
    out.stepError = stepError_;
    out.message = headline + u'\n' + stepError_;
    return out;
}

FlashOutcome FlashSequence::runFlash(const FlashSettings& settings)
{
    settings_ = settings;
    stepError_.clear();
    verifyWord_ = 0;
    // All five lamps start white on each run.
    for (Lamp lamp : {Lamp::Com, Lamp::Fault, Lamp::Erase, Lamp::Program, Lamp::Verify})
        setLamp(lamp, LampColor::White);
    emit packageTotal(QStringLiteral("PackageTotal="));
    // The buffer size is checked before the file or the port is touched.
    if (settings_.bufferSize < kMinBufferSize || settings_.bufferSize > kMaxBufferSize) {
        stepError_ = QStringLiteral("Buffer Size must be %1 to %2!").arg(kMinBufferSize).arg(kMaxBufferSize);
        return fail(QStringLiteral("Buffer Size is out of range!"));
    }
    if (!OpenBinFile())
        return fail(QStringLiteral("Open Bin File Failed!"));

    int size = 0;
    // This first plan comes from the file's tag alone and only sizes the grid, before the device
    // is known.
    if (!choosePackageSize(image_.tag, size))
        return fail(QStringLiteral("The File Name is not recongzied!"));
    type_ = image_.tag == kTagTypeA ? ImageType::A : ImageType::B;
    plan_ = planPackages(image_.bytes.size(), size);
    // 20 grid rows more than twice the full package count.
    emit gridReset(2 * plan_.full + 20, gridColumns(type_), int(type_), plan_.size);
    emit packageTotal(QStringLiteral("PackageTotal=%1, Fsize=%2").arg(plan_.full).arg(image_.bytes.size()));
    setProgress(1, progressMax_);

    // With step 1 switched off the code stays -1, so the run ends with "Unknown Binary File!".
    deviceCode_ = -1;
    if (settings_.step1 && !EnableComm())
        return fail(QStringLiteral("Enable Com fail!"));
    setProgress(2, progressMax_);
    AddLog(QStringLiteral("Flash File Type=") + image_.tag);
    AddLog(QStringLiteral("Device Code=") + QString::number(deviceCode_));

    // A type B image on a device reporting 0 is taken as code 1 when the setting asks, so the type
    // B path and buffer size apply.
    if (image_.tag == kTagTypeB && settings_.treatAsA && deviceCode_ == 0)
        deviceCode_ = 1;
    // The device code decides the final type and package size, and the file's tag must match it.
    if (deviceCode_ == 0) {
        if (image_.tag != kTagTypeA)
            return fail(QStringLiteral("Binary File is NOT Vorak01A!"));
        type_ = ImageType::A;
        size = kTypeAPackageSize;
    } else if (deviceCode_ == 1) {
        if (image_.tag != kTagTypeB)
            return fail(QStringLiteral("Binary File is NOT Vorak01B!"));
        type_ = ImageType::B;
        size = settings_.bufferSize;
    } else {
        return fail(QStringLiteral("Unknown Binary File!"));
    }
    // Planned again with the size the device code chose.
    plan_ = planPackages(image_.bytes.size(), size);
    AddLog(QStringLiteral("         File Size=%1 (Max<63750)").arg(image_.bytes.size()));
    AddLog(QStringLiteral("         Each PACKET SIZE =%1").arg(plan_.size));
    AddLog(QStringLiteral("         Total Package No.=%1").arg(plan_.count()));
    AddLog(QStringLiteral("         Last Package Size=%1").arg(plan_.rest));
    AddLog(QStringLiteral("         sizeof(filebuf)=%1").arg(kImageBufferSize));
    // The position is kept and the maximum becomes the full package count plus 10.
    setProgress(progress_, plan_.full + 10);

    if (settings_.step2 && !Erase())
        return fail(QStringLiteral("Erase fail!"));
    setProgress(3, progressMax_);
    // Image information and programming are switched on and off together.
    if (settings_.step34) {
        if (!ImageInfo())
            return fail(QStringLiteral("Image Info fail!"));
        setProgress(4, progressMax_);
        if (!ApProgram())
            return fail(QStringLiteral("AP Program fail!"));
    }
    FlashOutcome out;
    if (settings_.step5) {
        if (!Verify())
            return fail(QStringLiteral("Verify fail!"));
        out.verified = true;
        out.verifyWord = verifyWord_;
    }
    setProgress(progress_ + 1, progressMax_);
    AddLog(QStringLiteral("ProgressBar1->Position=%1  ProgressBar1->Max=%2").arg(progress_).arg(progressMax_));
    // Success sets the bar to its maximum and closes the port.
    setProgress(progressMax_, progressMax_);
    comm_.SetPortOpen(false);
    out.ok = true;
    out.message = QStringLiteral("Keypad Flash Completed!");
    if (out.verified)
        out.message += QStringLiteral("\nVerify Result=") + hex4(out.verifyWord);
    return out;
}

FlashOutcome FlashSequence::runVerifyAlone(const FlashSettings& settings)
{
    // Only the device is taken from the settings. image_ and its checksum remain from the last
    // run, and plan_.full places the verify rows.
    settings_.device = settings.device;
    stepError_.clear();
    comm_.SetPortOpen(false);
    comm_.SetCommDevice(settings_.device);
    comm_.SetPortOpen(true);
    if (!comm_.PortOpen()) {
        // Set here directly, since Verify never ran to record its own error.
        stepError_ = QStringLiteral("Verify Step Failed!\n") + comm_.lastMessage();
        return fail(QStringLiteral("Verify fail!"));
    }
    if (!Verify())
        return fail(QStringLiteral("Verify fail!"));
    comm_.SetPortOpen(false);
    FlashOutcome out;
    out.ok = out.verified = true;
    out.verifyWord = verifyWord_;
    out.message = QStringLiteral("Verify Result=") + hex4(verifyWord_);
    return out;
}

} // namespace torvel::keypad
