/*
 * Wraps libjpeg to decode a JPEG held in memory into an RgbPicture, and to encode an RgbPicture
 * back into bytes. Each function installs an ErrorManager whose handlers longjmp back to a setjmp
 * in that function, so libjpeg errors and warnings become a false return carrying the message
 * text. Decoding refuses a picture by the size in its header, and uses a progress monitor to
 * refuse a progressive picture with more scans than MaxJpegScans allows for that size.
 */
#include "jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace torvel {
namespace {

// libjpeg's default error handler calls exit(); this one jumps back to the caller with the text.
struct ErrorManager {
    // base must stay the first member, because onError and onProgress cast cinfo->err straight
    // back to ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->text);
    // Control resumes at the setjmp in DecodeJpeg or EncodeJpeg, which must destroy the half-used
    // libjpeg object there.
    std::longjmp(err->jump, 1);
}

// Warnings (a corrupt byte, a premature end) are treated as failures: a half-good picture of an
// alarm would mislead.
void onMessage(j_common_ptr cinfo, int level)
{
    // Negative levels are warnings and fail; levels of zero or more are trace messages and are
    // ignored.
    if (level < 0)
        onError(cinfo);
}

// base comes first for the same reason as in ErrorManager: onProgress casts cinfo->progress back
// to Progress.
struct Progress {
    jpeg_progress_mgr base;
    int maxScans = kMaxJpegScans;
};

// Called by libjpeg while it reads; a progressive picture past its scan bound is given up.
void onProgress(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const int maxScans = reinterpret_cast<Progress*>(cinfo->progress)->maxScans;
    // input_scan_number counts from 1, so a picture of exactly maxScans scans still decodes.
    if (!cinfo->is_decompressor || d->input_scan_number <= maxScans)
        return;
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->text, sizeof err->text, "JPEG picture of more than %d scans refused", maxScans);
    std::longjmp(err->jump, 1);
}

// Texts are built outside the functions that call setjmp, whose locals longjmp may clobber.
[[gnu::noinline]] void setText(std::string& out, const char* text) { out = text; }

[[gnu::noinline]] void sizeRefusal(std::string& out, JDIMENSION width, JDIMENSION height)
{
    out = "JPEG picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels refused";
}

void installErrors(ErrorManager& err, jpeg_common_struct& cinfo)
{
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.emit_message = onMessage;
    err.text[0] = '\0';
}

} // namespace

int MaxJpegScans(int width, int height)
{
    // The product is taken in long long so that 4096 x 4096 cannot overflow, and std::max keeps a
    // zero side from dividing by zero. For example, 4096 x 4096 gives 10 scans, 4096 x 2048 gives
    // 20, and 1024 x 1024 gives 160, which is clamped to 32.
    const long long pixels = std::max(1LL, static_cast<long long>(width) * height);
    return int(std::clamp(kMaxJpegScanPixels / pixels, 10LL, static_cast<long long>(kMaxJpegScans)));
}

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, RgbPicture& out, std::string& error)
{
    out = RgbPicture{};
    if (!data || size == 0) {
        error = "empty JPEG data";
        return false;
    }
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    Progress progress{};
    progress.base.progress_monitor = onProgress;
    installErrors(err, *reinterpret_cast<jpeg_common_struct*>(&cinfo));
    // setjmp returns nonzero only when a handler jumps here; out is reset so a partial picture
    // never escapes.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        setText(error, err.text);
        out = RgbPicture{};
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress.base;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // Only the header is read at this point, so the size check comes before out.rgb is allocated.
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > kMaxJpegSide ||
        cinfo.image_height > kMaxJpegSide) {
        jpeg_destroy_decompress(&cinfo);
        sizeRefusal(error, cinfo.image_width, cinfo.image_height);
        return false;
    }
    // Until this line, onProgress applies the default bound of kMaxJpegScans.
    progress.maxScans = MaxJpegScans(int(cinfo.image_width), int(cinfo.image_height));
    // Asking for JCS_RGB makes libjpeg convert grayscale and YCbCr input to three components,
    // which fixes the row stride at width * 3.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.width = int(cinfo.output_width);
    out.height = int(cinfo.output_height);
    out.rgb.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.rgb.data() + std::size_t(cinfo.output_scanline) * std::size_t(out.width) * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool EncodeJpeg(const RgbPicture& picture, int quality, std::vector<std::uint8_t>& out, std::string& error)
{
    out.clear();
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != std::size_t(picture.width) * std::size_t(picture.height) * 3) {
        error = "no picture to encode";
        return false;
    }
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    installErrors(err, *reinterpret_cast<jpeg_common_struct*>(&cinfo));
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // jpeg_mem_dest allocates buffer, which is freed with std::free on both the failure path and
    // the success path.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        setText(error, err.text);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = JDIMENSION(picture.width);
    cinfo.image_height = JDIMENSION(picture.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // jpeg_write_scanlines takes non-const rows but only reads them.
        auto* row = const_cast<JSAMPROW>(picture.rgb.data() + std::size_t(cinfo.next_scanline) * std::size_t(picture.width) * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // buffer and length hold the whole stream only after jpeg_finish_compress has flushed it.
    out.assign(buffer, buffer + length);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return true;
}

} // namespace torvel
