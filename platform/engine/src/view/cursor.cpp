/*
 * Turns CSS cursor values into system cursors and decides when the page is asked for the next one.
 * OnMove hands out a point to query, CursorQueryExpression builds the script for a point, and the
 * value it yields goes to OnReply, which loads the cursor through SystemCursorForCss. While a
 * query is out, further moves only update the last point, so a burst of moves costs one more
 * query.
 */
#include "view/cursor.h"

namespace engine::view {

LPCWSTR SystemCursorForCss(std::string_view css) {
    struct Entry {
        std::string_view css;
        LPCWSTR id;
    };
    static const Entry kCursors[] = {
        {"pointer", IDC_HAND},
        {"text", IDC_IBEAM},
        {"vertical-text", IDC_IBEAM},
        {"wait", IDC_WAIT},
        {"progress", IDC_APPSTARTING},
        {"crosshair", IDC_CROSS},
        {"move", IDC_SIZEALL},
        {"all-scroll", IDC_SIZEALL},
        {"not-allowed", IDC_NO},
        {"no-drop", IDC_NO},
        {"help", IDC_HELP},
        {"ew-resize", IDC_SIZEWE},
        {"col-resize", IDC_SIZEWE},
        {"e-resize", IDC_SIZEWE},
        {"w-resize", IDC_SIZEWE},
        {"ns-resize", IDC_SIZENS},
        {"row-resize", IDC_SIZENS},
        {"n-resize", IDC_SIZENS},
        {"s-resize", IDC_SIZENS},
        {"nwse-resize", IDC_SIZENWSE},
        {"nw-resize", IDC_SIZENWSE},
        {"se-resize", IDC_SIZENWSE},
        {"nesw-resize", IDC_SIZENESW},
        {"ne-resize", IDC_SIZENESW},
        {"sw-resize", IDC_SIZENESW},
        {"grab", IDC_HAND},
        {"grabbing", IDC_HAND},
    };
    // A custom cursor is "url(...) x y, fallback": use the fallback keyword.
    size_t comma = css.rfind(',');
    // The last comma counts: "url(a,b) 4 4, pointer" leaves " pointer", whose leading space goes
    // next, as the table is matched exactly.
    if (comma != std::string_view::npos) css = css.substr(comma + 1);
    while (!css.empty() && css.front() == ' ') css.remove_prefix(1);
    for (const auto& e : kCursors)
        if (e.css == css) return e.id;
    return IDC_ARROW;
}

// Each pass goes one frame deeper, at most 8, and makes the point relative to the inner document:
// x = 150 in a frame at left 100 with a 2 px border becomes 48.
std::string CursorQueryExpression(POINT pt) {
    // Editable fields show the text cursor for `auto`, as a browser does.
    return "(() => { let d = document, x = " + std::to_string(pt.x) +
           ", y = " + std::to_string(pt.y) +
           ", e = null;"
           " for (let i = 0; i < 8; ++i) {"
           "  e = d.elementFromPoint(x, y); if (!e) return '';"
           "  if (e.tagName !== 'IFRAME' && e.tagName !== 'FRAME') break;"
           "  let inner = null; try { inner = e.contentDocument; } catch (_) {}"
           "  if (!inner) break;"
           "  let r = e.getBoundingClientRect(); x -= r.left + e.clientLeft; y -= r.top + "
           "e.clientTop; d = inner;"
           " }"
           " let c = getComputedStyle(e).cursor;"
           " if (c === 'auto' && (e.isContentEditable || e.tagName === 'TEXTAREA' ||"
           "   (e.tagName === 'INPUT' && /^(text|search|email|url|tel|password|number|)$/"
           ".test(e.type)))) c = 'text';"
           " return c; })()";
}

std::optional<POINT> CursorTracker::OnMove(POINT pt, DWORD now_ms) {
    last_ = pt;
    // Unsigned subtraction keeps the age right when the tick count wraps: sent at 0xFFFFFFF0, now
    // 0x10, gives 32 ms.
    if (in_flight_ && now_ms - sent_ms_ < kStaleMs) {
        moved_ = true;
        return std::nullopt;
    }
    in_flight_ = true;
    moved_ = false;
    sent_ms_ = now_ms;
    return pt;
}

std::optional<POINT> CursorTracker::OnReply(std::string_view css, DWORD now_ms) {
    cursor_ = ::LoadCursorW(nullptr, SystemCursorForCss(css));
    in_flight_ = false;
    // A move during the query makes this answer outdated, so the latest point is asked for at
    // once.
    if (!moved_) return std::nullopt;
    moved_ = false;
    in_flight_ = true;
    sent_ms_ = now_ms;
    return last_;
}

void CursorTracker::Reset() {
    in_flight_ = false;
    moved_ = false;
    cursor_ = ::LoadCursorW(nullptr, IDC_ARROW);
}

}  // namespace engine::view
