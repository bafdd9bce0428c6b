/*
 * Wraps a std::wstring for callers that pass raw pointers: null counts as an empty string in
 * construction, assignment, comparison and appending.
 */
#include "toolkit/dui_string.h"

#include <cwchar>

CDuiString::CDuiString(const wchar_t* s, int len) {
    if (!s) return;
    // A negative length reads up to the terminator; otherwise the length is an upper limit, so
    // "abc" with 5 gives three characters.
    if (len < 0)
        m_str.assign(s);
    else
        m_str.assign(s, wcsnlen(s, static_cast<size_t>(len)));
}

CDuiString& CDuiString::operator=(const wchar_t* s) {
    m_str.assign(s ? s : L"");
    return *this;
}

bool CDuiString::operator==(const wchar_t* s) const { return m_str == (s ? s : L""); }

CDuiString& CDuiString::operator+=(const wchar_t* s) {
    if (s) m_str.append(s);
    return *this;
}

CDuiString& CDuiString::operator+=(const CDuiString& s) {
    m_str.append(s.m_str);
    return *this;
}

CDuiString CDuiString::operator+(const wchar_t* s) const {
    CDuiString r(*this);
    r += s;
    return r;
}

CDuiString CDuiString::operator+(const CDuiString& s) const {
    CDuiString r(*this);
    r += s;
    return r;
}
