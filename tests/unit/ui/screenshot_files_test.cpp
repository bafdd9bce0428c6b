// Where a screenshot goes: its name from the local time, numbered when that
// is taken; written under a temporary name, then renamed without replacing;
// nothing left behind when it fails. Against a small fake folder, and the
// real disk for what only the disk can show.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/screenshot_files.h"
#include "ui_test_support.h"

namespace {

using screenshot::Folder;

// The weekday and milliseconds stay zero from the initialiser; the expected names go down to the
// second only.
SYSTEMTIME At(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
    SYSTEMTIME t{};
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    return t;
}

const SYSTEMTIME kShot = At(2026, 12, 21, 14, 3, 7);
// Not a whole picture: the tests only compare these bytes with what was stored, so a few are
// enough.
const std::vector<uint8_t> kPng = {0x89, 'P', 'N', 'G', 1, 2, 3};

// A folder of names in memory. `appear` are names another program makes
// between the saver's check and its rename.
class FakeFolder : public Folder {
public:
    // An empty optional means success, so a fresh fake lets every step through until a test sets
    // one of the error fields.
    std::optional<std::wstring> Ensure() override {
        ops.push_back(L"ensure");
        return ensure_error;
    }
    bool Exists(const std::wstring& name) override { return files.count(name) != 0; }
    // Refuses a name that is there already, so a temporary file left from an earlier save would
    // show up as an error. The attempt is logged before the refusal, so `ops` holds failed writes
    // too.
    std::optional<std::wstring> WriteNew(const std::wstring& name,
                                         const std::vector<uint8_t>& bytes) override {
        ops.push_back(L"write " + name);
        if (files.count(name) != 0) return std::wstring(L"there already");
        // A failing write leaves part of the file, as a full disk does.
        files.insert(name);
        if (write_error) return write_error;
        // Reached only by a write that succeeds; after a failure `contents` keeps its old value
        // although the name is in `files`.
        contents = bytes;
        return std::nullopt;
    }
    // The order matters: a name from `appear` is put in place first, so the caller's check found
    // it free and the rename still meets it. On kTaken the source stays in `files`, so the same
    // temporary file can be moved to the next number. `why` is written only on kFailed.
    Moved MoveNoReplace(const std::wstring& from, const std::wstring& to,
                        std::wstring* why) override {
        ops.push_back(L"move " + from + L" > " + to);
        if (appear.count(to) != 0) files.insert(to);
        if (files.count(to) != 0) return Moved::kTaken;
        if (move_error) {
            *why = *move_error;
            return Moved::kFailed;
        }
        files.erase(from);
        files.insert(to);
        return Moved::kDone;
    }
    // Logged even when the name is absent, in which case erasing it changes nothing.
    void Delete(const std::wstring& name) override {
        ops.push_back(L"delete " + name);
        files.erase(name);
    }

