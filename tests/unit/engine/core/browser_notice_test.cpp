// The notice a browser shows without Chromium tells the player what is
// missing on the system the client runs on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/browser_notice.h"

using engine::ChromiumUnavailableNotice;

namespace {

struct NoticeCase {
    // Labels failures; `under_wine` is what picks the notice.
    const char* system;
    bool under_wine;
    std::vector<std::wstring> named;
    std::vector<std::wstring> not_named;
};

}  // namespace

TEST(BrowserNotice, NamesWhatToInstallOnTheSystemItRunsOn) {
    // The browsers named on one system are the ones forbidden on the other, so a notice that
    // ignored the flag, or listed all three browsers, would fail at least one case.
    const NoticeCase cases[] = {
        {"Windows", false, {L"Microsoft Edge", L"Google Chrome", L"Install"}, {L"Chromium"}},
        {"Wine", true, {L"Chromium"}, {L"Microsoft Edge", L"Google Chrome"}},
    };
    for (const NoticeCase& c : cases) {
        const std::string context = c.system;
        const std::wstring notice = ChromiumUnavailableNotice(c.under_wine);
        // Words are searched for case-sensitively, and narrowed character by character for the
        // failure text, which works because they are plain ASCII.
        for (const std::wstring& word : c.named)
            EXPECT_NE(notice.find(word), std::wstring::npos)
                << context << ": " << std::string(word.begin(), word.end());
        for (const std::wstring& word : c.not_named)
            EXPECT_EQ(notice.find(word), std::wstring::npos)
                << context << ": " << std::string(word.begin(), word.end());
    }
}
