/*
 * Computes the 16-bit handshake answer and compares a device's answer with it. The challenge is
 * XORed, offset, offset again in pass 0 only, and XORed once more, each step kept to 16 bits.
 */
#include "handshake.h"

namespace torvel::dsp {

std::uint16_t handshakeAnswer(const HandshakeConstants& c, bool negate, std::uint16_t challenge, int pass)
{
    // The wrap-around negation: challenge 1 becomes 0xFFFF.
    std::uint16_t v = negate ? std::uint16_t(0u - challenge) : challenge;
    v = std::uint16_t((v ^ c.xorIn) + c.add);
    if (pass == 0)
        v = std::uint16_t(v + c.addPass0);
    return std::uint16_t(v ^ c.xorOut);
}

bool CheckResponseType1(const DspConstants& c, std::uint16_t challenge, std::uint16_t answer, int pass)
{
    return answer == handshakeAnswer(c.type1, false, challenge, pass);
}

bool CheckResponseType16(const DspConstants& c, std::uint16_t challenge, std::uint16_t answer, int pass)
{
    return answer == handshakeAnswer(c.type16, true, challenge, pass);
}

} // namespace torvel::dsp
