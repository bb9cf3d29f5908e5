/*
 * Simulates the DSP's serial boot loader as a pseudo-terminal peer. onInput takes the lock and
 * hands each byte to feed, which dispatches on phase_ to the wake-up, block, handshake, trailer or
 * read-back parser; replies gather in out_ and leave together. A complete block is decoded with
 * key_ and classified into a program kind. It is then either written into flash_ or checked
 * against the constants by runProgram, which moves phase_, key_, dataMode_ and the line speed on.
 * Every setter, accessor and input holds mutex_, so the records read between inputs are
 * consistent.
 */
#include "dsp_loader_peer.h"

#include <algorithm>

#include "handshake.h"

namespace torvel::sim {
namespace {

using dsp::ProgramId;

// Speed at construction and after every restartBootLoader; only the boot program moves the line to
// kLinkBaud.
constexpr int kBootBaud = 38400;
constexpr int kLinkBaud = 115200;
constexpr std::uint8_t kWakeAnswer = 0x55;
constexpr std::uint8_t kLinkCheck = 0x4C;
// A longer data block is still written word by word, up to the end of the flash, but is recorded
// as an error.
constexpr std::size_t kMaxDataWords = 200;
// classify treats a one-word data block at this address as TopWord rather than Data.
constexpr std::uint16_t kTopAddress = 0x7FFF;

} // namespace

// The flash starts fully erased (every word 0xFFFF), and c_ is held by reference, so the constants
// must outlive the peer.
DspLoaderPeer::DspLoaderPeer(const dsp::DspConstants& constants, Clock& clock)
    : PtyPeer(clock), c_(constants), flash_(kFlashWords, 0xFFFF)
{
    setLine(kBootBaud, 8, 'N', 1);
}

DspLoaderPeer::~DspLoaderPeer() { stop(); }

void DspLoaderPeer::setFaults(const DspLoaderFaults& faults)
{
    std::lock_guard lock(mutex_);
    faults_ = faults;
    // The count of bad read-back answers restarts with each new fault set.
    readFaultsLeft_ = faults.readFaultTimes;
}

void DspLoaderPeer::setFlash(const std::vector<std::uint16_t>& words)
{
    std::lock_guard lock(mutex_);
    flash_ = words;
    // A short image is padded with erased words and a long one is cut, so readRequest may index
    // any address below kFlashWords.
    flash_.resize(kFlashWords, 0xFFFF);
    ++flashChanges_;
}

void DspLoaderPeer::powerCycle()
{
    std::lock_guard lock(mutex_);
    restartBootLoader();
    out_.clear();
    // Zeroing counts_ makes block occurrences, and with them block faults, count from 0 again.
    counts_ = {};
    separators_ = acks_ = readRequests_ = 0;
    // Unlike restartBootLoader, a power cycle also restores the read-fault budget and clears every
    // record; flash_ is kept.
    readFaultsLeft_ = faults_.readFaultTimes;
    readEnded_ = false;
    blocks_.clear();
    errors_.clear();
}

// Resets only protocol state, leaving flash and records alone. With key_ back at 0, the next block
// is again read as the unkeyed boot program at boot speed.
void DspLoaderPeer::restartBootLoader()
{
    phase_ = Phase::Wake;
    key_ = 0;
    dataMode_ = false;
    probes_ = 0;
    pass_ = 0;
    buf_.clear();
    lastProgram_ = DspBlock::Boot;
    setLine(kBootBaud, 8, 'N', 1);
}

std::uint64_t DspLoaderPeer::flashChanges() const
{
    std::lock_guard lock(mutex_);
    return flashChanges_;
}

std::vector<std::uint16_t> DspLoaderPeer::flash() const
{
    std::lock_guard lock(mutex_);
    return flash_;
}

std::vector<DspBlockSeen> DspLoaderPeer::blocks() const
{
    std::lock_guard lock(mutex_);
    return blocks_;
}

int DspLoaderPeer::wakeProbes() const
{
    std::lock_guard lock(mutex_);
    return probes_;
}

int DspLoaderPeer::readRequests() const
{
    std::lock_guard lock(mutex_);
    return readRequests_;
}

bool DspLoaderPeer::readEnded() const
{
    std::lock_guard lock(mutex_);
    return readEnded_;
}

std::vector<std::string> DspLoaderPeer::protocolErrors() const
{
    std::lock_guard lock(mutex_);
    return errors_;
}

void DspLoaderPeer::onInput(const std::uint8_t* data, std::size_t n)
{
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < n; ++i)
        feed(data[i]);
    // The flush happens once, after the whole chunk, so all replies to one input leave as a single
    // send.
    flushOut();
}

