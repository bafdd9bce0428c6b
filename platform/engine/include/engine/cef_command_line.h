// The engine's command line: the program, its switches in order, its arguments.
#pragma once

#include "engine/cef_base.h"

#include <string>
#include <vector>

class CefCommandLine : public virtual CefBase {
public:
    // A new, empty command line.
    static CefRefPtr<CefCommandLine> CreateCommandLine();
    // The command line of this process, parsed once from GetCommandLineW.
    static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

    struct Switch {
        std::wstring name;  // without the leading "--"
        std::wstring value;
        bool has_value = false;
    };

    // Parses a Windows command line (program first).
    void InitFromString(const CefString& command_line);
    bool IsReadOnly() const { return read_only_; }
    void SetReadOnly() { read_only_ = true; }

    CefString GetProgram() const { return program_; }
    void SetProgram(const CefString& program) { program_ = program.ToWString(); }

    // Switch names may be given with or without their leading "--".
    void AppendSwitch(const CefString& name);
    void AppendSwitchWithValue(const CefString& name, const CefString& value);
    bool HasSwitch(const CefString& name) const;
    CefString GetSwitchValue(const CefString& name) const;
    const std::vector<Switch>& GetSwitches() const { return switches_; }

    void AppendArgument(const CefString& argument);
    const std::vector<std::wstring>& GetArguments() const { return arguments_; }

    // Each switch as "--name" or "--name=value", in order, then the arguments.
    std::vector<std::wstring> GetArgv() const;

    IMPLEMENT_REFCOUNTING(CefCommandLine);

private:
    static std::wstring Normalize(const std::wstring& name);

    std::wstring program_;
    std::vector<Switch> switches_;
    std::vector<std::wstring> arguments_;
    bool read_only_ = false;
};
