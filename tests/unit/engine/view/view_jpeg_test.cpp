// JPEG decoders and the frame pipeline.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "view/jpeg_decoder.h"
#include "view/frames.h"
#include "win32/com.h"
#include "message_pump.h"
#include "view_test_support.h"

using namespace engine::view;
using view_test::Near;

namespace {

// The bytes are stored as blue, green, red, alpha while RGB takes red first, hence the reversed
// indexes. The stride is in bytes: with 176 per row, pixel (4,4) starts at 4 * 176 + 4 * 4 = 720.
COLORREF PixelAt(const uint8_t* bgra, int stride, int x, int y) {
    const uint8_t* p = bgra + static_cast<size_t>(y) * stride + x * 4;
    return RGB(p[2], p[1], p[0]);
}

class JpegDecoderTest : public testing::TestWithParam<JpegBackend> {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the body can rely on decoder_
        // being set.
        if (GetParam() == JpegBackend::kTurboJpeg && !TurboJpegAvailable())
            GTEST_SKIP() << "built without libjpeg-turbo";
        decoder_ =
            GetParam() == JpegBackend::kTurboJpeg ? MakeTurboJpegDecoder() : MakeWicDecoder();
        ASSERT_TRUE(decoder_);
        EXPECT_EQ(decoder_->Backend(), GetParam());
    }
    // Declared before decoder_ so that it is destroyed after it: the WIC decoder needs COM for as
    // long as it lives.
    win32::ComScope com_{COINIT_APARTMENTTHREADED};
    std::unique_ptr<JpegDecoder> decoder_;
};

TEST_P(JpegDecoderTest, DecodesSizeAndPixelsIntoStridedBgraRows) {
    const int w = 40, h = 24;
    // Four flat areas meet at x 20 and y 12, inside the 8x8 blocks that cover 16 to 23 and 8 to
    // 15. The points sampled below lie in other blocks, away from the blur at the seams.
    auto jpeg = view_test::MakeJpeg(w, h, [](int x, int y) {
        if (y < 12) return x < 20 ? RGB(255, 0, 0) : RGB(0, 0, 255);
        return x < 20 ? RGB(0, 200, 0) : RGB(250, 250, 250);
    });
    int rw = 0, rh = 0;
    ASSERT_TRUE(decoder_->ReadSize(jpeg.data(), jpeg.size(), &rw, &rh));
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    // Rows wider than the image: nothing may be written past each row.
    const int stride = w * 4 + 16;
    // The fill value marks bytes that the decoder has not touched.
    std::vector<uint8_t> out(static_cast<size_t>(stride) * h, 0xAB);
    ASSERT_TRUE(decoder_->Decode(jpeg.data(), jpeg.size(), out.data(), stride, w, h));
    // JPEG is lossy, so colours are compared with a tolerance.
    EXPECT_TRUE(Near(PixelAt(out.data(), stride, 4, 4), RGB(255, 0, 0)));
    EXPECT_TRUE(Near(PixelAt(out.data(), stride, 36, 4), RGB(0, 0, 255)));
    EXPECT_TRUE(Near(PixelAt(out.data(), stride, 4, 20), RGB(0, 200, 0)));
    EXPECT_TRUE(Near(PixelAt(out.data(), stride, 36, 20), RGB(250, 250, 250)));
    // Byte 19 is the alpha of pixel 4 in the first row. JPEG has no alpha, so the decoder has to
    // fill it in.
    EXPECT_EQ(out[static_cast<size_t>(4) * 4 + 3], 0xFF);  // opaque
    // The image takes 160 of the 176 bytes in a row, so offset 160 is the first padding byte, the
    // one an overlong row would hit first.
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(out[static_cast<size_t>(y) * stride + w * 4], 0xAB) << "row " << y;
}

TEST_P(JpegDecoderTest, RejectsDataThatIsNotAJpeg) {
    // The data opens with the JPEG start marker FF D8, so a check of the first two bytes alone
    // would let it through.
    std::vector<uint8_t> junk = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
    int w = 0, h = 0;
    EXPECT_FALSE(decoder_->ReadSize(junk.data(), junk.size(), &w, &h));
    // The buffer does fit 64 rows of 256 bytes, so the failure can only come from the data.
    std::vector<uint8_t> out(64 * 64 * 4);
    EXPECT_FALSE(decoder_->Decode(junk.data(), junk.size(), out.data(), 256, 64, 64));
}

