// The page's picture for the client against a fake DevTools peer: asked of
// Chromium's surface as a PNG, decoded from base64 to the file's bytes, one
// capture at a time, and every callback answered once, also when Chromium
// refuses, answers with something else, or the page goes away.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "browser_fixture.h"

namespace browser_test {
namespace {

// Eight bytes of PNG signature, then "IHDR": base64 of the bytes below.
const std::vector<uint8_t> kPngBytes = {0x89, 'P',  'N', 'G', '\r', '\n',
                                        0x1A, '\n', 'I', 'H', 'D',  'R'};
constexpr char kPngBase64[] = "iVBORw0KGgpJSERS";

class Answers : public CefScreenshotCallback {
public:
    void OnScreenshotCaptured(std::vector<uint8_t> png, const CefString& error) override {
        pngs.push_back(std::move(png));
        errors.push_back(error.ToString());
    }
    std::vector<std::vector<uint8_t>> pngs;
    std::vector<std::string> errors;
    IMPLEMENT_REFCOUNTING(Answers);
};

class ScreenshotTest : public BrowserTest {
protected:
    CefRefPtr<Answers> Capture() {
        CefRefPtr<Answers> answers = new Answers();
        browser_->CaptureScreenshot(answers);
        peer_.RunPosted();
        return answers;
    }
};

TEST_F(ScreenshotTest, TheSurfaceIsAskedForAsPngAndItsBytesReachTheCallback) {
    BringUpPage();
    CefRefPtr<Answers> answers = Capture();
    const auto sent = SentOnPage("Page.captureScreenshot");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params["format"], "png");
    EXPECT_EQ(sent[0].params["fromSurface"], true);
    EXPECT_EQ(sent[0].params["captureBeyondViewport"], false);
    EXPECT_FALSE(sent[0].params.contains("clip")) << "the whole visible area, not a part";
    EXPECT_TRUE(answers->pngs.empty()) << "answered before Chromium did";
    ASSERT_TRUE(peer_.Answer("Page.captureScreenshot", {{"data", kPngBase64}}));
    peer_.RunPosted();
    ASSERT_EQ(answers->pngs.size(), 1u);
    EXPECT_EQ(answers->pngs[0], kPngBytes);
    EXPECT_EQ(answers->errors[0], "");
}

// Whatever goes wrong, the callback hears once, with no bytes and a reason.
TEST_F(ScreenshotTest, EveryFailureAnswersOnceWithoutBytes) {
    const struct {
        const char* name;
        bool refuse;
        json result;
    } cases[] = {
        {"refused", true, json::object()},
        {"no data", false, json::object()},
        {"not base64", false, {{"data", "*** no base64 ***"}}},
        {"not a png", false, {{"data", "/9j/4AAQSkZJRg=="}}},  // a JPEG's first bytes
    };
    BringUpPage();
    for (const auto& c : cases) {
        CefRefPtr<Answers> answers = Capture();
        ASSERT_TRUE(c.refuse ? peer_.Fail("Page.captureScreenshot")
                             : peer_.Answer("Page.captureScreenshot", c.result))
            << c.name;
        peer_.RunPosted();
        ASSERT_EQ(answers->pngs.size(), 1u) << c.name;
        EXPECT_TRUE(answers->pngs[0].empty()) << c.name;
        EXPECT_NE(answers->errors[0], "") << c.name;
    }
}

// A held or mashed key asks again and again: Chromium gets one request, the
// others fail at once, and the next capture after the answer goes out.
TEST_F(ScreenshotTest, OneCaptureAtATime) {
    BringUpPage();
    CefRefPtr<Answers> first = Capture();
    std::vector<CefRefPtr<Answers>> mashed;
    for (int i = 0; i < 20; ++i) mashed.push_back(Capture());
    EXPECT_EQ(SentOnPage("Page.captureScreenshot").size(), 1u);
    for (const auto& m : mashed) {
        ASSERT_EQ(m->pngs.size(), 1u);
        EXPECT_TRUE(m->pngs[0].empty());
        EXPECT_NE(m->errors[0], "");
    }
    EXPECT_TRUE(first->pngs.empty());
    ASSERT_TRUE(peer_.Answer("Page.captureScreenshot", {{"data", kPngBase64}}));
    peer_.RunPosted();
    ASSERT_EQ(first->pngs.size(), 1u);
    EXPECT_EQ(first->pngs[0], kPngBytes);
    CefRefPtr<Answers> next = Capture();
    EXPECT_EQ(SentOnPage("Page.captureScreenshot").size(), 2u);
}

TEST_F(ScreenshotTest, APageThatGoesAwayFailsItsCaptureAndALateAnswerIsDropped) {
    BringUpPage();
    CefRefPtr<Answers> answers = Capture();
    RestartChromium();
    peer_.RunPosted();
    ASSERT_EQ(answers->pngs.size(), 1u);
    EXPECT_TRUE(answers->pngs[0].empty());
    EXPECT_NE(answers->errors[0], "");
    // The old session's answer, should it come after all, reaches nobody.
    ASSERT_TRUE(peer_.Answer("Page.captureScreenshot", {{"data", kPngBase64}}));
    peer_.RunPosted();
    EXPECT_EQ(answers->pngs.size(), 1u);
}

TEST_F(ScreenshotTest, ABrowserWithoutItsPageAnswersAtOnce) {
    CefRefPtr<Answers> answers = Capture();
    EXPECT_TRUE(peer_.Sent("Page.captureScreenshot").empty());
    ASSERT_EQ(answers->pngs.size(), 1u);
    EXPECT_TRUE(answers->pngs[0].empty());
    EXPECT_NE(answers->errors[0], "");
}

}  // namespace
}  // namespace browser_test
