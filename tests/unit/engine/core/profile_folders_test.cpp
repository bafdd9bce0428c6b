// The engine's fallback profiles under the temporary folder: which folders a
// start sweeps away, the shell text that removes them under Wine, and the
// whole life of one: made with its lock, left alone by sweeps while held,
// removed at the end, swept when its client is gone.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chromium/args.h"
#include "chromium/host_system.h"
#include "chromium/unix_shell.h"
#include "message_pump.h"
#include "win32/log.h"
#include "win32/wine.h"
#include "win32/unique_handle.h"

using namespace engine;

namespace {

// Removal goes through a shell under Wine: room for a busy machine.
constexpr DWORD kRemovalLimitMs = 30000;

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WaitGone(const std::wstring& path) {
    return test_support::PumpUntil([&] { return !Exists(path); }, kRemovalLimitMs);
}

void WriteFile(const std::wstring& path, const char* text = "x") {
    win32::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << "cannot write " << win32::Narrow(path);
    DWORD written = 0;
    ::WriteFile(file.get(), text, static_cast<DWORD>(strlen(text)), &written, nullptr);
}

// A file held open as a lock is held: by a running client (its own lock) or
// by Chromium on Windows (`lockfile`, deleted when Chromium closes it).
win32::UniqueFile HoldLock(const std::wstring& path, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return win32::UniqueFile(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                           CREATE_ALWAYS, flags, nullptr));
}

// A folder of the test's own under the temporary folder, standing in for
// it; removed with everything in it.
class ScratchTemp {
public:
    ScratchTemp() {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        root_ = std::wstring(temp) + L"profile-folders-test-" +
                std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::GetTickCount64()) + L"\\";
        ::CreateDirectoryW(root_.c_str(), nullptr);
    }
    ~ScratchTemp() {
        if (win32::RunningUnderWine()) {
            DWORD code = 0;
            StartUnixShell(L"rm -rf -- " + ShellQuote(ToUnixPath(root_)), std::string(), &code);
        } else {
            RemoveFolderTree(root_.substr(0, root_.size() - 1));
        }
    }
    std::wstring Folder(const std::wstring& name) const {
        const std::wstring path = root_ + name;
        ::CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }
    const std::wstring& root() const { return root_; }

private:
    std::wstring root_;
};

// Runs `script` under Wine's /bin/bash and waits until it has ended.
bool RunShell(const ScratchTemp& scratch, const std::wstring& script) {
    const std::wstring done = scratch.root() + L"shell-done";
    ::DeleteFileW(done.c_str());
    DWORD code = 0;
    const std::wstring line =
        L"{ " + script + L"; }; touch " + ShellQuote(ToUnixPath(scratch.root()) + L"/shell-done");
    if (!StartUnixShell(line, std::string(), &code)) return false;
    return test_support::PumpUntil([&] { return Exists(done); }, kRemovalLimitMs);
}

}  // namespace

