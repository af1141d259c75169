/*
 * Turns a URL into a playable item: load() picks a download or a local file, and both end in
 * loadFile(), which builds a GStreamer pipeline and starts a repeating timer. Each tick calls
 * pumpBus(), which turns bus messages into status changes and takes the newest waiting picture
 * through pullFrame(). Status changes go through setStatus(), which frees the pipeline on failure
 * and starts the "playing" state if play() was called earlier. Observers run inside didChange()
 * and may release the pipeline or the player itself, so callbacks hold a weak reference to alive_
 * and test it before they touch members.
 */
#include "device/VideoPlayer.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "base/AppPaths.h"
#include "base/DispatchQueue.h"
#include "base/Files.h"
#include "base/Log.h"
#include "base/Timer.h"
#include "net/HttpSession.h"
#include "net/URL.h"

#ifdef MURVEL_GSTREAMER
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#endif

namespace device {

namespace {

// These switches are shared by all players. Sound and pace are read in loadFile() and network
// loading in load(), so a change reaches a player at its next load and leaves a running pipeline
// as it is.
std::atomic<bool> audioOutput{true};
std::atomic<bool> realTime{true};
std::atomic<bool> networkLoading{false};
constexpr double BusInterval = 1.0 / 30;

// The local file a URL names, or nothing.
std::optional<std::filesystem::path> localFile(std::string_view url) {
    constexpr std::string_view fileScheme = "file://";
    if (url.starts_with(fileScheme)) url.remove_prefix(fileScheme.size());
    std::error_code ec;
    std::filesystem::path file(url);
    // The error_code overload makes an unreadable or missing path count as "not a file" instead of
    // throwing.
    if (url.empty() || url.find("://") != std::string_view::npos ||
        !std::filesystem::is_regular_file(file, ec))
        return std::nullopt;
    return file;
}

}  // namespace

#ifdef MURVEL_GSTREAMER
// Owns one playbin and its bus. The state must go to NULL before the last reference is dropped,
// because GStreamer requires an element to be stopped before it is disposed of. The sink has no
// unref here, since the playbin releases it.
struct VideoPlayer::Pipeline {
    GstElement* playbin = nullptr;
    GstElement* sink = nullptr;  // owned by the playbin
    GstBus* bus = nullptr;
    ~Pipeline() {
        if (playbin) gst_element_set_state(playbin, GST_STATE_NULL);
        if (bus) gst_object_unref(bus);
        if (playbin) gst_object_unref(playbin);
    }
};

namespace {

// A picture of the app sink (BGRx) as an image.
std::shared_ptr<gfx::Image> imageOfSample(GstSample* sample) {
    if (!sample) return nullptr;
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return nullptr;
    const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
    // The bound also keeps the int arithmetic below in range: 8192 pixels of 4 bytes make a row of
    // 32768 bytes.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return nullptr;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return nullptr;
    const int sourceStride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    std::shared_ptr<gfx::Image> image;
    // The layout described by the caps is checked against the bytes really mapped before anything
    // is copied. At 1920 x 1080 with a stride of 7680, the buffer must hold at least 8294400
    // bytes.
    if (sourceStride >= width * 4 &&
        map.size >= static_cast<size_t>(sourceStride) * static_cast<size_t>(height)) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
            // Cairo wants a flush before its pixels are written directly and mark_dirty
            // afterwards, or it may go on using what it had cached.
            cairo_surface_flush(surface);
            unsigned char* target = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            for (int y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(target + static_cast<size_t>(y) *
                                                                          static_cast<size_t>(stride));
                // Rows are copied one at a time because the two strides may differ through
                // padding.
                std::memcpy(row, map.data + static_cast<size_t>(y) * static_cast<size_t>(sourceStride),
                            static_cast<size_t>(width) * 4);
                // The fourth byte of BGRx is undefined, but cairo reads it as alpha. On a
                // little-endian machine the bytes 10 20 30 00 (hexadecimal) load as 0x00302010 and
                // become 0xFF302010. With full alpha the colours need no premultiplying.
                for (int x = 0; x < width; ++x) row[x] |= 0xFF000000u;  // BGRx: opaque
            }
            cairo_surface_mark_dirty(surface);
            image = std::make_shared<gfx::Image>(surface);
        }
        // Drops the reference taken at creation; cairo also accepts a surface in an error state
        // here.
        cairo_surface_destroy(surface);
    }
    // Every path after a successful map comes through here, so do not add an early return above.
    gst_buffer_unmap(buffer, &map);
    return image;
}

