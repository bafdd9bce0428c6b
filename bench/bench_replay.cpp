// Replay and decode modes: recorded screencast frames through a real view
// window, and through both decoders side by side.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench.h"
#include "bench_cpu.h"
#include "bench_stats.h"
#include "view/browser_view.h"
#include "view/jpeg_decoder.h"
#include "win32/com.h"

namespace bench {
namespace {

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The view's commands go nowhere: no page behind it.
class NullCommands : public engine::ViewCommands {
public:
    void SendToPage(const std::string&, nlohmann::json) override {}
    void SendToPageWithReply(
        const std::string&, nlohmann::json,
        std::function<void(const nlohmann::json&, const nlohmann::json*)>) override {}
    void OnViewDestroyed() override {}
};

}  // namespace

// A second call finds the class registered already; RegisterClassW then fails, and the window is
// still made from the existing class.
HWND MakeHostWindow(int width, int height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FrameBenchHost";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, L"FrameBenchHost", L"frame bench", WS_POPUP | WS_VISIBLE, 0, 0,
                                width, height, nullptr, nullptr, wc.hInstance, nullptr);
    PumpFor(100);
    return hwnd;
}

// Stays for the full time: a message wakes the wait early, is dispatched, and the wait resumes
// with what is left. With 0 it empties the queue once and returns. A slow message handler can make
// it return late.
void PumpFor(double ms) {
    double end = NowMs() + ms;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        double left = end - NowMs();
        if (left <= 0) return;
        // The cast drops the fraction, so 0.4 ms would become a zero timeout and the loop would
        // spin; adding 1 makes it wait 1 ms. MWMO_INPUTAVAILABLE also wakes it for input that was
        // seen earlier but is still in the queue.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left) + 1, QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
}

int RunReplay(const Options& o) {
    auto frames = ReadLines(o.frames_file);
    if (frames.empty()) {
        std::fprintf(stderr, "no frames in the frames file\n");
        return 1;
    }
    FrameRecorder recorder;
    std::string variant;
    engine::view::SetFramePathSettings(FrameSettingsFor(o.backend, &recorder, &variant));

    HWND host = MakeHostWindow(o.width, o.height);
    NullCommands commands;
    CefWindowInfo info;
    info.SetAsChild(host, RECT{0, 0, o.width, o.height});
    auto view = engine::BrowserView::Create(info, &commands);
    if (!view) return 1;
    view->OnPageAttached();
    std::vector<nlohmann::json> events;
    // The events are built before the clock starts, which keeps the cost of making the JSON out of
    // the measurement. Session ids count from 1.
    for (size_t i = 0; i < frames.size(); ++i)
        events.push_back({{"data", frames[i]}, {"sessionId", static_cast<int>(i + 1)}});

    const double start = NowMs();
    const double end = start + (o.warmup_seconds + o.seconds) * 1000;
    // 60 fps gives about 16.67 ms; 0 stands for sending as fast as the view paints.
    const double period = o.fps > 0 ? 1000.0 / o.fps : 0;
    double next_due = start;
    bool sampled = false;
    CpuSample cpu_from;
    double last_sent = 0;
    uint64_t sent = 0;
    for (double now = start; now < end; now = NowMs()) {
        if (!sampled && now >= start + o.warmup_seconds * 1000) {
            cpu_from = SampleCpu("-");
            sampled = true;
        }
        // At a fixed rate the clock decides. Otherwise the next frame waits until the recorder's
        // last painted number has reached the count sent, or until 500 ms have passed, so a frame
        // that is never painted cannot stall the run.
        bool due = period > 0 ? now >= next_due
                              : (recorder.LastPainted() >= sent || now - last_sent > 500);
        if (due) {
            // The recording repeats when it is shorter than the run: with 100 frames, the 101st
            // send is the first frame again.
            view->OnPageEvent("Page.screencastFrame", events[sent % events.size()]);
            ++sent;
            last_sent = now;
            if (period > 0) {
                next_due += period;
                // Adding the period keeps the average rate, and a small delay is made up by
                // sending sooner. At 60 fps, a frame due at 1000 ms but sent at 1200 moves
                // next_due to about 1017; that is 183 ms behind, so the schedule restarts at about
                // 1217.
                if (now - next_due > 100) next_due = now + period;  // stalled: no burst after
            }
        }
        double wait = period > 0 ? std::max(0.0, next_due - NowMs()) : 1.0;
        // Waits are cut to 5 ms, so the loop conditions are looked at often even at a low rate;
        // without a rate it looks again after about 1 ms.
        PumpFor(std::min(wait, 5.0));
    }
    // Taken before the 200 ms of pumping, which gives the last frames time to be painted but is
    // not part of the measured span.
    CpuSample cpu_to = SampleCpu("-");
    PumpFor(200);
    // The view goes while its host window and the commands object it was given still exist.
    view.reset();
    DestroyWindow(host);

    double from = start + o.warmup_seconds * 1000;
    Summary s = Summarize(recorder.Records(), from, end);
    s.mode = period > 0 ? "replay" : "replay-max";
    if (s.decoder.empty()) s.decoder = BackendName(o.backend);
    s.width = o.width;
    s.height = o.height;
    SetCpuPerFrame(&s, cpu_from, cpu_to);
    s.variant = variant;
    PrintSummary(s);
    WriteFramesCsv(o.out_dir + L"\\" + std::wstring(s.mode.begin(), s.mode.end()) + L"_" +
                       (o.backend == Backend::kTurbo ? L"turbojpeg" : L"wic") + L".csv",
                   recorder.Records());
    AppendSummaryCsv(o.out_dir + L"\\summary.csv", s);
    return 0;
}

