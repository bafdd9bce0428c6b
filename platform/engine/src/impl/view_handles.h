// Owners for the Win32 handles the browser view uses: one alias per kind of
// the engine's unique-handle template, and scope guards for DCs and COM.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <utility>

#include "impl/unique_handle.h"

namespace engine::view {

struct GdiObjectCloser {
    void operator()(HGDIOBJ h) const { ::DeleteObject(h); }
};
struct MemoryDcCloser {
    void operator()(HDC h) const { ::DeleteDC(h); }
};
struct WindowCloser {
    void operator()(HWND h) const { ::DestroyWindow(h); }
};

using UniqueBitmap = UniqueHandle<HBITMAP, nullptr, GdiObjectCloser>;
using UniqueBrush = UniqueHandle<HBRUSH, nullptr, GdiObjectCloser>;
using UniqueFont = UniqueHandle<HFONT, nullptr, GdiObjectCloser>;
using UniqueMemoryDc = UniqueHandle<HDC, nullptr, MemoryDcCloser>;
using UniqueEvent = UniqueHandleNull;
using UniqueWindow = UniqueHandle<HWND, nullptr, WindowCloser>;

// A window's DC from GetDC, released on scope exit.
class WindowDc {
public:
    explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    ~WindowDc() {
        if (dc_) ::ReleaseDC(hwnd_, dc_);
    }
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND hwnd_;
    HDC dc_;
};

// BeginPaint/EndPaint as a scope.
class PaintDc {
public:
    explicit PaintDc(HWND hwnd) : hwnd_(hwnd), dc_(::BeginPaint(hwnd, &ps_)) {}
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    ~PaintDc() { ::EndPaint(hwnd_, &ps_); }
    HDC get() const { return dc_; }

private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    HDC dc_;
};

// An object selected into a DC, put back on scope exit.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ obj) : dc_(dc), old_(::SelectObject(dc, obj)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() {
        if (old_) ::SelectObject(dc_, old_);
    }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A COM interface pointer with one reference.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases the current pointer first.
    T** put() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }

private:
    T* p_ = nullptr;
};

// COM initialised for the calling thread's lifetime of this object.
class ComScope {
public:
    explicit ComScope(DWORD model = COINIT_MULTITHREADED)
        : ok_(SUCCEEDED(::CoInitializeEx(nullptr, model))) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (ok_) ::CoUninitialize();
    }

private:
    bool ok_;
};

}  // namespace engine::view
