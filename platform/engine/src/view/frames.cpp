/*
 * Decodes base64 JPEG frames on worker threads and offers the newest image to the window that
 * shows them. Submit fills a single pending slot, a worker decodes its frame into a FrameImage,
 * Publish moves that into the ready slot and posts the ready message, and TakeReady swaps it with
 * the image shown. Sequence numbers keep an older frame from replacing a newer one. One mutex
 * guards the slots, counters and spare images, while decoding and observer calls run outside it.
 */
#include "view/frames.h"

#include <algorithm>
#include <exception>

#include "base/pumping_wait.h"
#include "view/log.h"
#include "win32/com.h"

namespace engine::view {
namespace {

std::mutex g_settings_mutex;
FramePathSettings g_settings;

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    // The counter's frequency is fixed while the system runs, so it is asked for once.
    static const double frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / frequency;
}

LARGE_INTEGER Now() {
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return t;
}

int WorkerCount(const FramePathSettings& settings) {
    if (settings.workers > 0) return std::min(settings.workers, 4);
    // TurboJPEG keeps up with one thread; the system decoder needs two to
    // come near the frame rate, where there are cores for them.
    if (settings.backend == JpegBackend::kTurboJpeg && TurboJpegAvailable()) return 1;
    // hardware_concurrency may return 0 when the count is unknown; one worker is used then.
    return std::thread::hardware_concurrency() >= 2 ? 2 : 1;
}

}  // namespace

void SetFramePathSettings(const FramePathSettings& settings) {
    std::lock_guard lock(g_settings_mutex);
    g_settings = settings;
}

FramePathSettings GetFramePathSettings() {
    std::lock_guard lock(g_settings_mutex);
    return g_settings;
}

std::unique_ptr<FrameImage> FrameImage::Create(int width, int height) {
    // The largest frame let through takes 16384 x 16384 x 4 bytes, which is 1 GiB.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as decoders write rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    win32::UniqueBitmap bitmap(
        ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) return nullptr;
    auto image = std::unique_ptr<FrameImage>(new FrameImage);
    image->bitmap_ = std::move(bitmap);
    // The pixels belong to the bitmap: they are valid as long as `bitmap_` lives and are not freed
    // separately.
    image->bits_ = static_cast<uint8_t*>(bits);
    image->width_ = width;
    image->height_ = height;
    return image;
}

FramePipeline::FramePipeline(HWND notify, UINT ready_message, const FramePathSettings& settings)
    : notify_(notify),
      ready_message_(ready_message),
      settings_(settings),
      all_exited_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    int count = WorkerCount(settings_);
    // Set before the first thread starts, because each worker counts itself out as it ends and the
    // last one signals `all_exited_`.
    running_workers_ = count;
    for (int i = 0; i < count; ++i) workers_.emplace_back([this] { WorkerMain(); });
}

FramePipeline::~FramePipeline() { Stop(); }

void FramePipeline::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a worker between testing its condition and falling asleep cannot
        // miss the wake-up.
        stopping_ = true;
    }
    wake_.notify_all();
    // A worker finishes its current frame first. Meanwhile the other thread
    // may be sending to this thread's windows (a MoveWindow), so the wait
    // keeps delivering sent messages; workers themselves only post.
    HANDLE exited = all_exited_.get();
    // This wait has to come before the joins: join delivers no sent messages, and after the event
    // the workers have almost nothing left to do.
    if (!workers_.empty() && exited) PumpingWait(&exited, 1, INFINITE);
    for (auto& worker : workers_)
        if (worker.joinable()) worker.join();
    workers_.clear();
}

const char* FramePipeline::DecoderName() const {
    std::lock_guard lock(mutex_);
    return decoder_name_;
}

uint64_t FramePipeline::Submit(std::string jpeg_base64, double capture_time) {
    uint64_t seq = 0;
    {
        std::lock_guard lock(mutex_);
        seq = next_seq_++;
    }
    // Told before any worker can see the frame, so delivery comes first.
    if (settings_.observer) settings_.observer->OnFrameDelivered(seq, jpeg_base64, capture_time);
    std::optional<uint64_t> dropped;
    {
        std::lock_guard lock(mutex_);
        // A frame that no worker has taken yet gives way to the new one: if 4 still waits when 5
        // comes, 4 is dropped.
        if (pending_) dropped = pending_->seq;
        pending_ = Job{std::move(jpeg_base64), seq};
    }
    wake_.notify_one();
    // Dropped takes the mutex itself, so it is called after the block above has released it.
    if (dropped) Dropped(*dropped);
    return seq;
}

