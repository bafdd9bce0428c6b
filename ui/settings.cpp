/*
 * Keeps the player's settings in a JSON file. Store::Load reads the whole file and passes it to
 * Parse, which starts from the defaults and overwrites each value whose member passes its check,
 * so one bad entry does not cost the others. Store::Save goes the other way, through Serialize and
 * a temporary file. on_disk_ links the two: it holds what the file is known to contain, so a Save
 * that would change nothing is skipped. Load has to come before Save, since it sets the path.
 */
#include "ui/settings.h"
#include "browser/client_log.h"

#include <windows.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "win32/text.h"
#include "win32/unique_handle.h"
#include "ui/shortcut.h"

namespace settings {
namespace {

using nlohmann::json;

// Far more than the file ever holds; anything larger is not ours.
constexpr DWORD kMaxFileBytes = 64 * 1024;
// Bounds of a believable window rectangle (virtual screens reach about
// +-32k; windows are never tiny nor larger than any monitor made).
constexpr long long kMinCoordinate = -32768;
constexpr long long kMaxCoordinate = 32767;
constexpr long long kMinSide = 100;
constexpr long long kMaxSide = 16384;
// The display scales a window can be drawn at (as win32/dpi.h takes them).
constexpr long long kMinDpi = 48;
constexpr long long kMaxDpi = 960;

void Log(const std::wstring& line) { ClientLog(line); }

// Only refers to the document, which has to outlive both the reader and the pointers Member
// returns.
class Reader {
public:
    Reader(const json& doc, std::vector<std::string>* problems) : doc_(doc), problems_(problems) {}

    // The member `key` when it is there; notes a problem when it is there
    // but `fits` says it is not of the right kind.
    template <class Fits>
    const json* Member(const char* key, Fits fits, const char* what) {
        auto it = doc_.find(key);
        // A missing member is no problem and is not noted; the caller keeps its default.
        if (it == doc_.end()) return nullptr;
        if (!fits(*it)) {
            Note(std::string("\"") + key + "\" is not " + what + "; its default is used");
            return nullptr;
        }
        return &*it;
    }

    void Note(std::string problem) {
        if (problems_ != nullptr) problems_->push_back(std::move(problem));
    }

private:
    const json& doc_;
    std::vector<std::string>* problems_;
};

// Both ends count as inside. A number written with a fraction, such as 100.0, is not an integer to
// the JSON library and is refused.
bool IsIntegerIn(const json& j, const char* key, long long low, long long high) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    const long long v = it->get<long long>();
    return v >= low && v <= high;
}

// Only for members that have passed their check: at throws when the key is missing, and the
// checked ranges fit an int.
int IntOf(const json& j, const char* key) { return static_cast<int>(j.at(key).get<long long>()); }

// One bad field refuses the whole placement: a width of 99 fails kMinSide, and x, y and height are
// then not used either. maximized and dpi may be absent, but not of the wrong kind.
bool IsGamePlacement(const json& j) {
    if (!j.is_object()) return false;
    auto maximized = j.find("maximized");
    return IsIntegerIn(j, "x", kMinCoordinate, kMaxCoordinate) &&
           IsIntegerIn(j, "y", kMinCoordinate, kMaxCoordinate) &&
           IsIntegerIn(j, "width", kMinSide, kMaxSide) &&
           IsIntegerIn(j, "height", kMinSide, kMaxSide) &&
           (maximized == j.end() || maximized->is_boolean()) &&
           (!j.contains("dpi") || IsIntegerIn(j, "dpi", kMinDpi, kMaxDpi));
}

bool IsLoginPosition(const json& j) {
    return j.is_object() && IsIntegerIn(j, "x", kMinCoordinate, kMaxCoordinate) &&
           IsIntegerIn(j, "y", kMinCoordinate, kMaxCoordinate);
}

// A shortcut's text as the file holds it, kept in `out` in its one spelling
// when it is one the client can use.
void ReadShortcut(Reader& reader, const char* key, std::wstring& out) {
    const json* member = reader.Member(key, std::mem_fn(&json::is_string), "text");
    if (member == nullptr) return;
    const std::string text = member->get<std::string>();
    const std::string name = std::string("\"") + key + "\" \"" + text + "\"";
    const std::optional<shortcut::Shortcut> parsed = shortcut::Parse(win32::Widen(text));
    if (!parsed) {
        reader.Note(name + " is no shortcut; its default is used");
        return;
    }
    if (std::optional<std::string> why = shortcut::Unusable(*parsed)) {
        reader.Note(name + " cannot be used: " + *why + "; its default is used");
        return;
    }
    // Each return above leaves out as it was, which is the default Parse started from.
    out = shortcut::Format(*parsed);
}

// The whole file, or nullopt with the reason in `error` (empty when the file
// simply is not there).
std::optional<std::string> ReadWholeFile(const std::wstring& path, std::wstring* error) {
    win32::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD code = ::GetLastError();
        // Without a file, as on a first run, error stays empty and Load logs nothing.
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
            *error = L"cannot be opened (error " + std::to_wstring(code) + L")";
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    // Checked before the string is made, so an oversized file takes up no memory. Exactly 65536
    // bytes still pass.
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > kMaxFileBytes) {
        *error = L"is too large or its size unknown";
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file skips the read and comes back as empty text, which Parse then notes as no JSON
    // object.
    if (!text.empty() &&
        (!::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) ||
         read != text.size())) {
        *error = L"cannot be read (error " + std::to_wstring(::GetLastError()) + L")";
        return std::nullopt;
    }
    return text;
}

