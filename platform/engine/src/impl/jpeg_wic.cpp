// The Windows Imaging Component: always present, the fallback decoder.
#include <windows.h>
#include <wincodec.h>

#include "impl/jpeg_decoder.h"
#include "impl/view_handles.h"
#include "impl/view_log.h"

namespace engine::view {
namespace {

// Decodes through one WIC factory kept for the object's lifetime. Each call opens the data afresh,
// so nothing learned in ReadSize is carried over to Decode.
class WicDecoder final : public JpegDecoder {
public:
    explicit WicDecoder(ComPtr<IWICImagingFactory> factory) : factory_(std::move(factory)) {}

    JpegBackend Backend() const override { return JpegBackend::kWic; }
    const char* Name() const override { return "wic"; }

    bool ReadSize(const uint8_t* data, size_t size, int* width, int* height) override {
        ComPtr<IWICBitmapFrameDecode> frame;
        if (!OpenFrame(data, size, &frame)) return false;
        UINT w = 0, h = 0;
        if (FAILED(frame->GetSize(&w, &h))) return false;
        *width = static_cast<int>(w);
        *height = static_cast<int>(h);
        return true;
    }

    bool Decode(const uint8_t* data, size_t size, uint8_t* bgra, int stride, int width,
                int height) override {
        ComPtr<IWICBitmapFrameDecode> frame;
        if (!OpenFrame(data, size, &frame)) return false;
        UINT w = 0, h = 0;
        // The caller sized `bgra` from `width` and `height`, so a picture of another size is
        // refused before a pixel is written.
        if (FAILED(frame->GetSize(&w, &h)) || static_cast<int>(w) != width ||
            static_cast<int>(h) != height)
            return false;
        ComPtr<IWICFormatConverter> converter;
        HRESULT hr = factory_->CreateFormatConverter(converter.put());
        // Each step runs only if the one before succeeded, so `hr` ends up holding the first
        // failure.
        if (SUCCEEDED(hr))
            hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                       WICBitmapDitherTypeNone, nullptr, 0.0,
                                       WICBitmapPaletteTypeCustom);
        // The null rectangle means the whole picture. At four bytes a pixel, 640 by 480 with a
        // stride of 2560 needs a buffer of 1228800 bytes.
        if (SUCCEEDED(hr))
            hr = converter->CopyPixels(nullptr, static_cast<UINT>(stride),
                                       static_cast<UINT>(stride) * static_cast<UINT>(height), bgra);
        if (FAILED(hr)) {
            ViewLog(L"WIC decode failed: 0x%08lx", static_cast<unsigned long>(hr));
            return false;
        }
        return true;
    }

private:
    // Goes from memory to stream to decoder to the first frame. The stream reads straight from
    // `data` without copying it, so the bytes must stay valid for as long as the frame is used;
    // both callers drop the frame before they return.
    bool OpenFrame(const uint8_t* data, size_t size, ComPtr<IWICBitmapFrameDecode>* frame) {
        ComPtr<IWICStream> stream;
        ComPtr<IWICBitmapDecoder> decoder;
        HRESULT hr = factory_->CreateStream(stream.put());
        if (SUCCEEDED(hr))
            hr = stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size));
        if (SUCCEEDED(hr))
            hr = factory_->CreateDecoderFromStream(stream.get(), nullptr,
                                                   WICDecodeMetadataCacheOnDemand, decoder.put());
        if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame->put());
        return SUCCEEDED(hr);
    }

    ComPtr<IWICImagingFactory> factory_;
};

}  // namespace

// Needs COM initialised on the calling thread, which is not done here. Null when the factory can't
// be created, so the caller has to check before using the decoder.
std::unique_ptr<JpegDecoder> MakeWicDecoder() {
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr =
        ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                           IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()));
    if (FAILED(hr)) {
        ViewLog(L"WIC factory unavailable: 0x%08lx", static_cast<unsigned long>(hr));
        return nullptr;
    }
    return std::make_unique<WicDecoder>(std::move(factory));
}

}  // namespace engine::view
