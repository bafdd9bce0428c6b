// The Windows Imaging Component: always present, the fallback decoder.
// Every failed call is logged with its place (a frame that fails to decode
// is dropped, so the debug output is where the reason shows).
#include <windows.h>
#include <wincodec.h>

#include "view/jpeg_decoder.h"
#include "view/log.h"
#include "win32/com.h"

// The HRESULT of `expr`, logged with the call and its place when it failed.
#define VIEW_LOG_IF_FAILED(expr) WIN32_LOG_IF_FAILED(::engine::view::kViewLogPrefix, expr)

namespace engine::view {
namespace {

// Decodes JPEG data held in memory into 32-bit BGRA through one imaging factory kept for the
// object's life. ReadSize and Decode each open the data afresh with OpenFrame, so no stream or
// frame outlives a call, and a caller can size its buffer with the first before filling it with
// the second.
class WicDecoder final : public JpegDecoder {
public:
    explicit WicDecoder(win32::ComPtr<IWICImagingFactory> factory) : factory_(std::move(factory)) {}

    JpegBackend Backend() const override { return JpegBackend::kWic; }
    const char* Name() const override { return "wic"; }

    bool ReadSize(const uint8_t* data, size_t size, int* width, int* height) override {
        win32::ComPtr<IWICBitmapFrameDecode> frame;
        if (!OpenFrame(data, size, &frame)) return false;
        UINT w = 0, h = 0;
        if (FAILED(VIEW_LOG_IF_FAILED(frame->GetSize(&w, &h)))) return false;
        *width = static_cast<int>(w);
        *height = static_cast<int>(h);
        return true;
    }

    bool Decode(const uint8_t* data, size_t size, uint8_t* bgra, int stride, int width,
                int height) override {
        win32::ComPtr<IWICBitmapFrameDecode> frame;
        if (!OpenFrame(data, size, &frame)) return false;
        UINT w = 0, h = 0;
        // The size must match the frame exactly, because CopyPixels below takes the whole frame
        // and nothing here scales: a 1280x720 frame offered for a 1920x1080 buffer is refused.
        if (FAILED(VIEW_LOG_IF_FAILED(frame->GetSize(&w, &h))) || static_cast<int>(w) != width ||
            static_cast<int>(h) != height)
            return false;
        win32::ComPtr<IWICFormatConverter> converter;
        if (FAILED(VIEW_LOG_IF_FAILED(factory_->CreateFormatConverter(converter.put()))))
            return false;
        // JPEG frames usually come as 24-bit BGR or 8-bit grey; the converter turns them into four
        // bytes a pixel.
        if (FAILED(VIEW_LOG_IF_FAILED(converter->Initialize(
                frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                WICBitmapPaletteTypeCustom))))
            return false;
        // The buffer must hold stride times height bytes: 1920x1080 at a stride of 7680 is
        // 8,294,400.
        const UINT row = static_cast<UINT>(stride);
        return SUCCEEDED(VIEW_LOG_IF_FAILED(
            converter->CopyPixels(nullptr, row, row * static_cast<UINT>(height), bgra)));
    }

private:
    // The stream reads the caller's bytes in place, so they must stay valid while the frame is in
    // use; both callers finish with it before they return. The local pointers may go at the end,
    // since the COM objects hold references to what they read from.
    bool OpenFrame(const uint8_t* data, size_t size, win32::ComPtr<IWICBitmapFrameDecode>* frame) {
        win32::ComPtr<IWICStream> stream;
        win32::ComPtr<IWICBitmapDecoder> decoder;
        if (FAILED(VIEW_LOG_IF_FAILED(factory_->CreateStream(stream.put())))) return false;
        if (FAILED(VIEW_LOG_IF_FAILED(
                stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size)))))
            return false;
        if (FAILED(VIEW_LOG_IF_FAILED(factory_->CreateDecoderFromStream(
                stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put()))))
            return false;
        return SUCCEEDED(VIEW_LOG_IF_FAILED(decoder->GetFrame(0, frame->put())));
    }

    win32::ComPtr<IWICImagingFactory> factory_;
};

}  // namespace

// COM must be initialised on the calling thread, or the creation fails and the result is null.
std::unique_ptr<JpegDecoder> MakeWicDecoder() {
    win32::ComPtr<IWICImagingFactory> factory;
    if (FAILED(VIEW_LOG_IF_FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr,
                                                     CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                                     factory.put_void()))))
        return nullptr;
    return std::make_unique<WicDecoder>(std::move(factory));
}

}  // namespace engine::view
