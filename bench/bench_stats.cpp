/*
 * Collects per-frame timings while the view runs and reduces them to summary figures, CSV rows and
 * a console line. The frame callbacks fill one vector indexed by sequence number, and the
 * recorder's mutex guards it along with the paint counters and kept samples. Records() hands out a
 * copy, which Summarize cuts to a time window on the NowMs clock. SetCpuPerFrame divides by the
 * counts Summarize produced, so it must run after it and before the summary is written or printed.
 */
#include "bench_stats.h"

#include "bench_cpu.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace bench {

// The tick frequency is read once, on the first call, since it stays fixed while the system runs.
// With a frequency of 10,000,000 a counter of 25,000,000 gives 2500 ms. Only differences between
// two results mean anything.
double NowMs() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / frequency;
}

// Unlike NowMs this clock can be adjusted while running, so it serves only for comparison with
// capture stamps, not for intervals between local events.
double WallClockSeconds() {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // 100 ns units since 1601.
    return (static_cast<double>(u.QuadPart) - 116444736000000000.0) / 1e7;
}

// The caller must hold mutex_. Growing the vector fills skipped numbers with default records: if 5
// arrives after 2, then 3 and 4 keep seq 0 and times of -1, which is how readers recognise gaps.
// The reference is good only until the next At call that grows the vector.
FrameRecord& FrameRecorder::At(uint64_t seq) {
    if (records_.size() <= seq) records_.resize(seq + 1);
    records_[seq].seq = seq;
    return records_[seq];
}

void FrameRecorder::OnFrameDelivered(uint64_t seq, std::string_view jpeg_base64,
                                     double capture_time) {
    // Both clocks are read before taking the lock, so waiting for the other thread does not shift
    // the delivery time.
    double now = NowMs();
    double wall = WallClockSeconds();
    std::lock_guard lock(mutex_);
    FrameRecord& r = At(seq);
    r.delivered_ms = now;
    r.delivered_wall = wall;
    r.capture_time = capture_time;
    // Keeps the first keep_samples_ payloads and ignores later ones; with the default of 0 nothing
    // is copied.
    if (samples_.size() < keep_samples_) samples_.emplace_back(jpeg_base64);
}

void FrameRecorder::OnFrameDecoded(uint64_t seq, const char* decoder, double base64_ms,
                                   double decode_ms) {
    std::lock_guard lock(mutex_);
    FrameRecord& r = At(seq);
    r.base64_ms = base64_ms;
    r.decode_ms = decode_ms;
    r.decoder = decoder;
}

void FrameRecorder::OnFramePainted(uint64_t seq, double paint_ms) {
    double now = NowMs();
    std::lock_guard lock(mutex_);
    At(seq).painted_ms = now;
    At(seq).paint_ms = paint_ms;
    // Negative means nothing has been painted yet, so only the first paint sets this.
    if (first_painted_ms_ < 0) first_painted_ms_ = now;
    ++painted_;
    last_painted_ = seq;
}

void FrameRecorder::OnFrameDropped(uint64_t seq) {
    std::lock_guard lock(mutex_);
    At(seq).dropped = true;
}

// Returns a copy made under the lock, so the caller can work on it while callbacks go on
// recording.
std::vector<FrameRecord> FrameRecorder::Records() const {
    std::lock_guard lock(mutex_);
    return records_;
}
std::vector<std::string> FrameRecorder::Samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
}
double FrameRecorder::FirstPaintedMs() const {
    std::lock_guard lock(mutex_);
    return first_painted_ms_;
}
size_t FrameRecorder::PaintedCount() const {
    std::lock_guard lock(mutex_);
    return painted_;
}
uint64_t FrameRecorder::LastPainted() const {
    std::lock_guard lock(mutex_);
    return last_painted_;
}

// Interpolates linearly between the two nearest sorted values; p must lie within 0 to 100. For 10,
// 20, 30, 40 and p = 95 the rank is 2.85, so the result is 30 * 0.15 + 40 * 0.85 = 38.5. The
// by-value parameter leaves the caller's order alone, and an empty list gives 0.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    double rank = p / 100.0 * static_cast<double>(values.size() - 1);
    size_t lo = static_cast<size_t>(rank);
    // At p = 100 lo is already the last index, so hi is held there.
    size_t hi = std::min(lo + 1, values.size() - 1);
    double frac = rank - static_cast<double>(lo);
    return values[lo] * (1 - frac) + values[hi] * frac;
}

