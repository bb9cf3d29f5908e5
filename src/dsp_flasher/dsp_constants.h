#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace torvel::dsp {

// The programs the flasher downloads into the signal processor, in the order of the table below.
enum class ProgramId {
    Boot,
    Link,
    Identify,
    Handshake1,
    Handshake16,
    PrepareA,
    PrepareB,
    Loader,
    Start1,
    Start2,
    Reader,
};
constexpr int kProgramCount = 11;

// One embedded program: the words go to the DSP's memory from its load address on.
struct DspDownloadProgram {
    std::uint16_t address = 0;
    std::vector<std::uint16_t> words;
};

// The protocol fixes each program's size and load address; only the words come from the file.
struct ProgramShape {
    const char* section;
    std::size_t words;
    std::uint16_t address;
};
const ProgramShape& programShape(ProgramId id);

// The constants of one device type's handshake answer.
struct HandshakeConstants {
    std::uint16_t xorIn = 0;
    std::uint16_t add = 0;
    std::uint16_t addPass0 = 0;
    std::uint16_t xorOut = 0;
};

// Everything about the boot loader that the drive's maker defines and the program must not carry
// in its code: keys, markers, handshake constants and the downloaded programs. Read from a file
// shipped beside Zephin (the simulated boot loader reads the same file). Never logged or shown.
struct DspConstants {
    std::uint8_t linkKey = 0;
    std::uint8_t verifyKey1 = 0;
    std::uint8_t verifyKey2 = 0;
    std::uint16_t verifyKey3 = 0;
    std::uint8_t preparedMarker = 0;
    std::uint8_t failedMarker = 0;
    std::uint8_t topWordHigh = 0;  // combined with the identification byte
    std::uint8_t topWordLow = 0;
    HandshakeConstants type1;
    HandshakeConstants type16;
    std::array<DspDownloadProgram, kProgramCount> programs;

    const DspDownloadProgram& program(ProgramId id) const { return programs[std::size_t(id)]; }
    // The one word written to flash address 0x7FFF during the type-1 preparation.
    std::uint16_t topWord(std::uint8_t identification) const
    {
        return std::uint16_t(std::uint8_t(identification ^ topWordHigh) << 8 | topWordLow);
    }
};

// The file's name beside the program.
constexpr const char* kConstantsFileName = "zephin_loader.ini";

// Reads and checks the constants file. On failure returns false with a short reason that names no
// value from the file.
bool loadDspConstants(const std::string& path, DspConstants& out, std::string& error);

} // namespace torvel::dsp
