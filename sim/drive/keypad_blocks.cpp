/*
 * Keeps a keypad's stored parameter sets as sparse word maps, one per block, behind one mutex so
 * the drive's request handling and the setup code can share them. read and write first ask for the
 * selected block and then take the lock again for the word itself. storeSet lays out one set as
 * header words at the start of a block, followed by each group's values packed one after another
 * from 0x0100.
 */
#include "keypad_blocks.h"

namespace torvel::sim {

namespace {

constexpr std::uint16_t kSetMarker = 0x5A5A;
constexpr std::uint16_t kDriveTypeOfSeries = 1;
constexpr std::uint16_t kValuesStart = 0x0100;
constexpr int kStoredGroups = 5;

} // namespace

void KeypadBlocks::setCount(int count)
{
    std::lock_guard lock(mutex_);
    count_ = count;
}

int KeypadBlocks::count() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

void KeypadBlocks::select(int block)
{
    std::lock_guard lock(mutex_);
    selected_ = block;
}

int KeypadBlocks::selected() const
{
    std::lock_guard lock(mutex_);
    return selected_;
}

std::uint16_t KeypadBlocks::read(std::uint16_t address) const { return word(selected(), address); }

void KeypadBlocks::write(std::uint16_t address, std::uint16_t value) { setWord(selected(), address, value); }

std::uint16_t KeypadBlocks::word(int block, std::uint16_t address) const
{
    std::lock_guard lock(mutex_);
    // An unknown block or an unknown address reads as 0. find is used rather than operator[], so a
    // read never creates an entry.
    auto b = words_.find(block);
    if (b == words_.end())
        return 0;
    auto w = b->second.find(address);
    return w == b->second.end() ? 0 : w->second;
}

void KeypadBlocks::setWord(int block, std::uint16_t address, std::uint16_t value)
{
    std::lock_guard lock(mutex_);
    // operator[] creates the block and the word the first time either is written.
    words_[block][address] = value;
}

void KeypadBlocks::storeSet(int block, const drive_image::Version& version, const Model& model)
{
    setWord(block, 0x0000, kSetMarker);
    setWord(block, 0x0001, kDriveTypeOfSeries);
    setWord(block, 0x0002, model.jType);
    setWord(block, 0x0003, model.wattCode);
    // The name characters go through unsigned char, so a byte above 0x7F stays in the range 0x80
    // to 0xFF instead of being sign-extended.
    setWord(block, 0x000F, static_cast<unsigned char>(model.name[0]));
    setWord(block, 0x0010, static_cast<unsigned char>(model.name[1]));
    std::uint16_t base = kValuesStart;
    for (int g = 0; g < kStoredGroups; ++g) {
        // A group counts as held only if the version has it and it is not empty. Groups beyond the
        // version's end are stored with length 0.
        const bool held = std::size_t(g) < version.groups.size() && !version.groups[std::size_t(g)].empty();
        // The length is the number of the last row in the group's list plus one, so gaps in the
        // numbering still take room. A group whose last row is number 9 takes 10 words even if it
        // has fewer rows.
        const auto length = held ? std::uint16_t(version.groups[std::size_t(g)].back().number + 1) : std::uint16_t(0);
        setWord(block, std::uint16_t(0x0004 + g), length);
        // Each value goes to the running base plus its row number. Words that would land at 0x0300
        // or above are dropped, because those addresses are the keypad's link registers.
        if (held)
            for (const auto& p : version.groups[std::size_t(g)])
                if (base + p.number < kBlockWords)
                    setWord(block, std::uint16_t(base + p.number), p.conf[15]);
        // Groups of length 10 and 20 put group 0 at 0x0100 to 0x0109, and group 1 starts at
        // 0x010A.
        base = std::uint16_t(base + length);
    }
}

} // namespace torvel::sim
