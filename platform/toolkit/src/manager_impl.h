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
#include "unique_handle.h"

struct CPaintManagerUI::Impl {
    std::vector<toolkit::unique_hfont> fonts;
    int defaultFont = -1;
    toolkit::unique_hfont builtinFont;
    std::map<std::wstring, std::unique_ptr<Gdiplus::Bitmap>> images;
    CControlUI* hot = nullptr;
    CControlUI* pushed = nullptr;
    bool tracking = false;
    toolkit::unique_hwnd tooltip;
    bool tooltipShown = false;
};

namespace toolkit {
// Every manager bound to a window, for TranslateMessage.
extern std::vector<CPaintManagerUI*> g_managers;
// Interactive controls take the mouse; the rest let it through to the
// nearest interactive ancestor, if any.
CControlUI* InteractiveAt(CControlUI* root, POINT pt);
}  // namespace toolkit
