/*
 * Parses the JSON payload of a popup request into a PopupRequest and builds the script expressions
 * that answer it. ParsePopupRequest checks the length, the serial and the kind, then leaves a list
 * to ParseChoice, which reads the box and the rows; a colour goes through ParseHexColor. A
 * malformed box or row rejects the whole request, while an unusable selection or colour falls back
 * to a default. The answers carry the request's serial back, and no state is kept between calls.
 */
#include "view/popup_request.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "win32/text.h"

namespace engine::view {

namespace {

constexpr int kMaxSerial = 0x3fffffff;
// Far beyond any screen: the box is clamped to the work area anyway, this
// only keeps the arithmetic in range.
constexpr double kMaxPageCoordinate = 1e6;

// One row of a list: ["g", label, disabled] or ["o", label, disabled, in_group].
bool ParseItem(const nlohmann::json& row, ChoiceItem* item) {
    if (!row.is_array() || row.size() < 2 || !row[0].is_string() || !row[1].is_string())
        return false;
    const std::string& kind = row[0].get_ref<const std::string&>();
    if (kind != "g" && kind != "o") return false;
    item->group = kind == "g";
    item->label = CleanLabel(row[1].get_ref<const std::string&>());
    // The flags are optional: one that is absent or not a boolean counts as false.
    item->disabled = row.size() > 2 && row[2].is_boolean() && row[2].get<bool>();
    item->in_group = !item->group && row.size() > 3 && row[3].is_boolean() && row[3].get<bool>();
    return true;
}

// [left, top, right, bottom], finite, not inverted, within a page's reach.
bool ParseBox(const nlohmann::json& j, PageBox* box) {
    auto rect = j.find("rect");
    if (rect == j.end() || !rect->is_array() || rect->size() != 4) return false;
    double v[4];
    for (size_t i = 0; i < 4; ++i) {
        if (!(*rect)[i].is_number()) return false;
        v[i] = (*rect)[i].get<double>();
        // Written as a negated range test so that a NaN, which fails both comparisons, is refused
        // too.
        if (!(v[i] >= -kMaxPageCoordinate && v[i] <= kMaxPageCoordinate)) return false;
    }
    if (v[2] < v[0] || v[3] < v[1]) return false;
    *box = PageBox{v[0], v[1], v[2], v[3]};
    return true;
}

bool ParseChoice(const nlohmann::json& j, PopupRequest* r) {
    auto items = j.find("items");
    if (items == j.end() || !items->is_array()) return false;
    if (!ParseBox(j, &r->box)) return false;
    auto sel = j.find("selected");
    // Anything but a whole number from 0 to 4999 means no selection; the request itself still
    // stands.
    const int selected = sel != j.end() && sel->is_number_integer() && sel->get<long long>() >= 0 &&
                                 sel->get<long long>() < static_cast<long long>(kMaxChoiceItems)
                             ? static_cast<int>(sel->get<long long>())
                             : -1;
    int option = 0;
    bool group_disabled = false;
    for (const nlohmann::json& row : *items) {
        // Tested before the row is read, so exactly 5000 rows are not marked as cut, and what
        // follows them is not examined.
        if (r->items.size() == kMaxChoiceItems) {
            r->truncated = true;
            break;
        }
        ChoiceItem item;
        if (!ParseItem(row, &item)) return false;
        if (item.group) {
            // Holds until the next group row; options with in_group false ignore it.
            group_disabled = item.disabled;
        } else {
            // A disabled group's options cannot be chosen either.
            item.disabled = item.disabled || (item.in_group && group_disabled);
            item.option = option++;
            // The option's number becomes a row index, which counts group labels too: with rows g,
            // o, o and `selected` 1, the row is 2. It stays -1 when the selected option was cut
            // off.
            if (item.option == selected) r->selected_item = static_cast<int>(r->items.size());
        }
        r->items.push_back(std::move(item));
    }
    return true;
}

}  // namespace

std::wstring CleanLabel(std::string_view utf8) {
    // Cut the bytes first: a label of megabytes is not widened whole.
    constexpr size_t kMaxBytes = kMaxLabelChars * 4;
    if (utf8.size() > kMaxBytes) utf8 = utf8.substr(0, kMaxBytes);
    const std::wstring wide = win32::Widen(utf8);
    std::wstring out;
    // One more than the limit, as a pending space and its character can go in together at 255 and
    // make 257.
    out.reserve(std::min(wide.size(), kMaxLabelChars + 1));
    bool space = false;
    for (wchar_t c : wide) {
        const bool blank = c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' ||
                           c == 0x00a0 || c == 0x3000;
        if (blank) {
            // A blank is only remembered here and written before the next kept character, so
            // leading and trailing ones vanish and a run of them between two words becomes one
            // space.
            space = !out.empty();
            continue;
        }
        if (c < 0x20 || c == 0x7f) continue;
        if (space) out.push_back(L' ');
        space = false;
        out.push_back(c);
        if (out.size() >= kMaxLabelChars) break;
    }
    if (out.size() >= kMaxLabelChars) {
        // Leaves room for the ellipsis: 255 units and it make the 256 allowed.
        out.resize(kMaxLabelChars - 1);
        // Never half a surrogate pair before the ellipsis.
        if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) out.pop_back();
        out.push_back(L'\u2026');
    }
    return out;
}