void DspLoaderPeer::onNoise(const std::uint8_t*, std::size_t n)
{
    // A real boot loader would read garbage: the flasher is not at the loader's speed.
    std::lock_guard lock(mutex_);
    // Noise is never parsed; it only becomes a protocol error naming the byte count and the speed
    // seenLine reports.
    error(std::to_string(n) + " bytes at " + std::to_string(seenLine().baud) + " Bd");
}

void DspLoaderPeer::reply(std::initializer_list<std::uint8_t> bytes) { out_.insert(out_.end(), bytes); }

void DspLoaderPeer::flushOut()
{
    if (!out_.empty())
        send(std::move(out_));
    // out_ was moved from, so it is cleared to leave it empty in a known state.
    out_.clear();
}

void DspLoaderPeer::replyAfterAction(std::uint8_t status)
{
    flushOut();
    // Pending echoes go first, so the delayed status byte can never overtake them.
    sendAfter({status}, actionDelayMs_);
}

void DspLoaderPeer::feed(std::uint8_t b)
{
    switch (phase_) {
    case Phase::Wake:
        // Only byte 0x0D counts as a probe, and only the wakeOnProbe-th one is answered. With
        // wakeOnProbe 3, the first two are ignored; with 0, the pre-incremented count never
        // matches and the loader stays asleep.
        if (b == 0x0D && ++probes_ == faults_.wakeOnProbe) {
            reply({kWakeAnswer});
            startBlock();
        }
        return;
    case Phase::Block:
        // A flasher that waited only briefly for the wake-up answer may have sent more probes
        // before it arrived; they come before the boot program, whose first byte is never one.
        if (key_ == 0 && buf_.empty() && b == 0x0D) {
            ++probes_;
            return;
        }
        return feedBlockByte(b);
    case Phase::Handshake:
        buf_.push_back(b);
        if (buf_.size() == 2)
            handshakePass();
        return;
    case Phase::Trailer:
        buf_.push_back(b);
        if (buf_.size() == 2)
            trailer();
        return;
    case Phase::ReadBack:
        buf_.push_back(b);
        if (buf_.size() == 4)
            readRequest();
        return;
    case Phase::Dead: return;
    }
}

void DspLoaderPeer::startBlock()
{
    phase_ = Phase::Block;
    buf_.clear();
    blockBytes_ = 0;
}

bool DspLoaderPeer::faultHere(BlockFault f) const
{
    return faults_.blockFault == f && faults_.blockKind == kind_ && faults_.blockOccurrence == occurrence_;
}

void DspLoaderPeer::feedBlockByte(std::uint8_t b)
{
    buf_.push_back(b);
    const std::size_t index = buf_.size() - 1;
    if (buf_.size() == 4) {
        // The header holds the load address and the word count minus one, each low byte first and
        // XORed with key_. With key_ 0, header 00 10 1F 00 gives address 0x1000, 32 words and
        // blockBytes_ 4 + 64 = 68.
        auto address = std::uint16_t((buf_[0] ^ key_) | (buf_[1] ^ key_) << 8);
        std::size_t words = std::size_t((buf_[2] ^ key_) | (buf_[3] ^ key_) << 8) + 1;
        blockBytes_ = 4 + 2 * words;
        kind_ = classify(address, words);
        // occurrence_ is the number of earlier blocks of this kind since the last power cycle,
        // from 0; faultHere matches it against blockOccurrence.
        occurrence_ = counts_[std::size_t(kind_)]++;
        blocks_.push_back({kind_, address, words});
    }
    // Echo faults can only hit payload bytes, so a faultByte below 4 never fires.
    if (index >= 4 && index == std::size_t(faults_.faultByte)) {
        if (faultHere(BlockFault::EchoSilent)) {
            // EchoSilent leaves the byte unanswered and ignores all further input until
            // restartBootLoader or powerCycle.
            phase_ = Phase::Dead;
            return;
        }
        if (faultHere(BlockFault::EchoWrong))
            b ^= 0x01;  // the rest of the block is echoed as it came
    }
    // The echo is the raw received byte, not the decoded one.
    reply({b});
    // blockBytes_ is still 0 while the header is incomplete and is reset by startBlock, so the end
    // test only works within a block.
    if (blockBytes_ != 0 && buf_.size() == blockBytes_)
        blockDone();
}

