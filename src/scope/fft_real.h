#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// A real-input forward FFT of a fixed power-of-two length N that leaves its result in the layout
// the spectrum code was written for: the real parts of bins 0 .. N/2 at positions 0 .. N/2 and
// the imaginary parts of bins 1 .. N/2 - 1 at positions N/2 + 1 .. N - 1. KissFFT does the work.
class FFTReal {
public:
    explicit FFTReal(std::int32_t length);
    ~FFTReal();
    FFTReal(const FFTReal&) = delete;
    FFTReal& operator=(const FFTReal&) = delete;

    std::int32_t length() const { return n_; }
    // in and out hold length() floats each.
    void do_fft(float* out, const float* in);

private:
    struct Plan;
    std::int32_t n_;
    std::unique_ptr<Plan> plan_;
};
