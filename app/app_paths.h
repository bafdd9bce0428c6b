// Where the engine keeps its cache, and creating folders on the way there.
#pragma once

#include <string>

// The user's roaming application-data folder with a trailing backslash,
// created if missing. Worked out once; an empty result (the shell could not
// name the folder) is tried again on the next call.
std::wstring GetAppDataPath();

// `folder` ending in exactly the backslash it had or one added; empty stays empty.
std::wstring WithTrailingBackslash(std::wstring folder);

// Creates every folder on `path` (components separated by backslashes only).
// Returns true when the whole path exists afterwards; false for a null path
// or when a folder on it cannot be created (folders made so far stay).
bool CreateDirectoryTree(const wchar_t* path);
