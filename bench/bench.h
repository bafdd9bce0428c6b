// The benchmark's modes.
#pragma once

#include <string>

namespace bench {

enum class Backend { kTurbo, kWic };

struct Options {
    std::wstring out_dir;      // CSV files go here
    std::wstring url;          // live: the page to animate
    std::wstring frames_file;  // replay/decode: recorded frames, one base64 JPEG a line
    Backend backend = Backend::kTurbo;
    int width = 1437, height = 866;
    double seconds = 10;
    double warmup_seconds = 2;
    double fps = 60;  // replay: delivery rate; 0 delivers each frame once the last is painted
};

const char* BackendName(Backend b);

// The frame path's settings for a run: backend from the command line, the
// rest from BENCH_ACK (receipt|paint), BENCH_QUALITY, BENCH_WORKERS and
// BENCH_PRIORITY (a Win32 thread priority) when set. `variant` names them.
}  // namespace bench
#include "view/frames.h"
namespace bench {
engine::view::FramePathSettings FrameSettingsFor(Backend backend,
                                                 engine::view::FrameObserver* observer,
                                                 std::string* variant);

// A real Chromium through the engine: frames delivered vs painted.
int RunLive(const Options& o);
// Recorded frames fed to a real view at a fixed rate.
int RunReplay(const Options& o);
// Recorded frames decoded by both decoders, side by side.
int RunDecode(const Options& o);

}  // namespace bench

#include <windows.h>

namespace bench {
// A visible top-level window whose client area is width x height at (0,0).
HWND MakeHostWindow(int width, int height);
// Pumps messages for up to `ms` milliseconds (less when input arrives).
void PumpFor(double ms);
}  // namespace bench
