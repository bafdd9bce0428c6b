// A page's ordinary features against a fake DevTools peer: its file inputs
// (the Windows dialog instead of Chromium's chooser, the files or the cancel
// the input gets, one chooser at a time), its own full screen (told to the
// client at a bounded rate, to the view when Chromium's frame goes, and
// taken out from the engine's own world) and the permissions it asks for (a
// bounded number of lines). Downloads: browser_downloads_test.cpp.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "browser_fixture.h"
#include "session/permission_watch.h"
#include "win32/log.h"

namespace browser_test {
namespace {

using engine::PageFullscreen;
using engine::view::FileDialogAnswer;

// The commands of the page session's set-up, by method and what tells them.
std::vector<FakePeer::Command> WithParam(const std::vector<FakePeer::Command>& sent,
                                         const char* key, const json& value) {
    std::vector<FakePeer::Command> out;
    for (const auto& c : sent) {
        // A command without the key compares as JSON null, so it is left out unless `value` is
        // null too.
        if (c.params.value(key, json()) == value) out.push_back(c);
    }
    return out;
}

class FeaturesTest : public BrowserTest {};

TEST_F(FeaturesTest, TheSessionSetUpTakesChromiumsChooserAndWatchesFullScreenFromItsOwnWorld) {
    // Bringing the page up sends the whole set-up under the session id S1, so SentOnPage can pick
    // it out afterwards without feeding any event.
    BringUpPage();
    const auto intercept = SentOnPage("Page.setInterceptFileChooserDialog");
    // A fatal check, because the next line indexes the list and an empty one must end the test
    // there.
    ASSERT_EQ(intercept.size(), 1u);
    EXPECT_EQ(intercept[0].params["enabled"], true);
    // The full-screen binding exists in the engine's world alone.
    const auto bindings =
        WithParam(SentOnPage("Runtime.addBinding"), "name", engine::kFullscreenBindingName);
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].params["executionContextName"], engine::kFullscreenWorldName);
    // Several scripts are registered through this one method, so the world's name singles out the
    // full-screen one before its source is compared.
    const auto scripts = WithParam(SentOnPage("Page.addScriptToEvaluateOnNewDocument"), "worldName",
                                   engine::kFullscreenWorldName);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].params["source"], engine::FullscreenWatchScript());
    // The permission watch runs where the page's own calls are.
    EXPECT_EQ(
        WithParam(SentOnPage("Runtime.addBinding"), "name", engine::kPermissionBindingName).size(),
        1u);
    // The permission script is found by its whole source text instead of by a world name, and the
    // count of 1 also shows that it is not registered twice.
    EXPECT_EQ(WithParam(SentOnPage("Page.addScriptToEvaluateOnNewDocument"), "source",
                        engine::PermissionWatchScript())
                  .size(),
              1u);
}

// --- file inputs ------------------------------------------------------------

class FileChooserTest : public BrowserTest {
protected:
    // The page's input `node` asks for a chooser and Chromium describes it
    // with `attributes`.
    void Open(int node, const char* mode = "selectSingle",
              json attributes = json::array({"type", "file"})) {
        // The event carries the node's id but not its attributes. The browser has to ask for those
        // with DOM.describeNode, and the answer below is what lets a dialog open; if no such
        // command is waiting, the check fails.
        Feed("Page.fileChooserOpened",
             {{"frameId", "T1"}, {"mode", mode}, {"backendNodeId", node}});
        // `attributes` is a flat list of names and values in turn: "type", "file" is one
        // attribute, and "multiple", "" is one with an empty value.
        ASSERT_TRUE(peer_.Answer("DOM.describeNode", {{"node", {{"attributes", attributes}}}}));
    }
    // Plays the player's answer to the dialog at that index, counted from 0 in the order the
    // dialogs were opened. An empty list of paths stands for a cancel.
    void Choose(size_t dialog, std::vector<std::wstring> paths) {
        ASSERT_LT(dialog, peer_.file_dialogs.size());
        ASSERT_TRUE(peer_.file_dialogs[dialog]->on_answer) << "nobody waits for it";
        FileDialogAnswer answer;
        // This has to be read before the next line moves the paths away.
        answer.chosen = !paths.empty();
        answer.paths = std::move(paths);
        peer_.file_dialogs[dialog]->on_answer(answer);
    }
    // The cancel events given to inputs: DOM.resolveNode answered, then
    // the input's cancel function called on the object it gave.
    std::vector<int> CancelledNodes() {
        // This does more than look: it answers each DOM.resolveNode still waiting, which lets the
        // browser go on to call the cancel function. A second call therefore returns just the
        // nodes resolved since the first.
        std::vector<int> nodes;
        for (const auto& c : peer_.Sent("DOM.resolveNode")) {
            if (c.answered) continue;
            const int node = c.params["backendNodeId"];
            // The object id is made from the node, so node 5 gets "obj5" and a test can tell which
            // input the later call was made on.
            if (!peer_.Answer("DOM.resolveNode",
                              {{"object", {{"objectId", "obj" + std::to_string(node)}}}}))
                break;
            nodes.push_back(node);
        }
        // Checks each call made so far but not how many there were; a test that cares about the
        // number counts them itself.
        for (const auto& call : peer_.Sent("Runtime.callFunctionOn")) {
            EXPECT_EQ(call.params["functionDeclaration"], engine::kFileInputCancelFunction);
        }
        return nodes;
    }
};