bool WriteWholeFile(const std::wstring& path, const std::string& text) {
    // CREATE_ALWAYS because the file exists already: GetTempFileNameW made it, empty, in Save.
    win32::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    // All three must hold; the flush puts the bytes on disk before Save moves the file over the
    // old one.
    return ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                       nullptr) &&
           written == text.size() && ::FlushFileBuffers(file.get());
}

}  // namespace

Values Parse(std::string_view text, std::vector<std::string>* problems) {
    Values v;
    // The false turns exceptions off: text that is not JSON gives a discarded value, tested below.
    const json doc = json::parse(text.begin(), text.end(), nullptr, false);
    Reader reader(doc, problems);
    if (doc.is_discarded() || !doc.is_object()) {
        reader.Note("the file is not a JSON object");
        return v;
    }
    ReadShortcut(reader, "bossKey", v.boss_key);
    if (const json* on =
            reader.Member("bossKeySystemWide", std::mem_fn(&json::is_boolean), "true or false"))
        v.boss_key_system_wide = on->get<bool>();
    ReadShortcut(reader, "muteKey", v.mute_key);
    if (const json* on = reader.Member("muted", std::mem_fn(&json::is_boolean), "true or false"))
        v.game_muted = on->get<bool>();
    if (const json* on =
            reader.Member("alwaysOnTop", std::mem_fn(&json::is_boolean), "true or false"))
        v.always_on_top = on->get<bool>();
    ReadShortcut(reader, "screenshotKey", v.screenshot_key);
    if (const json* folder =
            reader.Member("screenshotFolder", std::mem_fn(&json::is_string), "text"))
        v.screenshot_folder = win32::Widen(folder->get<std::string>());
    if (const json* game =
            reader.Member("gameWindow", IsGamePlacement, "a window's x, y, width and height")) {
        GamePlacement p;
        p.normal = {IntOf(*game, "x"), IntOf(*game, "y"), IntOf(*game, "width"),
                    IntOf(*game, "height")};
        p.maximized = game->value("maximized", false);
        // A file without dpi leaves the value GamePlacement starts with.
        if (game->contains("dpi")) p.dpi = static_cast<unsigned>(IntOf(*game, "dpi"));
        v.game_window = p;
    }
    if (const json* login = reader.Member("loginWindow", IsLoginPosition, "a window's x and y"))
        v.login_window = LoginPosition{IntOf(*login, "x"), IntOf(*login, "y")};
    return v;
}

std::string Serialize(const Values& v) {
    // The order here does not show in the file: the library keeps an object's keys sorted, so
    // equal values give the same text.
    json doc = {{"bossKey", win32::Narrow(v.boss_key)},
                {"bossKeySystemWide", v.boss_key_system_wide},
                {"muteKey", win32::Narrow(v.mute_key)},
                {"muted", v.game_muted},
                {"alwaysOnTop", v.always_on_top}};
    // The player's own choices only: the file stays as it was for those
    // who never made one.
    if (v.screenshot_key != kDefaultScreenshotKey)
        doc["screenshotKey"] = win32::Narrow(v.screenshot_key);
    if (!v.screenshot_folder.empty()) doc["screenshotFolder"] = win32::Narrow(v.screenshot_folder);
    if (v.game_window) {
        const WindowRect& r = v.game_window->normal;
        doc["gameWindow"] = {{"x", r.x},
                             {"y", r.y},
                             {"width", r.width},
                             {"height", r.height},
                             {"maximized", v.game_window->maximized},
                             {"dpi", v.game_window->dpi}};
    }
    if (v.login_window) doc["loginWindow"] = {{"x", v.login_window->x}, {"y", v.login_window->y}};
    return doc.dump(2) + "\n";
}

void Store::Load(const std::wstring& folder) {
    folder_ = folder;
    // No separator is added, so the folder or kFileName has to bring it.
    path_ = folder + kFileName;
    // Reset first: when the file is missing or unreadable, the early return leaves plain defaults
    // and nothing from an earlier Load.
    values_ = Values();
    on_disk_.reset();

    std::wstring error;
    const std::optional<std::string> text = ReadWholeFile(path_, &error);
    if (!text) {
        if (!error.empty())
            Log(L"the settings file " + path_ + L" " + error + L"; using the defaults");
        return;
    }
    std::vector<std::string> problems;
    values_ = Parse(*text, &problems);
    // on_disk_ is set only when no problem was noted. Otherwise it stays empty, so the next Save
    // writes the file even if no value has changed since.
    if (problems.empty()) {
        on_disk_ = values_;
        return;
    }
    for (const std::string& problem : problems)
        Log(L"the settings file " + path_ + L": " + win32::Widen(problem));
}

bool Store::Save() {
    if (path_.empty()) return false;
    if (on_disk_ && *on_disk_ == values_) return true;
    ::CreateDirectoryW(folder_.c_str(), nullptr);

    wchar_t temp[MAX_PATH] = {};
    // Made in the target folder, so the final move is a rename on the same volume. If the folder
    // could not be created, this call fails and reports it.
    if (::GetTempFileNameW(folder_.c_str(), L"set", 0, temp) == 0) {
        Log(L"the settings could not be saved: no temporary file in " + folder_ + L" (error " +
            std::to_wstring(::GetLastError()) + L")");
        return false;
    }
    // The move runs only after a complete write, so a write that breaks off leaves the old file
    // untouched.
    if (!WriteWholeFile(temp, Serialize(values_)) ||
        !::MoveFileExW(temp, path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Read before DeleteFileW, which may set a code of its own.
        const DWORD code = ::GetLastError();
        ::DeleteFileW(temp);
        Log(L"the settings could not be saved to " + path_ + L" (error " + std::to_wstring(code) +
            L")");
        return false;
    }
    // Updated only after success, so after a failure the next Save tries again.
    on_disk_ = values_;
    return true;
}

}  // namespace settings
