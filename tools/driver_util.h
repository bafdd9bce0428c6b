// Small pieces shared by the test drivers: owned handles, text conversion and
// argument parsing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <utility>

namespace driver {

// One owner per handle; Traits names the invalid value and how to free it.
template <typename Traits>
class unique_any {
public:
    using value_type = typename Traits::type;

    unique_any() = default;
    explicit unique_any(value_type value) : m_value(value) {}
    ~unique_any() { reset(); }
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;
    unique_any(unique_any&& other) noexcept
        : m_value(std::exchange(other.m_value, Traits::invalid())) {}
    unique_any& operator=(unique_any&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.m_value, Traits::invalid()));
        }
        return *this;
    }

    value_type get() const { return m_value; }
    explicit operator bool() const { return m_value != Traits::invalid(); }
    void reset(value_type value = Traits::invalid()) {
        if (m_value != Traits::invalid()) {
            Traits::close(m_value);
        }
        m_value = value;
    }

private:
    value_type m_value = Traits::invalid();
};

struct bitmap_traits {
    using type = HBITMAP;
    static type invalid() { return nullptr; }
    static void close(type h) { DeleteObject(h); }
};
struct icon_traits {
    using type = HICON;
    static type invalid() { return nullptr; }
    static void close(type h) { DestroyIcon(h); }
};
struct module_traits {
    using type = HMODULE;
    static type invalid() { return nullptr; }
    static void close(type h) { FreeLibrary(h); }
};
struct mem_dc_traits {
    using type = HDC;
    static type invalid() { return nullptr; }
    static void close(type h) { DeleteDC(h); }
};

using unique_hbitmap = unique_any<bitmap_traits>;
using unique_hicon = unique_any<icon_traits>;
using unique_hmodule = unique_any<module_traits>;
using unique_mem_dc = unique_any<mem_dc_traits>;

// The screen DC, released on scope exit.
class screen_dc {
public:
    screen_dc() : m_dc(GetDC(nullptr)) {}
    ~screen_dc() {
        if (m_dc) {
            ReleaseDC(nullptr, m_dc);
        }
    }
    screen_dc(const screen_dc&) = delete;
    screen_dc& operator=(const screen_dc&) = delete;
    HDC get() const { return m_dc; }

private:
    HDC m_dc;
};

inline std::string to_utf8(const wchar_t* text, int length = -1) {
    if (!text) {
        return {};
    }
    if (length < 0) {
        length = static_cast<int>(wcslen(text));
    }
    if (length == 0) {
        return {};
    }
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    return out;
}

inline std::string to_utf8(const std::wstring& text) {
    return to_utf8(text.c_str(), static_cast<int>(text.size()));
}

// Decimal or 0x-prefixed hexadecimal, possibly negative; nullopt if malformed.
inline std::optional<long long> parse_number(const wchar_t* text) {
    if (!text || !*text) {
        return std::nullopt;
    }
    wchar_t* end = nullptr;
    long long value = wcstoll(text, &end, 0);
    if (end == text || *end != L'\0') {
        return std::nullopt;
    }
    return value;
}

inline HWND to_hwnd(long long value) {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(value));
}

inline long long from_hwnd(HWND hwnd) {
    return static_cast<long long>(reinterpret_cast<uintptr_t>(hwnd));
}

}  // namespace driver