TEST_F(FileChooserTest, TheChosenFilesReachTheInputAsChromiumReadsTheirPaths) {
    BringUpPage();
    // The frame has no parent, so this is the page's own address. It comes before the chooser
    // because the dialog's title takes its host, play.example, from it.
    Feed("Page.frameNavigated", {{"frame", {{"id", "T1"}, {"url", "https://play.example/game"}}}});
    Open(12, "selectMultiple",
         json::array({"type", "file", "accept", ".png, image/jpeg", "multiple", ""}));
    ASSERT_EQ(peer_.file_dialogs.size(), 1u);
    const auto& request = peer_.file_dialogs[0]->request;
    EXPECT_TRUE(request.multiple);
    EXPECT_EQ(request.title, L"play.example asks for files");
    ASSERT_EQ(request.filters.size(), 2u);
    // Both accept entries share one filter: .png gives *.png, and image/jpeg gives *.jpg and
    // *.jpeg. The second filter lets the player see all files.
    EXPECT_EQ(request.filters[0].patterns, L"*.png;*.jpg;*.jpeg");
    EXPECT_EQ(request.filters[1].patterns, L"*.*");
    EXPECT_TRUE(SentOnPage("DOM.setFileInputFiles").empty()) << "the page waits for the player";

    Choose(0, {L"C:\\users\\aria\\map.png", L"C:\\users\\aria\\hero.jpg"});
    const auto set = SentOnPage("DOM.setFileInputFiles");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].params["backendNodeId"], 12);
    EXPECT_EQ(set[0].params["files"],
              json::array({"/drive_c/users/aria/map.png", "/drive_c/users/aria/hero.jpg"}));
    EXPECT_TRUE(peer_.file_dialogs[0]->closed);
    // An input that was given files must not get a cancel event as well.
    EXPECT_TRUE(CancelledNodes().empty());
}

TEST_F(FileChooserTest, NothingChosenGivesTheInputItsCancel) {
    BringUpPage();
    Open(5);
    EXPECT_FALSE(peer_.file_dialogs[0]->request.multiple);
    Choose(0, {});
    EXPECT_TRUE(SentOnPage("DOM.setFileInputFiles").empty());
    // The braces make a list holding the number 5, not a list of five zeros. This call must come
    // before the two checks below, since the cancel function is called once DOM.resolveNode has
    // been answered.
    EXPECT_EQ(CancelledNodes(), std::vector<int>{5});
    EXPECT_EQ(peer_.Sent("Runtime.callFunctionOn").size(), 1u);
    EXPECT_EQ(peer_.Sent("Runtime.callFunctionOn")[0].params["objectId"], "obj5");
}

