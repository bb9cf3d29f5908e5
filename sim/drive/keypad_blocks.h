#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "drive_image.h"

namespace torvel::sim {

// The keypad's stored parameter sets: a number of blocks (register 0x0715), one selected through
// register 0x0716, whose words then answer at addresses 0x0000 to 0x02FF (header words from 0x0000,
// values from 0x0100: room for 512 values). The link registers from 0x0300 on stay the keypad's
// own, so a scan finds a keypad like a drive. Words never written read as 0.
class KeypadBlocks {
public:
    static constexpr std::uint16_t kCountRegister = 0x0715;
    static constexpr std::uint16_t kSelectRegister = 0x0716;
    static constexpr std::uint16_t kBlockWords = 0x0300;  // addresses below this are block words

    void setCount(int count);
    int count() const;
    void select(int block);
    int selected() const;
    std::uint16_t read(std::uint16_t address) const;
    void write(std::uint16_t address, std::uint16_t value);
    std::uint16_t word(int block, std::uint16_t address) const;
    void setWord(int block, std::uint16_t address, std::uint16_t value);

    // The model a stored set was made for: the keypad list shows it beside the set.
    struct Model {
        std::uint16_t jType = 0;
        std::uint16_t wattCode = 0;
        char name[2] = {' ', ' '};
    };
    // Fills a block the way the program's keypad write does: marker 0x5A5A, drive type 1, the
    // model, the length of groups 0 to 4 and their values (hidden rows included) from 0x0100.
    void storeSet(int block, const drive_image::Version& version, const Model& model);

private:
    mutable std::mutex mutex_;
    int count_ = 0;
    int selected_ = 0;
    std::map<int, std::map<std::uint16_t, std::uint16_t>> words_;
};

} // namespace torvel::sim