bool FramePipeline::TakeReady(std::unique_ptr<FrameImage>* shown) {
    std::lock_guard lock(mutex_);
    // On false `*shown` is left as it was, so the caller can go on painting it.
    if (!ready_ || (*shown && ready_->seq <= (*shown)->seq)) return false;
    std::swap(ready_, *shown);
    // The image shown until now becomes a spare, whose bitmap a worker can decode into again.
    if (ready_) spare_.push_back(std::move(ready_));
    return true;
}

void FramePipeline::Dropped(uint64_t seq) {
    {
        std::lock_guard lock(mutex_);
        // Workers may finish out of order: 7 and then 6 leaves 7.
        finished_seq_ = std::max(finished_seq_, seq);
    }
    if (settings_.observer) settings_.observer->OnFrameDropped(seq);
}

uint64_t FramePipeline::LastFinished() const {
    std::lock_guard lock(mutex_);
    return finished_seq_;
}

void FramePipeline::WorkerMain() noexcept {
    try {
        RunWorker();
    } catch (const std::exception& e) {
        ViewLog(L"frame decoder stopped: %hs", e.what());
    } catch (...) {
        ViewLog(L"frame decoder stopped by an unknown exception");
    }
    // Reached after an exception too, so Stop() does not wait forever for a worker that failed.
    std::lock_guard lock(mutex_);
    if (--running_workers_ == 0 && all_exited_) ::SetEvent(all_exited_.get());
}

void FramePipeline::RunWorker() {
    win32::ComScope com;  // for WIC
    if (settings_.worker_priority != THREAD_PRIORITY_NORMAL)
        ::SetThreadPriority(::GetCurrentThread(), settings_.worker_priority);
    std::unique_ptr<JpegDecoder> decoder = MakeJpegDecoder(settings_.backend);
    if (!decoder) {
        ViewLog(L"no JPEG decoder available: frames cannot be painted");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        decoder_name_ = decoder->Name();
    }
    std::vector<uint8_t> bytes;
    std::unique_ptr<FrameImage> image;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
            // Stopping comes before work: a frame still pending is left undecoded.
            if (stopping_) return;
            job = std::move(*pending_);
            pending_.reset();
            // The worker may still hold an image from a failed or outdated frame; it takes a spare
            // only when it has none.
            if (!image && !spare_.empty()) {
                image = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        if (DecodeJob(*decoder, job, bytes, image)) {
            Publish(image);
        } else {
            Dropped(job.seq);
            // The view acknowledges frames as they finish, failed ones too.
            ::PostMessageW(notify_, ready_message_, 0, 0);
        }
    }
}

bool FramePipeline::DecodeJob(JpegDecoder& decoder, const Job& job, std::vector<uint8_t>& bytes,
                              std::unique_ptr<FrameImage>& image) {
    LARGE_INTEGER t0 = Now();
    if (!DecodeBase64(job.base64, &bytes)) {
        ViewLog(L"frame %llu: bad base64", static_cast<unsigned long long>(job.seq));
        return false;
    }
    LARGE_INTEGER t1 = Now();
    int width = 0, height = 0;
    if (!decoder.ReadSize(bytes.data(), bytes.size(), &width, &height)) {
        ViewLog(L"frame %llu: not a JPEG", static_cast<unsigned long long>(job.seq));
        return false;
    }
    // The bitmap is kept while the frame size stays the same; its old pixels are overwritten.
    if (!image || image->width() != width || image->height() != height) {
        image = FrameImage::Create(width, height);
        if (!image) return false;
    }
    if (!decoder.Decode(bytes.data(), bytes.size(), image->bits(), image->stride(), width,
                        height)) {
        ViewLog(L"frame %llu: decode failed", static_cast<unsigned long long>(job.seq));
        return false;
    }
    LARGE_INTEGER t2 = Now();
    // The image gets its number only after a complete decode, since Publish and TakeReady order
    // images by it.
    image->seq = job.seq;
    if (settings_.observer)
        settings_.observer->OnFrameDecoded(job.seq, decoder.Name(), Milliseconds(t0, t1),
                                           Milliseconds(t1, t2));
    return true;
}

void FramePipeline::Publish(std::unique_ptr<FrameImage>& image) {
    std::optional<uint64_t> stale;
    {
        std::lock_guard lock(mutex_);
        finished_seq_ = std::max(finished_seq_, image->seq);
        // With two workers, 9 may be published before 8 is ready; 8 is then outdated, and its
        // image stays with the worker for the next frame.
        if (image->seq <= published_seq_) {
            // Another worker already published a newer frame.
            stale = image->seq;
        } else {
            published_seq_ = image->seq;
            std::swap(ready_, image);  // `image` now holds the unshown older frame, if any
            if (image) stale = image->seq;
        }
    }
    // Reported outside the lock, which Dropped takes again. The message is posted for outdated
    // frames as well, since they too count as finished.
    if (stale) Dropped(*stale);
    ::PostMessageW(notify_, ready_message_, 0, 0);
}

}  // namespace engine::view
