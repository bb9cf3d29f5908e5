#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "serial_port.h"

namespace torvel::keypad {

enum class TComPortNumber : int { pnCOM1 = 0, pnCOM16 = 15 };
enum class THwHandShaking { hhNone, hhNoneRTSON, hhRTSCTS };
enum class TSwHandShaking { shNone, shXonXoff };
enum class TDataBits { DB5, DB6, DB7, DB8 };
enum class TParity { None, Odd, Even, Mark, Space };
enum class TStopBits { SB1, SB1_5, SB2 };

// The keypad flasher's serial component: line settings as properties, byte and text output, reads
// of whatever input is pending, RTS/DTR, and a 10 ms poll of the modem lines and line errors while
// the port is open. A thin layer over SerialPort; it belongs to the thread that created it.
class TComm : public QObject {
    Q_OBJECT
public:
    // Modem-line flags of CommEvent, with the numbers of the original event mask.
    static constexpr std::uint32_t kEvCts = 8, kEvDsr = 16, kEvRlsd = 32, kEvRing = 256;
    // CommError bit for a port that stopped working (unplugged adapter).
    static constexpr std::uint32_t kCeIoe = 0x0400;
    static constexpr int kQueueSize = 4096;

    explicit TComm(Clock& clock = steadyClock(), QObject* parent = nullptr);
    ~TComm() override;

    // Port choice: COM1..COM16 resolve through the program's port names (ComDevice). A device set
    // with SetCommDevice wins until the next SetCommPort; an empty one names no device, and the
    // open then fails instead of taking some other port.
    TComPortNumber CommPort() const { return commPort_; }
    void SetCommPort(TComPortNumber port)
    {
        commPort_ = port;
        devicePath_.reset();
    }
    void SetCommPortNumber(int number) { SetCommPort(TComPortNumber(number - 1)); }
    void SetCommDevice(const std::string& path) { devicePath_ = path; }
    std::string deviceToOpen() const;

    int BaudRate() const { return baud_; }
    void SetBaudRate(int baud);
    THwHandShaking GetHwHandShaking() const { return hw_; }
    void SetHwHandShaking(THwHandShaking v);
    TSwHandShaking GetSwHandShaking() const { return sw_; }
    void SetSwHandShaking(TSwHandShaking v);
    TDataBits DataBits() const { return dataBits_; }
    void SetDataBits(TDataBits v);
    TParity Parity() const { return parity_; }
    void SetParity(TParity v);
    TStopBits StopBits() const { return stopBits_; }
    void SetStopBits(TStopBits v);

    std::uint32_t ReadCommEvent() const { return commEvent_; }
    std::uint32_t ReadCommError() const { return commError_; }
    int InputLen() const { return inputLen_; }
    void SetInputLen(int n) { inputLen_ = n; }
    int RThreshold() const { return rThreshold_; }
    void SetRThreshold(int n) { rThreshold_ = n; }
    bool ReadCDHolding() const { return cd_; }
    bool ReadDSRHolding() const { return dsr_; }
    bool ReadRIHolding() const { return ri_; }
    bool ReadCTSHolding() const { return cts_; }

    void SetPortOpen(bool open);
    bool PortOpen() const { return port_.isOpen(); }
    void OpenComm();
    void CloseComm();
    bool _SetCommState();

    void SetDTRStatus(bool on);
    bool GetDTRStatus() const { return dtr_; }
    void SetRTSStatus(bool on);
    bool GetRTSStatus() const { return rts_; }

    void SetInDataCount(std::uint32_t count);
    int ReadInDataCount();

    bool OutputString(const QByteArray& text);
    // Sends the bytes in order. False (with the system's text in lastError()) when the port did not
    // take all of them.
    bool OutputByte(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> ReadInputByte();
    QByteArray ReadInputData();
    void ReadProcess();
    void ProcTimer();
    void GetModemState();
    // Kept for callers of the original component; it has nothing to do.
    void EventProcess() {}

    // Where the component's messages go; without a sink they are only kept in lastMessage().
    void setMessageSink(std::function<void(const QString&)> sink) { sink_ = std::move(sink); }
    QString lastMessage() const { return lastMessage_; }
    // The system's text of the last failed port call.
    QString lastError() const { return QString::fromLocal8Bit(port_.lastErrorText().c_str()); }
    // Descriptor of the open port (-1 when closed), for waits on new input.
    int fd() const { return port_.fd(); }
    bool isTimerActive() const { return timer_.isActive(); }

signals:
    void OnReceiveData();
    void OnReceiveError(std::uint32_t eventMask);
    void OnModemStateChange(std::uint32_t eventMask);

private:
    void show(const QString& text);
    bool refuseClosed();
    void applyIfOpen();
    // A line setting that did not change leaves the port alone.
    template <typename T>
    void change(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        applyIfOpen();
    }
    void pollErrors();
    void holdLine(bool on, bool& holding, std::uint32_t flag);

    SerialPort port_;
    QTimer timer_;  // a child, so it moves to the worker thread with the component
    TComPortNumber commPort_ = TComPortNumber::pnCOM1;
    std::optional<std::string> devicePath_;
    int baud_ = 9600;
    THwHandShaking hw_ = THwHandShaking::hhNone;
    TSwHandShaking sw_ = TSwHandShaking::shNone;
    TDataBits dataBits_ = TDataBits::DB8;
    TParity parity_ = TParity::None;
    TStopBits stopBits_ = TStopBits::SB1;
    std::uint32_t commEvent_ = 0;
    std::uint32_t commError_ = 0;
    int inputLen_ = 0;
    int rThreshold_ = 0;
    bool cd_ = false, dsr_ = false, ri_ = false, cts_ = false;
    bool dtr_ = false;
    bool rts_ = false;
    std::vector<std::uint8_t> input_;
    std::function<void(const QString&)> sink_;
    QString lastMessage_;
};

} // namespace torvel::keypad
