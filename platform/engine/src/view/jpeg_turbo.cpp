// libjpeg-turbo's TurboJPEG API: several times faster than the system's
// decoders under Wine thanks to its SIMD code.
#include "view/jpeg_decoder.h"

#ifdef TESSARIND_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace engine::view {

#ifdef TESSARIND_HAVE_TURBOJPEG
namespace {

class TurboJpegDecoder final : public JpegDecoder {
public:
    explicit TurboJpegDecoder(tjhandle handle) : handle_(handle) {}
    ~TurboJpegDecoder() override { tjDestroy(handle_); }

    JpegBackend Backend() const override { return JpegBackend::kTurboJpeg; }
    const char* Name() const override { return "turbojpeg"; }

    bool ReadSize(const uint8_t* data, size_t size, int* width, int* height) override {
        int subsamp = 0, colorspace = 0;
        // A truncated stream can pass the header parse without a size.
        return tjDecompressHeader3(handle_, data, static_cast<unsigned long>(size), width, height,
                                   &subsamp, &colorspace) == 0 &&
               *width > 0 && *height > 0;
    }

    bool Decode(const uint8_t* data, size_t size, uint8_t* bgra, int stride, int width,
                int height) override {
        // The accurate DCT costs only a few percent over the fast one.
        return tjDecompress2(handle_, data, static_cast<unsigned long>(size), bgra, width, stride,
                             height, TJPF_BGRA, TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC) == 0;
    }

private:
    tjhandle handle_;
};

}  // namespace

bool TurboJpegAvailable() { return true; }

std::unique_ptr<JpegDecoder> MakeTurboJpegDecoder() {
    tjhandle handle = tjInitDecompress();
    if (!handle) return nullptr;
    return std::make_unique<TurboJpegDecoder>(handle);
}

#else

bool TurboJpegAvailable() { return false; }
std::unique_ptr<JpegDecoder> MakeTurboJpegDecoder() { return nullptr; }

#endif

}  // namespace engine::view
