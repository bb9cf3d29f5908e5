/*
 * Drives one flash or verify run over a serial port. The image is loaded and checked, and the DSP
 * is woken at the boot rate. A boot program moves the link to the faster rate, and further
 * downloaded programs identify the chip and run a challenge handshake. The image is then streamed
 * in two halves and finally read back group by group and compared. Each step returns a nonzero
 * result code at its first failure; runSteps stops there, and run maps the code to an outcome
 * index for the dialog. The port, the image file's word cursor and the log are shared by all
 * steps, so they must run in runSteps' order.
 */
#include "flash_worker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "handshake.h"

namespace torvel::dsp {
namespace {

constexpr int kBootBaud = 38400;
constexpr int kLinkBaud = 115200;
constexpr int kWakeProbes = 100;
constexpr std::uint32_t kWakeTimeoutMs = 10;
constexpr std::uint32_t kShortTimeoutMs = 100;
constexpr std::uint32_t kGroupDataTimeoutMs = 500;
constexpr std::uint32_t kBootWait = 1000;
constexpr std::uint32_t kBlockWait = 1000;
constexpr std::uint32_t kActionWait = 8000;
constexpr std::size_t kBlockWords = 200;
// firstHalf streams words [0, kHalf) and secondHalf streams [kHalf, 2*kHalf).
constexpr std::uint32_t kHalf = CFlashImageFile::kWords / 2;
constexpr std::uint32_t kGroupWords = 32;
constexpr int kGroupAttempts = 5;
constexpr int kFlashBarMax = 38768;

// Formats one unsigned value into a 64-byte buffer; pattern must take exactly one %u or %X.
std::string formatted(const char* pattern, std::uint32_t v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, unsigned(v));
    return buf;
}

} // namespace

// Maps a result code to an index into the dialog's outcome table. 0 means success (5 after a
// flash, 8 after a verify), and 305/306 are read-back mismatches. Handshake codes 101-112 and
// loader codes 1-8 share the initiation-error message 11, and 300-304 give 6. Everything else,
// such as the streaming codes 10-34, falls to 3, the flash error that shows its code.
int outcomeOf(unsigned code, FlashMode mode)
{
    switch (code) {
    case 0: return mode == FlashMode::Flash ? 5 : 8;
    case 9: return 10;
    case 200: return 2;
    case 201: return 4;
    case 202: return 0;
    case 204: return 1;
    case 305: return 7;
    case 306: return 9;
    case 1: case 2: case 3: case 5: case 6: case 8: return 11;
    default: break;
    }
    if (code >= 101 && code <= 112)
        return 11;
    if (code >= 300 && code <= 304)
        return 6;
    return 3;
}

FlashWorker::FlashWorker(const DspConstants& constants, FlashReporter& reporter, Clock& clock)
    : c_(constants), reporter_(reporter), port_(clock),
      logFn_([this](const std::string& text) { log(text); })
{
}

FlashResult FlashWorker::run(const FlashRequest& request)
{
    // A failed open (empty path, no folder) leaves the log closed, and every later log() call then
    // writes nothing.
    log_.open(request.logPath);
    log(request.mode == FlashMode::Flash ? "Start flash DSP" : "Start verify DSP flash rom");
    FlashResult result;
    // Seeded with the stored checksum, so a run that fails before the image is loaded still
    // returns the value the dialog already showed.
    result.checksum = request.storedChecksum;
    result.code = runSteps(request, result.checksum);
    result.outcome = outcomeOf(result.code, request.mode);
    // The port is closed here rather than in each step, so every exit path of runSteps releases
    // it.
    port_.Close();
    log(formatted("STOP (%u)\n", result.code));
    log_.close();
    return result;
}

unsigned FlashWorker::runSteps(const FlashRequest& request, std::uint32_t& checksum)
{
    // Each step returns 0 on success; the first nonzero code ends the run unchanged.
    if (unsigned code = loadImage(request, checksum))
        return code;
    if (!port_.Open(request.device, kBootBaud))
        return 202;
    port_.Purge();
    if (unsigned code = wakeUp())
        return code;
    if (unsigned code = startLoader())
        return code;
    if (unsigned code = handshake())
        return code;
    // After startLoader the port gives the chip type: flash accepts types 1 and 16, verify accepts
    // only type 1 and returns 300 otherwise.
    const std::uint8_t type = port_.identification();
    if (request.mode == FlashMode::Verify) {
        if (type != 1)
            return 300;
    }
    else {
        if (type != 1 && type != 16)
            return 9;
        // Only type 1 needs the preparation sequence before the first half.
        if (type == 1) {
            if (unsigned code = prepareType1())
                return code;
        }
        if (unsigned code = firstHalf())
            return code;
        if (unsigned code = secondHalf())
            return code;
    }
    bool differs = false;
    if (unsigned code = readBack(request.mode, differs))
        return code;
    // In verify mode a mismatch does not stop the read-back; it is reported once, as 306, after
    // the whole image was compared.
    return differs ? 306 : 0;
}

