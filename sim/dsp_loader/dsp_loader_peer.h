#pragma once

#include <array>
#include <initializer_list>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dsp_constants.h"
#include "pty_peer.h"

namespace torvel::sim {

// What the simulated boot loader takes a received block for.
enum class DspBlock { Boot, Link, Identify, Handshake, PrepareA, PrepareB, Loader, Start1, Start2, Reader, TopWord, Data };

enum class BlockFault {
    None,
    EchoWrong,     // one echoed byte differs
    EchoSilent,    // the echo stops at that byte
    ActionFail,    // the action status is not 0
    ActionSilent,  // no action status
};

enum class PassFault { None, Short, WrongEcho, WrongAnswer };
enum class ReadFault { None, NoHead, WrongHead, ShortData, BadComplement };

// Faults the simulated boot loader can inject, each at one place of the protocol.
struct DspLoaderFaults {
    int wakeOnProbe = 1;  // the probe that is answered (1 = the first); 0: never
    std::uint8_t deviceType = 1;
    // A fault in the occurrence-th block (from 0) of one kind.
    DspBlock blockKind = DspBlock::Boot;
    int blockOccurrence = -1;  // -1: no block fault
    BlockFault blockFault = BlockFault::None;
    int faultByte = 6;         // byte of the block where an echo fault sits
    bool silentLinkCheck = false;
    bool silentDeviceType = false;
    int handshakeFaultPass = -1;
    PassFault passFault = PassFault::None;
    bool silentHandshakeStatus = false;
    bool failHandshakeStatus = false;
    int badSeparator = -1;     // occurrence of the separator answered wrongly
    int badAck = -1;           // occurrence of the acknowledge pair answered wrongly
    int readFaultGroup = -1;   // word address of the read-back group answered badly
    ReadFault readFault = ReadFault::None;
    int readFaultTimes = 0;    // how many answers to that group are bad
    int stuckAddress = -1;     // a flash word that keeps bit 0 set whatever is written
};

// One block as received: its kind, load or flash address and word count.
struct DspBlockSeen {
    DspBlock kind;
    std::uint16_t address;
    std::size_t words;
};

// The DSP's serial boot loader on a pseudo-terminal: wake-up, keyed blocks echoed byte by byte,
// action status bytes, the switch to 115200 Bd, identification, the handshake, erasing and writing
// a 32768-word flash in data blocks and reading it back in groups of 32 words. The downloaded
// programs are told apart by the state, their address and their size, and checked against the
// same constants file that the flasher reads.
class DspLoaderPeer final : public PtyPeer {
public:
    static constexpr std::size_t kFlashWords = 0x8000;

    DspLoaderPeer(const dsp::DspConstants& constants, Clock& clock = steadyClock());
    ~DspLoaderPeer() override;

    void setFaults(const DspLoaderFaults& faults);
    void setFlash(const std::vector<std::uint16_t>& words);
    // Delay of every action status on the peer's clock (an erase takes time on a real DSP).
    void setActionDelay(int ms) { actionDelayMs_ = ms; }
    // Back to the wake-up state at 38400 Bd, as after switching the drive off and on; the flash
    // keeps its words, the records of blocks, requests and errors start again. The end of a
    // read-back brings the loader back to the wake-up state by itself, records kept.
    void powerCycle();
    // Counts the changes of the flash (erases, programmed blocks, setFlash), so an owner that
    // keeps the flash in a file knows when to write it again.
    std::uint64_t flashChanges() const;

    std::vector<std::uint16_t> flash() const;
    std::vector<DspBlockSeen> blocks() const;
    int wakeProbes() const;
    int readRequests() const;
    bool readEnded() const;
    // Anything the flasher sent that a real boot loader would not accept; empty in a good run.
    std::vector<std::string> protocolErrors() const;

protected:
    void onInput(const std::uint8_t* data, std::size_t n) override;
    void onNoise(const std::uint8_t* data, std::size_t n) override;

private:
    enum class Phase { Wake, Block, Handshake, Trailer, ReadBack, Dead };

    // Replies collect in out_ while one input is handled and leave as one chunk.
    void reply(std::initializer_list<std::uint8_t> bytes);
    void flushOut();
    void replyAfterAction(std::uint8_t status);
    void feed(std::uint8_t b);
    void feedBlockByte(std::uint8_t b);
    void startBlock();
    DspBlock classify(std::uint16_t address, std::size_t words) const;
    void blockDone();
    void runProgram(DspBlock kind, const std::vector<std::uint16_t>& words, std::uint16_t address);
    void actionStatus(bool ok);
    void handshakePass();
    void trailer();
    void readRequest();
    bool programMatches(dsp::ProgramId id, const std::vector<std::uint16_t>& words, std::uint16_t address);
    void error(const std::string& what) { errors_.push_back(what); }
    void restartBootLoader();
    bool faultHere(BlockFault f) const;

    const dsp::DspConstants& c_;
    mutable std::mutex mutex_;  // everything below; held while a byte is handled
    DspLoaderFaults faults_;
    int actionDelayMs_ = 0;
    Phase phase_ = Phase::Wake;
    std::uint8_t key_ = 0;
    bool dataMode_ = false;   // after a loader program: blocks are flash data
    DspBlock lastProgram_ = DspBlock::Boot;
    int probes_ = 0;
    std::vector<std::uint8_t> buf_;
    std::vector<std::uint8_t> out_;
    std::size_t blockBytes_ = 0;   // the current block's length once its header is in
    DspBlock kind_ = DspBlock::Boot;
    int occurrence_ = 0;
    std::array<int, 12> counts_{};
    int pass_ = 0;
    int separators_ = 0;
    int acks_ = 0;
    int readRequests_ = 0;
    int readFaultsLeft_ = 0;
    bool readEnded_ = false;
    std::vector<std::uint16_t> flash_;
    std::uint64_t flashChanges_ = 0;
    std::vector<DspBlockSeen> blocks_;
    std::vector<std::string> errors_;
};

} // namespace torvel::sim
