/*
 * Turns the text of skin attributes into colours, rectangles, sizes, integers, flags and DrawText
 * alignment bits. ParseRect, ParseSize and ParseInt share ParseList, which takes one number at a
 * time from ParseLong and checks the separators between them. Malformed text yields an empty
 * optional, so a caller can tell it from a real zero; ParseBool gives false instead, and
 * ParseAlign skips words it does not know.
 */
#include "attributes.h"

#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace toolkit {
namespace {

// Moves `p` past the number and the blanks after it, leaving it on the separator or the
// terminating NUL for the caller to check. A number too large for long is clamped by wcstol, not
// rejected.
std::optional<long> ParseLong(const wchar_t*& p, int base) {
    while (*p == L' ' || *p == L'\t') ++p;
    if (!*p) return std::nullopt;
    wchar_t* end = nullptr;
    long v = std::wcstol(p, &end, base);
    if (end == p) return std::nullopt;
    p = end;
    while (*p == L' ' || *p == L'\t') ++p;
    return v;
}

// Reads up to `max` comma-separated integers; fails on anything else.
std::optional<std::vector<long>> ParseList(const wchar_t* value, size_t max) {
    if (!value) return std::nullopt;
    std::vector<long> out;
    const wchar_t* p = value;
    while (true) {
        auto v = ParseLong(p, 10);
        if (!v) return std::nullopt;
        out.push_back(*v);
        if (*p == 0) break;
        // The count is checked only at a comma: with `max` 2, "1,2" ends at the NUL, while "1,2,3"
        // fails at the second comma. A trailing comma fails on the next pass, where ParseLong
        // finds no digits.
        if (*p != L',' || out.size() >= max) return std::nullopt;
        ++p;
    }
    return out;
}

}  // namespace

std::optional<DWORD> ParseColor(const wchar_t* value) {
    if (!value) return std::nullopt;
    const wchar_t* p = value;
    while (*p == L' ') ++p;
    int digits = 0;
    const wchar_t* hex = nullptr;
    if (*p == L'#') {
        hex = p + 1;
    } else if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
        hex = p + 2;
    }
    if (!hex) {
        auto v = ParseLong(p, 10);
        if (!v || *p) return std::nullopt;
        return static_cast<DWORD>(*v);
    }
    DWORD v = 0;
    for (const wchar_t* q = hex; *q && *q != L' '; ++q, ++digits) {
        if (!std::iswxdigit(*q)) return std::nullopt;
        wchar_t c = static_cast<wchar_t>(std::towlower(*q));
        // Each digit shifts the earlier ones up four bits. "#FF8000" gives 0xFF8000 after six
        // digits and returns as 0xFFFF8000; with more than eight digits the top bits are lost, but
        // the digit count then rejects the value.
        v = (v << 4) | static_cast<DWORD>(c <= L'9' ? c - L'0' : c - L'a' + 10);
    }
    if (digits == 6) return 0xFF000000u | v;
    if (digits == 8) return v;
    return std::nullopt;
}

std::optional<RECT> ParseRect(const wchar_t* value) {
    auto list = ParseList(value, 4);
    if (!list) return std::nullopt;
    // "4,8" becomes {4, 8, 0, 0}.
    list->resize(4, 0);
    return RECT{(*list)[0], (*list)[1], (*list)[2], (*list)[3]};
}

std::optional<SIZE> ParseSize(const wchar_t* value) {
    auto list = ParseList(value, 2);
    if (!list) return std::nullopt;
    list->resize(2, 0);
    return SIZE{(*list)[0], (*list)[1]};
}

std::optional<int> ParseInt(const wchar_t* value) {
    auto list = ParseList(value, 1);
    if (!list) return std::nullopt;
    return static_cast<int>((*list)[0]);
}

bool ParseBool(const wchar_t* value) {
    return value && (wcscmp(value, L"true") == 0 || wcscmp(value, L"1") == 0);
}

// Starts from `current`, so an axis that no word names keeps its setting; when two words name the
// same axis, the later one wins.
UINT ParseAlign(const wchar_t* value, UINT current) {
    std::wstring text = value ? value : L"";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of(L" ,|", pos);
        if (end == std::wstring::npos) end = text.size();
        std::wstring word = text.substr(pos, end - pos);
        // Steps over one separator; two in a row produce an empty word, which matches nothing.
        pos = end + 1;
        if (word == L"left") {
            // DT_LEFT is zero, as is DT_TOP, so clearing the other bits of the axis is what
            // selects it.
            current = (current & ~(DT_CENTER | DT_RIGHT)) | DT_LEFT;
        } else if (word == L"center") {
            current = (current & ~(DT_LEFT | DT_RIGHT)) | DT_CENTER;
        } else if (word == L"right") {
            current = (current & ~(DT_LEFT | DT_CENTER)) | DT_RIGHT;
        } else if (word == L"top") {
            current = (current & ~(DT_BOTTOM | DT_VCENTER)) | DT_TOP;
        } else if (word == L"vcenter") {
            current = (current & ~(DT_TOP | DT_BOTTOM)) | DT_VCENTER;
        } else if (word == L"bottom") {
            current = (current & ~(DT_TOP | DT_VCENTER)) | DT_BOTTOM;
        } else if (word == L"wrap") {
            current = (current & ~DT_SINGLELINE) | DT_WORDBREAK;
        }
    }
    return current;
}

}  // namespace toolkit
