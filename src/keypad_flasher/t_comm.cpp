/*
 * Wraps SerialPort as the flasher's TComm: setters store line settings and reapply them only to an
 * open port, and OpenComm opens the resolved device, purges it, configures it, sets DTR and RTS,
 * then starts the 10 ms timer. Reads move pending input into input_, and writes refuse a closed
 * port. Each tick refreshes the error word, checks RThreshold and turns the modem lines into
 * CommEvent flags, emitting the matching signals.
 */
#include "t_comm.h"

#include <QCoreApplication>
#include <QFile>
#include <sys/ioctl.h>
#include <termios.h>

#include "port_map.h"

namespace torvel::keypad {

TComm::TComm(Clock& clock, QObject* parent) : QObject(parent), port_(clock), timer_(this)
{
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &TComm::ProcTimer);
    // No read waits: a read takes what is pending. Writes give up after a second plus the bytes'
    // time, so an adapter that stopped draining cannot hang a run.
    SerialTimeouts t;
    t.readInterval = SerialTimeouts::kNoWait;
    t.writeTotalConstant = 1000;
    t.writeTotalMultiplier = 1;
    port_.setTimeouts(t);
}

// The port is released with the component, so a forgotten close cannot keep the device locked.
TComm::~TComm() { CloseComm(); }

std::string TComm::deviceToOpen() const
{
    if (devicePath_)
        return *devicePath_;
    // Without a device path, the zero-based enum plus one goes to ComDevice: pnCOM1 (0) asks for
    // 1, pnCOM16 (15) for 16. A set path, even an empty one, is returned as it is.
    return QFile::encodeName(ComDevice(int(commPort_) + 1)).toStdString();
}

void TComm::show(const QString& text)
{
    lastMessage_ = text;
    if (sink_)
        sink_(text);
}

void TComm::SetPortOpen(bool open)
{
    timer_.stop();
    if (!open) {
        CloseComm();
        return;
    }
    if (port_.isOpen()) {
        show(QStringLiteral("COM Port has been opened!"));
        return;
    }
    OpenComm();
}

void TComm::OpenComm()
{
    const std::string device = deviceToOpen();
    // An empty name skips the open call and reports its own cause, since no system error text
    // exists for it.
    if (device.empty() || !port_.open(device)) {
        const QString why = device.empty() ? QStringLiteral("No such device") : lastError();
        show(QStringLiteral("Error opening serial port") + u'\n' + why);
        return;
    }
    port_.purge(true, true);
    if (!_SetCommState()) {
        // The error text is taken before close, which could replace it.
        const QString why = lastError();
        port_.close();
        show(QStringLiteral("Cannot setup comm buffer") + u'\n' + why);
        return;
    }
    // DTR is always raised on open, while RTS takes the value stored while the port was closed.
    SetDTRStatus(true);
    SetRTSStatus(rts_);
    timer_.start();
}

void TComm::CloseComm()
{
    timer_.stop();
    port_.close();
}

bool TComm::_SetCommState()
{
    if (parity_ == TParity::Mark || parity_ == TParity::Space)
        return false;  // termios has no portable mark or space parity
    LineSettings line;
    line.baud = baud_;
    // DB5..DB8 are 0..3, so DB8 gives 3 + 5 = 8 bits; below, SB1_5 and SB2 both become 2 stop
    // bits.
    line.dataBits = int(dataBits_) + 5;
    line.parity = parity_ == TParity::None ? 'N' : parity_ == TParity::Odd ? 'O' : 'E';
    line.stopBits = stopBits_ == TStopBits::SB1 ? 1 : 2;
    if (!port_.configure(line))
        return false;
    // Flow control is laid over the configured line with a second termios read and write, and only
    // when RTS/CTS or XON/XOFF is chosen.
    if (hw_ != THwHandShaking::hhRTSCTS && sw_ != TSwHandShaking::shXonXoff)
        return true;
    termios t{};
    if (::tcgetattr(port_.fd(), &t) != 0)
        return false;
    if (hw_ == THwHandShaking::hhRTSCTS)
        t.c_cflag |= CRTSCTS;
    if (sw_ == TSwHandShaking::shXonXoff)
        t.c_iflag |= IXON | IXOFF;
    return ::tcsetattr(port_.fd(), TCSANOW, &t) == 0;
}

void TComm::applyIfOpen()
{
    if (port_.isOpen())
        _SetCommState();
}

