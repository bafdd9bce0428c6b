// The game window's place kept between runs: its last windowed rectangle,
// followed on every move and size; the place it takes when it opens (the one
// kept in the settings, or centred on the work area); and the place written
// back when it closes. The arithmetic is placement.h's.
#pragma once

#include <windows.h>

#include <optional>

#include "ui/settings.h"

// How the game window shows now, as far as its place is concerned.
struct GameWindowState {
    bool fullScreen = false;
    bool bossHidden = false;
    // In full screen: whether the window was maximised when it entered it.
    bool maximizedBeforeFullScreen = false;
};

class GamePlacementMemory {
public:
    // The window's timer that maximises a window kept maximised, under Wine.
    static constexpr UINT_PTR kMaximizeKeptTimer = 3;

    GamePlacementMemory() = default;
    GamePlacementMemory(const GamePlacementMemory&) = delete;
    GamePlacementMemory& operator=(const GamePlacementMemory&) = delete;

    // Places and shows `hwnd` as it opens: where `store` kept it when that
    // still fits a monitor's work area, else centred. Its place is kept in
    // `store` from then on (null: the defaults, and nothing is kept). The
    // window lays itself out afterwards.
    void PlaceAtStart(HWND hwnd, settings::Store* store);

    // On every move and size: the rectangle is kept while the window is
    // windowed (shown, neither minimised, maximised nor full screen).
    void Remember(const GameWindowState& state);

    // kMaximizeKeptTimer has fired.
    void OnMaximizeKeptTimer(const GameWindowState& state);

    // As the window goes: its place into the settings file.
    void Save(const GameWindowState& state);

private:
    bool Restore(const settings::GamePlacement& saved);
    void ShowCentered();

    HWND m_hWnd = nullptr;
    settings::Store* m_pSettings = nullptr;
    // The last windowed rectangle, in screen coordinates: what is kept
    // between runs.
    std::optional<RECT> m_rcNormal;
};
