// Debug output of the engine: one line per event, through OutputDebugStringW,
// so a maintainer sees what the engine did with WINEDEBUG=+debugstr or a
// debugger attached. Failures that the API does not report end up here.
#pragma once

#include <string>
#include <string_view>

namespace engine {

void Log(std::wstring_view text);
void LogUtf8(std::string_view text);

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

}  // namespace engine
