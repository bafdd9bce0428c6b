// One owner per handle: a small move-only wrapper with a deleter per kind.
#pragma once

#include <windows.h>

#include <utility>

namespace toolkit {

// Ties the release of Win32 handles and COM references to scope exit. UniqueAny holds one handle
// and runs its Deleter when it is replaced or destroyed. Moving goes through release(), which
// leaves Invalid behind, so a handle has one owner at a time. ScopedSelect swaps an object into a
// DC and puts the previous one back, and ComPtr drops its single reference through Release.
template <typename T, typename Deleter, T Invalid = T{}>
class UniqueAny {
public:
    UniqueAny() = default;
    explicit UniqueAny(T value) : m_value(value) {}
    ~UniqueAny() { reset(); }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& o) noexcept : m_value(o.release()) {}
    UniqueAny& operator=(UniqueAny&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }

    T get() const { return m_value; }
    explicit operator bool() const { return m_value != Invalid; }
    T release() { return std::exchange(m_value, Invalid); }
    void reset(T value = Invalid) {
        // Invalid never reaches the deleter, so an empty or moved-from wrapper is destroyed
        // without a call.
        if (m_value != Invalid) Deleter{}(m_value);
        m_value = value;
    }

private:
    T m_value = Invalid;
};

struct GdiObjectDeleter {
    void operator()(HGDIOBJ h) const { ::DeleteObject(h); }
};
struct MemoryDcDeleter {
    // DeleteDC suits DCs made by CreateCompatibleDC; one obtained from GetDC needs ReleaseDC
    // instead.
    void operator()(HDC h) const { ::DeleteDC(h); }
};
struct ModuleDeleter {
    void operator()(HMODULE h) const { ::FreeLibrary(h); }
};
struct WindowDeleter {
    // DestroyWindow works only on the thread that created the window, so the owner has to be reset
    // or destroyed there.
    void operator()(HWND h) const { ::DestroyWindow(h); }
};
struct RegionDeleter {
    void operator()(HRGN h) const { ::DeleteObject(h); }
};

using unique_hfont = UniqueAny<HFONT, GdiObjectDeleter>;
using unique_hbitmap = UniqueAny<HBITMAP, GdiObjectDeleter>;
using unique_hbrush = UniqueAny<HBRUSH, GdiObjectDeleter>;
using unique_hrgn = UniqueAny<HRGN, RegionDeleter>;
using unique_hdc_mem = UniqueAny<HDC, MemoryDcDeleter>;
using unique_hmodule = UniqueAny<HMODULE, ModuleDeleter>;
using unique_hwnd = UniqueAny<HWND, WindowDeleter>;

// Selects an object into a DC for one scope.
class ScopedSelect {
public:
    ScopedSelect(HDC hdc, HGDIOBJ obj) : m_hdc(hdc), m_old(::SelectObject(hdc, obj)) {}
    // GDI does not delete a font or bitmap still selected in a DC, so this scope has to end before
    // the owner of the object does.
    ~ScopedSelect() { ::SelectObject(m_hdc, m_old); }
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;

private:
    HDC m_hdc;
    HGDIOBJ m_old;
};

// A released-on-scope-exit COM pointer.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T** put() {
        reset();
        return &m_p;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    explicit operator bool() const { return m_p != nullptr; }
    void reset() {
        // The member is cleared before Release runs, so code re-entered from Release finds this
        // pointer already empty.
        if (m_p) std::exchange(m_p, nullptr)->Release();
    }

private:
    T* m_p = nullptr;
};

// Writes one line to the debug output.
void DebugLine(const wchar_t* text);

}  // namespace toolkit
