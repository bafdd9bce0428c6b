// Reference counting, strong references and the UTF-16 string of the engine API.
#pragma once

#include <atomic>
#include <string>
#include <utility>

#include "win32/text.h"

// Every object handed across the engine API is reference counted. Interfaces
// inherit CefBase virtually so that an object implementing several of them
// has one count.
class CefBase {
public:
    virtual void AddRef() const = 0;
    // Returns true when this call released the last reference.
    virtual bool Release() const = 0;
    virtual bool HasOneRef() const = 0;

protected:
    // Protected, so code that holds only a CefBase pointer cannot delete the object and has to go
    // through Release.
    virtual ~CefBase() = default;
};

// The atomic count behind IMPLEMENT_REFCOUNTING.
class CefRefCount {
public:
    // Relaxed order is enough, because taking a reference publishes no data to other threads.
    void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
    // fetch_sub returns the count before the subtraction, so 1 means this call brought it to 0.
    // The acquire-release order lets the thread that deletes the object see what other threads
    // wrote before they dropped theirs.
    bool Release() const { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }
    int Count() const { return count_.load(std::memory_order_acquire); }

private:
    // A new object starts at 0, owned by nobody, and the first CefRefPtr takes it to 1. Mutable
    // because AddRef and Release are const.
    mutable std::atomic<int> count_{0};
};

// The object deletes itself when its last reference goes, so it must come from new. The expansion
// ends in a private section without a semicolon: the user writes it, and members declared after it
// are private until another access label.
#define IMPLEMENT_REFCOUNTING(ClassName)                                   \
public:                                                                    \
    void AddRef() const override { ref_count_.AddRef(); }                  \
    bool Release() const override {                                        \
        if (ref_count_.Release()) {                                        \
            delete static_cast<const ClassName*>(this);                    \
            return true;                                                   \
        }                                                                  \
        return false;                                                      \
    }                                                                      \
    bool HasOneRef() const override { return ref_count_.HasOneRef(); }     \
                                                                           \
private:                                                                   \
    CefRefCount ref_count_

// A strong reference: AddRef on acquire, Release on drop.
template <class T>
class CefRefPtr {
public:
    CefRefPtr() = default;
    CefRefPtr(std::nullptr_t) {}
    // Adds a reference of its own and does not adopt one from the caller.
    CefRefPtr(T* p) : ptr_(p) {
        if (ptr_) ptr_->AddRef();
    }
    CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.ptr_) {}
    // The reference changes hands with the count untouched, and `other` is left null.
    CefRefPtr(CefRefPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    template <class U>
    CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get()) {}
    ~CefRefPtr() {
        if (ptr_) ptr_->Release();
    }

    // The temporary counts `p` before the swap and releases the old object as it dies. Assigning
    // the pointer already held therefore takes a count of 1 to 2 and back to 1, never to 0.
    CefRefPtr& operator=(T* p) {
        CefRefPtr(p).swap(*this);
        return *this;
    }
    CefRefPtr& operator=(const CefRefPtr& other) {
        CefRefPtr(other).swap(*this);
        return *this;
    }
    CefRefPtr& operator=(CefRefPtr&& other) noexcept {
        CefRefPtr(std::move(other)).swap(*this);
        return *this;
    }
    CefRefPtr& operator=(std::nullptr_t) {
        CefRefPtr().swap(*this);
        return *this;
    }

    // Borrowed: no reference is added, so the pointer is good only while some reference keeps the
    // object alive.
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    bool operator==(const CefRefPtr& other) const { return ptr_ == other.ptr_; }
    bool operator==(std::nullptr_t) const { return ptr_ == nullptr; }
    bool operator==(const T* p) const { return ptr_ == p; }
    void swap(CefRefPtr& other) noexcept { std::swap(ptr_, other.ptr_); }

private:
    T* ptr_ = nullptr;
};

// UTF-16 text. Wide text is copied; 8-bit text is taken as UTF-8.
class CefString {
public:
    CefString() = default;
    CefString(const wchar_t* s) : str_(s ? s : L"") {}
    CefString(const wchar_t* s, size_t n) : str_(s, n) {}
    CefString(const std::wstring& s) : str_(s) {}
    CefString(std::wstring&& s) : str_(std::move(s)) {}
    // Null becomes empty text here, since building a std::string from a null pointer is undefined.
    CefString(const char* utf8) { FromString(utf8 ? std::string(utf8) : std::string()); }
    CefString(const std::string& utf8) { FromString(utf8); }

    const std::wstring& ToWString() const { return str_; }
    std::string ToString() const { return win32::Narrow(str_); }
    void FromString(const std::string& utf8) { str_ = win32::Widen(utf8); }
    void FromWString(const std::wstring& s) { str_ = s; }

    const wchar_t* c_str() const { return str_.c_str(); }
    // Counts UTF-16 units, not characters: one outside the basic plane, stored as a surrogate
    // pair, counts as 2.
    size_t length() const { return str_.size(); }
    bool empty() const { return str_.empty(); }
    void clear() { str_.clear(); }
    operator std::wstring() const { return str_; }

    bool operator==(const CefString& o) const { return str_ == o.str_; }
    bool operator!=(const CefString& o) const { return str_ != o.str_; }
    // Orders by the value of the units, case-sensitive and without regard to locale.
    bool operator<(const CefString& o) const { return str_ < o.str_; }

private:
    std::wstring str_;
};
