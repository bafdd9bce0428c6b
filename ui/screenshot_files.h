// Where the player's screenshots go and how they get there: named by the
// local time to the second ("Tessarind 2026-12-21 14-03-07.png"), numbered
// from (2) on when that name is taken, written to a temporary name in the
// same folder and then renamed without replacing, so neither a crash nor a
// file that appears between the check and the rename ever leaves half a
// picture or overwrites one. Pure apart from DiskFolder, the real folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace screenshot {

// Past this many pictures in one second the name is given up on.
inline constexpr int kMaxNumber = 99;

// "Tessarind 2026-12-21 14-03-07.png" for `n` 1, "... (n).png" from 2 on.
std::wstring FileName(const SYSTEMTIME& local, int n);
// The temporary name the picture is written under before it gets its own;
// `unique` keeps two clients (or two pictures) apart.
std::wstring TemporaryName(DWORD unique);

// What saving needs of a folder; names are of files in it.
class Folder {
public:
    enum class Moved { kDone, kTaken, kFailed };

    virtual ~Folder() = default;
    // Makes the folder, parents included, when it is missing; what went
    // wrong when it is not there after.
    virtual std::optional<std::wstring> Ensure() = 0;
    virtual bool Exists(const std::wstring& name) = 0;
    // A new file `name` with `bytes` in it, on disk when this returns;
    // what went wrong otherwise (the file may then hold part of them).
    virtual std::optional<std::wstring> WriteNew(const std::wstring& name,
                                                 const std::vector<uint8_t>& bytes) = 0;
    // Renames `from` to `to` only when no `to` is there; kTaken when one is.
    virtual Moved MoveNoReplace(const std::wstring& from, const std::wstring& to,
                                std::wstring* why) = 0;
    virtual void Delete(const std::wstring& name) = 0;
};

struct Saved {
    // The picture's file name, empty when it was not saved.
    std::wstring name;
    // Why not, for the player ("the disk is full").
    std::wstring error;
};

// Saves `png` into `folder` under the first free name of `local`; nothing
// of it remains there when it fails.
Saved Save(Folder& folder, const SYSTEMTIME& local, const std::vector<uint8_t>& png, DWORD unique);

// The folder on disk at `path` (absolute).
class DiskFolder : public Folder {
public:
    explicit DiskFolder(std::wstring path);

    std::optional<std::wstring> Ensure() override;
    bool Exists(const std::wstring& name) override;
    std::optional<std::wstring> WriteNew(const std::wstring& name,
                                         const std::vector<uint8_t>& bytes) override;
    Moved MoveNoReplace(const std::wstring& from, const std::wstring& to,
                        std::wstring* why) override;
    void Delete(const std::wstring& name) override;

    const std::wstring& path() const { return path_; }

private:
    std::wstring In(const std::wstring& name) const { return path_ + L"\\" + name; }

    std::wstring path_;
};

// The player's words for a failed file operation's error code.
std::wstring Reason(DWORD code);

// The Pictures known folder's Tessarind folder; empty when the system names
// no Pictures folder.
std::wstring DefaultFolder();
// The folder the settings name (`chosen`, may be empty) or the default; a
// relative path is taken from the current folder.
std::wstring ChooseFolder(const std::wstring& chosen);

}  // namespace screenshot
