// One owner per handle for the windows' own system objects: a small
// move-only wrapper with a closer per kind.
#pragma once

#include <windows.h>

#include <utility>

namespace ui {

template <typename T, typename Closer, T Invalid = T{}>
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
        T old = std::exchange(m_value, value);
        if (old != Invalid) Closer{}(old);
    }

private:
    T m_value = Invalid;
};

struct HandleCloser {
    void operator()(HANDLE h) const { ::CloseHandle(h); }
};
struct MenuCloser {
    void operator()(HMENU h) const { ::DestroyMenu(h); }
};

// Kernel objects, null when absent (mutexes, files).
using unique_handle = UniqueAny<HANDLE, HandleCloser>;
using unique_hmenu = UniqueAny<HMENU, MenuCloser>;

// CreateFileW answers INVALID_HANDLE_VALUE on failure, not null: held as null.
inline unique_handle FileHandle(HANDLE h) {
    return unique_handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

}  // namespace ui