bool gstreamerReady() {
    // The static is initialised once, even with several threads, so a failed start is remembered
    // too: it is logged once and not tried again.
    static const bool ready = [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            base::Log::warning("Video: GStreamer cannot start: %s", error ? error->message : "unknown error");
            if (error) g_error_free(error);
            return false;
        }
        return true;
    }();
    return ready;
}

}  // namespace

bool VideoPlayer::decodesVideo() {
    return gstreamerReady();
}
#else
// An empty type is still needed here, because the unique_ptr member can only be destroyed where
// Pipeline is complete. That is also why the destructor is defined in this file.
struct VideoPlayer::Pipeline {};
// With false here, load() never downloads: a network URL falls through to localFile(), which
// refuses it.
bool VideoPlayer::decodesVideo() {
    return false;
}
#endif

void VideoPlayer::setAudioOutputEnabled(bool enabled) {
    audioOutput = enabled;
}
void VideoPlayer::setPlaysInRealTime(bool playsInRealTime) {
    realTime = playsInRealTime;
}
void VideoPlayer::setNetworkLoadingEnabled(bool enabled) {
    networkLoading = enabled;
}

VideoPlayer::VideoPlayer(std::string url) : url_(std::move(url)) {}

VideoPlayer::~VideoPlayer() {
    *alive_ = false;
    // The pipeline is stopped before the temporary file is removed, so nothing is still reading
    // it. downloaded_ is set only by download(), so a local file given by the caller is never
    // deleted.
    releasePipeline();
    std::error_code ec;
    if (!downloaded_.empty()) std::filesystem::remove(downloaded_, ec);
}

void VideoPlayer::releasePipeline() {
    if (busTimer_) busTimer_->invalidate();
    busTimer_.reset();
    pipeline_.reset();
}

// The value is kept even without a pipeline; loadFile() applies it to the one it builds.
void VideoPlayer::setMuted(bool muted) {
    muted_ = muted;
#ifdef MURVEL_GSTREAMER
    if (pipeline_) g_object_set(pipeline_->playbin, "mute", muted ? TRUE : FALSE, nullptr);
#endif
}

void VideoPlayer::play() {
    // rate_ carries the wish to play until there is a pipeline: loadFile() reads it to choose
    // between PLAYING and PAUSED.
    rate_ = 1;
    playedToEnd_ = false;
#ifdef MURVEL_GSTREAMER
    if (pipeline_) gst_element_set_state(pipeline_->playbin, GST_STATE_PLAYING);
#endif
    setTimeControlStatus(status_ == PlayerStatus::readyToPlay
                             ? TimeControlStatus::playing
                             : TimeControlStatus::waitingToPlayAtSpecifiedRate);
}

void VideoPlayer::pause() {
    rate_ = 0;
#ifdef MURVEL_GSTREAMER
    if (pipeline_) gst_element_set_state(pipeline_->playbin, GST_STATE_PAUSED);
#endif
    setTimeControlStatus(TimeControlStatus::paused);
}

void VideoPlayer::setStatus(PlayerStatus status) {
    if (status == status_) return;
    status_ = status;
    // The pipeline goes before observers are told, so they already find a failed player without
    // one. Code that still needs the pipeline or its bus must use it before calling
    // setStatus(failed).
    if (status_ == PlayerStatus::failed) releasePipeline();
    didChange("status");
    if (status_ == PlayerStatus::readyToPlay &&
        timeControlStatus_ == TimeControlStatus::waitingToPlayAtSpecifiedRate)
        setTimeControlStatus(TimeControlStatus::playing);
}

void VideoPlayer::setTimeControlStatus(TimeControlStatus status) {
    if (status == timeControlStatus_) return;
    timeControlStatus_ = status;
    didChange("timeControlStatus");
}

void VideoPlayer::playToEnd() {
    rate_ = 0;
#ifdef MURVEL_GSTREAMER
    if (pipeline_) gst_element_set_state(pipeline_->playbin, GST_STATE_PAUSED);
#endif
    setTimeControlStatus(TimeControlStatus::paused);
    playedToEnd_ = true;
    didChange("playedToEnd");
}

