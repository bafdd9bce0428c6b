// A page's downloads against a fake DevTools peer and real files in a
// folder of the test's own: what the client hears, where a file ends up
// (moved from Chromium's staging folder into the Downloads folder under the
// page's name made safe, never over a file already there), and what the
// engine refuses (programs, floods, too many at once, too big), a refused
// file that completes all the same removed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "session/download_files.h"
#include "win32/text.h"

namespace browser_test {
namespace {

using engine::PageDownloads;

// GetTempPathW gives a path that ends in a backslash, so the name can follow directly. The process
// id keeps test programs that run side by side out of each other's folders.
std::wstring TempFolder(const wchar_t* name) {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + name + std::to_wstring(::GetCurrentProcessId());
}

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Names only, without the folder. A folder that is missing gives the same empty list as one with
// no files.
std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW found;
    HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return out;
    // FindFirstFileW has already filled in the first entry, so the body runs once before the next
    // one is asked for.
    do {
        // This also leaves out the "." and ".." entries.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(found.cFileName);
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    return out;
}

// RemoveDirectoryW takes only an empty folder, so the files go first. Folders inside it are not
// emptied, and a folder that is not there does no harm.
void RemoveFolder(const std::wstring& folder) {
    for (const std::wstring& f : FilesIn(folder)) ::DeleteFileW((folder + L"\\" + f).c_str());
    ::RemoveDirectoryW(folder.c_str());
}

class DownloadsTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // The folder names are the same for all tests of one process, and CreateDirectoryW fails
        // on a folder that exists, so anything left over goes first.
        RemoveFolder(staging_);
        RemoveFolder(downloads_);
        ASSERT_TRUE(::CreateDirectoryW(staging_.c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryW(downloads_.c_str(), nullptr));
        peer_.downloads_folder = downloads_;
    }
    void TearDown() override {
        // The browser is taken down first, so that it is done with the folders before they are
        // removed.
        BrowserTest::TearDown();
        RemoveFolder(staging_);
        RemoveFolder(downloads_);
    }

