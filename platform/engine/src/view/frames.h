// Decodes screencast frames off the engine's UI thread.
//
// Frames are decoded by worker threads straight into DIB sections. Only the
// newest frame matters: a frame still waiting when a newer one arrives is
// dropped, so a slow decoder never builds a queue, and a decoded frame
// older than one already published is discarded.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "view/jpeg_decoder.h"
#include "win32/unique_handle.h"

namespace engine::view {

// One decoded frame: a top-down 32-bit DIB section.
class FrameImage {
public:
    static std::unique_ptr<FrameImage> Create(int width, int height);
    HBITMAP bitmap() const { return bitmap_.get(); }
    uint8_t* bits() const { return bits_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return width_ * 4; }

    uint64_t seq = 0;

private:
    win32::UniqueBitmap bitmap_;
    uint8_t* bits_ = nullptr;
    int width_ = 0, height_ = 0;
};

// Watches the frame path; for measurements. Calls come from the engine's UI
// thread except OnFrameDecoded, which comes from a decoding thread.
class FrameObserver {
public:
    // `jpeg_base64` is the frame as it arrived; `capture_time` is
    // Chromium's timestamp (seconds since the epoch) or 0.
    virtual void OnFrameDelivered(uint64_t seq, std::string_view jpeg_base64,
                                  double capture_time) = 0;
    virtual void OnFrameDecoded(uint64_t seq, const char* decoder, double base64_ms,
                                double decode_ms) = 0;
    virtual void OnFramePainted(uint64_t seq, double paint_ms) = 0;
    // Replaced by a newer frame before it was decoded, or decoded too late.
    virtual void OnFrameDropped(uint64_t seq) = 0;

protected:
    ~FrameObserver() = default;
};

// Process-wide settings of the frame path (for benchmarks; the defaults
// suit the client). Set them before browsers are created.
struct FramePathSettings {
    JpegBackend backend = JpegBackend::kTurboJpeg;
    int workers = 0;  // 0: chosen by backend
    // Acknowledge each frame once it was painted or dropped instead of on
    // arrival. Chromium captures and encodes at the page's rate either way
    // (captures beyond its in-flight limit are dropped, not saved), so
    // holding acknowledgements back only lowers the rate that arrives.
    bool ack_after_paint = false;
    // Screencast frames Chromium keeps unacknowledged (0: its default), and
    // whether it sends the newest dropped capture on the next
    // acknowledgement, so that the last change of a burst is never lost.
    // Measured through the engine on two cores: 3 with the last frame paints
    // as many frames as any other choice (1 or 2 paint 5-10 fewer a second).
    int max_frames_in_flight = 3;
    bool send_last_frame = true;
    int jpeg_quality = 80;
    int worker_priority = THREAD_PRIORITY_NORMAL;
    FrameObserver* observer = nullptr;
};
void SetFramePathSettings(const FramePathSettings& settings);
FramePathSettings GetFramePathSettings();

class FramePipeline {
public:
    // Decoded frames are announced by posting `ready_message` to `notify`.
    FramePipeline(HWND notify, UINT ready_message, const FramePathSettings& settings);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Queues a frame for decoding (newest wins). Returns its number.
    // `capture_time` is only passed on to the observer.
    uint64_t Submit(std::string jpeg_base64, double capture_time = 0);
    // Swaps the newest decoded frame into `shown` when it is newer than
    // `shown`; the old image is recycled. True when `shown` changed.
    bool TakeReady(std::unique_ptr<FrameImage>* shown);
    // Stops the workers; frames in flight are dropped.
    void Stop();

    const char* DecoderName() const;
    // The newest frame that is done with: published, dropped or failed.
    uint64_t LastFinished() const;

private:
    struct Job {
        std::string base64;
        uint64_t seq = 0;
    };
    void WorkerMain() noexcept;
    void RunWorker();
    bool DecodeJob(JpegDecoder& decoder, const Job& job, std::vector<uint8_t>& bytes,
                   std::unique_ptr<FrameImage>& image);
    void Publish(std::unique_ptr<FrameImage>& image);
    void Dropped(uint64_t seq);

    HWND notify_;
    UINT ready_message_;
    FramePathSettings settings_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::optional<Job> pending_;
    std::unique_ptr<FrameImage> ready_;
    std::vector<std::unique_ptr<FrameImage>> spare_;
    uint64_t next_seq_ = 1;
    uint64_t published_seq_ = 0;
    uint64_t finished_seq_ = 0;
    const char* decoder_name_ = "";
    std::vector<std::thread> workers_;
    int running_workers_ = 0;
    win32::UniqueKernelHandle all_exited_;  // set when the last worker has left
};

}  // namespace engine::view
