#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>

namespace torvel::sim {

// What the simulated drive holds: 16-bit registers by address, and the 16-word configuration
// block of each parameter. Registers never written read as 0. Safe from any thread; later kinds of
// content (the parameter tables, scope channels) fill it through the same calls.
class RegisterImage {
public:
    using CfgBlock = std::array<std::uint16_t, 16>;

    std::uint16_t read(std::uint16_t address) const;
    void write(std::uint16_t address, std::uint16_t value);
    CfgBlock cfgBlock(std::uint16_t address) const;
    void setCfgBlock(std::uint16_t address, const CfgBlock& block);
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<std::uint16_t, std::uint16_t> registers_;
    std::map<std::uint16_t, CfgBlock> cfgBlocks_;
};

} // namespace torvel::sim