std::optional<PopupRequest> ParsePopupRequest(std::string_view payload) {
    if (payload.empty() || payload.size() > kMaxPopupPayloadBytes) return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // fails the next test.
    nlohmann::json j = nlohmann::json::parse(payload, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto serial = j.find("serial");
    if (serial == j.end() || !serial->is_number_integer()) return std::nullopt;
    const auto n = serial->get<long long>();
    if (n <= 0 || n > kMaxSerial) return std::nullopt;
    PopupRequest r;
    r.serial = static_cast<int>(n);
    const std::string kind = j.value("kind", "");
    if (kind == "choice") {
        r.kind = PopupRequest::Kind::kChoice;
        if (!ParseChoice(j, &r)) return std::nullopt;
    } else if (kind == "color") {
        r.kind = PopupRequest::Kind::kColor;
        auto value = j.find("value");
        if (value != j.end() && value->is_string())
            r.color = ParseHexColor(value->get_ref<const std::string&>()).value_or(0);
    } else if (kind == "close") {
        r.kind = PopupRequest::Kind::kClose;
    } else {
        return std::nullopt;
    }
    return r;
}

std::optional<COLORREF> ParseHexColor(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    int v[6];
    for (size_t i = 0; i < 6; ++i) {
        const char c = text[i + 1];
        if (c >= '0' && c <= '9')
            v[i] = c - '0';
        else if (c >= 'a' && c <= 'f')
            v[i] = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v[i] = c - 'A' + 10;
        else
            return std::nullopt;
    }
    // COLORREF keeps red in the lowest byte: #ff8000 becomes 0x000080FF.
    return RGB(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
}

std::string SetColorExpression(int serial, COLORREF color) {
    // Room for seven characters and the terminator.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", GetRValue(color), GetGValue(color),
                  GetBValue(color));
    // For serial 7 and the colour above this reads __enginePopupWidgets.setColor(7, '#ff8000').
    // The quoted part is made only of a hash and hex digits, so it needs no escaping.
    return std::string(kPopupWidgetObject) + ".setColor(" + std::to_string(serial) + ", '" + hex +
           "')";
}

std::string ChooseOptionExpression(int serial, int option) {
    return std::string(kPopupWidgetObject) + ".choose(" + std::to_string(serial) + ", " +
           std::to_string(option) + ")";
}

std::string DismissExpression(int serial) {
    return std::string(kPopupWidgetObject) + ".dismiss(" + std::to_string(serial) + ")";
}

}  // namespace engine::view
