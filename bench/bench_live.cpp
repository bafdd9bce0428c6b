// Live mode: the engine drives a real headless Chromium animating a canvas
// at full window size; every frame's delivery and painting is recorded.
#include <cstdio>
#include <string>

#include "bench.h"
#include "bench_cpu.h"
#include "bench_stats.h"
#include "engine/engine.h"

namespace bench {
namespace {

// Holds the browser from its creation until it closes, so that RunLive can ask it to close at the
// end; load errors are only printed.
class BenchClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler {
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { browser_ = browser; }
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override { browser_ = nullptr; }
    void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, cef_errorcode_t code,
                     const CefString& text, const CefString& url) override {
        std::fprintf(stderr, "load error %d %s for %s\n", static_cast<int>(code),
                     text.ToString().c_str(), url.ToString().c_str());
    }
    CefRefPtr<CefBrowser> browser_;
    IMPLEMENT_REFCOUNTING(BenchClient);
};

}  // namespace

int RunLive(const Options& o) {
    CefMainArgs args(GetModuleHandleW(nullptr));
    // As in the client's own start, a result of zero or more is a sub-process's exit code, and
    // this process must end with it instead of running a benchmark.
    int code = CefExecuteProcess(args, nullptr, nullptr);
    if (code >= 0) return code;

    FrameRecorder recorder(120);
    std::string variant;
    // Set before the engine starts, so that the recorder is in place for the first frame, which
    // starts the clock below.
    engine::view::SetFramePathSettings(FrameSettingsFor(o.backend, &recorder, &variant));

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    CefSettings cef;
    cef.multi_threaded_message_loop = 1;
    cef.no_sandbox = 1;
    // Serves twice: it names a profile folder for this run, and SampleCpu finds the run's Chromium
    // processes by it in their command lines.
    const std::string marker = "tessarind-bench-" + std::to_string(GetTickCount());
    cef.cache_path = std::wstring(temp) + std::wstring(marker.begin(), marker.end());

    double launch = NowMs();
    if (!CefInitialize(args, cef, nullptr, nullptr)) {
        std::fprintf(stderr, "CefInitialize failed\n");
        return 1;
    }
    HWND host = MakeHostWindow(o.width, o.height);
    CefWindowInfo info;
    info.SetAsChild(host, RECT{0, 0, o.width, o.height});
    CefRefPtr<BenchClient> client = new BenchClient;
    CefBrowserHost::CreateBrowser(info, client, o.url, CefBrowserSettings{}, nullptr);

    // Negative means that no frame has been painted yet; warm-up and measurement are both counted
    // from the first paint, not from the launch.
    double first = -1;
    int result = 0;
    bool sampled = false;
    CpuSample cpu_from, cpu_to;
    for (;;) {
        PumpFor(20);
        first = recorder.FirstPaintedMs();
        double now = NowMs();
        // With the default 2 s warm-up and 10 s run, a first paint at 1500 ms puts this sample at
        // about 3500 ms and the closing one just after 13500 ms. Each may come a little late, as
        // the loop looks about every 20 ms.
        if (first >= 0 && !sampled && now >= first + o.warmup_seconds * 1000) {
            cpu_from = SampleCpu(marker.c_str());
            sampled = true;
        }
        if (first < 0 && now - launch > 60000) {
            std::fprintf(stderr, "no frame painted within 60 s\n");
            result = 1;
            break;
        }
        if (first >= 0 && now > first + (o.warmup_seconds + o.seconds) * 1000) {
            cpu_to = SampleCpu(marker.c_str());
            break;
        }
    }
    // The browser is closed first and messages are pumped for 200 ms to let the close go through;
    // the engine stops next, and the host window goes last because the browser is its child. A run
    // that timed out takes this path too before it returns 1.
    if (client->browser_) client->browser_->GetHost()->CloseBrowser(true);
    PumpFor(200);
    CefShutdown();
    DestroyWindow(host);
    if (result) return result;

    // Frames are counted over the same span as the CPU samples, so that CPU time per frame fits
    // together.
    double from = first + o.warmup_seconds * 1000;
    Summary s = Summarize(recorder.Records(), from, from + o.seconds * 1000);
    s.mode = "live";
    // If the records name no decoder, the one asked for on the command line stands in.
    if (s.decoder.empty()) s.decoder = BackendName(o.backend);
    s.width = o.width;
    s.height = o.height;
    s.launch_to_first_paint_ms = first - launch;
    SetCpuPerFrame(&s, cpu_from, cpu_to);
    s.variant = variant;
    PrintSummary(s);
    std::wstring tag = std::to_wstring(o.width) + L"x" + std::to_wstring(o.height);
    WriteFramesCsv(o.out_dir + L"\\live_" + tag + L"_" +
                       (o.backend == Backend::kTurbo ? L"turbojpeg" : L"wic") + L".csv",
                   recorder.Records());
    AppendSummaryCsv(o.out_dir + L"\\summary.csv", s);
    // The frames Chromium sent, for replay and decode runs.
    auto samples = recorder.Samples();
    if (!samples.empty()) WriteLines(o.out_dir + L"\\frames_" + tag + L".txt", samples);
    return 0;
}

}  // namespace bench