Summary Summarize(const std::vector<FrameRecord>& records, double from_ms, double to_ms) {
    Summary s;
    s.seconds = (to_ms - from_ms) / 1000.0;
    std::vector<double> latency, decode, base64, gaps, capture, paint;
    double previous = -1;
    std::vector<const FrameRecord*> window;
    for (const auto& r : records) {
        // Skips gap records, whose seq is still 0; a frame numbered 0 is left out too.
        if (r.seq == 0 || r.delivered_ms < from_ms || r.delivered_ms >= to_ms) continue;
        window.push_back(&r);
        ++s.delivered;
        // The first frame in the window has no predecessor, hence no gap.
        if (previous >= 0) gaps.push_back(r.delivered_ms - previous);
        previous = r.delivered_ms;
        // A negative time marks a frame that was never decoded; counting it would pull the medians
        // down.
        if (r.decode_ms >= 0) {
            decode.push_back(r.decode_ms);
            base64.push_back(r.base64_ms);
            if (s.decoder.empty()) s.decoder = r.decoder;
        }
        // Frames without a capture stamp are left out. Both times are epoch seconds, so the
        // difference becomes milliseconds.
        if (r.capture_time > 0) capture.push_back((r.delivered_wall - r.capture_time) * 1000.0);
    }
    // Painted frames are counted by when they were painted.
    for (const auto& r : records)
        if (r.painted_ms >= from_ms && r.painted_ms < to_ms) ++s.painted;
    // A median keeps one long stall from stretching the period. With fewer than two deliveries it
    // falls back to 60 Hz, about 16.7 ms.
    s.frame_period_ms = gaps.empty() ? 1000.0 / 60 : Percentile(gaps, 50);
    for (size_t i = 0; i < window.size(); ++i) {
        const FrameRecord* r = window[i];
        if (r->painted_ms >= 0) {
            paint.push_back(r->paint_ms);
            double l = r->painted_ms - r->delivered_ms;
            latency.push_back(l);
            // With deliveries every 16 ms, a frame painted 20 ms after arrival is late and one
            // painted after 12 ms is not.
            if (l > s.frame_period_ms) ++s.late;
        } else {
            // Counts by the missing paint time, not by the record's dropped flag.
            ++s.dropped;
            // The last frame in the window has no successor to compare with, so it is never
            // counted as superseded.
            if (i + 1 < window.size() && window[i + 1]->delivered_ms - r->delivered_ms < 2.0)
                ++s.superseded;
        }
    }
    s.delivered_fps = s.seconds > 0 ? s.delivered / s.seconds : 0;
    s.painted_fps = s.seconds > 0 ? s.painted / s.seconds : 0;
    s.latency_median = Percentile(latency, 50);
    s.latency_p95 = Percentile(latency, 95);
    s.latency_max = latency.empty() ? 0 : *std::max_element(latency.begin(), latency.end());
    s.decode_median = Percentile(decode, 50);
    s.decode_p95 = Percentile(decode, 95);
    s.base64_median = Percentile(base64, 50);
    s.capture_to_delivered_median = Percentile(capture, 50);
    s.paint_median = Percentile(paint, 50);
    s.paint_p95 = Percentile(paint, 95);
    return s;
}

// Spreads the CPU time spent between two samples over the frames: 600 ms over 300 painted frames
// is 2 ms each. A zero count leaves the field unchanged instead of dividing by zero.
void SetCpuPerFrame(Summary* s, const CpuSample& from, const CpuSample& to) {
    if (s->painted)
        s->cpu_self_per_frame = (to.self_ms - from.self_ms) / static_cast<double>(s->painted);
    if (s->painted)
        s->cpu_x_per_frame = (to.xserver_ms - from.xserver_ms) / static_cast<double>(s->painted);
    if (s->delivered)
        s->cpu_chromium_per_frame =
            (to.chromium_ms - from.chromium_ms) / static_cast<double>(s->delivered);
}

void WriteFramesCsv(const std::wstring& path, const std::vector<FrameRecord>& records) {
    std::ofstream out{std::filesystem::path(path)};
    out << "seq,delivered_ms,painted_ms,latency_ms,dropped,decoder,base64_ms,decode_ms,paint_ms\n";
    for (const auto& r : records) {
        // Leaves out gaps and frames with no delivery time. Unpainted frames stay in, with -1 as
        // paint time and latency.
        if (r.seq == 0 || r.delivered_ms < 0) continue;
        char line[256];
        std::snprintf(line, sizeof line, "%llu,%.3f,%.3f,%.3f,%d,%s,%.3f,%.3f,%.3f\n",
                      static_cast<unsigned long long>(r.seq), r.delivered_ms, r.painted_ms,
                      r.painted_ms >= 0 ? r.painted_ms - r.delivered_ms : -1.0, r.dropped ? 1 : 0,
                      r.decoder.c_str(), r.base64_ms, r.decode_ms, r.paint_ms);
        out << line;
    }
}

