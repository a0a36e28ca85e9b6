// video.h - a headless battle written as a video file: WebM with VP9 or MP4
// with H.264, one picture per frame, at the frame rate the frame time gives.
#pragma once

#include "picture.h" // Picture: the frames, as read back

#include <string>

// Null when this arena was built with the video libraries; otherwise what
// to install to get them.
const char *video_missing();

// Whether `path` names a kind of file the arena can write (.webm, .mp4).
bool video_kind_known(const std::string &path);

// Opens `path` for frames of `width` x `height` pixels, one every `frame_ms`
// milliseconds; false with a message in `error`.
bool video_open(const std::string &path, int width, int height, int frame_ms, std::string &error);

// Encodes the next frame; false with a message in `error`.
bool video_add(const Picture &frame, std::string &error);

// Flushes the encoder and closes the file; false with a message in `error`.
// Closing a video that is not open does nothing.
bool video_close(std::string &error);