void TComm::SetBaudRate(int baud) { change(baud_, baud); }
void TComm::SetHwHandShaking(THwHandShaking v) { change(hw_, v); }
void TComm::SetSwHandShaking(TSwHandShaking v) { change(sw_, v); }
void TComm::SetDataBits(TDataBits v) { change(dataBits_, v); }
void TComm::SetParity(TParity v) { change(parity_, v); }
void TComm::SetStopBits(TStopBits v) { change(stopBits_, v); }

void TComm::SetDTRStatus(bool on)
{
    dtr_ = on;
    if (port_.isOpen())
        port_.setDtr(on);
}

void TComm::SetRTSStatus(bool on)
{
    rts_ = on;
    if (port_.isOpen())
        port_.setRts(on);
}

void TComm::SetInDataCount(std::uint32_t count)
{
    // Only zero has an effect: it drops pending input on an open port.
    if (count == 0 && port_.isOpen())
        port_.purge(true, false);
}

int TComm::ReadInDataCount()
{
    const int n = port_.inputQueue();
    return n < 0 ? 0 : n;
}

bool TComm::refuseClosed()
{
    if (port_.isOpen())
        return false;
    show(QStringLiteral("COM Port is not opened yet!"));
    return true;
}

bool TComm::OutputString(const QByteArray& text)
{
    if (refuseClosed())
        return false;
    // A short write, or a failed one returning -1, does not equal the size and so returns false.
    return port_.write(text.constData(), std::size_t(text.size())) == text.size();
}

bool TComm::OutputByte(const std::vector<std::uint8_t>& bytes)
{
    if (refuseClosed())
        return false;
    // One write for the whole frame: the bytes leave in order as before, and the write's count
    // tells whether all of them went out.
    return port_.write(bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

void TComm::pollErrors()
{
    commError_ = port_.checkError() ? 0 : kCeIoe;
}

void TComm::ReadProcess()
{
    pollErrors();
    // Cleared first, so an empty or failed read never hands back the previous bytes.
    input_.clear();
    const int n = port_.inputQueue();
    if (n <= 0)
        return;
    // More than 4096 pending bytes are all dropped and this read returns nothing: 5000 pending
    // gives an empty input_.
    if (n > kQueueSize) {
        port_.purge(true, false);
        return;
    }
    // InputLen caps the read only when positive and below the count: with 40 pending, 16 reads 16,
    // while 0 or 50 reads 40.
    const int want = (inputLen_ > 0 && inputLen_ < n) ? inputLen_ : n;
    input_.resize(std::size_t(want));
    const ssize_t got = port_.read(input_.data(), input_.size());
    input_.resize(got > 0 ? std::size_t(got) : 0);
}

std::vector<std::uint8_t> TComm::ReadInputByte()
{
    if (refuseClosed())
        return {};
    ReadProcess();
    return input_;
}

QByteArray TComm::ReadInputData()
{
    if (refuseClosed())
        return {};
    ReadProcess();
    return QByteArray(reinterpret_cast<const char*>(input_.data()), qsizetype(input_.size()));
}

void TComm::holdLine(bool on, bool& holding, std::uint32_t flag)
{
    // holding keeps each flag added at most once, so commEvent_ is the sum of held lines' flags:
    // CTS and DSR give 8 + 16 = 24.
    if (on && !holding) {
        commEvent_ += flag;
        holding = true;
    } else if (!on && holding) {
        commEvent_ -= flag;
        holding = false;
    }
}

void TComm::GetModemState()
{
    int bits = 0;
    // A failed status read counts as all lines low, so every held flag is removed.
    if (!port_.modemStatus(bits))
        bits = 0;
    holdLine(bits & TIOCM_CTS, cts_, kEvCts);
    holdLine(bits & TIOCM_DSR, dsr_, kEvDsr);
    holdLine(bits & TIOCM_CAR, cd_, kEvRlsd);
    holdLine(bits & TIOCM_RNG, ri_, kEvRing);
}

void TComm::ProcTimer()
{
    if (!port_.isOpen())
        return;
    pollErrors();
    // RThreshold 0 turns data signals off; otherwise they repeat each tick while enough input
    // waits, as the modem signal repeats while any line is held.
    if (rThreshold_ > 0 && ReadInDataCount() >= rThreshold_)
        emit OnReceiveData();
    GetModemState();
    if (commEvent_ != 0)
        emit OnModemStateChange(commEvent_);
    if (commError_ != 0)
        emit OnReceiveError(commError_);
}

} // namespace torvel::keypad