TEST_F(FileChooserTest, FilesChromiumCannotReachAreLeftOutAndNoneLeftIsACancel) {
    BringUpPage();
    Open(5);
    // One of the two paths can be reached, so the input still gets files: a list of one, with the
    // other path dropped and no cancel.
    Choose(0, {L"C:\\nowhere\\a.txt", L"C:\\b.txt"});
    ASSERT_EQ(SentOnPage("DOM.setFileInputFiles").size(), 1u);
    EXPECT_EQ(SentOnPage("DOM.setFileInputFiles")[0].params["files"],
              json::array({"/drive_c/b.txt"}));
    Open(6);
    // The index is 1 because the first dialog stays in the list after it closes. With its single
    // path dropped nothing is left, so the count of DOM.setFileInputFiles stays at 1 and node 6 is
    // cancelled.
    Choose(1, {L"C:\\nowhere\\a.txt"});
    EXPECT_EQ(SentOnPage("DOM.setFileInputFiles").size(), 1u);
    EXPECT_EQ(CancelledNodes(), std::vector<int>{6});
}

TEST_F(FileChooserTest, APageAskingAgainWhileOneIsOpenGetsNoSecondDialog) {
    BringUpPage();
    // Left unanswered on purpose, so that this dialog is still open while the requests below come
    // in.
    Open(5);
    // A page clicking its inputs in a loop, as fast as the player clicks.
    for (int node = 20; node < 30; ++node)
        Feed("Page.fileChooserOpened", {{"mode", "selectSingle"}, {"backendNodeId", node}});
    EXPECT_EQ(peer_.file_dialogs.size(), 1u);
    EXPECT_TRUE(peer_.Sent("DOM.describeNode").size() == 1u) << "not even described";
    // The ten are nodes 20 to 29. Node 5 is not among them, as its dialog still waits for the
    // player.
    EXPECT_EQ(CancelledNodes().size(), 10u) << "each is cancelled at once";
    // Once the player is done, the next one opens.
    Choose(0, {L"C:\\a.txt"});
    // Goes through Open again, which needs a DOM.describeNode to answer, so it also shows that the
    // chooser is taken up afresh.
    Open(31);
    EXPECT_EQ(peer_.file_dialogs.size(), 2u);
}

TEST_F(FileChooserTest, ADialogThatCannotShowCancelsAndALostPageGetsNoAnswer) {
    BringUpPage();
    // Makes the peer unable to show a dialog. The input must still hear a cancel, or the page
    // would wait for an answer that cannot come.
    peer_.dialogs_fail = true;
    Open(5);
    EXPECT_EQ(CancelledNodes(), std::vector<int>{5});
    peer_.dialogs_fail = false;

    Open(6);
    // The failed attempt left no entry in the list, so the dialog of node 6 is the first one.
    ASSERT_EQ(peer_.file_dialogs.size(), 1u);
    RestartChromium();
    EXPECT_TRUE(peer_.file_dialogs[0]->closed) << "its page is gone";
    Choose(0, {L"C:\\a.txt"});  // the player was quicker than the close
    // Looks at the commands of all sessions. The restart made S2 the current one, so SentOnPage
    // would miss a command sent by mistake to the lost page's S1.
    EXPECT_TRUE(peer_.Sent("DOM.setFileInputFiles").empty());
}

TEST_F(FileChooserTest, TheDialogHidesWithTheBrowser) {
    BringUpPage();
    browser_->WasHidden(true);
    // The change takes effect when the posted work runs, so without this the dialog would open
    // before the browser counts as hidden.
    peer_.RunPosted();
    Open(5);
    ASSERT_EQ(peer_.file_dialogs.size(), 1u);
    EXPECT_TRUE(peer_.file_dialogs[0]->hidden) << "hidden from the start";
    browser_->WasHidden(false);
    peer_.RunPosted();
    EXPECT_FALSE(peer_.file_dialogs[0]->hidden);
}