unsigned FlashWorker::loadImage(const FlashRequest& request, std::uint32_t& checksum)
{
    std::uint32_t valid = 0;
    // An empty path or unreadable file gives 200 and a wrong word count gives 201, both before the
    // port is opened.
    if (request.imagePath.empty() || !image_.CheckFile(request.imagePath, valid))
        return 200;
    if (valid != CFlashImageFile::kWords)
        return 201;
    // When the file no longer matches what the user saw, imageChanged returns only after the user
    // saw the new checksum. The run then goes on with the new image.
    if (image_.GetChecksum() != request.storedChecksum)
        reporter_.imageChanged(image_.GetChecksum());
    checksum = image_.GetChecksum();
    reporter_.showChecksum(checksum);
    log(formatted("  Flash file checksum : %X", checksum));
    return 0;
}

unsigned FlashWorker::wakeUp()
{
    // Up to kWakeProbes single-byte probes, each waiting kWakeTimeoutMs for any reply, so a silent
    // DSP gets about 100 x 10 ms before 204.
    for (int i = 0; i < kWakeProbes; ++i) {
        std::uint8_t b;
        if (port_.WriteByte(0x0D) && port_.Read(&b, 1, kWakeTimeoutMs) == 1)
            return 0;
    }
    return 204;
}

unsigned FlashWorker::startLoader()
{
    // The boot program goes at kBootBaud with key 0. Every later program is sent with c_.linkKey
    // after the switch to kLinkBaud.
    if (!SendBlock(c_.program(ProgramId::Boot), port_, kBootWait, 0, c_, logFn_))
        return 1;
    if (!port_.SetBaud(kLinkBaud))
        return 2;
    if (!sendProgram(ProgramId::Link, 0))
        return 3;
    std::uint8_t b;
    // Any single byte confirms the link program answers at the new rate; its value is not checked.
    if (port_.Read(&b, 1, kShortTimeoutMs) != 1)
        return 5;
    reporter_.flashRange(kFlashBarMax);
    reporter_.flashPosition(0);
    if (!sendProgram(ProgramId::Identify, 0))
        return 6;
    // The identify program's reply gets its own, separate timeout.
    if (port_.Read(&b, 1, CComPort::kIdentifyTimeoutMs) != 1)
        return 8;
    return 0;
}

unsigned FlashWorker::handshake()
{
    // Chip types other than 1 and 16 skip the handshake; runSteps then rejects them with 9 or 300.
    switch (port_.identification()) {
    case 1: return handshakePasses(ProgramId::Handshake1, false, 101);
    case 16: return handshakePasses(ProgramId::Handshake16, true, 107);
    default: return 0;
    }
}

