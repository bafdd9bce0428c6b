// The toolkit's UTF-16 string.
#pragma once

#include <string>

// Holds one std::wstring and converts implicitly from and to const wchar_t*, so it can be passed
// straight to Win32 calls. Comparison is by exact code units, with no case folding or locale
// rules.
class CDuiString {
public:
    CDuiString() = default;
    // Copies `len` characters of `s`, or up to its NUL when `len` is -1.
    CDuiString(const wchar_t* s, int len = -1);
    // Keeps the whole string, embedded NULs included, though a reader of GetData() stops at the
    // first one.
    CDuiString(const std::wstring& s) : m_str(s) {}
    CDuiString(const CDuiString&) = default;
    CDuiString(CDuiString&&) noexcept = default;
    CDuiString& operator=(const CDuiString&) = default;
    CDuiString& operator=(CDuiString&&) noexcept = default;
    CDuiString& operator=(const wchar_t* s);

    bool operator==(const wchar_t* s) const;
    bool operator!=(const wchar_t* s) const { return !(*this == s); }
    bool operator==(const CDuiString& o) const { return m_str == o.m_str; }
    bool operator!=(const CDuiString& o) const { return m_str != o.m_str; }
    bool operator<(const CDuiString& o) const { return m_str < o.m_str; }

    CDuiString& operator+=(const wchar_t* s);
    CDuiString& operator+=(const CDuiString& s);
    CDuiString operator+(const wchar_t* s) const;
    CDuiString operator+(const CDuiString& s) const;

    const wchar_t* GetData() const { return m_str.c_str(); }
    // The pointer belongs to this object and goes stale once the string is changed or destroyed.
    operator const wchar_t*() const { return m_str.c_str(); }
    const std::wstring& str() const { return m_str; }
    // Counts wchar_t units without the terminator.
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }

private:
    std::wstring m_str;
};
