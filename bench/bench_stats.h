// Frame timings of the benchmark: what happened to each frame, and the
// summary figures written as CSV.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "view/frames.h"

namespace bench {

double NowMs();             // a monotonic clock in milliseconds
double WallClockSeconds();  // seconds since the Unix epoch, as Chromium stamps frames

struct FrameRecord {
    uint64_t seq = 0;
    double delivered_ms = -1;
    double capture_time = 0;    // Chromium's stamp (epoch seconds)
    double delivered_wall = 0;  // our wall clock at delivery (epoch seconds)
    double base64_ms = -1, decode_ms = -1;
    double painted_ms = -1, paint_ms = -1;
    bool dropped = false;
    std::string decoder;
};

// Records every frame the view sees. Callbacks come from two threads.
class FrameRecorder : public engine::view::FrameObserver {
public:
    explicit FrameRecorder(size_t keep_samples = 0) : keep_samples_(keep_samples) {}
    void OnFrameDelivered(uint64_t seq, std::string_view jpeg_base64, double capture_time) override;
    void OnFrameDecoded(uint64_t seq, const char* decoder, double base64_ms,
                        double decode_ms) override;
    void OnFramePainted(uint64_t seq, double paint_ms) override;
    void OnFrameDropped(uint64_t seq) override;

    std::vector<FrameRecord> Records() const;
    std::vector<std::string> Samples() const;
    double FirstPaintedMs() const;
    size_t PaintedCount() const;
    uint64_t LastPainted() const;

private:
    FrameRecord& At(uint64_t seq);
    mutable std::mutex mutex_;
    std::vector<FrameRecord> records_;
    size_t keep_samples_;
    std::vector<std::string> samples_;
    double first_painted_ms_ = -1;
    size_t painted_ = 0;
    uint64_t last_painted_ = 0;
};

struct Summary {
    std::string mode, decoder, variant;
    int width = 0, height = 0;
    double seconds = 0;
    size_t delivered = 0, painted = 0, dropped = 0, superseded = 0, late = 0;
    double delivered_fps = 0, painted_fps = 0;
    double latency_median = 0, latency_p95 = 0, latency_max = 0;
    double decode_median = 0, decode_p95 = 0, base64_median = 0;
    double capture_to_delivered_median = 0;
    double frame_period_ms = 0;
    double launch_to_first_paint_ms = -1;
    double paint_median = 0, paint_p95 = 0;
    // CPU time per frame: this process and the X server per painted frame,
    // Chromium per delivered frame.
    double cpu_self_per_frame = 0, cpu_chromium_per_frame = 0, cpu_x_per_frame = 0;
};
struct CpuSample;
void SetCpuPerFrame(Summary* s, const CpuSample& from, const CpuSample& to);

// Figures for the frames delivered in [from_ms, to_ms). A painted frame is
// late when it was painted more than one frame period after it arrived (the
// period being the median time between deliveries). Dropped frames are
// counted apart; `superseded` ones had a newer frame arrive within 2 ms,
// so they could never have been seen.
Summary Summarize(const std::vector<FrameRecord>& records, double from_ms, double to_ms);

double Percentile(std::vector<double> values, double p);

void WriteFramesCsv(const std::wstring& path, const std::vector<FrameRecord>& records);
// Appends one row (writes the header when the file is new).
void AppendSummaryCsv(const std::wstring& path, const Summary& s);
void PrintSummary(const Summary& s);

std::vector<std::string> ReadLines(const std::wstring& path);
void WriteLines(const std::wstring& path, const std::vector<std::string>& lines);

}  // namespace bench