// Codes are firstCode plus an offset: +0 program send, +1 no echo, +2 echo differs, +3 wrong
// answer, +4 no final status, +5 nonzero status. Type 1 thus uses 101-106 and type 16 uses
// 107-112.
unsigned FlashWorker::handshakePasses(ProgramId program, bool type16, unsigned firstCode)
{
    if (!sendProgram(program, 0))
        return firstCode;
    // Seeded from the wall clock so each run asks different challenges.
    std::mt19937 random(unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
    for (int pass = 0; pass < 2; ++pass) {
        // Challenges are 15-bit and sent low byte first; the reply echoes those two bytes, then a
        // 16-bit answer, also low byte first. For example, 0x1234 goes out as 0x34, 0x12, and
        // reply bytes 0x78, 0x56 in in[2], in[3] give answer 0x5678.
        const auto challenge = std::uint16_t(random() & 0x7FFF);
        const std::uint8_t out[2] = {std::uint8_t(challenge & 0xFF), std::uint8_t(challenge >> 8)};
        std::uint8_t in[4];
        if (port_.Write(out, 2) != 2 || port_.Read(in, 4, kShortTimeoutMs) != 4)
            return firstCode + 1;
        if (in[0] != out[0] || in[1] != out[1])
            return firstCode + 2;
        const auto answer = std::uint16_t(in[3] << 8 | in[2]);
        bool ok = type16 ? CheckResponseType16(c_, challenge, answer, pass)
                         : CheckResponseType1(c_, challenge, answer, pass);
        if (!ok)
            return firstCode + 3;
    }
    std::uint8_t status;
    if (port_.Read(&status, 1, kShortTimeoutMs) != 1)
        return firstCode + 4;
    return status == 0 ? 0 : firstCode + 5;
}

// Downloaded programs go with the link key and the given wait; sendData does the same for a block
// built here.
bool FlashWorker::sendProgram(ProgramId id, std::uint32_t waitMs)
{
    return SendBlock(c_.program(id), port_, waitMs, c_.linkKey, c_, logFn_);
}

bool FlashWorker::sendData(const DspDownloadProgram& block, std::uint32_t waitMs)
{
    return SendBlock(block, port_, waitMs, c_.linkKey, c_, logFn_);
}

// Sends bytes that the device repeats and checks the repetition.
bool FlashWorker::exchange(const std::uint8_t* out, std::size_t n, std::uint32_t timeoutMs)
{
    // n must be at most 4, the size of the echo buffer.
    std::uint8_t in[4];
    if (port_.Write(out, n) != n || port_.Read(in, n, timeoutMs) != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (in[i] != out[i])
            return false;
    return true;
}

unsigned FlashWorker::prepareType1()
{
    // Fixed bar milestones before each program; the first half then starts at 4000.
    reporter_.flashPosition(500);
    if (!sendProgram(ProgramId::PrepareA, kActionWait))
        return 10;
    reporter_.flashPosition(1000);
    if (!sendProgram(ProgramId::PrepareB, kWaitPrepare))
        return 11;
    reporter_.flashPosition(2000);
    if (!sendProgram(ProgramId::Loader, 0))
        return 12;
    // One data block of a single word at address 0x7FFF, its value picked by topWord for this chip
    // type.
    DspDownloadProgram top{0x7FFF, {c_.topWord(port_.identification())}};
    if (!sendData(top, kBlockWait))
        return 13;
    // Two copies of the link key, echoed back by the DSP, close the preparation.
    const std::uint8_t ack[2] = {c_.linkKey, c_.linkKey};
    return exchange(ack, 2, kShortTimeoutMs) ? 0 : 15;
}

unsigned FlashWorker::firstHalf()
{
    reporter_.flashPosition(3000);
    if (!sendProgram(ProgramId::Start1, kWaitStart))
        return 16;
    reporter_.flashPosition(4000);
    if (!sendProgram(ProgramId::Start2, kActionWait))
        return 17;
    if (!sendProgram(ProgramId::Loader, 0))
        return 18;
    static constexpr unsigned kCodes[4] = {19, 21, 22, 24};
    return streamHalf(0, kHalf, 4000, kCodes);
}

unsigned FlashWorker::secondHalf()
{
    reporter_.flashPosition(20384);
    if (!sendProgram(ProgramId::PrepareA, kActionWait))
        return 25;
    reporter_.flashPosition(21384);
    if (!sendProgram(ProgramId::PrepareB, kActionWait))
        return 26;
    reporter_.flashPosition(22384);
    if (!sendProgram(ProgramId::Loader, 0))
        return 27;
    static constexpr unsigned kCodes[4] = {28, 30, 31, 33};
    if (unsigned code = streamHalf(kHalf, 2 * kHalf, 22384, kCodes))
        return code;
    // Sets the bar to its maximum, whatever the last block's report was.
    reporter_.flashPosition(kFlashBarMax);
    return 0;
}

unsigned FlashWorker::streamHalf(std::uint32_t first, std::uint32_t end, int basePos, const unsigned codes[4])
{
    static const std::uint8_t kSeparator[2] = {0x0F, 0xF0};
    std::uint32_t address;
    std::uint16_t word;
    // The first half restarts the image's word cursor; the second continues where the first
    // stopped, so it must follow firstHalf on the same image_. A first word at any other address
    // than first fails with codes[0].
    bool ok = first == 0 ? image_.FirstWord(address, word) : image_.NextWord(address, word);
    if (!ok || address != first)
        return codes[0];
    DspDownloadProgram block{std::uint16_t(address), {word}};
    block.words.reserve(kBlockWords);
    std::uint32_t last = address;
    // Words gather into a block until it holds kBlockWords or the next address is not contiguous.
    // The full block is then sent, its separator echo checked, and a new block starts at the
    // current word. The loop stops once last reaches end-1, leaving the next word for the
    // following half. For 450 contiguous words from 0 this sends blocks of 200 and 200, then 50
    // after the loop.
    while (last + 1 < end && image_.NextWord(address, word)) {
        if (block.words.size() == kBlockWords || address != last + 1) {
            if (!sendData(block, kBlockWait))
                return codes[0];
            // Reports basePos plus the words already sent; for the block starting at 200 in the
            // first half that is 4000 + 200 - 1 = 4199.
            reporter_.flashPosition(basePos + int(address - first) - 1);
            if (!exchange(kSeparator, 2, kShortTimeoutMs))
                return codes[1];
            block.address = std::uint16_t(address);
            block.words.clear();
        }
        block.words.push_back(word);
        last = address;
    }
    // The last block, possibly partial, has its own code and no separator; the two-byte link-key
    // echo then ends the half.
    if (!sendData(block, kBlockWait))
        return codes[2];
    const std::uint8_t ack[2] = {c_.linkKey, c_.linkKey};
    return exchange(ack, 2, kShortTimeoutMs) ? 0 : codes[3];
}

unsigned FlashWorker::readBack(FlashMode mode, bool& differs)
{
    // The VERIFY bar spans word addresses 0 to kWords-1.
    reporter_.verifyRange(int(CFlashImageFile::kWords - 1));
    reporter_.verifyPosition(0);
    if (!sendProgram(ProgramId::Reader, 0))
        return 34;
    std::uint32_t address;
    std::uint16_t expected;
    // The image cursor restarts here and advances once per compared word, in step with the groups
    // read.
    image_.FirstWord(address, expected);
    // Groups start kGroupWords apart. In flash mode the first mismatch ends with 305; in verify
    // mode the rest is still read.
    for (std::uint32_t group = 0; group < CFlashImageFile::kWords; group += kGroupWords) {
        std::uint16_t read[kGroupWords];
        if (unsigned code = readGroup(group, read))
            return code;
        for (std::uint32_t i = 0; i < kGroupWords; ++i) {
            if (read[i] != expected) {
                if (mode == FlashMode::Flash)
                    return 305;
                differs = true;
            }
            image_.NextWord(address, expected);
        }
        reporter_.verifyPosition(int(group));
    }
    // Each group reports the address of its first word, so the bar would stop one group short.
    reporter_.verifyPosition(int(CFlashImageFile::kWords - 1));
    // Four zero bytes follow the last group; the result is 0 whatever the write returns.
    const std::uint8_t end[4] = {0, 0, 0, 0};
    port_.Write(end, 4);
    return 0;
}

unsigned FlashWorker::readGroup(std::uint32_t address, std::uint16_t words[32])
{
    // Address low byte then high byte, each XORed with its verify key, then 0x20 (equal to
    // kGroupWords) and 0x00. The DSP echoes these four bytes before the data.
    const std::uint8_t request[4] = {std::uint8_t((address & 0xFF) ^ c_.verifyKey1),
                                     std::uint8_t(((address >> 8) & 0xFF) ^ c_.verifyKey2), 0x20, 0x00};
    unsigned code = 0;
    // A failed attempt records its code and retries after purging stale input; after
    // kGroupAttempts the last attempt's code (301-304) is returned.
    for (int attempt = 0; attempt < kGroupAttempts; ++attempt) {
        if (attempt > 0)
            port_.Purge();
        std::uint8_t head[4];
        std::uint8_t data[4 * kGroupWords];
        if (port_.Write(request, 4) != 4 || port_.Read(head, 4, kShortTimeoutMs) != 4) {
            code = 301;
            continue;
        }
        if (!std::equal(head, head + 4, request)) {
            code = 302;
            continue;
        }
        if (port_.Read(data, sizeof data, kGroupDataTimeoutMs) != sizeof data) {
            code = 303;
            continue;
        }
        code = 0;
        // Every byte pair must sum to 0xFF modulo 256, so each value is followed by its
        // complement: 0x12 then 0xED passes.
        for (std::size_t i = 0; i < sizeof data; i += 2)
            if (std::uint8_t(data[i] + data[i + 1]) != 0xFF)
                code = 304;
        if (code)
            continue;
        for (std::uint32_t w = 0; w < kGroupWords; ++w)
            words[w] = std::uint16_t((data[4 * w + 2] << 8 | data[4 * w]) ^ c_.verifyKey3);
        return 0;
    }
    return code;
}

} // namespace torvel::dsp
