// State of a paint manager shared by its source files.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/dui_manager.h"
#include "debug_line.h"
#include "win32/unique_handle.h"

struct CPaintManagerUI::Impl {
    // What the skin declared, kept to make the fonts anew at another DPI.
    struct FontDecl {
        std::wstring face;  // resolved to an installed face
        int size = 0;       // pixel height at 96 DPI
        bool bold = false;
    };
    std::vector<FontDecl> fontDecls;
    std::vector<win32::UniqueFont> fonts;
    int defaultFont = -1;
    win32::UniqueFont builtinFont;
    // Decoded images by the skin's file name; at most two files per name
    // (the plain one and its @2x), each read once.
    std::map<std::wstring, std::unique_ptr<Gdiplus::Bitmap>> images;
    CControlUI* hot = nullptr;
    CControlUI* pushed = nullptr;
    bool tracking = false;
    win32::UniqueWindow tooltip;
    bool tooltipShown = false;
};

namespace toolkit {
// Every manager bound to a window, for TranslateMessage.
extern std::vector<CPaintManagerUI*> g_managers;
// Interactive controls take the mouse; the rest let it through to the
// nearest interactive ancestor, if any.
CControlUI* InteractiveAt(CControlUI* root, POINT pt);
}  // namespace toolkit
