/*
 * Buffers incoming bytes and cuts complete requests off the front, in ASCII or RTU framing as
 * chosen by setRtu. feed appends the new bytes, then takeAscii or takeRtu loops until no complete
 * request is left. A partial request stays in the buffer for the next feed. Each request handed
 * back holds station, function and data only, with its check already verified and removed.
 */
#include "request_receiver.h"

#include <algorithm>

#include "frames_ascii.h"
#include "lrc_crc.h"

namespace torvel::sim {
namespace {

// 20 ms. In RTU mode, a pause longer than this between two feeds drops any partly buffered
// request.
constexpr std::int64_t kRtuGapUs = 20000;

// Length of the RTU request that starts the buffer, with its CRC; 0 when the function is not one
// the drive knows, -1 when more bytes are needed to tell.
int rtuLength(const std::vector<std::uint8_t>& b)
{
    if (b.size() < 2)
        return -1;
    switch (b[1]) {
    case 0x03:
    case 0x06:
    case 0x67:
    case 0xF0:
        // These four functions all have fixed 8-byte requests: station, function, two words and
        // the CRC.
        return 8;
    case 0x10:
        if (b.size() < 7)
            return -1;
        // The byte count at index 6 must be twice the register count in bytes 4 and 5. The request
        // is then 7 header bytes plus the data plus 2 CRC bytes, so 2 registers give 4 data bytes
        // and 13 bytes in all. A mismatch returns 0, and the first byte is then skipped.
        return b[6] == 2 * ((b[4] << 8) | b[5]) ? 9 + b[6] : 0;
    default:
        return 0;
    }
}

} // namespace

void RequestReceiver::setRtu(bool rtu)
{
    rtu_ = rtu;
    buffer_.clear();
}

std::vector<RequestReceiver::Bytes> RequestReceiver::feed(const std::uint8_t* data, std::size_t n,
                                                          std::int64_t nowUs)
{
    if (rtu_ && nowUs - lastUs_ > kRtuGapUs)
        buffer_.clear();
    lastUs_ = nowUs;
    buffer_.insert(buffer_.end(), data, data + n);
    std::vector<Bytes> out;
    if (rtu_)
        takeRtu(out);
    else
        takeAscii(out);
    return out;
}

void RequestReceiver::takeAscii(std::vector<Bytes>& out)
{
    for (;;) {
        // A ":" always starts a frame; what came before it is noise.
        auto colon = std::find(buffer_.begin(), buffer_.end(), std::uint8_t(':'));
        buffer_.erase(buffer_.begin(), colon);
        if (buffer_.empty())
            return;
        static const std::uint8_t crlf[] = {'\r', '\n'};
        auto end = std::search(buffer_.begin(), buffer_.end(), crlf, crlf + 2);
        // A second ':' before CR LF means the first frame was cut short. The bytes up to the new
        // ':' are dropped and the scan starts again there.
        auto restart = std::find(buffer_.begin() + 1, end, std::uint8_t(':'));
        if (restart != end) {
            buffer_.erase(buffer_.begin(), restart);
            continue;
        }
        // There is no CR LF yet, so the partial frame is kept for the next feed.
        if (end == buffer_.end())
            return;
        Bytes frame;
        // The hex digits between ':' and CR LF must come in an even number. The loop below stops
        // at the first byte that is not a hex digit.
        bool valid = (end - buffer_.begin() - 1) % 2 == 0;
        for (auto it = buffer_.begin() + 1; valid && it + 1 < end; it += 2) {
            int hi = frames::HexDigit(char(*it)), lo = frames::HexDigit(char(*(it + 1)));
            valid = hi >= 0 && lo >= 0;
            frame.push_back(std::uint8_t(hi * 16 + lo));
        }
        // The frame is removed whether or not it checks out, so a bad frame never blocks the ones
        // after it.
        buffer_.erase(buffer_.begin(), end + 2);
        // At least station, function and LRC are needed. The LRC over the data plus its check byte
        // comes to 0 only when the last byte is the LRC of those before it, and that byte is then
        // dropped.
        if (valid && frame.size() >= 3 && ModbusLrc(frame.data(), frame.size()) == 0) {
            frame.pop_back();
            out.push_back(std::move(frame));
        }
    }
}

void RequestReceiver::takeRtu(std::vector<Bytes>& out)
{
    for (;;) {
        int len = rtuLength(buffer_);
        // A negative length means too few bytes to tell. A known length that is not fully buffered
        // yet also waits for more bytes.
        if (len < 0 || (len > 0 && buffer_.size() < std::size_t(len)))
            return;
        if (len > 0) {
            std::uint16_t crc = Crc16Modbus(buffer_.data(), std::size_t(len - 2));
            // The CRC travels low byte first.
            if (crc == buffer_[len - 2] + 256 * buffer_[len - 1]) {
                out.emplace_back(buffer_.begin(), buffer_.begin() + len - 2);
                buffer_.erase(buffer_.begin(), buffer_.begin() + len);
                continue;
            }
        }
        // Not a request here: look for one starting at the next byte.
        buffer_.erase(buffer_.begin());
    }
}

} // namespace torvel::sim
