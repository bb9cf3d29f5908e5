/*
 * Wraps a KissFFT real-input plan so that each transform reuses one config and one buffer of N/2 +
 * 1 complex bins, then repacks those bins into the class's flat float layout.
 */
#include "fft_real.h"

#include <kiss_fftr.h>
#include <new>
#include <stdexcept>

struct FFTReal::Plan {
    kiss_fftr_cfg cfg = nullptr;
    std::vector<kiss_fft_cpx> bins;
    ~Plan() { kiss_fftr_free(cfg); }
};

FFTReal::FFTReal(std::int32_t length) : n_(length), plan_(std::make_unique<Plan>())
{
    // A power of two has a single set bit, so length & (length - 1) is 0: 8 & 7 is 0, while 12 &
    // 11 is 8.
    if (length < 2 || (length & (length - 1)) != 0)
        throw std::invalid_argument("FFT length must be a power of two of at least 2");
    plan_->cfg = kiss_fftr_alloc(length, 0, nullptr, nullptr);
    if (!plan_->cfg)
        throw std::bad_alloc();
    plan_->bins.resize(std::size_t(length / 2 + 1));
}

FFTReal::~FFTReal() = default;

void FFTReal::do_fft(float* out, const float* in)
{
    kiss_fftr(plan_->cfg, in, plan_->bins.data());
    const std::int32_t half = n_ / 2;
    for (std::int32_t k = 0; k <= half; ++k)
        out[k] = plan_->bins[std::size_t(k)].r;
    for (std::int32_t k = 1; k < half; ++k)
        out[half + k] = plan_->bins[std::size_t(k)].i;
}
