#include "win32/log_mask.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace win32 {
namespace {

constexpr std::string_view kCutMark = " [cut]";

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsWordChar(char c) { return IsAlnum(c) || c == '_'; }
bool IsNameChar(char c) { return IsWordChar(c) || c == '-' || c == '.'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view what) {
    if (text.size() - at < what.size()) return false;
    for (size_t k = 0; k < what.size(); ++k) {
        if (Lower(text[at + k]) != what[k]) return false;
    }
    return true;
}

// Whether `at` starts a word: nothing before it that belongs to the same
// name, a percent escape ("%3F") counting as a break.
bool AtWordStart(std::string_view text, size_t at) {
    if (at == 0) return true;
    if (!IsWordChar(text[at - 1])) return true;
    return at >= 3 && text[at - 3] == '%';
}

// Where an address that starts at `at` ends: it runs to white space, a
// quote or an angle bracket, whatever else it holds (more masked is safer
// than a secret's tail left in).
size_t AddressEnd(std::string_view text, size_t at) {
    constexpr std::string_view kEnds = " \t\r\n\"'<>`";
    const size_t end = text.find_first_of(kEnds, at);
    return end == std::string_view::npos ? text.size() : end;
}

// The length of "scheme://" at `at`, or 0 when no address starts there.
size_t SchemeLength(std::string_view text, size_t at) {
    if (!AtWordStart(text, at) || !std::isalpha(static_cast<unsigned char>(text[at]))) return 0;
    size_t k = at + 1;
    while (k < text.size() &&
           (IsAlnum(text[k]) || text[k] == '+' || text[k] == '-' || text[k] == '.'))
        ++k;
    if (text.substr(k, 3) != "://") return 0;
    return k + 3 - at;
}

// A query: each part's value masked, the names kept.
void AppendMaskedQuery(std::string_view query, std::string& out) {
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find_first_of("&;", start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view part = query.substr(start, end - start);
        const size_t equals = part.find('=');
        if (equals != std::string_view::npos) {
            out.append(part.substr(0, equals + 1));
            if (equals + 1 < part.size()) out.append(kMasked);
        } else if (!part.empty()) {
            out.append(kMasked);
        }
        if (end == query.size()) break;
        out.push_back(query[end]);
        start = end + 1;
    }
}

// A path: a DevTools address's session (/devtools/page/<id>) is a key to the
// browser; any other path stays.
void AppendMaskedPath(std::string_view path, std::string& out) {
    constexpr std::string_view kDevTools = "/devtools/";
    if (!StartsWithNoCase(path, 0, kDevTools)) {
        out.append(path);
        return;
    }
    const size_t kind_end = path.find('/', kDevTools.size());
    if (kind_end == std::string_view::npos || kind_end + 1 >= path.size()) {
        out.append(path);
        return;
    }
    out.append(path.substr(0, kind_end + 1));
    out.append(kMasked);
}

void AppendMaskedAddress(std::string_view address, size_t scheme_length, std::string& out) {
    out.append(address.substr(0, scheme_length));
    std::string_view rest = address.substr(scheme_length);
    const size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, authority_end);
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        out.append(kMasked);
        out.append(authority.substr(at));
    } else {
        out.append(authority);
    }
    rest = rest.substr(authority_end);

    const size_t hash = std::min(rest.find('#'), rest.size());
    const size_t question = std::min(rest.find('?'), hash);
    AppendMaskedPath(rest.substr(0, question), out);
    if (question < hash) {
        out.push_back('?');
        AppendMaskedQuery(rest.substr(question + 1, hash - question - 1), out);
    }
    if (hash < rest.size()) {
        out.push_back('#');
        if (hash + 1 < rest.size()) out.append(kMasked);
    }
}

// Whether a field of this name holds something that signs someone in.
bool IsSecretName(std::string_view name) {
    constexpr std::array<std::string_view, 6> kParts = {"cookie", "passw",  "pwd",
                                                        "token",  "secret", "authorization"};
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
    return std::any_of(kParts.begin(), kParts.end(), [&](std::string_view part) {
        return lower.find(part) != std::string::npos;
    });
}

// Headers whose whole value (all the cookies, "Bearer ...") is secret.
bool IsSecretHeader(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
    return lower == "cookie" || lower == "set-cookie" || lower == "authorization";
}

// The length of the separator between a field's name and value at `at`
// ("=", ":", their percent-encodings), or 0.
size_t SeparatorLength(std::string_view text, size_t at, bool* colon) {
    if (at >= text.size()) return 0;
    if (text[at] == '=' || text[at] == ':') {
        *colon = text[at] == ':';
        return 1;
    }
    if (StartsWithNoCase(text, at, "%3d") || StartsWithNoCase(text, at, "%3a")) {
        *colon = Lower(text[at + 2]) == 'a';
        return 3;
    }
    return 0;
}

// Where an unquoted value that starts at `at` ends.
size_t ValueEnd(std::string_view text, size_t at) {
    size_t k = at;
    while (k < text.size()) {
        const char c = text[k];
        if (IsSpace(c) || c == '&' || c == ';' || c == ',' || c == '"' || c == '\'') break;
        if (StartsWithNoCase(text, k, "%26") || StartsWithNoCase(text, k, "%20")) break;
        ++k;
    }
    return k;
}

// A secret field at `at` ("password=...", "\"token\": \"...\"", "Cookie:
// ..."): appends it masked and returns how much of `text` it took, or 0.
size_t AppendMaskedField(std::string_view text, size_t at, std::string& out) {
    if (!AtWordStart(text, at) || !IsWordChar(text[at])) return 0;
    size_t k = at;
    while (k < text.size() && IsNameChar(text[k])) ++k;
    const std::string_view name = text.substr(at, k - at);
    if (!IsSecretName(name)) return 0;
    size_t p = k;
    if (p < text.size() && (text[p] == '"' || text[p] == '\'')) ++p;
    while (p < text.size() && IsSpace(text[p])) ++p;
    bool colon = false;
    const size_t separator = SeparatorLength(text, p, &colon);
    if (separator == 0) return 0;
    p += separator;
    while (p < text.size() && IsSpace(text[p])) ++p;
    out.append(text.substr(at, p - at));
    if (colon && IsSecretHeader(name)) {
        if (p < text.size()) out.append(kMasked);
        return text.size() - at;
    }
    size_t end = 0;
    if (p < text.size() && (text[p] == '"' || text[p] == '\'')) {
        const size_t close = text.find(text[p], p + 1);
        end = close == std::string_view::npos ? text.size() : close;
        out.push_back(text[p]);
        ++p;
    } else {
        end = ValueEnd(text, p);
    }
    if (end > p) out.append(kMasked);
    return end - at;
}

}  // namespace

std::string MaskSecrets(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    size_t i = 0;
    while (i < line.size()) {
        if (const size_t scheme = SchemeLength(line, i)) {
            const size_t end = AddressEnd(line, i);
            AppendMaskedAddress(line.substr(i, end - i), scheme, out);
            i = end;
        } else if (const size_t taken = AppendMaskedField(line, i, out)) {
            i += taken;
        } else {
            out.push_back(line[i]);
            ++i;
        }
    }
    return out;
}

void CutLine(std::string& line, size_t cap) {
    if (line.size() <= cap) return;
    if (cap < kCutMark.size()) {
        line.clear();
        return;
    }
    size_t keep = cap - kCutMark.size();
    // Back to the first byte of a character: continuation bytes are 10xxxxxx.
    while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;
    line.resize(keep);
    line.append(kCutMark);
}

}  // namespace win32