INSTANTIATE_TEST_SUITE_P(Backends, JpegDecoderTest,
                         testing::Values(JpegBackend::kTurboJpeg, JpegBackend::kWic),
                         [](const auto& info) {
                             // The name becomes part of the test name, where GoogleTest accepts
                             // only letters, digits and underscores.
                             return info.param == JpegBackend::kTurboJpeg ? "TurboJpeg" : "Wic";
                         });

TEST(ViewJpeg, BothDecodersAgreeOnAPhotoLikeImage) {
    if (!TurboJpegAvailable()) GTEST_SKIP() << "built without libjpeg-turbo";
    win32::ComScope com(COINIT_APARTMENTTHREADED);
    const int w = 96, h = 64;
    auto jpeg = view_test::MakeJpeg(w, h, [](int x, int y) {
        // Smooth gradients in all three channels bring out differences in colour conversion that
        // flat areas would hide.
        return RGB((x * 255) / w, (y * 255) / h, ((x + y) * 255) / (w + h));
    });
    auto turbo = MakeTurboJpegDecoder();
    auto wic = MakeWicDecoder();
    ASSERT_TRUE(turbo && wic);
    std::vector<uint8_t> a(w * h * 4), b(w * h * 4);
    ASSERT_TRUE(turbo->Decode(jpeg.data(), jpeg.size(), a.data(), w * 4, w, h));
    ASSERT_TRUE(wic->Decode(jpeg.data(), jpeg.size(), b.data(), w * 4, w, h));
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!Near(PixelAt(a.data(), w * 4, x, y), PixelAt(b.data(), w * 4, x, y), 12))
                ++differing;
    // Decoders may round differently, so a few pixels can fall outside the tolerance of 12: 6144 /
    // 100 is 61, which allows up to 60.
    EXPECT_LT(differing, w * h / 100);
}

