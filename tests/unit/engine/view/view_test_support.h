// Helpers of the browser view tests: JPEG fixtures made at test time. (The
// thread that plays the engine's UI thread pumps with the shared pump,
// message_pump.h.)
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace view_test {

// Encodes a width x height image with WIC's JPEG encoder; `pixel(x, y)`
// gives each pixel as RGB(r, g, b).
std::vector<uint8_t> MakeJpeg(int width, int height,
                              const std::function<COLORREF(int, int)>& pixel);
// Left half `left`, right half `right`.
std::vector<uint8_t> MakeTwoColourJpeg(int width, int height, COLORREF left, COLORREF right);
std::string Base64(const std::vector<uint8_t>& bytes);

// Colours match within a JPEG's error.
bool Near(COLORREF a, COLORREF b, int tolerance = 40);

}  // namespace view_test
