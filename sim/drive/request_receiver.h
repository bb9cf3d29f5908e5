#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvel::sim {

// Cuts the byte stream the drive receives into requests, in ASCII or RTU framing, and keeps only
// those whose LRC or CRC is right. A request comes out as its bytes without start, check and end
// characters: station, function, data. Bytes of the other framing are skipped, as a drive skips
// what it cannot read.
class RequestReceiver {
public:
    using Bytes = std::vector<std::uint8_t>;

    void setRtu(bool rtu);
    void reset() { buffer_.clear(); }
    // nowUs: real time of arrival; a pause longer than an RTU frame gap starts a new frame.
    std::vector<Bytes> feed(const std::uint8_t* data, std::size_t n, std::int64_t nowUs);

private:
    void takeAscii(std::vector<Bytes>& out);
    void takeRtu(std::vector<Bytes>& out);

    bool rtu_ = false;
    Bytes buffer_;
    std::int64_t lastUs_ = 0;
};

} // namespace torvel::sim