    std::set<std::wstring> files, appear;
    std::optional<std::wstring> ensure_error, write_error, move_error;
    // The calls in order, Exists left out: a test comparing the whole list pins the writes, moves
    // and deletes but not how often names are looked up.
    std::vector<std::wstring> ops;
    std::vector<uint8_t> contents;
};

TEST(ScreenshotNamesTest, LocalTimeToTheSecondThenNumbers) {
    EXPECT_EQ(screenshot::FileName(kShot, 1), L"Tessarind 2026-12-21 14-03-07.png");
    EXPECT_EQ(screenshot::FileName(kShot, 2), L"Tessarind 2026-12-21 14-03-07 (2).png");
    // Single digits of the date and time are padded to two places. The number in brackets starts
    // at 2, as the first picture of a second carries none.
    EXPECT_EQ(screenshot::FileName(At(2027, 1, 2, 3, 4, 5), 13),
              L"Tessarind 2027-01-02 03-04-05 (13).png");
    EXPECT_NE(screenshot::TemporaryName(1), screenshot::TemporaryName(2));
}

// The name a picture gets in a folder that holds `there` already.
TEST(ScreenshotNamesTest, TheFirstFreeNameIsTaken) {
    const std::wstring base = L"Tessarind 2026-12-21 14-03-07";
    const struct {
        const char* name;
        std::set<std::wstring> there;
        std::wstring expected;
    } cases[] = {
        {"no file", {}, base + L".png"},
        {"one", {base + L".png"}, base + L" (2).png"},
        {"several", {base + L".png", base + L" (2).png", base + L" (3).png"}, base + L" (4).png"},
        {"(2) taken, the first free", {base + L" (2).png"}, base + L".png"},
        {"a gap", {base + L".png", base + L" (3).png"}, base + L" (2).png"},
        {"another second's",
         {L"Tessarind 2026-12-21 14-03-06.png", L"Tessarind 2026-12-21 14-03-08.png"},
         base + L".png"},
    };
    for (const auto& c : cases) {
        FakeFolder folder;
        folder.files = c.there;
        const screenshot::Saved saved = screenshot::Save(folder, kShot, kPng, 7);
        EXPECT_EQ(saved.name, c.expected) << c.name;
        EXPECT_EQ(saved.error, L"") << c.name;
        // Comparing the whole set catches three faults at once: a temporary name left over, an
        // existing file removed, and a picture stored under a second name.
        std::set<std::wstring> after = c.there;
        after.insert(c.expected);
        EXPECT_EQ(folder.files, after) << c.name << ": the temporary file or another changed";
        EXPECT_EQ(folder.contents, kPng) << c.name;
    }
}

TEST(ScreenshotSaveTest, WrittenUnderATemporaryNameThenRenamed) {
    FakeFolder folder;
    const std::wstring temp = screenshot::TemporaryName(7);
    ASSERT_EQ(screenshot::Save(folder, kShot, kPng, 7).name, screenshot::FileName(kShot, 1));
    // The list is exact, so a delete after the successful rename would fail here too: the move
    // itself takes the temporary name away.
    EXPECT_EQ(folder.ops, (std::vector<std::wstring>{
                              L"ensure", L"write " + temp,
                              L"move " + temp + L" > " + screenshot::FileName(kShot, 1)}));
}

// A file that appears between the check and the rename is never written
// over: the rename refuses, and the next number is tried.
TEST(ScreenshotSaveTest, ANameTakenBetweenTheCheckAndTheRenameIsKept) {
    FakeFolder folder;
    // `files` starts empty, so Exists reports both names free and each one appears only as the
    // move to it is made. Two moves give kTaken and the third, to number 3, goes through.
    folder.appear = {screenshot::FileName(kShot, 1), screenshot::FileName(kShot, 2)};
    const screenshot::Saved saved = screenshot::Save(folder, kShot, kPng, 7);
    EXPECT_EQ(saved.name, screenshot::FileName(kShot, 3));
    EXPECT_EQ(folder.files, (std::set<std::wstring>{screenshot::FileName(kShot, 1),
                                                    screenshot::FileName(kShot, 2),
                                                    screenshot::FileName(kShot, 3)}));
}

TEST(ScreenshotSaveTest, AFailureSaysWhyAndLeavesNothing) {
    const struct {
        const char* name;
        std::optional<std::wstring> ensure, write, move;
        bool full;  // every name of the second taken
    } cases[] = {
        {"no folder", L"the folder cannot be made", {}, {}, false},
        {"disk full", {}, L"the disk is full", {}, false},
        {"rename refused", {}, {}, L"the folder is not writable", false},
        {"every number taken", {}, {}, {}, true},
    };
    for (const auto& c : cases) {
        FakeFolder folder;
        folder.ensure_error = c.ensure;
        folder.write_error = c.write;
        folder.move_error = c.move;
        std::set<std::wstring> there;
        // Takes numbers 1 to kMaxNumber, so the search for a free name has to end with an error
        // instead of running on.
        if (c.full)
            for (int n = 1; n <= screenshot::kMaxNumber; ++n)
                there.insert(screenshot::FileName(kShot, n));
        folder.files = there;
        const screenshot::Saved saved = screenshot::Save(folder, kShot, kPng, 7);
        EXPECT_EQ(saved.name, L"") << c.name;
        EXPECT_NE(saved.error, L"") << c.name;
        // Each row sets at most one reason, and it must reach the caller word for word. The row
        // with every number taken sets none, so there only a non-empty error is asked for.
        const std::optional<std::wstring> reason = c.ensure ? c.ensure : c.write ? c.write : c.move;
        if (reason) {
            EXPECT_EQ(saved.error, *reason) << c.name;
        }
        // In the "disk full" row the fake has kept a partial temporary file, and in "rename
        // refused" a complete one; both match `there` only if Save deletes them.
        EXPECT_EQ(folder.files, there) << c.name << ": something was left behind";
    }
}

// --- the disk ---------------------------------------------------------------

TEST(ScreenshotDiskTest, AMissingFolderIsMadeAndTwoPicturesOfOneSecondGetTwoNames) {
    test_support::TempFolder temp;
    // Two levels are missing, Pictures and the folder inside it, so making just the last one would
    // not do.
    const std::wstring path = temp.Path() + L"Pictures\\Tessarind";
    screenshot::DiskFolder folder(path);
    const screenshot::Saved first = screenshot::Save(folder, kShot, kPng, 1);
    // The same second but another last argument, which picks the temporary name; the final name is
    // settled by what is on the disk.
    const screenshot::Saved second = screenshot::Save(folder, kShot, kPng, 2);
    EXPECT_EQ(first.error, L"");
    EXPECT_EQ(second.error, L"");
    EXPECT_EQ(first.name, screenshot::FileName(kShot, 1));
    EXPECT_EQ(second.name, screenshot::FileName(kShot, 2));
    const std::optional<std::string> bytes = test_support::ReadFile(path + L"\\" + first.name);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes->begin(), bytes->end()), kPng);
    // Only the two pictures: no temporary file stays.
    WIN32_FIND_DATAW found{};
    std::vector<std::wstring> names;
    HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        // The search also returns the folder's own "." and ".." entries, which would otherwise
        // make the count four.
        if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    EXPECT_EQ(names.size(), 2u);
}

// A folder that cannot be: under a file, or with a name Windows refuses.
TEST(ScreenshotDiskTest, AFolderThatCannotBeMadeFailsAndLeavesNoFile) {
    test_support::TempFolder temp;
    ASSERT_TRUE(test_support::WriteFile(temp.Path() + L"a file", "x"));
    // The first path needs a folder inside an ordinary file; the second holds < and >, which
    // Windows does not allow in names.
    const std::wstring paths[] = {temp.Path() + L"a file\\Tessarind",
                                  temp.Path() + L"no<such>folder"};
    for (const std::wstring& path : paths) {
        screenshot::DiskFolder folder(path);
        const screenshot::Saved saved = screenshot::Save(folder, kShot, kPng, 1);
        EXPECT_EQ(saved.name, L"");
        EXPECT_NE(saved.error.find(L"cannot be made"), std::wstring::npos) << saved.error;
    }
    // The file in the way must survive, and neither attempt may leave a folder or a temporary file
    // beside it.
    EXPECT_EQ(temp.Names(), std::vector<std::wstring>{L"a file"});
}

}  // namespace