void VideoPlayer::readPosterFrame(const std::string& path) {
    std::error_code ec;
    // For "clip.mp4" this tries "clip.png", then "clip.jpg". A file that exists but does not load
    // as an image does not end the search.
    for (const char* extension : {".png", ".jpg"}) {
        auto poster = std::filesystem::path(path).replace_extension(extension);
        if (std::filesystem::is_regular_file(poster, ec))
            if ((posterFrame_ = gfx::Image::fromFile(poster))) break;
    }
}

void VideoPlayer::load() {
    const bool network = url_.starts_with("https://") || url_.starts_with("http://");
    if (network && networkLoading && decodesVideo()) return download();
    auto file = localFile(url_);
    if (!file) {
        setStatus(PlayerStatus::failed);
        return;
    }
    readPosterFrame(file->string());
    loadFile(*file);
}

// The video is fetched whole, then played from a temporary file that goes with the player.
void VideoPlayer::download() {
    auto url = net::URL::parse(url_);
    if (!url) {
        setStatus(PlayerStatus::failed);
        return;
    }
    static const auto session = net::HttpSession::make("Video download");
    net::Request request;
    request.url = *url;
    request.timeout = 60;
    request.limitBySpeed();  // a film of any size: bounded by its pace, not a total
    std::weak_ptr<bool> alive = alive_;
    session->dataTask(request, [this, alive](net::Result result) {
        // The player belongs to the main thread, so the result is carried there before any member
        // is touched. The weak reference is tested first, because the player may have been
        // destroyed during the download.
        base::DispatchQueue::main()->async([this, alive, result = std::move(result)] {
            if (!alive.lock()) return;
            if (!result.ok() || result.status() != 200 || result.response->body.size() == 0) {
                base::Log::warning("Video: %s could not be fetched (status %ld)", url_.c_str(),
                                   result.status());
                setStatus(PlayerStatus::failed);
                return;
            }
            // A new file of the application's own temporary folder, made exclusively and readable by this
            // user only.
            const auto& body = result.response->body;
            auto file = base::Files::writeNewFile(base::AppPaths::temporary(), "video", ".mp4", body.view());
            if (!file) {
                base::Log::warning("Video: no temporary file for %s", url_.c_str());
                setStatus(PlayerStatus::failed);
                return;
            }
            // Recorded before loading, so that the destructor removes the file even when the
            // pipeline cannot play it.
            downloaded_ = *file;
            loadFile(*file);
        });
    });
}

void VideoPlayer::loadFile([[maybe_unused]] const std::filesystem::path& file) {
#ifdef MURVEL_GSTREAMER
    if (gstreamerReady()) {
        std::error_code ec;
        auto absolute = std::filesystem::absolute(file, ec);
        gchar* uri = gst_filename_to_uri(absolute.c_str(), nullptr);
        auto pipeline = std::make_unique<Pipeline>();
        pipeline->playbin = gst_element_factory_make("playbin", nullptr);
        pipeline->sink = gst_element_factory_make("appsink", nullptr);
        GstElement* audio = gst_element_factory_make(audioOutput ? "autoaudiosink" : "fakesink", nullptr);
        if (!uri || !pipeline->playbin || !pipeline->sink) {
            if (uri) g_free(uri);
            // Without a playbin nothing has taken the sink, so it is released by hand; a playbin
            // that was made is released by Pipeline's destructor.
            if (pipeline->sink && !pipeline->playbin) gst_object_unref(pipeline->sink);
            if (audio) gst_object_unref(audio);
            base::Log::warning("Video: no playbin or app sink in this GStreamer installation");
            setStatus(PlayerStatus::failed);
            return;
        }
        // On a second load this also ends the old timer, which replacing pipeline_ alone would
        // leave running.
        if (pipeline_) releasePipeline();
        // New elements carry a floating reference; sinking it makes it ours, to match the unref in
        // the destructor.
        gst_object_ref_sink(pipeline->playbin);
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
        // With "drop" set, a full queue of two discards its oldest picture instead of blocking the
        // decoder, so a slow main thread skips pictures and does not fall behind.
        g_object_set(pipeline->sink, "caps", caps, "max-buffers", 2u, "drop", TRUE, "sync",
                     realTime ? TRUE : FALSE, nullptr);
        gst_caps_unref(caps);
        g_object_set(pipeline->playbin, "uri", uri, "video-sink", pipeline->sink, nullptr);
        if (audio) {
            if (!audioOutput) g_object_set(audio, "sync", realTime ? TRUE : FALSE, nullptr);
            g_object_set(pipeline->playbin, "audio-sink", audio, nullptr);
        }
        if (muted_) g_object_set(pipeline->playbin, "mute", TRUE, nullptr);
        g_free(uri);
        pipeline->bus = gst_element_get_bus(pipeline->playbin);
        pipeline_ = std::move(pipeline);
        // PAUSED is enough to decode a first picture, so a player that was never told to play
        // still becomes ready.
        const GstStateChangeReturn change =
            gst_element_set_state(pipeline_->playbin, rate_ > 0 ? GST_STATE_PLAYING : GST_STATE_PAUSED);
        if (change == GST_STATE_CHANGE_FAILURE) {
            // Must come before setStatus(), which releases the pipeline and its bus. If the bus
            // held an error, pumpBus() has already set "failed" and the next call changes nothing.
            pumpBus(0);  // the error's text
            setStatus(PlayerStatus::failed);
            return;
        }
        std::weak_ptr<bool> alive = alive_;
        busTimer_ = base::Timer::scheduledTimer(BusInterval, true, [this, alive] {
            if (alive.lock()) pumpBus(0);
        });
        return;
    }
#endif
    // Reached without GStreamer in the build, and also when it is built in but could not start.
    setStatus(PlayerStatus::readyToPlay);
}

