// The client's settings: the boss key's shortcut, whether it also works
// system-wide, the game's mute and its shortcut, always on top, and where
// the windows were last. One small JSON file in the
// client's own folder, read once at start and written atomically.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// Ctrl+Alt+Z: the page's window passes Ctrl combinations on to the game
// window (Alt-only ones it keeps), nothing in a browser or a page uses it,
// and unlike Ctrl+Shift+Z it takes no redo from a game's text fields or,
// system-wide, from other programs.
inline constexpr wchar_t kDefaultBossKey[] = L"Ctrl+Alt+Z";
// Ctrl+M: the page's window passes Ctrl combinations on to the game window,
// and browsers give it no job of their own.
inline constexpr wchar_t kDefaultMuteKey[] = L"Ctrl+M";
// F12: a function key the page's window passes on to the game window, and
// the one players know for a picture of the game; Chromium's own use of it
// never acts in the client.
inline constexpr wchar_t kDefaultScreenshotKey[] = L"F12";
inline constexpr wchar_t kFileName[] = L"settings.json";

// A window's normal (not maximised) rectangle in screen coordinates.
struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowRect&) const = default;
};

struct GamePlacement {
    WindowRect normal;
    bool maximized = false;
    // The DPI the window was drawn at when `normal` was taken: at another
    // scale the size is converted, not taken as pixels. Files written
    // before the client knew of scales hold none: theirs is 96.
    unsigned dpi = 96;

    bool operator==(const GamePlacement&) const = default;
};

struct LoginPosition {
    int x = 0;
    int y = 0;

    bool operator==(const LoginPosition&) const = default;
};

struct Values {
    std::wstring boss_key = kDefaultBossKey;
    bool boss_key_system_wide = true;
    std::wstring mute_key = kDefaultMuteKey;
    // The player muted the game; it starts muted until unmuted.
    bool game_muted = false;
    // The game window stays above other windows.
    bool always_on_top = false;
    std::wstring screenshot_key = kDefaultScreenshotKey;
    // Where screenshots go; empty: the Pictures folder's Tessarind folder.
    std::wstring screenshot_folder;
    std::optional<GamePlacement> game_window;
    std::optional<LoginPosition> login_window;

    bool operator==(const Values&) const = default;
};

// The values in `text` (the file's UTF-8 JSON). Text that is no JSON object
// gives the defaults; a value of the wrong kind gives that value's default;
// unknown keys are ignored. Each such problem is described in `problems`.
Values Parse(std::string_view text, std::vector<std::string>* problems);

// The values as the file holds them (UTF-8 JSON, indented).
std::string Serialize(const Values& values);

// The settings file of one folder, as the client uses it.
class Store {
public:
    // Reads `folder`\settings.json (`folder` ends in a backslash). A missing
    // file means the defaults; an unreadable or invalid one the defaults and
    // a line in the debug output, as is each value that was set aside.
    void Load(const std::wstring& folder);

    Values& values() { return values_; }
    const std::wstring& path() const { return path_; }

    // Writes the values when they differ from what the file holds: to a
    // temporary file in the same folder, flushed, then moved over the old
    // one. A failure leaves the old file and writes a debug line.
    bool Save();

private:
    std::wstring folder_;
    std::wstring path_;
    Values values_;
    // What the file holds (as read or last written); nullopt when it holds
    // nothing usable, so the next Save writes whatever the values are.
    std::optional<Values> on_disk_;
};

}  // namespace settings
