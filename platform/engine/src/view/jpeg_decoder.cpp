/*
 * Chooses a JPEG decoder, trying the other backend when the preferred one cannot be made, and
 * turns base64 text into bytes through the Windows crypto API.
 */
#include "view/jpeg_decoder.h"

#include <windows.h>
#include <wincrypt.h>

namespace engine::view {

std::unique_ptr<JpegDecoder> MakeJpegDecoder(JpegBackend preferred) {
    std::unique_ptr<JpegDecoder> decoder =
        preferred == JpegBackend::kTurboJpeg ? MakeTurboJpegDecoder() : MakeWicDecoder();
    if (decoder) return decoder;
    // Still null when neither backend can be made, so callers must check.
    return preferred == JpegBackend::kTurboJpeg ? MakeWicDecoder() : MakeTurboJpegDecoder();
}

bool DecodeBase64(std::string_view text, std::vector<uint8_t>* out) {
    out->clear();
    if (text.empty()) return true;
    if (text.size() > 0x7fffffff) return false;
    // Base64 never decodes to more than three bytes per four characters.
    DWORD size = static_cast<DWORD>(text.size() / 4 * 3 + 3);
    out->resize(size);
    DWORD skipped = 0, flags = 0;
    if (!::CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                                out->data(), &size, &skipped, &flags)) {
        out->clear();
        return false;
    }
    // The call has replaced size with the number of bytes written: 8 characters reserve 9 bytes
    // but yield at most 6.
    out->resize(size);
    return true;
}

}  // namespace engine::view
