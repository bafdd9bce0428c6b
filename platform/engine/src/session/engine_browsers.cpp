// The browsers as the engine keeps them: made with their window, told of
// Chromium, found by their page session and target for its events, and
// what the engine opens for them beside their views (their pages' own
// windows on the native path, their pages' dialogs, context menus and file
// dialogs).
#include "base/engine_log.h"
#include "native/windows_surface.h"
#include "native/xembed_surface.h"
#include "session/browser_impl.h"
#include "session/engine_core.h"
#include "win32/log.h"
#include "win32/wine.h"

namespace engine {

namespace {

// The view's dialog as the browser keeps it.
class ScriptDialogShown final : public ShownDialog {
public:
    explicit ScriptDialogShown(std::unique_ptr<view::ScriptDialog> dialog)
        : dialog_(std::move(dialog)) {}
    void SetHidden(bool hidden) override { dialog_->SetHidden(hidden); }

private:
    std::unique_ptr<view::ScriptDialog> dialog_;
};

// The view's menu as the browser keeps it.
class ContextMenuShown final : public ShownMenu {
public:
    explicit ContextMenuShown(std::unique_ptr<view::ContextMenu> menu) : menu_(std::move(menu)) {}

private:
    std::unique_ptr<view::ContextMenu> menu_;
};

class FileDialogShown final : public ShownDialog {
public:
    explicit FileDialogShown(std::unique_ptr<view::FileDialog> dialog)
        : dialog_(std::move(dialog)) {}
    void SetHidden(bool hidden) override { dialog_->SetHidden(hidden); }

private:
    std::unique_ptr<view::FileDialog> dialog_;
};

}  // namespace

void Engine::CreateBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                           const std::wstring& url, const CefBrowserSettings& settings) {
    if (state_ == ChromiumState::kStopped) return;
    CefRefPtr<BrowserImpl> browser =
        new BrowserImpl(*this, next_browser_id_++, client, settings, url);
    if (!browser->UseView(BrowserView::Create(info, browser.get()))) {
        Log(L"cannot create the browser window");
        return;
    }
    browsers_.push_back(browser);
    browser->NotifyCreated();
    if (state_ == ChromiumState::kReady) {
        browser->Attach();
    } else if (state_ == ChromiumState::kUnavailable) {
        browser->OnChromiumLost(true);
    }
}

void Engine::RegisterSession(const std::string& session, BrowserImpl* browser) {
    sessions_[session] = browser;
}

void Engine::RegisterTarget(const std::string& target, BrowserImpl* browser) {
    targets_[target] = browser;
}

void Engine::Unregister(BrowserImpl* browser) {
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        it = it->second == browser ? sessions_.erase(it) : std::next(it);
    }
    for (auto it = targets_.begin(); it != targets_.end();) {
        it = it->second == browser ? targets_.erase(it) : std::next(it);
    }
}

void Engine::RemoveBrowser(BrowserImpl* browser) {
    Unregister(browser);
    ForgetDownloadsOf(browser);
    for (auto it = browsers_.begin(); it != browsers_.end(); ++it) {
        if (it->get() == browser) {
            browsers_.erase(it);
            return;
        }
    }
}

std::unique_ptr<NativeSurface> Engine::MakeNativeSurface(
    const std::string& token, SIZE size, const FrameInsets& insets,
    std::function<void(SurfaceState)> on_state) {
    // Chromium's X windows are at the scale it was started at: the helper
    // matches and places them in their pixels. On Windows Chromium follows
    // the monitor itself, and the sizes are taken as they are.
    if (win32::RunningUnderWine())
        return std::make_unique<XEmbedSurface>(xembed_, token, PageWindowPixels(size, options_.dpi),
                                               InsetsToPixels(insets, options_.dpi),
                                               std::move(on_state));
    const DWORD chromium = link_ ? link_->ChromiumProcessId() : 0;
    return std::make_unique<WindowsSurface>(size, insets, chromium, std::move(on_state));
}

std::unique_ptr<ShownDialog> Engine::ShowDialog(HWND owner, view::ScriptDialogRequest request,
                                                DialogAnswerFn on_answer) {
    std::unique_ptr<view::ScriptDialog> dialog =
        view::ScriptDialog::Show(owner, std::move(request), std::move(on_answer));
    if (!dialog) return nullptr;
    return std::make_unique<ScriptDialogShown>(std::move(dialog));
}

void Engine::CoverPageWindow(const std::string& token, bool covered, std::function<void()> done) {
    if (path_ == FramePath::kNative && win32::RunningUnderWine()) {
        xembed_.Cover(token, covered, std::move(done));
    } else if (done) {
        // Nothing of Chromium's own shows on this path.
        Post(std::move(done));
    }
}

std::unique_ptr<ShownMenu> Engine::ShowContextMenu(HWND owner, POINT at,
                                                   std::vector<view::MenuItem> items,
                                                   MenuChoiceFn on_choice) {
    std::unique_ptr<view::ContextMenu> menu =
        view::ContextMenu::Show(owner, at, std::move(items), std::move(on_choice));
    if (!menu) return nullptr;
    return std::make_unique<ContextMenuShown>(std::move(menu));
}

std::unique_ptr<ShownDialog> Engine::ShowFileDialog(HWND owner, view::FileDialogRequest request,
                                                    FileAnswerFn on_answer) {
    std::unique_ptr<view::FileDialog> dialog =
        view::FileDialog::Show(owner, std::move(request), std::move(on_answer));
    if (!dialog) return nullptr;
    return std::make_unique<FileDialogShown>(std::move(dialog));
}

}  // namespace engine
