// The seam between a browser's DevTools page session and its window.
//
// The session side (browser objects, targets, navigation control) owns a
// BrowserView and feeds it the page's events; the view side owns the child
// window: it paints screencast frames, keeps the page's viewport equal to
// its own size and turns window input into DevTools input commands.
// Everything here runs on the engine's UI thread.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/cef_types.h"

namespace engine {

// What the view asks of the session side.
class ViewCommands {
public:
    // Sends a DevTools command on the page's session (fire and forget).
    // Ignored while no page is attached.
    virtual void SendToPage(const std::string& method, nlohmann::json params) = 0;
    // The same, with a reply callback run on the engine thread; `error` is
    // null on success.
    virtual void SendToPageWithReply(
        const std::string& method, nlohmann::json params,
        std::function<void(const nlohmann::json& result, const nlohmann::json* error)> reply) = 0;
    // The view's window received WM_DESTROY (its parent went away or it was
    // closed). Called once.
    virtual void OnViewDestroyed() = 0;
    // The view handed the page a real press of a mouse button or a key
    // (IsActivationInput, input.h): the player's activation of the page,
    // which lets it open one window.
    virtual void OnPlayerActivation() = 0;

protected:
    ~ViewCommands() = default;
};

// The page's own window shown inside the view (the native frame path,
// native/frame_path.h), as the engine side provides it. View thread only.
class NativeSurface {
public:
    virtual ~NativeSurface() = default;
    // What shows in the page's place wherever the page has not drawn yet
    // (before its first frame, where its window grows): the view's own
    // background. Given before the first Place.
    virtual void SetBackground(COLORREF colour) = 0;
    // Where `view` is now inside its top-level window and whether it can be
    // seen; called on every change. The page's window follows.
    virtual void Place(HWND view, bool visible) = 0;
    // Takes the page's window out of the view's top-level before that goes.
    virtual void Release() = 0;
    // Chromium shows no frame around the page (tab strip, tool bar): it
    // drops it when its window goes full screen with the page (where no
    // window manager keeps it from doing so), and nothing is to be clipped
    // away meanwhile. The next Place applies it.
    virtual void SetFrameless(bool frameless) = 0;
};

enum class SurfaceState {
    kEmbedded,  // the page draws into the view itself
    kFailed,    // not possible for this page: paint its screencast instead
};

class BrowserView {
public:
    // Creates the child window described by `info` (parent, rectangle,
    // style, name). Returns null when the window cannot be made.
    static std::unique_ptr<BrowserView> Create(const CefWindowInfo& info, ViewCommands* commands);
    virtual ~BrowserView() = default;

    virtual HWND GetHWND() const = 0;
    // A page session is attached (first time or after a restart): set the
    // viewport to the window's size, start the screencast.
    virtual void OnPageAttached() = 0;
    // Every event of the page's session (Page.screencastFrame,
    // Page.screencastVisibilityChanged, ...). The view acts on the ones it knows.
    virtual void OnPageEvent(const std::string& method, const nlohmann::json& params) = 0;
    // The page is gone (Chromium died or not available): stop using the session.
    virtual void OnPageLost() = 0;
    // Paints a short plain notice instead of page content; empty text clears it.
    virtual void ShowNotice(const std::wstring& text) = 0;
    // Stops (true) or resumes (false) the screencast, e.g. while the window is hidden.
    virtual void SetHidden(bool hidden) = 0;

    // The native frame path: the page will come as a window of its own, so
    // no screencast and no emulated viewport until the surface fails.
    virtual void ExpectNativeSurface() = 0;
    virtual void SetNativeSurface(std::unique_ptr<NativeSurface> surface) = 0;
    virtual void OnSurfaceState(SurfaceState state) = 0;
    // Chromium's frame around the page went with the page's own full screen
    // (true), or came back (false); the page's surface follows.
    virtual void SetFrameless(bool frameless) = 0;
};

}  // namespace engine
