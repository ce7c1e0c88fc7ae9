// OpenCV's picture readers and video I/O come with hundreds of libraries
// (GDAL, GDCM, Poppler...): they are loaded when a picture is read, never
// for a video, which FFmpeg reads on its own. A program of its own, linked
// with neither, so that what the process maps is what its reads loaded.

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/media/capture_source.h"
#include "platform/media/movie_writer.h"
#include "tests/platform/mapped_library.h"
#include "tests/platform/temp_folder.h"

namespace {

bool writeGreyMovie(const std::string& path) {
  std::string error;
  auto w = platform::makeQuickTimeMovieWriter(path, error);
  if (!w) return false;
  platform::VideoOutputSettings s;
  s.width = 960;
  s.height = 540;
  s.averageBitRate = 1000000;
  s.maxKeyFrameInterval = 8;
  const std::vector<uint8_t> grey(960 * 540 * 4, 90);
  bool ok = w->addVideoInput(s) && w->startWriting();
  w->startSessionAtSourceTime(0);
  for (int i = 0; ok && i < 3; ++i) ok = w->appendVideo(grey.data(), 960 * 4, 960, 540, i * 33333);
  return w->finishWriting() && ok;
}

}  // namespace

TEST(OpenCvIoModule, LoadedToReadAPictureNeverForAVideo) {
  const char* const kLoadedForPictures[] = {"libvelmora_opencv_io", "libopencv_imgcodecs",
                                            "libopencv_videoio"};
  for (const char* lib : kLoadedForPictures) ASSERT_FALSE(mappedLibrary(lib)) << lib << " at start";
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());

  velmora::CaptureOptions o;
  o.location = dir.path() + "/grey.mov";
  ASSERT_TRUE(writeGreyMovie(o.location));
  std::string error;
  auto video = velmora::openCaptureSource(o, error);
  ASSERT_TRUE(video) << error;
  velmora::CaptureFrame frame;
  ASSERT_TRUE(video->next(frame)) << video->error();
  for (const char* lib : kLoadedForPictures) EXPECT_FALSE(mappedLibrary(lib)) << lib << " for a video";

  // A binary Netpbm picture, which OpenCV decodes.
  o.location = dir.path() + "/grey.ppm";
  std::ofstream(o.location, std::ios::binary)
      << "P6\n960 540\n255\n" << std::string(960 * 540 * 3, char(90));
  auto picture = velmora::openCaptureSource(o, error);
  ASSERT_TRUE(picture) << error;
  ASSERT_TRUE(picture->next(frame)) << picture->error();
  EXPECT_EQ(frame.width, 960);
  EXPECT_EQ(frame.bgra[0], 90);
  EXPECT_TRUE(mappedLibrary("libvelmora_opencv_io"));
  EXPECT_TRUE(mappedLibrary("libopencv_imgcodecs"));
}
