// Real input for the test driver: pointer moves, buttons and key chords sent
// with SendInput, so they arrive as a user's would.
#pragma once

#include <windows.h>

#include <cwctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver_util.h"

namespace driver {

inline void send_inputs(std::vector<INPUT>& inputs) {
    if (!inputs.empty()) {
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    }
}

inline INPUT mouse_input(DWORD flags, LONG dx = 0, LONG dy = 0) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    in.mi.dx = dx;
    in.mi.dy = dy;
    return in;
}

// Moves the pointer with both SetCursorPos and an absolute input event, so
// the window under it sees WM_MOUSEMOVE as it would from a real mouse.
inline void move_pointer(int x, int y) {
    SetCursorPos(x, y);
    int cx = GetSystemMetrics(SM_CXVIRTUALSCREEN), cy = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    int ox = GetSystemMetrics(SM_XVIRTUALSCREEN), oy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    if (cx <= 1 || cy <= 1) {
        return;
    }
    std::vector<INPUT> in{
        mouse_input(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK,
                    MulDiv(x - ox, 65535, cx - 1), MulDiv(y - oy, 65535, cy - 1))};
    send_inputs(in);
    Sleep(30);
}

// Virtual-key names the tests use; anything else may be a number.
inline const std::map<std::wstring, WORD>& key_names() {
    static const std::map<std::wstring, WORD> names = {
        {L"ALT", VK_MENU},        {L"MENU", VK_MENU},      {L"CTRL", VK_CONTROL},
        {L"CONTROL", VK_CONTROL}, {L"SHIFT", VK_SHIFT},    {L"WIN", VK_LWIN},
        {L"RETURN", VK_RETURN},   {L"ENTER", VK_RETURN},   {L"ESC", VK_ESCAPE},
        {L"ESCAPE", VK_ESCAPE},   {L"TAB", VK_TAB},        {L"SPACE", VK_SPACE},
        {L"BACK", VK_BACK},       {L"BACKSPACE", VK_BACK}, {L"DELETE", VK_DELETE},
        {L"INSERT", VK_INSERT},   {L"HOME", VK_HOME},      {L"END", VK_END},
        {L"PRIOR", VK_PRIOR},     {L"PAGEUP", VK_PRIOR},   {L"NEXT", VK_NEXT},
        {L"PAGEDOWN", VK_NEXT},   {L"LEFT", VK_LEFT},      {L"RIGHT", VK_RIGHT},
        {L"UP", VK_UP},           {L"DOWN", VK_DOWN},
    };
    return names;
}

// A key name ("ALT", "F4", "A", "VK_RETURN") or number; nullopt if unknown.
inline std::optional<WORD> parse_vk(std::wstring name) {
    for (auto& c : name) {
        c = static_cast<wchar_t>(towupper(c));
    }
    if (name.rfind(L"VK_", 0) == 0) {
        name = name.substr(3);
    }
    auto it = key_names().find(name);
    if (it != key_names().end()) {
        return it->second;
    }
    if (name.size() == 1 && (iswalpha(name[0]) || iswdigit(name[0]))) {
        return static_cast<WORD>(name[0]);
    }
    if (name.size() >= 2 && name[0] == L'F' && iswdigit(name[1])) {
        int n = _wtoi(name.c_str() + 1);
        if (n >= 1 && n <= 24) {
            return static_cast<WORD>(VK_F1 + n - 1);
        }
    }
    if (auto v = parse_number(name.c_str()); v && *v > 0 && *v < 256) {
        return static_cast<WORD>(*v);
    }
    return std::nullopt;
}

inline INPUT key_input(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_DELETE ||
        vk == VK_INSERT || vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT) {
        in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    }
    return in;
}

// "ALT+F4": every key down in order, then up in reverse order. Returns false,
// pressing nothing, when a key name is unknown.
inline bool press_chord(const std::wstring& chord) {
    std::vector<WORD> keys;
    size_t start = 0;
    while (start <= chord.size()) {
        size_t plus = chord.find(L'+', start + 1);
        if (plus == std::wstring::npos) {
            plus = chord.size();
        }
        auto vk = parse_vk(chord.substr(start, plus - start));
        if (!vk) {
            return false;
        }
        keys.push_back(*vk);
        start = plus + 1;
    }
    std::vector<INPUT> inputs;
    for (WORD vk : keys) {
        inputs.push_back(key_input(vk, false));
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        inputs.push_back(key_input(*it, true));
    }
    send_inputs(inputs);
    return true;
}

}  // namespace driver
