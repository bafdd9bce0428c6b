/*
 * Writes the engine's settings into Chromium's two preference files while keeping whatever else
 * they hold. Each file goes through the same steps: read it whole, parse it, lay a patch over it
 * and swap in the result. The patches hold only the keys to be forced, and the merge walks nested
 * objects so that neighbouring keys survive. This belongs before Chromium's start, as a running
 * Chromium keeps its preferences in memory and writes them out over the file.
 */
#include "chromium/profile_prefs.h"

#include <windows.h>

#include <optional>

#include "base/engine_log.h"
#include "win32/unique_handle.h"

namespace engine {

namespace {

// Chromium's value of "block" for a content setting.
constexpr int kBlock = 2;

// A missing file is normal for a new profile and gets written; the last two stop the merge, so
// that a file which could not be read is not replaced.
enum class ReadResult { kRead, kMissing, kTooBig, kFailed };

// The text is complete only on kRead; after kFailed it may hold a part padded with zero bytes. An
// empty file is kRead with empty text, which the merge treats like a missing one.
ReadResult ReadWholeFile(const std::wstring& path, std::string* text) {
    win32::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::kMissing
                                                                              : ReadResult::kFailed;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return ReadResult::kFailed;
    // A file cut short would be written back cut: read all of it or none.
    if (size.QuadPart > static_cast<LONGLONG>(kMaxPreferenceFileBytes)) return ReadResult::kTooBig;
    text->assign(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    // ReadFile may return fewer bytes than asked. Getting none before the expected size means the
    // file ended early, which counts as a failure so the zero padding is not taken for content.
    while (done < text->size()) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), text->data() + done, static_cast<DWORD>(text->size() - done),
                        &got, nullptr) ||
            got == 0)
            return ReadResult::kFailed;
        done += got;
    }
    return ReadResult::kRead;
}

// Written beside the file, flushed, then moved over it: a crash leaves the
// old file or the new one, never half of one.
bool ReplaceFile(const std::wstring& path, const std::string& text) {
    const std::wstring temporary = path + L".tessarind-new";
    {
        win32::UniqueFile file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        DWORD written = 0;
        if (!::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                         nullptr) ||
            written != text.size() || !::FlushFileBuffers(file.get())) {
            // The handle allows no sharing, so the file can't be deleted until it is closed. For
            // the same reason the block ends before the move.
            file.reset();
            ::DeleteFileW(temporary.c_str());
            return false;
        }
    }
    if (::MoveFileExW(temporary.c_str(), path.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    ::DeleteFileW(temporary.c_str());
    return false;
}

bool MergeFile(const std::wstring& path, const nlohmann::json& patch) {
    std::string existing;
    switch (ReadWholeFile(path, &existing)) {
        case ReadResult::kRead:
        case ReadResult::kMissing:
            break;
        case ReadResult::kTooBig:
            Log(path + L" is too big to be Chromium's: left as it is");
            return false;
        case ReadResult::kFailed:
            Log(L"cannot read " + path + L" (error " + std::to_wstring(::GetLastError()) + L")");
            return false;
    }
    bool unreadable = false;
    const std::string merged = MergedPreferenceText(existing, patch, &unreadable);
    if (unreadable) {
        // Chromium would start afresh on it as well; the old text stays beside.
        const std::wstring aside = path + L".unreadable";
        ::MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING);
        Log(path + L" held no JSON object: kept as " + aside + L", written anew");
    }
    if (ReplaceFile(path, merged)) return true;
    Log(L"cannot write " + path + L" (error " + std::to_wstring(::GetLastError()) + L")");
    return false;
}

}  // namespace

// Objects are merged key by key at every depth; all else in the patch, arrays included, replaces
// the old value whole. Merging {"a":{"y":3}} into {"a":{"x":1,"y":2}} gives {"a":{"x":1,"y":3}}. A
// null in the patch is stored as null and does not remove the key.
void MergeInto(nlohmann::json& into, const nlohmann::json& patch) {
    if (!patch.is_object() || !into.is_object()) {
        into = patch;
        return;
    }
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        auto found = into.find(it.key());
        if (found != into.end() && found->is_object() && it->is_object()) {
            MergeInto(*found, *it);
        } else {
            into[it.key()] = *it;
        }
    }
}

nlohmann::json ProfilePreferencesPatch(const std::string& downloads_folder) {
    nlohmann::json blocked = nlohmann::json::object();
    for (const char* setting : {"notifications", "geolocation", "media_stream_camera",
                                "media_stream_mic", "midi", "midi_sysex", "clipboard"})
        blocked[setting] = kBlock;
    // A braced list becomes a JSON object only when each item is a pair that starts with a string;
    // one item of another shape turns the whole list into an array.
    nlohmann::json patch = {
        // The last exit was clean, whatever happened to it: Chromium has no
        // pages to offer back.
        {"profile",
         {{"exit_type", "Normal"},
          {"exited_cleanly", true},
          {"password_manager_enabled", false},
          {"default_content_setting_values", blocked}}},
        {"credentials_enable_service", false},
        {"credentials_enable_autosignin", false},
        {"autofill",
         {{"enabled", false}, {"profile_enabled", false}, {"credit_card_enabled", false}}},
        {"translate", {{"enabled", false}}},
        {"printing", {{"enabled", false}}},
        {"hardware", {{"screen_capture_enabled", false}}},
        {"download_bubble", {{"partial_view_enabled", false}}},
    };
    // Without a folder these keys stay out of the patch, so the values already in the file remain.
    if (!downloads_folder.empty()) {
        patch["download"] = {{"default_directory", downloads_folder},
                             {"prompt_for_download", false},
                             {"directory_upgrade", true}};
        patch["savefile"] = {{"default_directory", downloads_folder}};
    }
    return patch;
}

nlohmann::json LocalStatePatch() {
    return {
        // No file dialog of Chromium's own ("Save as", the file system
        // pickers): the engine shows the page's file chooser itself.
        {"select_file_dialogs", {{"allowed", false}}},
        {"user_experience_metrics", {{"stability", {{"exited_cleanly", true}}}}},
    };
}

std::string MergedPreferenceText(const std::string& existing, const nlohmann::json& patch,
                                 bool* was_unreadable) {
    *was_unreadable = false;
    nlohmann::json prefs = nlohmann::json::object();
    if (!existing.empty()) {
        // With exceptions off, broken text yields a discarded value, which is no object; valid
        // JSON of another kind, such as a list, is turned down by the same test.
        prefs = nlohmann::json::parse(existing, nullptr, false);
        if (!prefs.is_object()) {
            *was_unreadable = true;
            prefs = nlohmann::json::object();
        }
    }
    MergeInto(prefs, patch);
    // The file holds text of the pages' world (addresses, titles): the
    // dump must never throw on it.
    return prefs.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool WriteChromiumPreferences(const std::wstring& user_data_folder,
                              const std::string& downloads_folder) {
    std::wstring root = user_data_folder;
    if (!root.empty() && root.back() != L'\\' && root.back() != L'/') root += L'\\';
    // Only this last level is created, so the user data folder must exist already. When Default is
    // there the call fails and changes nothing.
    const std::wstring profile = root + L"Default";
    ::CreateDirectoryW(profile.c_str(), nullptr);
    // Both results are stored before they are joined, so a failure on the first file does not skip
    // the second.
    const bool prefs =
        MergeFile(profile + L"\\Preferences", ProfilePreferencesPatch(downloads_folder));
    const bool state = MergeFile(root + L"Local State", LocalStatePatch());
    return prefs && state;
}

}  // namespace engine