    // Hands the event straight to the browser. The name goes into the address as well as the
    // suggested name, so a test can tell from the address which download the client was asked
    // about.
    void Begin(const std::string& guid, const std::string& name) {
        browser_->OnDownloadWillBegin({{"frameId", "T1"},
                                       {"guid", guid},
                                       {"url", "https://play.example/get/" + name},
                                       {"suggestedFilename", name}});
    }
    // Returns what the browser says: true while it still follows this download, false once it is
    // done, stopped or unknown. A total of -1 stands for a size not known, and a path is sent only
    // when one is given.
    bool Progress(const std::string& guid, const char* state, double received, double total,
                  const std::string& path = "") {
        json p = {
            {"guid", guid}, {"state", state}, {"receivedBytes", received}, {"totalBytes", total}};
        if (!path.empty()) p["filePath"] = path;
        return browser_->OnDownloadProgress(p);
    }
    // Chromium's file of a download, as it saves it (named after its guid),
    // and its path as Chromium tells it.
    std::string Staged(const std::string& guid, const char* content = "64 bytes") {
        // The stream below is gone at the end of its statement, so the file is written and closed
        // before its path is handed on and the engine moves it.
        const std::wstring file = staging_ + L"\\" + win32::Widen(guid);
        { std::ofstream(file.c_str()) << content; }
        return peer_.ChromiumFilePath(file);
    }
    // Puts the file in place first and then reports it complete, in the order Chromium would. The
    // 8 bytes told are the length of the default text, and they stay 8 for any other content.
    bool Completes(const std::string& guid, const char* content = "64 bytes") {
        return Progress(guid, "completed", 8, 8, Staged(guid, content));
    }
    // The ids of the cancelled downloads, in the order in which the cancels were sent.
    std::vector<std::string> Cancelled() const {
        std::vector<std::string> out;
        for (const auto& c : peer_.Sent("Browser.cancelDownload")) out.push_back(c.params["guid"]);
        return out;
    }
    // A file that is missing reads as empty, so a comparison with its expected text fails.
    std::string Read(const std::wstring& path) const {
        std::ifstream in(path.c_str());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    const std::wstring staging_ = TempFolder(L"tessarind-staging-test");
    const std::wstring downloads_ = TempFolder(L"tessarind-downloads-test");
};

TEST_F(DownloadsTest, ADownloadIsToldAtItsStartAndItsEndInTheDownloadsFolderUnderThePagesName) {
    BringUpPage();
    EXPECT_TRUE(browser_->HasFrame("T1"));
    EXPECT_FALSE(browser_->HasFrame("elsewhere"));
    Begin("g1", "report.txt");
    // The client is asked once, by the download's address, before it hears that the download
    // began.
    ASSERT_EQ(client_->download_asks,
              std::vector<std::string>{"https://play.example/get/report.txt"});
    ASSERT_EQ(client_->downloads.size(), 1u);
    EXPECT_TRUE(client_->downloads[0].in_progress);
    EXPECT_EQ(client_->downloads[0].suggested, "report.txt");
    EXPECT_TRUE(Progress("g1", "inProgress", 10, 64)) << "still the browser's";
    EXPECT_EQ(client_->downloads.size(), 1u) << "no report for each step";
    // False, because the browser lets go of the download with its last report.
    EXPECT_FALSE(Completes("g1", "the report"));
    ASSERT_EQ(client_->downloads.size(), 2u);
    const DownloadCall& done = client_->downloads[1];
    EXPECT_TRUE(done.complete);
    EXPECT_FALSE(done.canceled);
    EXPECT_EQ(done.path, downloads_ + L"\\report.txt");
    EXPECT_EQ(Read(done.path), "the report");
    EXPECT_TRUE(FilesIn(staging_).empty()) << "moved, not copied";
    // The same id in both reports is what lets the client match the end to the start.
    EXPECT_EQ(done.id, client_->downloads[0].id);
    EXPECT_TRUE(Cancelled().empty());
    EXPECT_FALSE(Progress("g1", "completed", 64, 64)) << "a download once done is no more";
}

TEST_F(DownloadsTest, AFileOfTheSameNameIsKeptAndTheNewOneNumbered) {
    { std::ofstream((downloads_ + L"\\notes.txt").c_str()) << "the player's own"; }
    BringUpPage();
    Begin("g1", "notes.txt");
    Completes("g1", "first");
    // The folder in front is dropped, which leaves notes.txt again. That name and "notes (1).txt"
    // are both taken by now, so the file becomes "notes (2).txt".
    Begin("g2", "sub/notes.txt");
    Completes("g2", "second");
    EXPECT_EQ(Read(downloads_ + L"\\notes.txt"), "the player's own");
    EXPECT_EQ(Read(downloads_ + L"\\notes (1).txt"), "first");
    EXPECT_EQ(Read(downloads_ + L"\\notes (2).txt"), "second");
    // Each download makes two reports, its start and its end, so the last entry is the end of the
    // second one.
    ASSERT_EQ(client_->downloads.size(), 4u);
    EXPECT_EQ(client_->downloads[3].path, downloads_ + L"\\notes (2).txt");
}

TEST_F(DownloadsTest, WithoutADownloadsFolderNothingIsKeptAndTheClientHearsACancel) {
    // With nowhere to move the finished file, the engine must delete it from the staging folder
    // and tell the client of a cancel rather than a completion.
    peer_.downloads_folder.clear();
    BringUpPage();
    Begin("g1", "report.txt");
    EXPECT_FALSE(Completes("g1"));
    ASSERT_EQ(client_->downloads.size(), 2u);
    EXPECT_TRUE(client_->downloads[1].canceled);
    EXPECT_TRUE(FilesIn(staging_).empty());
    EXPECT_TRUE(FilesIn(downloads_).empty());
}

struct RefusalCase {
    const char* name;
    const char* file;
    // Whether the client has a download handler at all. Without one, each download is refused and
    // nobody is told.
    bool handler;
    // What the client answers when it is asked about the download.
    bool may;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// The rows with programs have a willing client, so only the file's name can be the cause of the
// refusal. The last two rows use a harmless name and turn off one flag each.
const RefusalCase kRefusals[] = {
    {"AProgram", "setup.exe", true, true},
    {"AScriptInCapitalsWithTrailingDots", "run.VBS..", true, true},
    {"AShortcut", "game.lnk", true, true},
    // What a Windows file name keeps of it is a program.
    {"AProgramOnceItsNameIsMadeSafe", "setup.exe\xE2\x80\x8F", true, true},
    {"AProgramBehindAFolder", "docs/setup.exe", true, true},
    {"WhatTheClientRefuses", "report.txt", true, false},
    {"AnyDownloadOfAClientWithoutAHandler", "report.txt", false, true},
};

class DownloadRefusalTest : public DownloadsTest,
                            public testing::WithParamInterface<RefusalCase> {};

TEST_P(DownloadRefusalTest, IsCancelledInChromiumAndItsFileRemovedShouldItComplete) {
    const RefusalCase& c = GetParam();
    // Both flags are set before the download begins, since the refusal is decided at that moment:
    // the cancel is checked before any progress is reported.
    client_->has_download_handler = c.handler;
    client_->may_download = c.may;
    BringUpPage();
    Begin("g1", c.file);
    EXPECT_EQ(Cancelled(), std::vector<std::string>{"g1"});
    if (c.handler) {
        ASSERT_EQ(client_->downloads.size(), 1u);
        EXPECT_TRUE(client_->downloads[0].canceled);
        // The client is given the name exactly as the page suggested it, not the one made safe.
        EXPECT_EQ(client_->downloads[0].suggested, c.file);
    }
    // A small file is done before the cancel reaches Chromium.
    EXPECT_FALSE(Completes("g1")) << "never the browser's to follow";
    // The file was written after the refusal, so the engine must still know the refused download
    // in order to remove it.
    EXPECT_TRUE(FilesIn(staging_).empty());
    EXPECT_TRUE(FilesIn(downloads_).empty());
    EXPECT_EQ(client_->downloads.size(), c.handler ? 1u : 0u) << "told once";
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadRefusalTest, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadsTest, AFloodGetsItsMinutesWorthAndTheRestIsCancelledAndRemovedQuietly) {
    BringUpPage();
    for (int i = 0; i < 100; ++i) {
        // Each download needs an id of its own, as the engine tells them apart by it.
        const std::string guid = Numbered("g", i);
        Begin(guid, Numbered("flood", i) + ".txt");
        // Each finishes at once, so only the minute's count holds them.
        Completes(guid);
    }
    int saved = 0;
    for (const auto& d : client_->downloads) saved += d.complete ? 1 : 0;
    // The clock stands still during the loop, so all 100 fall within one minute. Whatever goes
    // over the minute's count must be cancelled, so the saved and the cancelled add up to 100.
    EXPECT_EQ(saved, PageDownloads::kMaxPerMinute);
    EXPECT_EQ(FilesIn(downloads_).size(), size_t(PageDownloads::kMaxPerMinute));
    EXPECT_TRUE(FilesIn(staging_).empty()) << "the refused ones' files are gone too";
    EXPECT_EQ(Cancelled().size(), 100u - PageDownloads::kMaxPerMinute);
    // The client hears of one refusal of the flood, not of ninety.
    int refused = 0;
    for (const auto& d : client_->downloads) refused += d.canceled ? 1 : 0;
    EXPECT_EQ(refused, 1);
    // A minute on, downloads go again.
    peer_.Advance(60000);
    // The number of cancels stays as it was, so this one was let through.
    Begin("later", "later.txt");
    EXPECT_EQ(Cancelled().size(), 100u - PageDownloads::kMaxPerMinute);
    EXPECT_TRUE(client_->downloads.back().in_progress);
}

TEST_F(DownloadsTest, RefusedOnesAreFollowedOnlyUpToTheirLimit) {
    client_->may_download = false;
    BringUpPage();
    const size_t kept = PageDownloads::kMaxRefusedKept;
    // All of these are refused, five more than are kept, so r0 to r4 drop out and the rest stay.
    for (size_t i = 0; i < kept + 5; ++i) Begin(Numbered("r", i), "report.txt");
    // The oldest are forgotten: their file is no longer the browser's.
    EXPECT_FALSE(Progress("r0", "inProgress", 1, 8));
    // The newest refused one is still followed, so that its file can be removed if it completes.
    EXPECT_TRUE(Progress(Numbered("r", kept + 4), "inProgress", 1, 8));
}

TEST_F(DownloadsTest, OnlySoManyAtOnceAndNoneBiggerThanTheLimit) {
    BringUpPage();
    // The limit leaves room for g0, g1 and g2, and the two begun after them are refused.
    for (int i = 0; i < PageDownloads::kMaxInFlight + 2; ++i)
        Begin(Numbered("g", i), Numbered("part", i) + ".bin");
    // The ids are written out, so this line holds the limit at 3 and must change along with
    // kMaxInFlight.
    EXPECT_EQ(Cancelled(), (std::vector<std::string>{"g3", "g4"}));
    // A report without any sizes leaves the download running.
    EXPECT_EQ(browser_->OnDownloadProgress({{"guid", "g0"}, {"state", "inProgress"}}), true);

    // One grows past the limit: stopped, and its place is free again.
    EXPECT_TRUE(Progress("g0", "inProgress", 1000, -1));
    // One byte over the limit. The total is unknown, so only the bytes received can stop it.
    EXPECT_FALSE(Progress("g0", "inProgress", double(PageDownloads::kMaxBytes) + 1, -1));
    EXPECT_EQ(Cancelled().back(), "g0");
    EXPECT_TRUE(client_->downloads.back().canceled);
    // One whose size is told to be too big from the start.
    EXPECT_FALSE(Progress("g1", "inProgress", 0, double(PageDownloads::kMaxBytes) * 2));
    EXPECT_EQ(Cancelled().back(), "g1");
    // With g0 and g1 stopped, g2 is the only one still running, so a new download fits. The last
    // cancel is still that of g1.
    Begin("g9", "next.bin");
    EXPECT_EQ(Cancelled().back(), "g1") << "room for it now";
}

TEST(RunnableFileNames, AreKnownByTheirLastExtensionAsWindowsSeesIt) {
    // Capitals do not matter, dots and spaces at the end are passed over, and of two extensions
    // the last one decides: "two.txt.exe" is a program.
    for (const char* runnable : {"a.exe", "A.EXE", "setup.msi", "x.bat", "x.cmd", "x.ps1", "x.js",
                                 "x.lnk", "x.scr", "trailing.exe. . ", "two.txt.exe"})
        EXPECT_TRUE(engine::IsRunnableFileName(runnable)) << runnable;
    // The word alone is not enough: "exe" has no dot before it, and in "x.exe.txt" the last
    // extension is a plain one.
    for (const char* plain : {"report.txt", "map.png", "exe", ".exe.txt", "save.dat", "",
                              "archive.zip", "no-extension", "x.exe.txt"})
        EXPECT_FALSE(engine::IsRunnableFileName(plain)) << plain;
}

struct NameCase {
    const wchar_t* suggested;
    const wchar_t* safe;
};

TEST(SafeDownloadNames, KeepOnlyWhatAWindowsFileNameMayHold) {
    // Only the last part of a path is kept. A device name counts even with an extension after it,
    // so nul.txt gets an underscore in front, while console.txt merely begins like one and COM0 is
    // not among them. When nothing usable is left, the name becomes "download".
    const NameCase cases[] = {
        {L"report.txt", L"report.txt"},
        {L"..\\..\\Windows\\win.ini", L"win.ini"},
        {L"/etc/passwd", L"passwd"},
        {L"a<b>c:d\"e|f?g*.txt", L"abcdefg.txt"},
        {L"tab\there.txt", L"tabhere.txt"},
        {L"gpj\u202Eexe.txt", L"gpjexe.txt"},  // no reversed text to hide a name
        {L"  spaced.txt . .", L"spaced.txt"},
        {L"CON", L"_CON"},
        {L"nul.txt", L"_nul.txt"},
        {L"com7.log", L"_com7.log"},
        {L"COM0.log", L"COM0.log"},
        {L"console.txt", L"console.txt"},
        {L"", L"download"},
        {L"...", L"download"},
        {L"dir/", L"download"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(engine::SafeDownloadName(c.suggested), c.safe) << win32::Narrow(c.suggested);
}

TEST(SafeDownloadNames, ALongNameIsCutKeepingItsExtension) {
    // 504 characters go in. The cut is taken out of the part before the extension, so the result
    // has exactly the greatest length and still ends in .txt.
    const std::wstring name = engine::SafeDownloadName(std::wstring(500, L'a') + L".txt");
    EXPECT_EQ(name.size(), engine::kMaxDownloadNameChars);
    EXPECT_EQ(name.substr(name.size() - 4), L".txt");
    // Not half of a character beyond the basic plane.
    std::wstring pairs;
    // On Windows each of these characters takes two wide units, so the whole name has 1 + 400 + 4
    // = 405. The single "a" in front puts every pair at an odd place, where a cut at an even
    // length would fall between pairs or inside one depending on the extension.
    for (int i = 0; i < 200; ++i) pairs += L"\U0001F600";
    const std::wstring cut = engine::SafeDownloadName(L"a" + pairs + L".txt");
    // Not an exact length: keeping pairs whole may leave the name one unit short of the limit.
    EXPECT_LE(cut.size(), engine::kMaxDownloadNameChars);
    // The unit just before the four of ".txt". The second half of a pair lies between 0xDC00 and
    // 0xDFFF, so a lone first half would fail here.
    const wchar_t before_ext = cut[cut.size() - 5];
    EXPECT_TRUE(before_ext >= 0xDC00 && before_ext <= 0xDFFF) << "ends on a whole pair";
}

TEST(UniqueDownloadNames, NumberTheNameBeforeItsExtensionUntilOneIsFree) {
    std::vector<std::wstring> taken = {L"map.png", L"map (1).png", L"map (2).png"};
    // Holds the list by reference, so the names assigned to it further down are the ones looked at
    // from then on.
    const auto is_taken = [&](const std::wstring& n) {
        return std::find(taken.begin(), taken.end(), n) != taken.end();
    };
    EXPECT_EQ(engine::UniqueDownloadName(L"map.png", is_taken), L"map (3).png");
    EXPECT_EQ(engine::UniqueDownloadName(L"free.png", is_taken), L"free.png");
    taken = {L"README", L"README (1)"};
    // With no extension to stand before, the number goes at the end.
    EXPECT_EQ(engine::UniqueDownloadName(L"README", is_taken), L"README (2)");
    // Past its tries it still never names a file that is there.
    const std::wstring last = engine::UniqueDownloadName(L"x.txt", [](const std::wstring& n) {
        // Takes x.txt itself and each numbered name of up to 11 characters. "x (999).txt" has 11
        // and is taken, while a number of four digits makes 12 and is free.
        return n == L"x.txt" || n.find(L"x (") == 0 && n.size() <= 11;
    });
    EXPECT_NE(last, L"x.txt");
    // Longer than 11 characters means that the name returned is not one that the function above
    // calls taken.
    EXPECT_GT(last.size(), 11u);
}

}  // namespace
}  // namespace browser_test