TEST(ViewJpeg, Base64DecodesAsDevToolsSendsIt) {
    // The old contents show that decoding replaces the output and does not append to it.
    std::vector<uint8_t> out = {9, 9, 9};
    ASSERT_TRUE(DecodeBase64("aGVsbG8=", &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
    ASSERT_TRUE(DecodeBase64("AAECAwQF", &out));
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
    // Empty input is a success with empty output, not an error.
    ASSERT_TRUE(DecodeBase64("", &out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(DecodeBase64("not*base64!", &out));
    std::vector<uint8_t> bytes(1000);
    // Steps of 7 modulo 256 pass through every byte value before repeating. The length of 1000
    // leaves one byte over after groups of three, so padding is covered too.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(DecodeBase64(view_test::Base64(bytes), &out));
    EXPECT_EQ(out, bytes);
}

// Records what happened to each frame.
class RecordingObserver : public FrameObserver {
public:
    // The callbacks take the lock because frames are handled by worker threads while the test
    // reads the sets.
    void OnFrameDelivered(uint64_t seq, std::string_view, double) override {
        std::lock_guard lock(mutex);
        delivered.insert(seq);
    }
    void OnFrameDecoded(uint64_t seq, const char*, double, double) override {
        std::lock_guard lock(mutex);
        decoded.insert(seq);
    }
    void OnFramePainted(uint64_t, double) override {}
    void OnFrameDropped(uint64_t seq) override {
        std::lock_guard lock(mutex);
        dropped.insert(seq);
    }
    std::mutex mutex;
    // As sets, these count distinct frames: a sequence number reported twice would not show in the
    // size.
    std::set<uint64_t> delivered, decoded, dropped;
};

// A message-only window that counts "frame ready" posts.
struct ReadyWindow {
    static constexpr UINT kReady = WM_APP + 7;
    ReadyWindow() {
        // HWND_MESSAGE makes a window that is never shown but can receive posts, and the built-in
        // STATIC class saves registering one.
        hwnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                               nullptr);
    }
    ~ReadyWindow() { DestroyWindow(hwnd); }
    HWND hwnd;
};

TEST(ViewFrames, NewestFrameWinsAndEveryFrameIsAccountedFor) {
    RecordingObserver observer;
    ReadyWindow window;
    ASSERT_TRUE(window.hwnd);
    FramePathSettings settings;
    settings.observer = &observer;
    settings.workers = 2;
    // Declared after the observer and the window, so it is destroyed before both and neither is
    // gone while the pipeline still exists.
    FramePipeline pipeline(window.hwnd, ReadyWindow::kReady, settings);

    // Frames of alternating colours and two sizes, sent faster than they decode.
    const auto red =
        view_test::Base64(view_test::MakeTwoColourJpeg(320, 200, RGB(255, 0, 0), RGB(255, 0, 0)));
    const auto blue =
        view_test::Base64(view_test::MakeTwoColourJpeg(160, 100, RGB(0, 0, 255), RGB(0, 0, 255)));
    const int kFrames = 40;
    uint64_t last = 0;
    // Submit returns the frame's sequence number. Numbering starts at 1, so the last of 40 frames
    // is 40.
    for (int i = 0; i < kFrames; ++i) last = pipeline.Submit(i % 2 ? blue : red);
    ASSERT_EQ(last, static_cast<uint64_t>(kFrames));

    std::unique_ptr<FrameImage> shown;
    ASSERT_TRUE(test_support::PumpUntil([&] {
        // An older frame may be handed out first, so the loop goes on until the last one has
        // arrived.
        pipeline.TakeReady(&shown);
        return shown && shown->seq == last;
    }));
    // The last frame (odd index: blue, 160x100) is what is shown.
    EXPECT_EQ(shown->width(), 160);
    EXPECT_EQ(shown->height(), 100);
    EXPECT_TRUE(Near(PixelAt(shown->bits(), shown->stride(), 80, 50), RGB(0, 0, 255)));
    // A stale frame never replaces a newer one.
    EXPECT_FALSE(pipeline.TakeReady(&shown));
    EXPECT_EQ(shown->seq, last);
    // Stopping comes before taking the mutex, since a worker inside a callback would otherwise
    // have to wait for it.
    pipeline.Stop();

    std::lock_guard lock(observer.mutex);
    EXPECT_EQ(observer.delivered.size(), static_cast<size_t>(kFrames));
    EXPECT_TRUE(observer.decoded.count(last));
    EXPECT_FALSE(observer.dropped.count(last));
    // Every frame was either decoded or dropped, and sending faster than
    // decoding dropped some instead of queueing them.
    for (uint64_t seq = 1; seq <= last; ++seq)
        EXPECT_TRUE(observer.decoded.count(seq) || observer.dropped.count(seq)) << seq;
    EXPECT_FALSE(observer.dropped.empty());
}

TEST(ViewFrames, BadFramesAreDroppedAndTheNextGoodOneShows) {
    RecordingObserver observer;
    ReadyWindow window;
    FramePathSettings settings;
    settings.observer = &observer;
    FramePipeline pipeline(window.hwnd, ReadyWindow::kReady, settings);
    uint64_t bad = pipeline.Submit("%%%");
    // Waiting here keeps the frames apart. Sent at once, the next frame could push this one out,
    // and the drop would no longer prove that bad data was the cause.
    ASSERT_TRUE(test_support::PumpUntil([&] {
        std::lock_guard lock(observer.mutex);
        return observer.dropped.count(bad) > 0;
    }));
    // These bytes are valid base64 but not a JPEG, so this frame fails one step later than the one
    // before.
    uint64_t junk = pipeline.Submit(view_test::Base64({1, 2, 3, 4}));
    ASSERT_TRUE(test_support::PumpUntil([&] {
        std::lock_guard lock(observer.mutex);
        return observer.dropped.count(junk) > 0;
    }));
    std::unique_ptr<FrameImage> shown;
    // Neither bad frame may leave anything to show.
    EXPECT_FALSE(pipeline.TakeReady(&shown));
    uint64_t good = pipeline.Submit(
        view_test::Base64(view_test::MakeTwoColourJpeg(16, 16, RGB(0, 0, 0), RGB(0, 0, 0))));
    ASSERT_TRUE(test_support::PumpUntil([&] { return pipeline.TakeReady(&shown); }));
    EXPECT_EQ(shown->seq, good);
}

}  // namespace
