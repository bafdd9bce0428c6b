// A temporary skin folder for one test, removed afterwards.
#pragma once

#include <string>

class TestSkinDir {
public:
    TestSkinDir();
    ~TestSkinDir();
    TestSkinDir(const TestSkinDir&) = delete;
    TestSkinDir& operator=(const TestSkinDir&) = delete;

    // Writes UTF-8 text to `name` in the folder.
    void Write(const std::wstring& name, const std::string& utf8);
    // The folder, ending in a backslash.
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};