DspBlock DspLoaderPeer::classify(std::uint16_t address, std::size_t words) const
{
    // The only unkeyed block is the boot program. Next come Link, Identify and Handshake in strict
    // order, then programs told apart by word count. For 223 words, the program just before
    // decides between Start2 and PrepareB.
    if (key_ == 0)
        return DspBlock::Boot;
    if (dataMode_)
        return address == kTopAddress && words == 1 ? DspBlock::TopWord : DspBlock::Data;
    switch (lastProgram_) {
    case DspBlock::Boot: return DspBlock::Link;
    case DspBlock::Link: return DspBlock::Identify;
    case DspBlock::Identify: return DspBlock::Handshake;
    default: break;
    }
    switch (words) {
    case 185: return DspBlock::PrepareA;
    case 191: return DspBlock::Start1;
    case 193: return DspBlock::Loader;
    case 90: return DspBlock::Reader;
    case 223: return lastProgram_ == DspBlock::Start1 ? DspBlock::Start2 : DspBlock::PrepareB;
    default: return DspBlock::Data;  // not a program this loader knows: reported in blockDone()
    }
}

void DspLoaderPeer::blockDone()
{
    std::vector<std::uint16_t> words;
    for (std::size_t i = 4; i + 1 < buf_.size(); i += 2)
        words.push_back(std::uint16_t((buf_[i] ^ key_) | (buf_[i + 1] ^ key_) << 8));
    const auto address = std::uint16_t((buf_[0] ^ key_) | (buf_[1] ^ key_) << 8);
    startBlock();
    // Outside data mode, an unrecognised size kills the loader instead of being written to flash.
    if (kind_ == DspBlock::Data && !dataMode_) {
        error("unknown program of " + std::to_string(words.size()) + " words");
        phase_ = Phase::Dead;
        return;
    }
    if (kind_ == DspBlock::Data || kind_ == DspBlock::TopWord) {
        // With address 0x7FF0 and 32 words, the end 0x8010 passes kFlashWords, so the error is
        // recorded and only the first 16 words are written.
        if (words.size() > kMaxDataWords || address + words.size() > kFlashWords)
            error("data block out of range at " + std::to_string(address));
        for (std::size_t i = 0; i < words.size() && address + i < kFlashWords; ++i) {
            std::uint16_t w = words[i];
            // Setting bit 0 of the written word makes the AND leave that bit as it was, so an
            // erased stuck word keeps bit 0 at 1.
            if (int(address + i) == faults_.stuckAddress)
                w |= 1;
            // Writing 0x1234 over 0xFFFF gives 0x1234, while writing 0xFFFF over 0x1234 changes
            // nothing, so rewriting needs an erase first.
            flash_[address + i] &= w;  // programming only clears bits; an erase sets them
        }
        ++flashChanges_;
        // A data block is followed by a two-byte trailer; its delayed status goes out now.
        phase_ = Phase::Trailer;
        return actionStatus(true);
    }
    runProgram(kind_, words, address);
}

bool DspLoaderPeer::programMatches(ProgramId id, const std::vector<std::uint16_t>& words, std::uint16_t address)
{
    const auto& p = c_.program(id);
    if (p.words == words && p.address == address)
        return true;
    error(std::string("program differs: ") + dsp::programShape(id).section);
    return false;
}

