/*
 * Reads the bytes the simulated drive received as a list of requests, so tests can check station,
 * function, address and value. Frames starting with ':' are parsed from ASCII hex up to CR.
 * Anything else is taken in fixed 8-byte RTU frames.
 */
#include "shell_fixture.h"

namespace {

// Reads two ASCII hex digits at the given position, so "0A" gives 10; the caller must make sure
// both bytes exist.
int hexByte(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::stoi(std::string(b.begin() + long(at), b.begin() + long(at) + 2), nullptr, 16);
}

} // namespace

std::vector<Request> parseRequests(const std::vector<std::uint8_t>& bytes)
{
    std::vector<Request> out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == ':') {
            std::size_t end = i;
            while (end < bytes.size() && bytes[end] != '\r')
                ++end;
            // ':' plus four hex digits is the least that holds station and function; shorter
            // frames are skipped.
            if (end - i >= 5) {
                Request r{hexByte(bytes, i + 1), hexByte(bytes, i + 3), -1, -1};
                // Thirteen characters also cover four digits each of address and value; shorter
                // frames keep -1 for both.
                if (end - i >= 13) {
                    r.address = hexByte(bytes, i + 5) << 8 | hexByte(bytes, i + 7);
                    r.value = hexByte(bytes, i + 9) << 8 | hexByte(bytes, i + 11);
                }
                out.push_back(r);
            }
            // Steps over the CR and the byte after it; a frame with no CR ends the loop, because
            // end is then the buffer size.
            i = end + 2;
            continue;
        }
        // RTU: every request the shell sends is one 8-byte frame.
        const std::size_t size = 8;
        // A trailing piece shorter than one frame is dropped.
        if (i + size > bytes.size())
            break;
        // Station and function are single bytes, while address and value are big-endian pairs;
        // bytes 6 and 7 are not read.
        const Request r{bytes[i], bytes[i + 1], bytes[i + 2] << 8 | bytes[i + 3], bytes[i + 4] << 8 | bytes[i + 5]};
        out.push_back(r);
        i += size;
    }
    return out;
}
