// check_video.cpp - a headless battle written as a video and read back with
// the same libraries: the codec its file kind names, every frame there, the
// frame size, the frame rate the frame time gives, and the last frame
// showing what the last picture shows (the HUD included).
//
// usage: arena_check_video <arena> <plug-in folder> <work folder>
extern "C" {
#include <libavcodec/avcodec.h>   // the decoder
#include <libavformat/avformat.h> // the file
#include <libswscale/swscale.h>   // the last frame back to RGB
}
#include "check_run.h" // check, run, read_png

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr int battle_frames = 40;
static constexpr int frame_ms = 20; // 50 frames a second

struct Case {
    const char *file;
    AVCodecID codec;
    const char *size;  // --size
    int width, height; // of the video: 4:2:0 needs even sizes
};
static const Case cases[] = {
    {"battle.webm", AV_CODEC_ID_VP9, "320x240", 320, 240},
    {"battle.mp4", AV_CODEC_ID_H264, "320x240", 320, 240},
    {"odd.webm", AV_CODEC_ID_VP9, "241x161", 240, 160},
};

// A pixel of the picture counts as lit from this sum of its channels; lossy
// coding of small text keeps the lit pixels within this share of their
// brightness (a black or unrelated frame scores near 1).
static constexpr int lit_level = 150;
static constexpr double same_picture = 0.5;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
struct Decoded {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0, height = 0, frames = 0;
    double rate = 0.0;         // frames a second, as the file says
    double last_time = -1.0;   // of the last frame, seconds
    std::vector<uint8_t> last; // the last frame, RGB
};

static void keep_frame(const AVFrame *f, const AVStream *st, Decoded &d)
{
    ++d.frames;
    d.last_time = f->best_effort_timestamp * av_q2d(st->time_base);
    SwsContext *sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                     AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    d.last.assign(static_cast<size_t>(f->width) * static_cast<size_t>(f->height) * 3, 0);
    uint8_t *dst[1] = {d.last.data()};
    const int stride[1] = {3 * f->width};
    sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
    sws_freeContext(sws);
}

static Decoded decode(const std::string &path)
{
    Decoded d;
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return d;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return d;
    }
    const AVCodec *codec = nullptr;
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) {
        avformat_close_input(&fmt);
        return d;
    }
    const AVStream *st = fmt->streams[index];
    d.codec = st->codecpar->codec_id;
    d.width = st->codecpar->width;
    d.height = st->codecpar->height;
    d.rate = av_q2d(st->avg_frame_rate);
    AVCodecContext *dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, st->codecpar);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    if (avcodec_open2(dec, codec, nullptr) == 0) {
        bool more = true;
        while (more) {
            more = av_read_frame(fmt, pkt) >= 0;
            if (more && pkt->stream_index != index) {
                av_packet_unref(pkt);
                continue;
            }
            avcodec_send_packet(dec, more ? pkt : nullptr); // null: drain at the end
            if (more) av_packet_unref(pkt);
            while (avcodec_receive_frame(dec, frame) == 0) keep_frame(frame, st, d);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return d;
}

// How far the last frame is from the last picture where the picture is lit
// (ships, shots, HUD; the rest is near black, where any dark frame would
// match), as a share of what a black frame would score there.
static double lit_difference(const Decoded &d, const std::vector<uint8_t> &png, int png_w)
{
    double diff = 0.0, lit = 0.0;
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const uint8_t *p = &png[(size_t(y) * size_t(png_w) + size_t(x)) * 3];
            const uint8_t *v = &d.last[(size_t(y) * size_t(d.width) + size_t(x)) * 3];
            if (p[0] + p[1] + p[2] < lit_level) continue;
            for (int c = 0; c < 3; ++c) {
                diff += std::abs(int(v[c]) - int(p[c]));
                lit += p[c];
            }
        }
    }
    return lit > 0.0 ? diff / lit : 1.0;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: arena_check_video <arena> <plug-in folder> <work folder>\n");
        return 2;
    }
    const std::string arena = argv[1], plugins = argv[2], work = argv[3];
    for (const Case &c : cases) {
        const std::string video = work + "/" + c.file, out = video + "-pictures";
        std::remove(video.c_str());
        const int rc = run({arena, "--headless", "--plugins", plugins, "--seed", "3", "--frames",
                            std::to_string(battle_frames), "--frame-ms", std::to_string(frame_ms), "--size", c.size,
                            "--sheet", "1", "--out", out, "--video", video});
        check(rc == 0, std::string(c.file) + ": the arena ends with exit code 0 (got " + std::to_string(rc) + ")");
        const Decoded d = decode(video);
        check(d.codec == c.codec,
              std::string(c.file) + ": " + avcodec_get_name(c.codec) + " (got " + avcodec_get_name(d.codec) + ")");
        check(d.width == c.width && d.height == c.height,
              std::string(c.file) + ": " + std::to_string(c.width) + "x" + std::to_string(c.height) + " (got " +
                  std::to_string(d.width) + "x" + std::to_string(d.height) + ")");
        check(d.frames == battle_frames, std::string(c.file) + ": every frame decodes (" + std::to_string(d.frames) +
                                             " of " + std::to_string(battle_frames) + ")");
        check(std::fabs(d.rate - 1000.0 / frame_ms) < 0.01,
              std::string(c.file) + ": " + std::to_string(1000 / frame_ms) + " frames a second (got " +
                  std::to_string(d.rate) + ")");
        check(std::fabs(d.last_time - (battle_frames - 1) * frame_ms / 1000.0) < 0.002,
              std::string(c.file) + ": the last frame at " + std::to_string(d.last_time) + " s");
        const Picture png = read_png(out + "/arena-final.png");
        if (png.rgb.empty() || d.last.empty() || png.width < d.width || png.height < d.height) {
            check(false, std::string(c.file) + ": the last frame and the last picture to compare");
            continue;
        }
        const double diff = lit_difference(d, png.rgb, png.width);
        check(diff < same_picture, std::string(c.file) + ": the last frame shows the last picture (lit pixels off by " +
                                       std::to_string(diff) + " of their brightness)");
    }
    std::printf("%s\n", check_failures() ? "arena video: FAILED" : "arena video: passed");
    return check_failures() ? 1 : 0;
}
