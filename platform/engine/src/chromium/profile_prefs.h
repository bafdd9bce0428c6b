// The preferences the engine writes into Chromium's profile before each
// start, so that nothing of Chromium's own browser shows over a page: no
// "Restore pages?" after a Chromium that died (the last exit recorded as
// clean), no password, address or translation offers, no print preview,
// no "Save as" or other file dialog of its own, no download bubble,
// permission requests and screen capture refused without asking, and
// downloads into the player's Downloads folder without a question.
//
// Chromium keeps two JSON files: the profile's Default/Preferences and the
// user data folder's Local State. The engine merges its values into what
// is there (the player's own settings and site data stay) and writes the
// file whole again through a temporary file, as Chromium does itself.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace engine {

// The largest preference file the engine reads; a bigger one is left as
// it is (Chromium's own are well under a megabyte).
inline constexpr size_t kMaxPreferenceFileBytes = 16u << 20;

// `patch` merged into `into`: objects key by key, everything else (values,
// arrays, an object where `into` has none) replaced whole.
void MergeInto(nlohmann::json& into, const nlohmann::json& patch);

// What the engine sets in Default/Preferences; `downloads_folder` in the
// form Chromium reads (a Unix path under Wine), UTF-8.
nlohmann::json ProfilePreferencesPatch(const std::string& downloads_folder);
// What the engine sets in Local State.
nlohmann::json LocalStatePatch();

// Merges `patch` into the JSON text `existing` (empty: no file yet) and
// returns the text to write. Text that is no JSON object is replaced by
// the patch alone; `was_unreadable` tells so.
std::string MergedPreferenceText(const std::string& existing, const nlohmann::json& patch,
                                 bool* was_unreadable);

// Both files of the profile at `user_data_folder` (a Windows path), merged
// and written. Chromium must not be running on it. Each failure is written
// to the engine's debug output; false when a file could not be written.
bool WriteChromiumPreferences(const std::wstring& user_data_folder,
                              const std::string& downloads_folder);

}  // namespace engine
