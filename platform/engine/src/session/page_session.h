// What the parts of one browser share: the way out to the engine, the page
// target and session attached now, and the client they report to. The
// browser (browser_impl.cpp) moves it through its life; its parts read it
// and send through it. Engine thread only.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/cef_browser.h"
#include "engine/cef_client.h"
#include "session/browser_engine.h"

namespace engine {

class PageSession {
public:
    PageSession(BrowserEngine& engine, CefBrowser* browser, CefRefPtr<CefClient> client)
        : engine_(engine), browser_(browser), client_(std::move(client)) {}
    PageSession(const PageSession&) = delete;
    PageSession& operator=(const PageSession&) = delete;

    BrowserEngine& engine() const { return engine_; }
    // The browser the client's callbacks name. A part's reply keeps one,
    // and with it the part, which the browser owns.
    CefRefPtr<CefBrowser> browser() const { return browser_; }
    // The client while the browser is open; null once it has closed.
    const CefRefPtr<CefClient>& client() const { return client_; }

    const std::string& target_id() const { return target_id_; }
    const std::string& session_id() const { return session_id_; }
    // Every command of the session set-up is answered: the page is there.
    bool attached() const { return attached_; }
    bool closed() const { return closed_; }

    // A command on the page's session; `reply` as BrowserEngine::Send.
    void Send(const std::string& method, nlohmann::json params, ReplyFn reply = {}) const {
        engine_.Send(method, std::move(params), session_id_, std::move(reply));
    }
    // A command on the browser session (targets, windows).
    void SendToBrowser(const std::string& method, nlohmann::json params, ReplyFn reply = {}) const {
        engine_.Send(method, std::move(params), std::string(), std::move(reply));
    }

    // The browser's life.
    void SetTarget(std::string target) { target_id_ = std::move(target); }
    void SetSession(std::string session) { session_id_ = std::move(session); }
    void SetAttached(bool attached) { attached_ = attached; }
    // The page is gone: no target, no session.
    void Lose() {
        attached_ = false;
        target_id_.clear();
        session_id_.clear();
    }
    void MarkClosed() { closed_ = true; }
    // The browser no longer keeps its client.
    void DropClient() { client_ = nullptr; }

private:
    BrowserEngine& engine_;
    CefBrowser* const browser_;
    CefRefPtr<CefClient> client_;
    std::string target_id_, session_id_;
    bool attached_ = false;
    bool closed_ = false;
};

}  // namespace engine
