#ifndef VELMORA_TESTS_PLATFORM_MOVIE_PROBE_H
#define VELMORA_TESTS_PLATFORM_MOVIE_PROBE_H

// Reads a movie file back for the tests: its container, first video track,
// frame and key-frame counts, size, duration and the mean colour of its
// first frame.

extern "C" {
#include <libavformat/avformat.h>
}

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <string>

struct MovieProbe {
  bool opened = false;
  std::string container;  // libavformat's names for it ("mov,mp4,...")
  std::string codec;      // "h264"
  int width = 0, height = 0;
  long packets = 0, keyFrames = 0;
  double durationSeconds = 0.0;
  long decodedFrames = 0;      // frames OpenCV decodes
  cv::Scalar firstFrameMean;   // B, G, R of the first decoded frame
};

// The movie at `path` is an H.264 track of `frames` frames of the phone
// camera's 960x540 lasting `seconds`.
#define EXPECT_CAMERA_MOVIE(path, frames, seconds)              \
  do {                                                          \
    const MovieProbe probe_ = probeMovie(path);                 \
    ASSERT_TRUE(probe_.opened) << (path);                       \
    EXPECT_EQ(probe_.codec, "h264");                            \
    EXPECT_EQ(probe_.width, 960);                               \
    EXPECT_EQ(probe_.height, 540);                              \
    EXPECT_EQ(probe_.decodedFrames, (frames));                  \
    EXPECT_NEAR(probe_.durationSeconds, (seconds), 0.05);       \
  } while (0)

inline MovieProbe probeMovie(const std::string& path) {
  MovieProbe p;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return p;
  if (avformat_find_stream_info(fmt, nullptr) >= 0) {
    const int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
      AVStream* st = fmt->streams[video];
      p.opened = true;
      p.container = fmt->iformat->name;
      p.codec = avcodec_get_name(st->codecpar->codec_id);
      p.width = st->codecpar->width;
      p.height = st->codecpar->height;
      if (st->duration > 0) p.durationSeconds = st->duration * av_q2d(st->time_base);
      AVPacket* pkt = av_packet_alloc();
      while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == video) {
          ++p.packets;
          if (pkt->flags & AV_PKT_FLAG_KEY) ++p.keyFrames;
        }
        av_packet_unref(pkt);
      }
      av_packet_free(&pkt);
    }
  }
  avformat_close_input(&fmt);
  cv::VideoCapture cap(path, cv::CAP_FFMPEG);
  cv::Mat frame;
  while (cap.isOpened() && cap.read(frame)) {
    if (p.decodedFrames == 0) p.firstFrameMean = cv::mean(frame);
    ++p.decodedFrames;
  }
  return p;
}

#endif
