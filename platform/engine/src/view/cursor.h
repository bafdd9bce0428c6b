// Lets the mouse cursor follow the page: asks the page for the CSS cursor
// under the pointer, one question at a time, and maps it to a system cursor.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace engine::view {

// The system cursor for a CSS cursor value; the arrow for unknown ones.
LPCWSTR SystemCursorForCss(std::string_view css);

// An expression for Runtime.evaluate that yields the CSS cursor at a
// point of the page ("" when unknown). It looks through same-origin
// frames; other frames' cursors are out of reach.
std::string CursorQueryExpression(POINT pt);

class CursorTracker {
public:
    // The pointer moved: returns a point to query when no query is in flight
    // (or the one in flight is older than `stale_ms`).
    std::optional<POINT> OnMove(POINT pt, DWORD now_ms);
    // A reply arrived with a CSS value (empty when the query failed).
    // Returns the point to query next when the pointer moved meanwhile.
    std::optional<POINT> OnReply(std::string_view css, DWORD now_ms);
    // Forgets any query in flight (the page changed).
    void Reset();
    HCURSOR Current() const { return cursor_; }

    static constexpr DWORD kStaleMs = 500;

private:
    bool in_flight_ = false;
    bool moved_ = false;
    POINT last_{};
    DWORD sent_ms_ = 0;
    HCURSOR cursor_ = ::LoadCursorW(nullptr, IDC_ARROW);
};

}  // namespace engine::view
