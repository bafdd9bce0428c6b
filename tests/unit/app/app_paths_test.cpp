/*
 * Tests how folder trees are made and how the roaming folder's path is formed. The folder tests
 * work inside a ScratchFolder, whose destructor deletes what they made, and look at the disk with
 * IsFolder as well as at the returned value. The path tests compare with what the shell reports
 * and with fixed strings.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>

#include "app/app_paths.h"

namespace {

// A scratch folder under the temp folder, removed with everything in it.
class ScratchFolder {
public:
    // The process id and tick count keep separate runs out of each other's folder. GetTempPathW
    // ends its path with a backslash, so none is added before the name.
    ScratchFolder() {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        root_ = std::wstring(temp) + L"tessarind-paths-" +
                std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount());
        ::CreateDirectoryW(root_.c_str(), nullptr);
    }
    ~ScratchFolder() {
        // SHFileOperationW reads a list of paths that ends with an empty one, so a second null is
        // needed besides the one c_str() supplies.
        std::wstring from = root_ + L'\0';
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        op.fFlags = FOF_NO_UI;
        ::SHFileOperationW(&op);
    }
    const std::wstring& root() const { return root_; }

private:
    std::wstring root_;
};

bool IsFolder(const std::wstring& path) {
    const DWORD attrs = ::GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first check
    // a missing path would pass for a folder.
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(CreateDirectoryTreeTest, CreatesEveryMissingFolderOnThePath) {
    ScratchFolder scratch;
    const std::wstring deep = scratch.root() + L"\\a\\b\\c";
    EXPECT_TRUE(CreateDirectoryTree(deep.c_str()));
    EXPECT_TRUE(IsFolder(scratch.root() + L"\\a"));
    EXPECT_TRUE(IsFolder(scratch.root() + L"\\a\\b"));
    EXPECT_TRUE(IsFolder(deep));
    // Existing already: still true, nothing to do.
    EXPECT_TRUE(CreateDirectoryTree(deep.c_str()));
}

TEST(CreateDirectoryTreeTest, TrailingBackslashEndsWithTheWholePath) {
    ScratchFolder scratch;
    const std::wstring path = scratch.root() + L"\\x\\y\\";
    EXPECT_TRUE(CreateDirectoryTree(path.c_str()));
    EXPECT_TRUE(IsFolder(scratch.root() + L"\\x\\y"));
}

TEST(CreateDirectoryTreeTest, PathWithoutBackslashIsMadeInTheCurrentFolder) {
    ScratchFolder scratch;
    wchar_t previous[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(scratch.root().c_str()));
    // The current folder belongs to the whole process, so both results are stored and the old
    // folder is put back before anything is checked. Left as it is, it would also keep the scratch
    // folder from being removed.
    const bool made = CreateDirectoryTree(L"plain");
    const bool exists = IsFolder(scratch.root() + L"\\plain");
    ::SetCurrentDirectoryW(previous);
    EXPECT_TRUE(made);
    EXPECT_TRUE(exists);
}

TEST(CreateDirectoryTreeTest, RejectsNullEmptyAndPathsThroughAFile) {
    EXPECT_FALSE(CreateDirectoryTree(nullptr));
    EXPECT_FALSE(CreateDirectoryTree(L""));

    ScratchFolder scratch;
    const std::wstring file = scratch.root() + L"\\file";
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ::CloseHandle(h);
    // The file passes as an existing prefix; the folder below it cannot be made.
    EXPECT_FALSE(CreateDirectoryTree((file + L"\\below\\deeper").c_str()));
}

TEST(CreateDirectoryTreeTest, FoldersMadeBeforeAFailureStay) {
    ScratchFolder scratch;
    // '|' cannot appear in a folder name, so creation stops there.
    const std::wstring path = scratch.root() + L"\\new\\bad|name\\x";
    EXPECT_FALSE(CreateDirectoryTree(path.c_str()));
    EXPECT_TRUE(IsFolder(scratch.root() + L"\\new"));
    EXPECT_FALSE(IsFolder(scratch.root() + L"\\new\\bad|name"));
}

TEST(AppDataPathTest, IsTheRoamingFolderWithOneTrailingBackslash) {
    wchar_t shell[MAX_PATH] = {};
    ASSERT_TRUE(::SHGetSpecialFolderPathW(nullptr, shell, CSIDL_APPDATA, FALSE));
    const std::wstring path = GetAppDataPath();
    EXPECT_EQ(path, WithTrailingBackslash(shell));
    // Stops the test on an empty path, for which back() is undefined and size() - 2 would wrap
    // around.
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), L'\\');
    EXPECT_NE(path.substr(path.size() - 2), L"\\\\");
    EXPECT_TRUE(IsFolder(path));
    // Worked out once: the same text again.
    EXPECT_EQ(GetAppDataPath(), path);
}

TEST(AppDataPathTest, TrailingBackslashRule) {
    EXPECT_EQ(WithTrailingBackslash(L"C:\\Users\\a\\AppData\\Roaming"),
              L"C:\\Users\\a\\AppData\\Roaming\\");
    EXPECT_EQ(WithTrailingBackslash(L"C:\\Users\\a\\AppData\\Roaming\\"),
              L"C:\\Users\\a\\AppData\\Roaming\\");
    // Empty stays empty, since a lone backslash would name the root of the current drive.
    EXPECT_EQ(WithTrailingBackslash(L""), L"");
}

}  // namespace
