// Frame pipeline benchmark of the browser view (not a test: it reports).
//
//   frame_bench live   URL OUT_DIR BACKEND SECONDS [WIDTH HEIGHT]
//   frame_bench replay FRAMES OUT_DIR BACKEND SECONDS FPS [WIDTH HEIGHT]
//   frame_bench decode FRAMES OUT_DIR
//
// BACKEND is turbo or wic.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench.h"
#include "bench_cpu.h"
#include "view/jpeg_decoder.h"

namespace bench {
const char* BackendName(Backend b) { return b == Backend::kTurbo ? "turbojpeg" : "wic"; }

// Builds the frame path settings from the chosen backend plus BENCH_* environment overrides; an
// unset variable keeps the default. The variant text is composed last, from the resulting
// settings, so a summary row shows what was requested even when nothing was overridden.
engine::view::FramePathSettings FrameSettingsFor(Backend backend,
                                                 engine::view::FrameObserver* observer,
                                                 std::string* variant) {
    engine::view::FramePathSettings s;
    s.backend = backend == Backend::kTurbo ? engine::view::JpegBackend::kTurboJpeg
                                           : engine::view::JpegBackend::kWic;
    s.observer = observer;
    // Only the exact word "receipt" turns off acknowledging after paint; any other value turns it
    // on.
    if (const char* ack = std::getenv("BENCH_ACK"))
        s.ack_after_paint = std::string(ack) != "receipt";
    // atoi turns text that is not a number into 0, here and for the numeric settings below.
    if (const char* q = std::getenv("BENCH_QUALITY")) s.jpeg_quality = std::atoi(q);
    if (const char* m = std::getenv("BENCH_MFIF")) s.max_frames_in_flight = std::atoi(m);
    if (const char* l = std::getenv("BENCH_SEND_LAST")) s.send_last_frame = std::string(l) == "1";
    if (const char* w = std::getenv("BENCH_WORKERS")) s.workers = std::atoi(w);
    if (const char* p = std::getenv("BENCH_PRIORITY")) s.worker_priority = std::atoi(p);
    *variant = std::string("ack=") + (s.ack_after_paint ? "paint" : "receipt") +
               " q=" + std::to_string(s.jpeg_quality) +
               " mfif=" + std::to_string(s.max_frames_in_flight) +
               " last=" + (s.send_last_frame ? "1" : "0") +
               " workers=" + (s.workers ? std::to_string(s.workers) : std::string("auto")) +
               " prio=" + std::to_string(s.worker_priority) +
               " nice=" + std::to_string(OwnNiceValue()) + " chromium=" +
               (std::wstring(GetCommandLineW()).find(L"without-sys-nice") != std::wstring::npos
                    ? "no-sys-nice"
                    : "default");
    return s;
}
}  // namespace bench

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> a(argv, argv + argc);
    auto usage = [] {
        std::fprintf(stderr,
                     "usage: frame_bench live URL OUT_DIR BACKEND SECONDS [W H]\n"
                     "       frame_bench replay FRAMES OUT_DIR BACKEND SECONDS FPS [W H]\n"
                     "       frame_bench decode FRAMES OUT_DIR\n");
        return 2;
    };
    // Every mode needs the program name, mode, source and output directory, so a[1] to a[3] can be
    // read from here on.
    if (a.size() < 4) return usage();
    bench::Options o;
    o.out_dir = a[3];
    // Any word other than "wic", including a misspelt one, selects turbo.
    auto backend = [&](const std::wstring& s) {
        return s == L"wic" ? bench::Backend::kWic : bench::Backend::kTurbo;
    };
    if (a[1] == L"live" && a.size() >= 6) {
        o.url = a[2];
        o.backend = backend(a[4]);
        o.seconds = _wtof(a[5].c_str());
        // Width and height count only as a pair; a width alone is ignored and the default size
        // stays.
        if (a.size() >= 8) o.width = _wtoi(a[6].c_str()), o.height = _wtoi(a[7].c_str());
        return bench::RunLive(o);
    }
    // Replay takes FPS before the size, so its optional pair starts one place later than in live
    // mode.
    if (a[1] == L"replay" && a.size() >= 7) {
        o.frames_file = a[2];
        o.backend = backend(a[4]);
        o.seconds = _wtof(a[5].c_str());
        o.fps = _wtof(a[6].c_str());
        if (a.size() >= 9) o.width = _wtoi(a[7].c_str()), o.height = _wtoi(a[8].c_str());
        return bench::RunReplay(o);
    }
    // Needs no further length check, since the four arguments ensured above are all it uses.
    if (a[1] == L"decode") {
        o.frames_file = a[2];
        return bench::RunDecode(o);
    }
    // Reached by an unknown mode, or by live or replay with too few arguments; the exit code is 2.
    return usage();
}
