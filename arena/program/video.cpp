// video.cpp - the battle as a video, through FFmpeg's libraries: libswscale
// turns the RGB frames into the encoder's YUV 4:2:0, libavcodec encodes them
// (VP9 for .webm, H.264 for .mp4), libavformat writes the file. Encoding is
// set for speed: a battle's pictures are simple, and CI encodes too. The
// frames are converted and encoded on a thread of their own, so the battle
// plays on meanwhile; they reach the encoder in order, the file is the same.
//
// Without the libraries (ARENA_HAVE_VIDEO unset) every call reports that.
#include "video.h"

#ifdef ARENA_HAVE_VIDEO
extern "C" {
#include <libavcodec/avcodec.h>   // the encoder
#include <libavformat/avformat.h> // the file
#include <libavutil/error.h>      // av_strerror
#include <libavutil/log.h>        // quiet encoders
#include <libavutil/opt.h>        // the encoders' own settings
#include <libswscale/swscale.h>   // RGB to YUV
}
#endif

#include <algorithm>          // min
#include <condition_variable> // the frames waiting, the encoding thread
#include <deque>              // the frames waiting
#include <mutex>              // the frames waiting
#include <thread>             // the encoding thread; hardware_concurrency: the encoder's threads

//----------------------------------------------------------------------------
// Functions (shared)
//----------------------------------------------------------------------------
static bool ends_with(const std::string &s, const char *tail)
{
    const std::string t = tail;
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool video_kind_known(const std::string &path) { return ends_with(path, ".webm") || ends_with(path, ".mp4"); }

#ifndef ARENA_HAVE_VIDEO
//----------------------------------------------------------------------------
// Without the libraries
//----------------------------------------------------------------------------
#ifndef ARENA_RECONFIGURE
#define ARENA_RECONFIGURE "cmake -S <source folder> -B <build folder>"
#endif
// A plain rebuild keeps the configuration that found no libraries: the
// build must be configured again to find them.
static const char *const missing =
    "this arena was built without video (install libavformat-dev libavcodec-dev libswscale-dev libavutil-dev, then "
    "configure the build again: " ARENA_RECONFIGURE "; ./play does that itself)";

const char *video_missing() { return missing; }

bool video_open(const std::string &, int, int, int, std::string &error)
{
    error = missing;
    return false;
}

bool video_add(const Picture &, std::string &error)
{
    error = missing;
    return false;
}

bool video_close(std::string &) { return true; }

#else
//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static AVFormatContext *format = nullptr;
static AVCodecContext *encoder = nullptr;
static AVStream *stream = nullptr;
static SwsContext *scaler = nullptr;
static AVFrame *yuv = nullptr;
static AVPacket *packet = nullptr;
static int64_t next_pts = 0;
static std::string file;

// The frames given and not yet encoded, a few at most (a frame of 800 x 600
// is 1.4 MB); the encoding thread; its first failure, said at the next call.
static constexpr size_t frames_waiting_max = 8;
static std::deque<Picture> waiting;
static std::mutex waiting_lock;
static std::condition_variable waiting_changed;
static bool closing = false;
static std::string thread_error;
// Held by pointer: a process that exits with the video open (a plug-in
// called exit) must not stop on a thread object still joinable.
static std::thread *encoding = nullptr;
static void encode_waiting();

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
const char *video_missing() { return nullptr; }

static bool fail(const std::string &what, int code, std::string &error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(code, text, sizeof text);
    error = file + ": " + what + (code ? std::string(" (") + text + ")" : std::string());
    return false;
}

static void release()
{
    if (format && !(format->oformat->flags & AVFMT_NOFILE) && format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
    avcodec_free_context(&encoder);
    sws_freeContext(scaler);
    av_frame_free(&yuv);
    av_packet_free(&packet);
    format = nullptr;
    stream = nullptr;
    scaler = nullptr;
}

// Hands the encoder `frame` (null: the end) and writes every packet it has.
static bool encode(AVFrame *frame, std::string &error)
{
    int rc = avcodec_send_frame(encoder, frame);
    if (rc < 0) return fail("the encoder refused a frame", rc, error);
    for (;;) {
        rc = avcodec_receive_packet(encoder, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return fail("encoding failed", rc, error);
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        rc = av_interleaved_write_frame(format, packet); // takes the packet's data
        if (rc < 0) return fail("cannot write", rc, error);
    }
}

// The encoder's own settings for speed; unknown names are skipped, so an
// other build of an encoder still runs with its defaults.
static void fast_settings(AVCodecID id, int threads)
{
    void *p = encoder->priv_data;
    if (id == AV_CODEC_ID_VP9) {
        av_opt_set(p, "deadline", "realtime", 0);
        av_opt_set_int(p, "cpu-used", 8, 0);
        av_opt_set_int(p, "row-mt", 1, 0);
        av_opt_set_int(p, "crf", 36, 0);
        av_opt_set_int(p, "tile-columns", std::min(2, threads / 2), 0);
    } else {
        av_opt_set(p, "preset", "veryfast", 0);
        av_opt_set_int(p, "crf", 26, 0);
    }
}

bool video_open(const std::string &path, int width, int height, int frame_ms, std::string &error)
{
    file = path;
    av_log_set_level(AV_LOG_ERROR); // the encoders' banners are not the arena's to show
    if (!video_kind_known(path)) return fail("a video is a .webm or .mp4 file", 0, error);
    const bool webm = ends_with(path, ".webm");
    const AVCodecID id = webm ? AV_CODEC_ID_VP9 : AV_CODEC_ID_H264;
    const AVCodec *codec = avcodec_find_encoder(id);
    if (!codec)
        return fail(std::string("this FFmpeg has no ") + (webm ? "VP9" : "H.264") + " encoder; try a " +
                        (webm ? ".mp4" : ".webm") + " file",
                    0, error);
    int rc = avformat_alloc_output_context2(&format, nullptr, webm ? "webm" : "mp4", path.c_str());
    if (rc < 0 || !format) return fail("no muxer", rc, error);
    // No random file identifier or version strings: a seeded battle gives
    // the same file every time.
    format->flags |= AVFMT_FLAG_BITEXACT;

    encoder = avcodec_alloc_context3(codec);
    // YUV 4:2:0 halves the colour planes: the encoded size is even.
    encoder->width = width & ~1;
    encoder->height = height & ~1;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{frame_ms, 1000};
    encoder->framerate = AVRational{1000, frame_ms};
    encoder->gop_size = std::max(1, 2000 / frame_ms); // a key frame every two seconds
    encoder->bit_rate = 0;                            // quality from crf
    const int threads = static_cast<int>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
    encoder->thread_count = threads;
    encoder->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    fast_settings(id, threads);
    rc = avcodec_open2(encoder, codec, nullptr);
    if (rc < 0) {
        release();
        return fail(std::string("cannot start the ") + codec->name + " encoder", rc, error);
    }

    stream = avformat_new_stream(format, nullptr);
    stream->time_base = encoder->time_base;
    stream->avg_frame_rate = encoder->framerate;
    avcodec_parameters_from_context(stream->codecpar, encoder);
    rc = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        release();
        return fail("cannot create the file", rc, error);
    }
    rc = avformat_write_header(format, nullptr);
    if (rc < 0) {
        release();
        return fail("cannot write the file's header", rc, error);
    }

    // An odd last column or row is left out, not scaled away.
    scaler = sws_getContext(encoder->width, encoder->height, AV_PIX_FMT_RGB24, encoder->width, encoder->height,
                            AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    yuv = av_frame_alloc();
    packet = av_packet_alloc();
    if (!scaler || !yuv || !packet) {
        release();
        return fail("out of memory", 0, error);
    }
    yuv->format = encoder->pix_fmt;
    yuv->width = encoder->width;
    yuv->height = encoder->height;
    rc = av_frame_get_buffer(yuv, 0);
    if (rc < 0) {
        release();
        return fail("no frame buffer", rc, error);
    }
    next_pts = 0;
    encoding = new std::thread(encode_waiting);
    return true;
}

// Converts `frame` to the encoder's YUV and encodes it.
static bool add_now(const Picture &frame, std::string &error)
{
    // The encoder may still hold the last buffer.
    int rc = av_frame_make_writable(yuv);
    if (rc < 0) return fail("no frame buffer", rc, error);
    const uint8_t *src[1] = {frame.rgb.data()};
    const int stride[1] = {3 * frame.width};
    sws_scale(scaler, src, stride, 0, encoder->height, yuv->data, yuv->linesize);
    yuv->pts = next_pts++;
    return encode(yuv, error);
}

// The encoding thread: the waiting frames in order, until the video closes
// with none left or a frame fails.
static void encode_waiting()
{
    for (;;) {
        Picture frame;
        {
            std::unique_lock<std::mutex> hold(waiting_lock);
            waiting_changed.wait(hold, [] { return closing || !waiting.empty(); });
            if (waiting.empty()) return;
            frame = std::move(waiting.front());
            waiting.pop_front();
        }
        waiting_changed.notify_all();
        std::string error;
        if (add_now(frame, error)) continue;
        {
            const std::lock_guard<std::mutex> hold(waiting_lock);
            thread_error = error;
            waiting.clear();
        }
        waiting_changed.notify_all();
        return;
    }
}

bool video_add(const Picture &frame, std::string &error)
{
    if (!encoder) return fail("the video is not open", 0, error);
    std::unique_lock<std::mutex> hold(waiting_lock);
    waiting_changed.wait(hold, [] { return waiting.size() < frames_waiting_max || !thread_error.empty(); });
    if (!thread_error.empty()) return error = thread_error, false;
    waiting.push_back(frame);
    hold.unlock();
    waiting_changed.notify_all();
    return true;
}

bool video_close(std::string &error)
{
    if (!encoder) return true;
    {
        const std::lock_guard<std::mutex> hold(waiting_lock);
        closing = true;
    }
    waiting_changed.notify_all();
    if (encoding) encoding->join();
    delete encoding;
    encoding = nullptr;
    bool ok = thread_error.empty() || (error = thread_error, false);
    closing = false;
    thread_error.clear();
    if (ok) ok = encode(nullptr, error);
    if (ok) {
        const int rc = av_write_trailer(format);
        if (rc < 0) ok = fail("cannot finish the file", rc, error);
    }
    release();
    return ok;
}
#endif
