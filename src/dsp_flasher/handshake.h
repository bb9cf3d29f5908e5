#pragma once

#include <cstdint>

#include "dsp_constants.h"

namespace torvel::dsp {

// The answer a device of the given type gives to a handshake challenge in pass 0 or 1. The two
// types differ in their constants and in the sign with which the challenge enters.
std::uint16_t handshakeAnswer(const HandshakeConstants& c, bool negate, std::uint16_t challenge, int pass);

bool CheckResponseType1(const DspConstants& c, std::uint16_t challenge, std::uint16_t answer, int pass);
bool CheckResponseType16(const DspConstants& c, std::uint16_t challenge, std::uint16_t answer, int pass);

} // namespace torvel::dsp
