/*
 * Makes JPEG bytes in memory and turns bytes into Base64 text, so that tests can hand the view
 * frames in the form the browser sends them. MakeJpeg asks a callback for each pixel, passes the
 * rows through a WIC encoder into a memory stream and copies the stream out. MakeTwoColourJpeg is
 * a callback on top of it. A failing COM call throws with the name of its step, which ends the
 * calling test. Near then compares screen pixels with the colours asked for, since JPEG does not
 * keep them exactly.
 */
#include "view_test_support.h"

#include <wincodec.h>
#include <wincrypt.h>

#include <cstdlib>
#include <stdexcept>

namespace view_test {
namespace {

// Owns one COM reference and releases it at the end of the scope, also when Check throws. Don't
// copy one: both copies would release the same reference.
template <class T>
struct Com {
    T* p = nullptr;
    ~Com() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
};

void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw std::runtime_error(what);
}

}  // namespace

std::vector<uint8_t> MakeJpeg(int width, int height,
                              const std::function<COLORREF(int, int)>& pixel) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Com<IWICImagingFactory> factory;
    Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                           IID_IWICImagingFactory, reinterpret_cast<void**>(&factory.p)),
          "factory");
    Com<IStream> stream;
    Check(CreateStreamOnHGlobal(nullptr, TRUE, &stream.p), "stream");
    Com<IWICBitmapEncoder> encoder;
    Check(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder.p), "encoder");
    Check(encoder->Initialize(stream.p, WICBitmapEncoderNoCache), "encoder init");
    Com<IWICBitmapFrameEncode> frame;
    Com<IPropertyBag2> options;
    Check(encoder->CreateNewFrame(&frame.p, &options.p), "frame");
    Check(frame->Initialize(options.p), "frame init");
    Check(frame->SetSize(width, height), "size");
    // SetPixelFormat may write back another format than the one asked for. The loop below lays out
    // 24-bit BGR, so a substitute has to stop here.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    Check(frame->SetPixelFormat(&format), "format");
    if (format != GUID_WICPixelFormat24bppBGR) throw std::runtime_error("pixel format");
    // Rounds each row up to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16, a
    // width of 200 needs 600 and keeps it.
    int stride = (width * 3 + 3) & ~3;
    std::vector<BYTE> rows(static_cast<size_t>(stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            COLORREF c = pixel(x, y);
            BYTE* p = &rows[static_cast<size_t>(y) * stride + x * 3];
            // A COLORREF has red in its lowest byte, the bitmap wants blue first.
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    Check(frame->WritePixels(height, stride, static_cast<UINT>(rows.size()), rows.data()),
          "pixels");
    // The frame has to be committed before its encoder; the stream holds a whole JPEG after both.
    Check(frame->Commit(), "frame commit");
    Check(encoder->Commit(), "commit");
    HGLOBAL memory = nullptr;
    Check(GetHGlobalFromStream(stream.p, &memory), "memory");
    // The length comes from the stream, because its memory block can be larger than what was
    // written. The bytes are copied while `stream` still lives, as its last release frees the
    // block.
    STATSTG stat{};
    Check(stream->Stat(&stat, STATFLAG_NONAME), "stat");
    const BYTE* data = static_cast<const BYTE*>(GlobalLock(memory));
    std::vector<uint8_t> out(data, data + stat.cbSize.QuadPart);
    GlobalUnlock(memory);
    return out;
}

std::vector<uint8_t> MakeTwoColourJpeg(int width, int height, COLORREF left, COLORREF right) {
    return MakeJpeg(width, height, [&](int x, int) { return x < width / 2 ? left : right; });
}

std::string Base64(const std::vector<uint8_t>& bytes) {
    DWORD size = 0;
    DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    // With no buffer this call reports the size with the terminating null; the second one sets it
    // to the characters written without the null, and the resize drops the spare one.
    CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(bytes.size()), flags, nullptr, &size);
    std::string out(size, '\0');
    CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(bytes.size()), flags, out.data(), &size);
    out.resize(size);
    return out;
}

bool Near(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

}  // namespace view_test
