/*
 * Keeps two sparse maps keyed by address behind one mutex: one of register words and one of
 * 16-word configuration blocks. Missing entries read as 0 or as a block of zeros.
 */
#include "register_image.h"

namespace torvel::sim {

std::uint16_t RegisterImage::read(std::uint16_t address) const
{
    std::lock_guard lock(mutex_);
    auto it = registers_.find(address);
    return it == registers_.end() ? 0 : it->second;
}

void RegisterImage::write(std::uint16_t address, std::uint16_t value)
{
    std::lock_guard lock(mutex_);
    registers_[address] = value;
}

RegisterImage::CfgBlock RegisterImage::cfgBlock(std::uint16_t address) const
{
    std::lock_guard lock(mutex_);
    auto it = cfgBlocks_.find(address);
    return it == cfgBlocks_.end() ? CfgBlock{} : it->second;
}

void RegisterImage::setCfgBlock(std::uint16_t address, const CfgBlock& block)
{
    std::lock_guard lock(mutex_);
    cfgBlocks_[address] = block;
}

void RegisterImage::clear()
{
    std::lock_guard lock(mutex_);
    // Both maps are emptied, so every register and every block reads as zero again.
    registers_.clear();
    cfgBlocks_.clear();
}

} // namespace torvel::sim