void VideoPlayer::pullFrame() {
#ifdef MURVEL_GSTREAMER
    if (!pipeline_) return;
    auto* sink = GST_APP_SINK(pipeline_->sink);
    GstSample* sample = gst_app_sink_try_pull_sample(sink, 0);
    // A paused pipeline holds its first picture as a preroll and does not deliver it as a sample.
    // Taking it only while there is no frame yet gives a paused video something to show.
    if (!sample && !currentFrame_) sample = gst_app_sink_try_pull_preroll(sink, 0);
    if (!sample) return;
    auto image = imageOfSample(sample);
    gst_sample_unref(sample);
    if (!image) return;
    currentFrame_ = std::move(image);
    didChange("currentFrame");
#endif
}

bool VideoPlayer::pumpBus([[maybe_unused]] double timeout) {
#ifdef MURVEL_GSTREAMER
    if (!pipeline_) return false;
    bool handled = false;
    // GStreamer counts in nanoseconds: 0.5 seconds becomes 500000000. Zero or less means no
    // waiting.
    GstClockTime wait = timeout > 0 ? static_cast<GstClockTime>(timeout * GST_SECOND) : 0;
    std::weak_ptr<bool> alive = alive_;
    while (pipeline_) {
        GstMessage* message = gst_bus_timed_pop(pipeline_->bus, wait);
        // Only the first message may be waited for; the rest of the queue is emptied without
        // blocking.
        wait = 0;
        if (!message) break;
        handled = true;
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR: {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                base::Log::warning("Video: %s cannot be played: %s", url_.c_str(),
                                   error ? error->message : "error");
                if (error) g_error_free(error);
                // Released before setStatus(), since observers may destroy the player and this
                // branch returns at once without touching members again.
                gst_message_unref(message);
                setStatus(PlayerStatus::failed);
                return true;
            }
            case GST_MESSAGE_ASYNC_DONE:
                // The picture is taken first, so that observers of "status" can already find it in
                // currentFrame().
                pullFrame();
                setStatus(PlayerStatus::readyToPlay);
                break;
            case GST_MESSAGE_EOS:
                pullFrame();
                gst_message_unref(message);
                playToEnd();
                return true;
            default:
                break;
        }
        gst_message_unref(message);
        // An observer may have destroyed the player during this message, so even the loop's test
        // of pipeline_ would be invalid. `handled` is a local and can still be returned.
        if (!alive.lock()) return handled;
    }
    // Runs even when no message came, which is how the timer's ticks bring new pictures during
    // playback.
    if (pipeline_) pullFrame();
    return handled;
#else
    return false;
#endif
}

}  // namespace device