void AppendSummaryCsv(const std::wstring& path, const Summary& s) {
    // Must be checked before the stream opens, because opening for append creates the file and the
    // header would never be written.
    bool fresh = GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    std::ofstream out{std::filesystem::path(path), std::ios::app};
    if (fresh)
        out << "mode,variant,decoder,width,height,seconds,delivered,painted,delivered_fps,"
               "painted_fps,dropped,superseded,late,frame_period_ms,latency_median_ms,"
               "latency_p95_ms,latency_max_ms,decode_median_ms,decode_p95_ms,base64_median_ms,"
               "capture_to_delivered_median_ms,paint_median_ms,paint_p95_ms,"
               "cpu_self_ms_per_frame,cpu_chromium_ms_per_frame,cpu_x_ms_per_frame,"
               "launch_to_first_paint_ms\n";
    char line[768];
    // The values must follow the header's column order. A file that already exists keeps its old
    // header, so a changed column needs a new file.
    std::snprintf(line, sizeof line,
                  "%s,%s,%s,%d,%d,%.2f,%zu,%zu,%.1f,%.1f,%zu,%zu,%zu,%.2f,%.2f,%.2f,%.2f,%.2f,"
                  "%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.0f\n",
                  s.mode.c_str(), s.variant.c_str(), s.decoder.c_str(), s.width, s.height,
                  s.seconds, s.delivered, s.painted, s.delivered_fps, s.painted_fps, s.dropped,
                  s.superseded, s.late, s.frame_period_ms, s.latency_median, s.latency_p95,
                  s.latency_max, s.decode_median, s.decode_p95, s.base64_median,
                  s.capture_to_delivered_median, s.paint_median, s.paint_p95, s.cpu_self_per_frame,
                  s.cpu_chromium_per_frame, s.cpu_x_per_frame, s.launch_to_first_paint_ms);
    out << line;
}

void PrintSummary(const Summary& s) {
    std::printf(
        "%-8s %-9s %dx%d %.1fs: delivered %.1f fps, painted %.1f fps, dropped %zu (%zu superseded "
        "within 2 ms), painted late %zu (period %.1f ms); latency median %.1f ms p95 %.1f ms max "
        "%.1f ms; decode median %.2f "
        "ms p95 %.2f ms (base64 %.2f ms); paint median %.2f ms p95 %.2f ms [%s]",
        s.mode.c_str(), s.decoder.c_str(), s.width, s.height, s.seconds, s.delivered_fps,
        s.painted_fps, s.dropped, s.superseded, s.late, s.frame_period_ms, s.latency_median,
        s.latency_p95, s.latency_max, s.decode_median, s.decode_p95, s.base64_median,
        s.paint_median, s.paint_p95, s.variant.c_str());
    // Zero is what Summarize leaves when no frame had a capture stamp. A negative median is still
    // printed, as the two clocks may disagree.
    if (s.capture_to_delivered_median != 0)
        std::printf("; capture to delivered median %.1f ms", s.capture_to_delivered_median);
    std::printf("; CPU per frame: view process %.1f ms, X server %.1f ms", s.cpu_self_per_frame,
                s.cpu_x_per_frame);
    if (s.cpu_chromium_per_frame > 0) std::printf(", Chromium %.1f ms", s.cpu_chromium_per_frame);
    if (s.launch_to_first_paint_ms >= 0)
        std::printf("; launch to first paint %.0f ms", s.launch_to_first_paint_ms);
    std::printf("\n");
    // Redirected output is buffered, so this makes the line appear at once.
    std::fflush(stdout);
}

std::vector<std::string> ReadLines(const std::wstring& path) {
    std::ifstream in{std::filesystem::path(path)};
    std::vector<std::string> lines;
    // Blank lines are dropped, so an empty string saved by WriteLines does not come back. A file
    // that cannot be opened gives an empty list.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

void WriteLines(const std::wstring& path, const std::vector<std::string>& lines) {
    std::ofstream out{std::filesystem::path(path)};
    for (const auto& l : lines) out << l << '\n';
}

}  // namespace bench
