// How often a page's dialogs come, and whether the player has stopped them:
// a page that opens dialogs in a loop must not hold the player. From the
// second dialog within a few seconds of the one before on, the dialog offers
// to stop the page's further dialogs; once the player chose that, every
// later dialog of the same document is answered at once, as dismissed, until
// the page's main frame holds a new document. Pure: the caller gives the
// time, so all of it is unit-tested.
#pragma once

#include <windows.h>

#include "view/script_dialog.h"

namespace engine {

// A page dialog that comes this soon after the one before offers the choice.
inline constexpr ULONGLONG kDialogRepeatMs = 5000;
// Answered at once more often than this in a second, a page is doing
// nothing but open dialogs (a loop that never yields): its script is ended.
inline constexpr int kAnsweredAtOnceBurst = 10;
// While it goes on, its script is ended again this often at most.
inline constexpr ULONGLONG kEndScriptEveryMs = 1000;

class DialogFlood {
public:
    enum class Verdict {
        kShow,              // to the player
        kShowOfferingStop,  // to the player, with the choice to stop them
        kAnswerAtOnce,      // stopped by the player: answered, never shown
    };
    Verdict OnOpening(ULONGLONG now);
    // The dialog is over (answered, or closed by Chromium): the time counts
    // for the next one, and the player's choice to stop the page's dialogs.
    void OnEnded(ULONGLONG now, bool stop_dialogs);
    // A new document in the main frame: its dialogs are its own.
    void OnNewDocument();

    bool stopped() const { return stopped_; }
    // After a kAnswerAtOnce: whether the page keeps its main thread busy
    // with nothing but dialogs (more than kAnsweredAtOnceBurst within a
    // second), at most once every kEndScriptEveryMs.
    bool ShouldEndScript(ULONGLONG now);
    // Dialogs answered at once in this document.
    int answered_at_once() const { return answered_at_once_; }

private:
    bool has_ended_ = false;
    ULONGLONG last_end_ = 0;  // of this browser's last dialog, any document
    bool stopped_ = false;
    int answered_at_once_ = 0;
    ULONGLONG burst_start_ = 0;
    int burst_ = 0;
    bool has_ended_script_ = false;
    ULONGLONG script_ended_at_ = 0;
};

// What Chromium is told for a dialog answered at once: an alert taken note
// of; a question declined; the question before leaving answered "leave", so
// that a page flooding with it never keeps the player in it.
bool AcceptsAtOnce(view::ScriptDialogRequest::Kind kind);

}  // namespace engine
