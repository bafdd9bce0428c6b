// The dialogs a browser's page opens (alert, confirm, prompt, the question
// before leaving): each shown to the player over the browser's top-level
// window, its answer sent back to Chromium, which holds the page until
// then. A page has one dialog at a time. Engine thread only.
//
// The limits a page meets here: a page that keeps asking is offered to be
// stopped, and then answered at once (DialogFlood); a dialog that cannot be
// shown is answered, dismissed. On the native path Chromium draws a dialog
// card of its own into the page's window: the page's window is covered with
// a still copy of itself before the client's dialog shows, and uncovered
// once Chromium has closed its card, so the player sees only the client's.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "session/dialog_flood.h"
#include "session/page_session.h"

namespace engine {

// How long the dialog waits for the page's window to be covered before it
// shows anyway; and how long after Chromium closed its card the cover stays
// (the card fades out over some 150 ms, and a dialog the page opens right
// after keeps the cover).
inline constexpr DWORD kCoverWaitMs = 300;
inline constexpr DWORD kUncoverAfterMs = 400;

class PageDialogs {
public:
    // `page_window` names the page's own window on the native path (empty
    // when there is none to cover).
    PageDialogs(PageSession& session, std::function<std::string()> page_window)
        : session_(session), page_window_(std::move(page_window)) {}
    PageDialogs(const PageDialogs&) = delete;
    PageDialogs& operator=(const PageDialogs&) = delete;

    // Page.javascriptDialogOpening: shown modal to `owner`, kept out of
    // sight while the browser is hidden.
    void Open(const nlohmann::json& params, HWND owner, bool hidden);
    // Chromium closed it (Page.javascriptDialogClosed), or the page is gone:
    // no answer is sent, and one on its way is dropped.
    void Close();
    // The main frame holds a new document: the player's choice to stop the
    // page's dialogs was for the one before.
    void OnNewDocument() { flood_.OnNewDocument(); }
    void SetHidden(bool hidden);
    bool IsOpen() const { return dialog_ != nullptr; }
    const DialogFlood& flood() const { return flood_; }

private:
    void AnswerAtOnce(const view::ScriptDialogRequest& request);
    void Dismiss(const std::string& session, const char* why);
    void OnAnswer(int serial, const std::string& session, bool prompt,
                  const view::ScriptDialogAnswer& answer);
    // The cover over the page's window, on the native path.
    void Cover(int serial);
    void OnCovered(int serial);
    void UncoverLater();
    void ShowIfReady();

    PageSession& session_;
    std::function<std::string()> page_window_;
    DialogFlood flood_;
    std::unique_ptr<ShownDialog> dialog_;  // the page's open dialog
    int serial_ = 0;                       // of the newest one
    int open_serial_ = 0;                  // of the one open now; 0: none
    bool hidden_ = false;                  // the browser is hidden
    bool waiting_cover_ = false;           // the open one waits for its cover
    bool pending_ = false;                 // a dialog Chromium has not closed yet
    std::string covered_;                  // the page window covered now
    ULONGLONG cover_asked_at_ = 0;
    int uncover_serial_ = 0;  // of the uncover asked last
};

}  // namespace engine
