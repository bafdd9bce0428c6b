// The player's clipboard as text, for the engine's own context menu: what
// its Copy and Cut put there and its Paste takes, whichever frame path the
// page is on (Chromium's own clipboard is not the player's when it runs
// headless). Any thread; each call opens and closes the clipboard.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace engine::view {

bool ClipboardHasText();
// The clipboard's text, at most `max_chars` of it; nothing when it holds no
// text or cannot be opened.
std::optional<std::wstring> ReadClipboardText(HWND owner, size_t max_chars);
// Replaces what the clipboard holds with `text`; false when it cannot.
bool WriteClipboardText(HWND owner, const std::wstring& text);

}  // namespace engine::view
