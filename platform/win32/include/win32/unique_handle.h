// One owner per handle: a move-only template with one alias per kind, shared
// by both platform layers.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <utility>

namespace win32 {

// `Traits` names the handle type, its empty value and how it is closed.
template <class Traits>
class UniqueHandle {
public:
    using Type = typename Traits::Type;

    UniqueHandle() = default;
    explicit UniqueHandle(Type h) : h_(h) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& o) noexcept : h_(o.release()) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    ~UniqueHandle() { reset(); }

    Type get() const { return h_; }
    explicit operator bool() const { return h_ != Traits::Invalid(); }
    Type release() { return std::exchange(h_, Traits::Invalid()); }
    void reset(Type h = Traits::Invalid()) {
        Type old = std::exchange(h_, h);
        if (old != Traits::Invalid()) Traits::Close(old);
    }

private:
    Type h_ = Traits::Invalid();
};

// Handles whose empty value is null.
template <class H, void (*CloseFn)(H)>
struct NullEmpty {
    using Type = H;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { CloseFn(h); }
};

inline void CloseKernelHandle(HANDLE h) { ::CloseHandle(h); }
template <class H>
void DeleteGdiObject(H h) {
    ::DeleteObject(h);
}
inline void DeleteMemoryDc(HDC h) { ::DeleteDC(h); }
inline void UnloadModule(HMODULE h) { ::FreeLibrary(h); }
inline void DestroyWindowHandle(HWND h) { ::DestroyWindow(h); }
inline void DestroyMenuHandle(HMENU h) { ::DestroyMenu(h); }
inline void DestroyIconHandle(HICON h) { ::DestroyIcon(h); }
template <class P>
void FreeLocalMemory(P p) {
    ::LocalFree(p);
}
inline void CloseInternetHandle(HINTERNET h) { ::WinHttpCloseHandle(h); }
inline void CloseRegKey(HKEY h) { ::RegCloseKey(h); }
inline void FreeLocalMemory(HLOCAL h) { ::LocalFree(h); }

// Files: INVALID_HANDLE_VALUE when empty, as CreateFileW fails.
struct FileTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { ::CloseHandle(h); }
};

// Sockets are UINT_PTR (SOCKET) values; winsock2.h must come before
// windows.h, so closing one lives in socket.cpp.
struct SocketTraits {
    using Type = UINT_PTR;
    static Type Invalid() { return ~UINT_PTR(0); }
    static void Close(Type s);
};

// Kernel objects (events, threads, processes, jobs): null when empty.
using UniqueKernelHandle = UniqueHandle<NullEmpty<HANDLE, CloseKernelHandle>>;
using UniqueFile = UniqueHandle<FileTraits>;
using UniqueBitmap = UniqueHandle<NullEmpty<HBITMAP, DeleteGdiObject<HBITMAP>>>;
using UniqueBrush = UniqueHandle<NullEmpty<HBRUSH, DeleteGdiObject<HBRUSH>>>;
using UniqueFont = UniqueHandle<NullEmpty<HFONT, DeleteGdiObject<HFONT>>>;
using UniqueRegion = UniqueHandle<NullEmpty<HRGN, DeleteGdiObject<HRGN>>>;
using UniqueMemoryDc = UniqueHandle<NullEmpty<HDC, DeleteMemoryDc>>;
using UniqueModule = UniqueHandle<NullEmpty<HMODULE, UnloadModule>>;
using UniqueWindow = UniqueHandle<NullEmpty<HWND, DestroyWindowHandle>>;
using UniqueMenu = UniqueHandle<NullEmpty<HMENU, DestroyMenuHandle>>;
using UniqueIcon = UniqueHandle<NullEmpty<HICON, DestroyIconHandle>>;
// Memory from LocalAlloc (CommandLineToArgvW, FormatMessageW).
template <class P>
using UniqueLocal = UniqueHandle<NullEmpty<P, FreeLocalMemory<P>>>;
using UniqueInternet = UniqueHandle<NullEmpty<HINTERNET, CloseInternetHandle>>;
using UniqueRegKey = UniqueHandle<NullEmpty<HKEY, CloseRegKey>>;
// Memory the system hands out from LocalAlloc (CommandLineToArgvW, FormatMessageW).
using UniqueLocalMemory = UniqueHandle<NullEmpty<HLOCAL, FreeLocalMemory>>;
using UniqueSocket = UniqueHandle<SocketTraits>;

}  // namespace win32