TEST(FallbackProfiles, OnlyTheEnginesOwnNamingIsOurs) {
    const struct {
        const wchar_t* name;
        bool ours;
    } kCases[] = {
        {L"tessarind-engine-1234-5678901", true},
        {L"tessarind-engine-1-2", true},
        {L"tessarind-engine-12345678901234567890-1", true},
        {L"tessarind-engine-123456789012345678901-1", false},  // no number has 21 digits
        {L"tessarind-engine-1234", false},
        {L"tessarind-engine-1234-", false},
        {L"tessarind-engine--1234", false},
        {L"tessarind-engine-", false},
        {L"tessarind-engine-1-2-3", false},
        {L"tessarind-engine-1-2x", false},
        {L"tessarind-engine-1-2 (copy)", false},
        {L"Tessarind-Engine-1-2", false},
        {L"xtessarind-engine-1-2", false},
        {L"tessarind-paths-1-2", false},
        {L"", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(IsFallbackProfileName(c.name), c.ours) << win32::Narrow(c.name);
    }
}

TEST(FallbackProfiles, AStartSweepsOnlyRealFoldersOfOursThatNobodyHolds) {
    auto entry = [](const wchar_t* name, bool folder, bool link, bool client, bool chromium) {
        TempFolderEntry e;
        e.name = name;
        e.is_folder = folder;
        e.is_link = link;
        e.client_lock_held = client;
        e.chromium_lock_held = chromium;
        return e;
    };
    const struct {
        const char* what;
        TempFolderEntry entry;
        bool swept;
    } kCases[] = {
        {"left by a killed client", entry(L"tessarind-engine-1-2", true, false, false, false),
         true},
        {"in use by a running client", entry(L"tessarind-engine-1-2", true, false, true, false),
         false},
        {"in use by a running Chromium", entry(L"tessarind-engine-1-2", true, false, false, true),
         false},
        {"a link named as ours", entry(L"tessarind-engine-1-2", true, true, false, false), false},
        {"a file named as ours", entry(L"tessarind-engine-1-2", false, false, false, false), false},
        {"another program's folder", entry(L"tessarind-engine-old", true, false, false, false),
         false},
        {"another program's folder", entry(L"chrome-profile-1-2", true, false, false, false),
         false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(IsAbandonedFallbackProfile(c.entry), c.swept) << c.what;
    }
}

TEST(FallbackProfiles, RemovalScriptQuotesEveryFolderAndBoundsTheWait) {
    const std::wstring script =
        BuildProfileRemovalScript({L"/tmp/a b/tessarind-engine-1-2", L"/tmp/it's"}, 7);
    EXPECT_NE(script.find(L"'/tmp/a b/tessarind-engine-1-2'"), std::wstring::npos);
    EXPECT_NE(script.find(ShellQuote(L"/tmp/it's")), std::wstring::npos);
    EXPECT_NE(script.find(L"-lt 7 ]"), std::wstring::npos) << win32::Narrow(script);
    EXPECT_NE(script.find(L"rm -rf -- \"$d\""), std::wstring::npos);
}

// The shell's part, run for real: a folder a process still runs on stays
// (the wait is bounded), one whose process ends within the wait goes, and
// so does a plain one; a link named as a profile stays, and what any link
// points to, the links Wine does not show being removed with their folder.
TEST(FallbackProfiles, RemovalScriptWaitsForTheProcessesOnTheFolderAndFollowsNoLink) {
    if (!win32::RunningUnderWine()) GTEST_SKIP() << "the shell removes profiles under Wine only";
    ScratchTemp scratch;
    const std::wstring root = scratch.root().substr(0, scratch.root().size() - 1);
    const std::wstring u = ToUnixPath(root) + L"/";
    ASSERT_GT(u.size(), 1u);
    const std::wstring busy = scratch.Folder(L"tessarind-engine-1-1");
    const std::wstring ending = scratch.Folder(L"tessarind-engine-1-2");
    const std::wstring plain = scratch.Folder(L"tessarind-engine-1-3");
    const std::wstring elsewhere = scratch.Folder(L"elsewhere");
    WriteFile(elsewhere + L"\\keep.txt");
    WriteFile(plain + L"\\Local State");
    // Stand-ins for Chromium's processes: their arguments name the folder as
    // Chromium's do. One runs on past the wait, one ends within it. (The
    // ": " keeps bash from becoming sleep, which would drop the arguments.)
    const std::wstring stand_in = L"bash -c 'sleep \"$0\"; :' ";
    ASSERT_TRUE(
        RunShell(scratch, L"cd " + ShellQuote(u) + L" && { " + stand_in + L"30 " +
                              ShellQuote(L"--user-data-dir=" + u + L"tessarind-engine-1-1") +
                              L" & echo $! >busy.pid; } && { " + stand_in + L"0.5 " +
                              ShellQuote(L"--user-data-dir=" + u + L"tessarind-engine-1-2") +
                              L" & } && ln -s ../elsewhere tessarind-engine-1-3/linked"
                              L" && ln -s ../elsewhere/keep.txt tessarind-engine-1-3/file"
                              L" && ln -s host-1 tessarind-engine-1-3/SingletonLock"
                              L" && ln -s elsewhere tessarind-engine-1-4"));
    ASSERT_TRUE(Exists(scratch.root() + L"tessarind-engine-1-4"));

    const bool ran = RunShell(
        scratch,
        BuildProfileRemovalScript({u + L"tessarind-engine-1-1", u + L"tessarind-engine-1-2",
                                   u + L"tessarind-engine-1-3", u + L"tessarind-engine-1-4"},
                                  20));
    RunShell(scratch, L"kill $(cat " + ShellQuote(u + L"busy.pid") + L")");
    ASSERT_TRUE(ran);
    EXPECT_TRUE(Exists(busy)) << "removed while a process ran on it";
    EXPECT_FALSE(Exists(ending)) << "not removed once its process had ended";
    EXPECT_FALSE(Exists(plain));
    EXPECT_TRUE(Exists(scratch.root() + L"tessarind-engine-1-4")) << "a link was removed";
    EXPECT_TRUE(Exists(elsewhere + L"\\keep.txt")) << "a link was followed";
}

TEST(FallbackProfiles, SweepRemovesAbandonedProfilesAndLeavesHeldAndForeignOnes) {
    ScratchTemp scratch;
    // Left by a client killed: its lock file is there, nobody holds it.
    const std::wstring killed = scratch.Folder(L"tessarind-engine-10-1");
    WriteFile(killed + L"\\" + kFallbackLockName);
    WriteFile(killed + L"\\Local State");
    scratch.Folder(L"tessarind-engine-10-1\\Default");
    WriteFile(killed + L"\\Default\\Cookies");
    // Of a client from before the lock, or killed before it made its lock.
    const std::wstring unlocked = scratch.Folder(L"tessarind-engine-10-2");
    // A running client's and a running (Windows) Chromium's.
    const std::wstring running = scratch.Folder(L"tessarind-engine-10-3");
    win32::UniqueFile client_lock = HoldLock(running + L"\\" + kFallbackLockName);
    ASSERT_TRUE(client_lock);
    const std::wstring chromium = scratch.Folder(L"tessarind-engine-10-4");
    win32::UniqueFile chromium_lock =
        HoldLock(chromium + L"\\lockfile", FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_TRUE(chromium_lock);
    // Not ours.
    const std::wstring foreign = scratch.Folder(L"tessarind-engine-keep");
    const std::wstring other = scratch.Folder(L"other-program");
    const std::wstring file = scratch.root() + L"tessarind-engine-10-5";
    WriteFile(file);

    std::vector<std::wstring> swept = SweepAbandonedProfiles(scratch.root());
    std::sort(swept.begin(), swept.end());
    EXPECT_EQ(swept, (std::vector<std::wstring>{killed, unlocked}));
    EXPECT_TRUE(WaitGone(killed));
    EXPECT_TRUE(WaitGone(unlocked));
    for (const std::wstring& kept : {running, chromium, foreign, other, file}) {
        EXPECT_TRUE(Exists(kept)) << win32::Narrow(kept) << " was swept";
    }
    // Once its client has let go, the next sweep takes it.
    client_lock.reset();
    EXPECT_EQ(SweepAbandonedProfiles(scratch.root()), std::vector<std::wstring>{running});
    EXPECT_TRUE(WaitGone(running));
    EXPECT_TRUE(Exists(chromium));
}

TEST(FallbackProfiles, AProfileMadeIsHeldWhileInUseAndRemovedAtTheEnd) {
    ScratchTemp scratch;
    bool fell_back = true;
    const std::wstring writable = scratch.Folder(L"cache");
    EXPECT_EQ(ChooseProfileFolder(writable, &fell_back), writable);
    EXPECT_FALSE(fell_back);

    // No cache folder: a profile of its own in the temporary folder.
    const std::wstring made = ChooseProfileFolder(std::wstring(), &fell_back);
    EXPECT_TRUE(fell_back);
    const size_t slash = made.find_last_of(L'\\');
    ASSERT_NE(slash, std::wstring::npos);
    EXPECT_TRUE(IsFallbackProfileName(made.substr(slash + 1))) << win32::Narrow(made);
    ASSERT_TRUE(Exists(made + L"\\" + kFallbackLockName));
    WriteFile(made + L"\\Local State");
    // Another start's sweep leaves it: its lock is held.
    for (const std::wstring& swept : SweepAbandonedProfiles(made.substr(0, slash))) {
        EXPECT_NE(swept, made) << "a profile in use was swept";
    }
    EXPECT_TRUE(Exists(made + L"\\Local State"));

    RemoveFallbackProfiles();
    EXPECT_TRUE(WaitGone(made));
}

TEST(FallbackProfiles, RemovingATreeLeavesWhatALinkInItPointsTo) {
    ScratchTemp scratch;
    const std::wstring tree = scratch.Folder(L"tree");
    scratch.Folder(L"tree\\a");
    scratch.Folder(L"tree\\a\\b");
    WriteFile(tree + L"\\a\\b\\deep.txt");
    WriteFile(tree + L"\\read-only.txt");
    ::SetFileAttributesW((tree + L"\\read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    const std::wstring elsewhere = scratch.Folder(L"elsewhere");
    WriteFile(elsewhere + L"\\keep.txt");
    if (win32::RunningUnderWine()) {
        // Wine shows a Unix link to a folder as a reparse point.
        ASSERT_TRUE(
            RunShell(scratch, L"ln -s ../elsewhere " + ShellQuote(ToUnixPath(tree) + L"/linked")));
        ASSERT_TRUE(Exists(tree + L"\\linked"));
    }
    RemoveFolderTree(tree);
    EXPECT_TRUE(Exists(elsewhere + L"\\keep.txt")) << "the removal followed a link";
    EXPECT_FALSE(Exists(tree + L"\\a"));
    EXPECT_FALSE(Exists(tree + L"\\read-only.txt"));
    EXPECT_FALSE(RemoveFolderTree(elsewhere + L"\\keep.txt")) << "a file is no folder tree";
}
