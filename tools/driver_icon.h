// Reads icon images back as pixels so a window's icon can be compared with an
// icon group of an executable.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "driver_util.h"

namespace driver {

struct IconPixels {
    int width = 0;
    int height = 0;
    // 0xAARRGGBB, top row first: the layout of an X11 _NET_WM_ICON entry.
    std::vector<uint32_t> argb;
};

// The colour image of an icon as 32-bpp pixels, with the AND mask folded into
// the alpha channel when the image carries no alpha of its own.
inline std::optional<IconPixels> read_icon(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) {
        return std::nullopt;
    }
    unique_hbitmap color(info.hbmColor);
    unique_hbitmap mask(info.hbmMask);
    if (!color) {
        return std::nullopt;  // monochrome icons are not ours
    }
    BITMAP bm{};
    if (!GetObjectW(color.get(), sizeof(bm), &bm)) {
        return std::nullopt;
    }
    IconPixels out;
    out.width = bm.bmWidth;
    out.height = bm.bmHeight;
    out.argb.resize(static_cast<size_t>(out.width) * out.height);

    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = out.width;
    bi.bmiHeader.biHeight = -out.height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    win32::WindowDc dc(nullptr);  // the screen's
    if (GetDIBits(dc.get(), color.get(), 0, out.height, out.argb.data(), &bi, DIB_RGB_COLORS) !=
        out.height) {
        return std::nullopt;
    }

    bool has_alpha = false;
    for (uint32_t p : out.argb) {
        if (p & 0xFF000000u) {
            has_alpha = true;
            break;
        }
    }
    if (!has_alpha && mask) {
        std::vector<uint32_t> bits(out.argb.size());
        if (GetDIBits(dc.get(), mask.get(), 0, out.height, bits.data(), &bi, DIB_RGB_COLORS) ==
            out.height) {
            for (size_t i = 0; i < bits.size(); ++i) {
                // A set mask bit (white) is transparent.
                if ((bits[i] & 0x00FFFFFFu) == 0) {
                    out.argb[i] |= 0xFF000000u;
                }
            }
        }
    }
    return out;
}

// The big icon a window shows: WM_GETICON ICON_BIG, else its class icon.
inline HICON window_big_icon(HWND hwnd, bool* from_class) {
    DWORD_PTR result = 0;
    *from_class = false;
    if (SendMessageTimeoutW(hwnd, WM_GETICON, ICON_BIG, 0, SMTO_ABORTIFHUNG, 2000, &result) &&
        result) {
        return reinterpret_cast<HICON>(result);
    }
    *from_class = true;
    return reinterpret_cast<HICON>(GetClassLongPtrW(hwnd, GCLP_HICON));
}

// Icon group `id` of the executable at `path`, loaded at the given size.
inline unique_hicon load_exe_icon(const wchar_t* path, int id, int width, int height) {
    unique_hmodule module(
        LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (!module) {
        module.reset(LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    }
    if (!module) {
        return unique_hicon();
    }
    return unique_hicon(static_cast<HICON>(LoadImageW(module.get(), MAKEINTRESOURCEW(id),
                                                      IMAGE_ICON, width, height, LR_DEFAULTCOLOR)));
}

}  // namespace driver
