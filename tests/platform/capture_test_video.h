#ifndef VELMORA_TESTS_PLATFORM_CAPTURE_TEST_VIDEO_H
#define VELMORA_TESTS_PLATFORM_CAPTURE_TEST_VIDEO_H

// A small Motion-JPEG video whose frames are told apart by their grey level,
// and the same video with one frame damaged.

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace velmora {

// `frames` frames of 960x540 at 25 fps; frame i is grey level 20 * i.
inline bool writeGreyVideo(const std::string& path, int frames) {
  cv::VideoWriter w(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, cv::Size(960, 540));
  if (!w.isOpened()) return false;
  for (int i = 0; i < frames; ++i) w.write(cv::Mat(540, 960, CV_8UC3, cv::Scalar::all(20 * i)));
  return true;
}

// Overwrites the start of frame `bad`'s picture (its JPEG markers and tables)
// with zeros, in the middle of the file, so that the decoder finds no picture
// there. False when the frame is not found.
inline bool damageVideoFrame(const std::string& path, int bad) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  int seen = 0;
  // Each frame is a "00dc" chunk: tag, 4-byte size, then the JPEG (FF D8).
  for (size_t i = 0; i + 10 < bytes.size(); ++i) {
    if (std::memcmp(&bytes[i], "00dc", 4) != 0 || static_cast<unsigned char>(bytes[i + 8]) != 0xFF ||
        static_cast<unsigned char>(bytes[i + 9]) != 0xD8)
      continue;
    if (seen++ < bad) continue;
    const size_t start = i + 8;
    const size_t n = std::min<size_t>(600, bytes.size() - start);
    std::memset(&bytes[start], 0, n);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    return true;
  }
  return false;
}

}  // namespace velmora

#endif
