// JPEG decoding of screencast frames into 32-bit BGRA rows.
//
// A decoder belongs to the thread that made it (TurboJPEG handles and WIC
// factories are per thread here), so each decoding thread makes its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace engine::view {

enum class JpegBackend {
    kTurboJpeg,  // libjpeg-turbo with SIMD, when it was built
    kWic,        // the system's Windows Imaging Component
};

class JpegDecoder {
public:
    virtual ~JpegDecoder() = default;
    virtual JpegBackend Backend() const = 0;
    virtual const char* Name() const = 0;
    // Reads the image size from the JPEG header.
    virtual bool ReadSize(const uint8_t* data, size_t size, int* width, int* height) = 0;
    // Decodes into `height` top-down rows of `stride` bytes, each holding
    // `width` BGRA pixels (alpha 255). The size must be the image's own.
    virtual bool Decode(const uint8_t* data, size_t size, uint8_t* bgra, int stride, int width,
                        int height) = 0;
};

// True when the client was built with libjpeg-turbo.
bool TurboJpegAvailable();

// A decoder for the calling thread, or null when that backend is missing.
// WIC needs COM initialised on the calling thread.
std::unique_ptr<JpegDecoder> MakeTurboJpegDecoder();
std::unique_ptr<JpegDecoder> MakeWicDecoder();
// The preferred backend, falling back to the other when it is missing.
std::unique_ptr<JpegDecoder> MakeJpegDecoder(JpegBackend preferred);

// Decodes standard base64 (as DevTools sends binary data) into `out`,
// reusing its storage. False on malformed input.
bool DecodeBase64(std::string_view text, std::vector<uint8_t>* out);

}  // namespace engine::view