TEST_F(FileChooserTest, TheDialogIsModalToTheTopLevelWindowOfTheBrowsersView) {
    // SetUp has already made a browser whose view has no window. It is closed first so that Make
    // can build another around a real one.
    Close();
    HWND top = ::CreateWindowExW(0, L"STATIC", L"game", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    // The view is a child window, while the dialog's owner has to be a top-level one. The browser
    // must therefore climb from `view` to `top` to pass the check on the owner.
    HWND view = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 300, 200, top, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(view, nullptr);
    // A fresh record, so that what the first browser's view was told is not mixed with the
    // second's.
    view_ = std::make_shared<ViewRecord>();
    Make({}, view);
    BringUpPage();
    Open(5);
    ASSERT_EQ(peer_.file_dialogs.size(), 1u);
    EXPECT_EQ(peer_.file_dialogs[0]->owner, top);
    // The browser goes before its windows do: destroying `top` destroys the child `view` with it,
    // and the browser must not be left holding that handle.
    Close();
    ::DestroyWindow(top);
}

// --- the page's own full screen ------------------------------------------------

class FullScreenTest : public BrowserTest {
protected:
    // Speaks as the watch script does, through the binding. The payloads used are "in",
    // "frameless" (full screen with Chromium's frame gone) and "out".
    void Report(const char* state) {
        Feed("Runtime.bindingCalled", {{"name", engine::kFullscreenBindingName},
                                       {"payload", state},
                                       {"executionContextId", 40}});
    }
    // The default frame T1 is the id BringUpPage gives the first target, used here as the main
    // frame's id.
    void WorldMade(int id, const char* frame = "T1",
                   const char* name = engine::kFullscreenWorldName) {
        Feed("Runtime.executionContextCreated",
             {{"context", {{"id", id}, {"name", name}, {"auxData", {{"frameId", frame}}}}}});
    }
    std::vector<FakePeer::Command> Exits() const {
        return WithParam(SentOnPage("Runtime.evaluate"), "expression",
                         engine::kExitFullscreenExpression);
    }
};

TEST_F(FullScreenTest, TheClientHearsEachChangeAndTheViewWhetherChromiumsFrameWent) {
    BringUpPage();
    Report("in");
    EXPECT_EQ(client_->full_screen, std::vector<bool>{true});
    EXPECT_TRUE(view_->frameless.empty()) << "Chromium kept its frame";
    // For the client this is the same full screen as before, so the view alone is told.
    Report("frameless");
    EXPECT_EQ(client_->full_screen, std::vector<bool>{true}) << "no change for the client";
    EXPECT_EQ(view_->frameless, std::vector<bool>{true});
    Report("out");
    // The extra parentheses keep the macro from taking the comma in the braces as the start of
    // another argument.
    EXPECT_EQ(client_->full_screen, (std::vector<bool>{true, false}));
    EXPECT_EQ(view_->frameless, (std::vector<bool>{true, false}));
    // A payload that is none of the known states is ignored and must not count as leaving or
    // entering.
    Report("rubbish");
    EXPECT_EQ(client_->full_screen.size(), 2u);
}

TEST_F(FullScreenTest, APageTogglingFastIsToldAtABoundedRateEndingAsItIs) {
    BringUpPage();
    // Fifty changes, from "in" at 0 to "out" at 49, while the fake clock stands still, so they all
    // fall within one second.
    for (int i = 0; i < 50; ++i) Report(i % 2 ? "out" : "in");
    EXPECT_EQ(client_->full_screen.size(), size_t(PageFullscreen::kMaxChangesPerSecond));
    Report("in");  // as the page ends up
    peer_.Advance(1000);
    // One more than the limit. The changes told alternate from "in", so with an even limit the
    // last one told in the burst is "out" and the final "in" is a change still owed.
    ASSERT_EQ(client_->full_screen.size(), size_t(PageFullscreen::kMaxChangesPerSecond) + 1);
    EXPECT_TRUE(client_->full_screen.back());
    // No backlog follows: the changes skipped in the burst are dropped, and just the state the
    // page ended in was told.
    peer_.Advance(5000);
    EXPECT_EQ(client_->full_screen.size(), size_t(PageFullscreen::kMaxChangesPerSecond) + 1);
    // Quiet again: the next change is told at once.
    Report("out");
    EXPECT_EQ(client_->full_screen.back(), false);
}

TEST_F(FullScreenTest, ANewDocumentOrAPageLostIsOutOfFullScreen) {
    BringUpPage();
    Report("frameless");
    // The new document never reports "out" itself, so the navigation of the main frame has to
    // stand for it, for both the client and the view.
    Feed("Page.frameNavigated", {{"frame", {{"id", "T1"}, {"url", "https://play.example/next"}}}});
    EXPECT_EQ(client_->full_screen, (std::vector<bool>{true, false}));
    EXPECT_EQ(view_->frameless, (std::vector<bool>{true, false}));
    // A sub-frame's navigation is none of it.
    Report("in");
    // The parentId marks this frame as a sub-frame, so the page stays in full screen.
    Feed("Page.frameNavigated",
         {{"frame", {{"id", "F2"}, {"parentId", "T1"}, {"url", "https://ads.example/"}}}});
    EXPECT_EQ(client_->full_screen.back(), true);
    // Three changes have been told by now. Letting the second pass keeps the rate limit from
    // holding back the one the restart brings.
    peer_.Advance(1000);
    RestartChromium();
    EXPECT_EQ(client_->full_screen.back(), false);
}

TEST_F(FullScreenTest, TheClientTakesThePageOutFromTheEnginesOwnWorld) {
    BringUpPage();
    browser_->ExitFullscreen(true);
    peer_.RunPosted();
    EXPECT_TRUE(Exits().empty()) << "not in full screen: nothing to do";

    WorldMade(7, "F2");                     // a sub-frame's
    WorldMade(8, "T1", "some page world");  // not the engine's
    // Of the three worlds this one alone has both the main frame and the engine's name, so 9 is
    // the context expected below.
    WorldMade(9);                           // the main frame's
    Report("in");
    browser_->ExitFullscreen(true);
    peer_.RunPosted();
    ASSERT_EQ(Exits().size(), 1u);
    EXPECT_EQ(Exits()[0].params["contextId"], 9);

    // Its world gone (a new document on the way), the page's own is used.
    Feed("Runtime.executionContextDestroyed", {{"executionContextId", 9}});
    // The page has not reported "out", so it still counts as in full screen and a second exit is
    // sent.
    browser_->ExitFullscreen(true);
    peer_.RunPosted();
    ASSERT_EQ(Exits().size(), 2u);
    EXPECT_FALSE(Exits()[1].params.contains("contextId"));
    // Makes a world known again, so that the clearing of all contexts has something to forget;
    // otherwise the last check would hold without it.
    WorldMade(11);
    Feed("Runtime.executionContextsCleared", json::object());
    browser_->ExitFullscreen(true);
    peer_.RunPosted();
    EXPECT_FALSE(Exits()[2].params.contains("contextId"));
}

// --- permissions ------------------------------------------------------------

TEST(PermissionWatchTest, EachRequestIsALineUntilTheMinutesLinesAreUsedUp) {
    // No browser is needed here: the watch is asked directly, and the peer supplies the clock that
    // Advance moves.
    FakePeer peer;
    engine::PageSession session(peer, nullptr, nullptr);
    engine::PermissionWatch watch(session);
    const std::string page = "https://play.example/game";
    EXPECT_EQ(watch.OnReported("geolocation", page),
              "permission denied without asking: geolocation, asked by https://play.example/game");
    // A name that is not known is replaced by a fixed phrase, so text made up by the page does not
    // reach the log through it.
    EXPECT_EQ(watch.OnReported("no such thing", page),
              "permission denied without asking: another permission, asked by "
              "https://play.example/game");
    // What the page's address holds is written plainly on one line.
    EXPECT_EQ(watch.OnReported("MIDI", "https://x.example/\r\nfake line"),
              "permission denied without asking: MIDI, asked by https://x.example/??fake line");
    // Starts at 3 because three lines are used up above, and so ends with exactly the minute's
    // limit written.
    for (int i = 3; i < engine::PermissionWatch::kMaxLinesPerMinute; ++i)
        EXPECT_FALSE(watch.OnReported("camera", page).empty());
    // The first request over the limit gives this one closing line; those after it give an empty
    // string, meaning nothing to log.
    EXPECT_EQ(watch.OnReported("camera", page),
              "more permission requests of https://play.example/game: denied, not logged for a "
              "minute");
    for (int i = 0; i < 100; ++i) EXPECT_EQ(watch.OnReported("camera", page), "");
    // A full minute on the fake clock opens a new allowance.
    peer.Advance(60000);
    EXPECT_FALSE(watch.OnReported("camera", page).empty());
    EXPECT_EQ(engine::PermissionName("clipboard read"), "clipboard read");
    // Names are matched exactly, capitals included.
    EXPECT_EQ(engine::PermissionName("Clipboard Read"), "another permission");
}

}  // namespace
}  // namespace browser_test
