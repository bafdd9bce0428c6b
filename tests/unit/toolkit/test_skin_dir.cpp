/*
 * Creates a folder of its own under the system's temporary folder, fills it with skin files on
 * request, and deletes the files and the folder in the destructor. A folder or file that cannot be
 * created throws, which fails the test at once.
 */
#include "test_skin_dir.h"

#include <windows.h>

#include <stdexcept>

TestSkinDir::TestSkinDir() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    static int counter = 0;
    // The process id separates test programs running at the same time, and the counter separates
    // folders within one process.
    m_path = std::wstring(temp) + L"toolkit-test-" + std::to_wstring(::GetCurrentProcessId()) +
             L"-" + std::to_wstring(++counter) + L"\\";
    if (!::CreateDirectoryW(m_path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("cannot create the test skin folder");
}

TestSkinDir::~TestSkinDir() {
    WIN32_FIND_DATAW fd;
    HANDLE find = ::FindFirstFileW((m_path + L"*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Skips directories, which include the "." and ".." entries the search returns.
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ::DeleteFileW((m_path + fd.cFileName).c_str());
        } while (::FindNextFileW(find, &fd));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(m_path.c_str());
}

void TestSkinDir::Write(const std::wstring& name, const std::string& utf8) {
    HANDLE file = ::CreateFileW((m_path + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write a test skin");
    DWORD written = 0;
    ::WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    ::CloseHandle(file);
}