int RunDecode(const Options& o) {
    auto frames = ReadLines(o.frames_file);
    if (frames.empty()) {
        std::fprintf(stderr, "no frames in the frames file\n");
        return 1;
    }
    // WIC is used through COM, so this comes before the decoders are made; being declared first,
    // it is also destroyed after them.
    win32::ComScope com;
    auto turbo = engine::view::MakeTurboJpegDecoder();
    auto wic = engine::view::MakeWicDecoder();
    if (!turbo || !wic) {
        std::fprintf(stderr, "need both decoders (turbojpeg %s, wic %s)\n", turbo ? "yes" : "no",
                     wic ? "yes" : "no");
        return 1;
    }
    std::ofstream csv{std::filesystem::path(o.out_dir + L"\\decode_side_by_side.csv")};
    csv << "frame,width,height,jpeg_bytes,base64_ms,turbojpeg_ms,wic_ms\n";
    std::vector<double> b64_all, turbo_all, wic_all;
    std::vector<uint8_t> bytes, pixels;
    int width = 0, height = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        double t0 = NowMs();
        engine::view::DecodeBase64(frames[i], &bytes);
        double b64 = NowMs() - t0;
        // A frame whose size cannot be read gets no row and no share in the medians. The frame
        // column keeps the index in the recording, so the gap shows.
        if (!turbo->ReadSize(bytes.data(), bytes.size(), &width, &height)) continue;
        // Four bytes a pixel: 1437 x 866 takes 4,977,768 bytes, in rows of 5748. The cast makes
        // the whole product size_t, so a large frame does not overflow int.
        pixels.resize(static_cast<size_t>(width) * height * 4);
        // Three rounds each, alternating, so both see the same cache state;
        // the median round counts.
        std::vector<double> t, w;
        for (int round = 0; round < 3; ++round) {
            double a = NowMs();
            turbo->Decode(bytes.data(), bytes.size(), pixels.data(), width * 4, width, height);
            double b = NowMs();
            wic->Decode(bytes.data(), bytes.size(), pixels.data(), width * 4, width, height);
            double c = NowMs();
            t.push_back(b - a);
            w.push_back(c - b);
        }
        double tm = Percentile(t, 50), wm = Percentile(w, 50);
        b64_all.push_back(b64);
        turbo_all.push_back(tm);
        wic_all.push_back(wm);
        char line[160];
        std::snprintf(line, sizeof line, "%zu,%d,%d,%zu,%.3f,%.3f,%.3f\n", i, width, height,
                      bytes.size(), b64, tm, wm);
        csv << line;
    }
    // The size shown is what ReadSize left last, while the frame count covers just those it
    // accepted. The factor is WIC's median over turbojpeg's, so 12 ms against 4 ms prints 3.0x;
    // the floor of 0.001 avoids dividing by zero.
    std::printf(
        "decode   %dx%d, %zu frames: turbojpeg median %.2f ms p95 %.2f ms; wic median %.2f ms "
        "p95 %.2f ms (%.1fx); base64 median %.2f ms\n",
        width, height, turbo_all.size(), Percentile(turbo_all, 50), Percentile(turbo_all, 95),
        Percentile(wic_all, 50), Percentile(wic_all, 95),
        Percentile(wic_all, 50) / std::max(0.001, Percentile(turbo_all, 50)),
        Percentile(b64_all, 50));
    std::fflush(stdout);
    return 0;
}

}  // namespace bench
