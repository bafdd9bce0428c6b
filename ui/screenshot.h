// The player's screenshot of the game: the camera button on the game
// window's title bar or its shortcut (F12 unless the settings name another)
// saves the game page as a PNG at the page's own device pixels into the
// Pictures folder's Tessarind folder (or the settings' screenshotFolder).
//
// The engine takes the picture (CaptureScreenshot) and hands its bytes over
// on its own thread; the file is written on a thread of this tool's, so
// neither the window nor the engine waits for the disk, and the game keeps
// drawing. The title band's notice says what came of it; a click on a
// "Saved" notice opens the folder.
//
// One screenshot at a time, from the press to the file: a press while one
// is on its way takes none and queues none (a held key's repeats are no
// presses at all). A picture the engine never answers for is given up
// after kGiveUpMs, so the tool never stays busy.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <thread>

#include "browser/browser_client.h"
#include "ui/settings.h"
#include "ui/shortcut.h"

class CControlUI;

class ScreenshotTool {
public:
    // The game window's timer for a picture that never comes.
    static constexpr UINT_PTR kTimer = 6;
    static constexpr UINT kGiveUpMs = 10000;
    // WM_SCREENSHOT's stages (wParam).
    static constexpr WPARAM kCaptured = 1;
    static constexpr WPARAM kWritten = 2;

    ScreenshotTool();
    ~ScreenshotTool();
    ScreenshotTool(const ScreenshotTool&) = delete;
    ScreenshotTool& operator=(const ScreenshotTool&) = delete;

    // The shortcut and the folder from the settings (null: the defaults). A
    // shortcut the settings could not have accepted, or one that is the
    // boss key's or the mute's, falls back to F12.
    void Configure(const settings::Values* values);
    // The window told of each stage, the skin's camera button (null: none)
    // and the label of the title band's notice (null: none).
    void Attach(HWND hwnd, CControlUI* button, CControlUI* notice);

    // Whether a WM_KEYDOWN is the shortcut (a held key's repeats are not).
    bool IsShortcutKey(WPARAM vk, LPARAM lParam) const;
    // Asks the game's browser for a picture; nothing while one is on its
    // way. Returns the notice to show (empty: none yet).
    std::wstring Take(SimpleHandler* client);
    bool Busy() const { return m_stage != Stage::kIdle; }

    // WM_SCREENSHOT; returns the notice to show (empty: none).
    std::wstring OnMessage(WPARAM stage, LPARAM serial);
    // WM_TIMER with kTimer; returns the notice to show (empty: none).
    std::wstring OnTimer();

    // Whether a point of the window's client area is on the text of a
    // "Saved" notice showing now.
    bool NoticeAt(POINT client) const;
    // Opens the folder of the last picture saved in the shell.
    void OpenFolder() const;

    const std::wstring& Folder() const { return m_folder; }
    const shortcut::Shortcut& Key() const { return m_key; }

    // What the engine's thread and the writer hand back (screenshot.cpp).
    struct Inbox;

private:
    enum class Stage { kIdle, kCapturing, kWriting };

    std::wstring OnCaptured();
    std::wstring OnWritten();
    std::wstring Failed(const std::wstring& why);
    void ShowTooltip();

    HWND m_hWnd = nullptr;
    CControlUI* m_pButton = nullptr;
    CControlUI* m_pNotice = nullptr;
    shortcut::Shortcut m_key;
    std::wstring m_folder;
    Stage m_stage = Stage::kIdle;
    // The capture the window's messages are about; older ones are dropped.
    LPARAM m_serial = 0;
    // A press while busy was logged for this capture.
    bool m_bNotedBusy = false;
    std::shared_ptr<Inbox> m_inbox;
    std::thread m_writer;
    SYSTEMTIME m_pressedAt{};
    double m_pressedMs = 0;
    // The notice of the last picture saved, while it may show.
    std::wstring m_savedNotice;
};
