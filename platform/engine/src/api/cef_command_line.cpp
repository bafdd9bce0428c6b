/*
 * Splits a Windows command line into a program, switches and plain arguments, and joins switches
 * and arguments into an argv again. Names pass through Normalize both when stored and when looked
 * up, so callers may write them with or without dashes. Switches stay in a list in order of
 * arrival, duplicates included, and lookups scan it. Once the object is read-only, the Append
 * methods return without a change or an error.
 */
#include "engine/cef_command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "win32/unique_handle.h"

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() { return new CefCommandLine(); }

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
    // Built once; the engine appends the application's switches to it.
    static CefRefPtr<CefCommandLine> global = [] {
        CefRefPtr<CefCommandLine> line = CreateCommandLine();
        line->InitFromString(::GetCommandLineW());
        return line;
    }();
    // Every caller gets the same object, so a switch appended by one is seen by all.
    return global;
}

// Drops at most two leading dashes: "--lang", "-lang" and "lang" all become "lang", while "---x"
// becomes "-x".
std::wstring CefCommandLine::Normalize(const std::wstring& name) {
    size_t skip = 0;
    while (skip < name.size() && skip < 2 && name[skip] == L'-') ++skip;
    return name.substr(skip);
}

void CefCommandLine::InitFromString(const CefString& command_line) {
    program_.clear();
    switches_.clear();
    arguments_.clear();
    // CommandLineToArgvW answers an empty string with the path of the running executable, which
    // would pass for a program here.
    if (command_line.empty()) return;
    int argc = 0;
    LPWSTR* args = ::CommandLineToArgvW(command_line.c_str(), &argc);
    // Takes the block before the null check, so each way out frees it. The strings lie in that
    // same block, hence the copies below.
    const win32::UniqueLocalMemory owned(args);
    if (!args) return;
    bool only_arguments = false;
    for (int i = 0; i < argc; ++i) {
        std::wstring arg = args[i];
        if (i == 0) {
            program_ = arg;
            continue;
        }
        // After a bare "--" everything is an argument: `a.exe -- --x` yields the argument "--x".
        if (!only_arguments && arg == L"--") {
            only_arguments = true;
            continue;
        }
        // Only the two-dash form counts as a switch here; "-x" ends up among the arguments.
        if (!only_arguments && arg.size() > 2 && arg.compare(0, 2, L"--") == 0) {
            // The first '=' splits, so "--a=b=c" gives the name "a" and the value "b=c".
            size_t eq = arg.find(L'=');
            if (eq == std::wstring::npos) {
                AppendSwitch(arg);
            } else {
                AppendSwitchWithValue(arg.substr(0, eq), arg.substr(eq + 1));
            }
            continue;
        }
        arguments_.push_back(arg);
    }
}

void CefCommandLine::AppendSwitch(const CefString& name) {
    if (read_only_) return;
    switches_.push_back({Normalize(name.ToWString()), L"", false});
}

void CefCommandLine::AppendSwitchWithValue(const CefString& name, const CefString& value) {
    if (read_only_) return;
    // The flag is true even for an empty value, so "--a=" comes back from GetArgv as "--a=" and
    // not as "--a".
    switches_.push_back({Normalize(name.ToWString()), value.ToWString(), true});
}

bool CefCommandLine::HasSwitch(const CefString& name) const {
    const std::wstring key = Normalize(name.ToWString());
    for (const Switch& s : switches_) {
        if (s.name == key) return true;
    }
    return false;
}

// An absent switch and one without a value both give an empty string; HasSwitch tells them apart.
// A later bare occurrence also clears the value: "--a=1 --a" gives "".
CefString CefCommandLine::GetSwitchValue(const CefString& name) const {
    // The last occurrence wins, as in Chromium.
    const std::wstring key = Normalize(name.ToWString());
    std::wstring value;
    for (const Switch& s : switches_) {
        if (s.name == key) value = s.value;
    }
    return value;
}

void CefCommandLine::AppendArgument(const CefString& argument) {
    if (read_only_) return;
    arguments_.push_back(argument.ToWString());
}

// Leaves out the program and puts all switches before all arguments, whatever their order on the
// original line.
std::vector<std::wstring> CefCommandLine::GetArgv() const {
    std::vector<std::wstring> argv;
    for (const Switch& s : switches_) {
        argv.push_back(s.has_value ? L"--" + s.name + L"=" + s.value : L"--" + s.name);
    }
    argv.insert(argv.end(), arguments_.begin(), arguments_.end());
    return argv;
}
