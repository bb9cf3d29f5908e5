#include "keypad_blocks.h"

namespace torvel::sim {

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
    auto b = words_.find(block);
    if (b == words_.end())
        return 0;
    auto w = b->second.find(address);
    return w == b->second.end() ? 0 : w->second;
}

void KeypadBlocks::setWord(int block, std::uint16_t address, std::uint16_t value)
{
    std::lock_guard lock(mutex_);
    words_[block][address] = value;
}

} // namespace torvel::sim
