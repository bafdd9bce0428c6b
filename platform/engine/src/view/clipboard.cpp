/*
 * Reads and replaces the clipboard's Unicode text, with small scope guards for the open clipboard,
 * a locked block and a block not yet handed over. Both functions lean on destruction order: guards
 * made later are undone first, so early returns release what was taken so far.
 */
#include "view/clipboard.h"

#include <cstring>

#include "view/log.h"

namespace engine::view {

namespace {

// Open from OpenClipboard to the end of the scope.
class OpenedClipboard {
public:
    explicit OpenedClipboard(HWND owner) : open_(::OpenClipboard(owner) != FALSE) {
        if (!open_) ViewLog(L"the clipboard cannot be opened (error %lu)", ::GetLastError());
    }
    // Closes only what this object opened; a failed open leaves nothing to close.
    ~OpenedClipboard() {
        if (open_) ::CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    explicit operator bool() const { return open_; }

private:
    bool open_;
};

// A global memory block's lock, released at the end of the scope.
class LockedGlobal {
public:
    explicit LockedGlobal(HGLOBAL memory) : memory_(memory), data_(::GlobalLock(memory)) {}
    ~LockedGlobal() {
        if (data_) ::GlobalUnlock(memory_);
    }
    LockedGlobal(const LockedGlobal&) = delete;
    LockedGlobal& operator=(const LockedGlobal&) = delete;
    void* data() const { return data_; }

private:
    HGLOBAL memory_;
    void* data_;
};

// A global memory block of our own until the clipboard takes it.
class OwnedGlobal {
public:
    // SetClipboardData requires movable memory, which is why the block must be locked to get a
    // pointer to it.
    explicit OwnedGlobal(size_t bytes) : memory_(::GlobalAlloc(GMEM_MOVEABLE, bytes)) {}
    ~OwnedGlobal() {
        if (memory_) ::GlobalFree(memory_);
    }
    OwnedGlobal(const OwnedGlobal&) = delete;
    OwnedGlobal& operator=(const OwnedGlobal&) = delete;
    HGLOBAL get() const { return memory_; }
    // Gives up ownership without freeing; the destructor then does nothing.
    void release() { memory_ = nullptr; }

private:
    HGLOBAL memory_;
};

}  // namespace

bool ClipboardHasText() { return ::IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE; }

std::optional<std::wstring> ReadClipboardText(HWND owner, size_t max_chars) {
    if (!ClipboardHasText()) return std::nullopt;
    OpenedClipboard clipboard(owner);
    if (!clipboard) return std::nullopt;
    HANDLE memory = ::GetClipboardData(CF_UNICODETEXT);
    if (!memory) return std::nullopt;
    // The handle stays the clipboard's, so it is unlocked but not freed here. Declared after
    // `clipboard`, the lock goes before the clipboard closes.
    LockedGlobal locked(memory);
    const auto* text = static_cast<const wchar_t*>(locked.data());
    if (!text) return std::nullopt;
    // The block may be larger than its text, or hold no terminator at all.
    const size_t room = ::GlobalSize(memory) / sizeof(wchar_t);
    // Stops at the block's end, the caller's limit or the terminator, whichever comes first. A
    // limit of 0 gives an empty string, not nullopt.
    size_t length = 0;
    while (length < room && length < max_chars && text[length] != L'\0') ++length;
    return std::wstring(text, length);
}

bool WriteClipboardText(HWND owner, const std::wstring& text) {
    // Counts the terminator, which CF_UNICODETEXT needs: "abc" takes 8 bytes. Filling the block
    // before the clipboard is opened means a failed allocation leaves the old contents alone.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    OwnedGlobal memory(bytes);
    if (!memory.get()) return false;
    {
        // The inner scope unlocks the block before SetClipboardData takes it.
        LockedGlobal locked(memory.get());
        if (!locked.data()) return false;
        std::memcpy(locked.data(), text.c_str(), bytes);
    }
    OpenedClipboard clipboard(owner);
    if (!clipboard || !::EmptyClipboard()) return false;
    // On failure the block is still ours and is freed on return, but the old contents are already
    // gone.
    if (!::SetClipboardData(CF_UNICODETEXT, memory.get())) return false;
    // Must follow success only: freeing a block the system has taken would corrupt the clipboard's
    // data.
    memory.release();  // the clipboard's now
    return true;
}

}  // namespace engine::view