void DspLoaderPeer::runProgram(DspBlock kind, const std::vector<std::uint16_t>& words, std::uint16_t address)
{
    // Indexed by the DspBlock value, so the order must match the enum from Boot to Reader. TopWord
    // and Data never get here, since blockDone handles them. The Handshake slot holds Handshake1.
    static constexpr ProgramId kIds[] = {ProgramId::Boot,     ProgramId::Link,     ProgramId::Identify,
                                         ProgramId::Handshake1, ProgramId::PrepareA, ProgramId::PrepareB,
                                         ProgramId::Loader,   ProgramId::Start1,   ProgramId::Start2,
                                         ProgramId::Reader};
    ProgramId id = kIds[std::size_t(kind)];
    if (kind == DspBlock::Handshake && faults_.deviceType == 16)
        id = ProgramId::Handshake16;
    // A mismatch is only recorded. lastProgram_ still advances, and programs that send an action
    // status report it as status 1.
    const bool ok = programMatches(id, words, address);
    lastProgram_ = kind;
    switch (kind) {
    case DspBlock::Boot:
        actionStatus(ok);
        // The boot program moves the loader to the fast line and to keyed blocks.
        setLine(kLinkBaud, 8, 'N', 1);
        // key_ changes only after this block was decoded, so the boot block is the one unkeyed
        // block and every later one is XORed with linkKey.
        key_ = c_.linkKey;
        return;
    case DspBlock::Link:
        // Link and Identify answer at once through out_ instead of with a delayed action status.
        if (!faults_.silentLinkCheck)
            reply({kLinkCheck});
        return;
    case DspBlock::Identify:
        if (!faults_.silentDeviceType)
            reply({faults_.deviceType});
        return;
    case DspBlock::Handshake:
        phase_ = Phase::Handshake;
        pass_ = 0;
        return;
    case DspBlock::PrepareB:
        // PrepareB erases the upper half (words 0x4000 to 0x7FFF), and Start2 below erases the
        // lower half.
        std::fill(flash_.begin() + kFlashWords / 2, flash_.end(), 0xFFFF);
        ++flashChanges_;
        return actionStatus(ok);
    case DspBlock::Start2:
        std::fill(flash_.begin(), flash_.begin() + kFlashWords / 2, 0xFFFF);
        ++flashChanges_;
        return actionStatus(ok);
    case DspBlock::Loader:
        // Loader sends no status; every following block is flash data until the trailer's key pair
        // ends data mode.
        dataMode_ = true;
        return;
    case DspBlock::Reader:
        phase_ = Phase::ReadBack;
        return;
    default:
        return actionStatus(ok);
    }
}

void DspLoaderPeer::actionStatus(bool ok)
{
    // ActionSilent sends nothing and kills the loader. Otherwise the status is 0 only for a
    // matching program without ActionFail.
    if (faultHere(BlockFault::ActionSilent)) {
        phase_ = Phase::Dead;
        return;
    }
    replyAfterAction(ok && !faultHere(BlockFault::ActionFail) ? 0 : 1);
}

void DspLoaderPeer::handshakePass()
{
    // Each pass takes a two-byte challenge, low byte first. The reply is both challenge bytes
    // followed by the answer, low byte first.
    const auto challenge = std::uint16_t(buf_[0] | buf_[1] << 8);
    const bool type16 = faults_.deviceType == 16;
    std::uint16_t answer = dsp::handshakeAnswer(type16 ? c_.type16 : c_.type1, type16, challenge, pass_);
    std::uint8_t echo0 = buf_[0];
    buf_.clear();
    // With handshakeFaultPass at -1, no pass ever matches. A Short fault sends only the two echo
    // bytes and then goes dead.
    if (pass_ == faults_.handshakeFaultPass) {
        switch (faults_.passFault) {
        case PassFault::Short:
            reply({echo0, std::uint8_t(challenge >> 8)});
            phase_ = Phase::Dead;
            return;
        case PassFault::WrongEcho: echo0 ^= 0x01; break;
        case PassFault::WrongAnswer: answer ^= 0x0100; break;
        case PassFault::None: break;
        }
    }
    reply({echo0, std::uint8_t(challenge >> 8), std::uint8_t(answer & 0xFF), std::uint8_t(answer >> 8)});
    // After the second pass, blocks are expected again, preceded by the handshake status byte
    // unless it is silenced.
    if (++pass_ < 2)
        return;
    startBlock();
    if (!faults_.silentHandshakeStatus)
        reply({std::uint8_t(faults_.failHandshakeStatus ? 1 : 0)});
}

void DspLoaderPeer::trailer()
{
    const std::uint8_t a = buf_[0], b = buf_[1];
    // The next block starts fresh whatever the trailer holds; the error case below overrides the
    // phase with Dead.
    startBlock();
    if (a == 0x0F && b == 0xF0) {
        // A separator keeps data mode. The badSeparator-th separator, counted from 0, gets 0x00 as
        // its second byte.
        reply({0x0F, std::uint8_t(separators_++ == faults_.badSeparator ? 0x00 : 0xF0)});
        return;
    }
    // A pair of link-key bytes ends data mode. The badAck-th such pair has bit 0 of its second
    // answer byte flipped.
    if (a == c_.linkKey && b == c_.linkKey) {
        dataMode_ = false;
        reply({a, std::uint8_t(acks_++ == faults_.badAck ? a ^ 0x01 : a)});
        return;
    }
    error("unexpected bytes after a data block");
    phase_ = Phase::Dead;
}

void DspLoaderPeer::readRequest()
{
    // The head is copied before buf_ is cleared, because the reply echoes it.
    const std::vector<std::uint8_t> head = buf_;
    buf_.clear();
    if (std::all_of(head.begin(), head.end(), [](std::uint8_t b) { return b == 0; })) {
        // The reader program ends and the DSP is back in its boot loader, waiting to be woken for
        // the next run; the flash keeps its words.
        readEnded_ = true;
        restartBootLoader();
        return;
    }
    ++readRequests_;
    // The address is two bytes XORed with separate keys, low byte first. Requiring a multiple of
    // 32 below kFlashWords keeps all 32 words of the group inside the flash.
    const unsigned address = unsigned(head[0] ^ c_.verifyKey1) | unsigned(head[1] ^ c_.verifyKey2) << 8;
    if (head[2] != 0x20 || head[3] != 0x00 || address % 32 != 0 || address >= kFlashWords) {
        error("bad read-back request");
        // A bad request gets no reply, and the loader stays in ReadBack for the next four bytes.
        return;
    }
    ReadFault fault = ReadFault::None;
    // Only the chosen group is answered badly, and only readFaultTimes times. After that, a retry
    // of the same group gets a correct answer.
    if (int(address) == faults_.readFaultGroup && readFaultsLeft_ > 0) {
        --readFaultsLeft_;
        fault = faults_.readFault;
    }
    if (fault == ReadFault::NoHead)
        return;
    if (fault == ReadFault::WrongHead)
        return reply({std::uint8_t(head[0] ^ 0x01), head[1], head[2], head[3]});
    // The reply is the four-byte head followed by 128 data bytes. After XOR with verifyKey3, each
    // word becomes lo, ~lo, hi, ~hi; v = 0x12A4 gives A4 5B 12 ED.
    out_.insert(out_.end(), head.begin(), head.end());
    std::vector<std::uint8_t> data;
    for (unsigned i = 0; i < 32; ++i) {
        const auto v = std::uint16_t(flash_[address + i] ^ c_.verifyKey3);
        const auto lo = std::uint8_t(v & 0xFF), hi = std::uint8_t(v >> 8);
        data.insert(data.end(), {lo, std::uint8_t(~lo), hi, std::uint8_t(~hi)});
    }
    if (fault == ReadFault::BadComplement)
        data[9] ^= 0x10;
    if (fault == ReadFault::ShortData)
        data.resize(100);
    out_.insert(out_.end(), data.begin(), data.end());
}

} // namespace torvel::sim
