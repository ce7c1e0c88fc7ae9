// The error stream while pictures are decoded on another thread: the
// decoders' own complaints are kept out of it, but nothing else is, and a
// redirect of it to the error log made meanwhile stays in place.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "../../platform/media/picture_bombs.h"
#include "../../platform/temp_folder.h"
#include "app/driving/movie_recorder.h"
#include "platform/media/capture_source.h"
#include "platform/files.h"
#include "platform/log.h"

namespace {

// A PNG whose pixel data fails its checksum: libpng prints "libpng error:
// IDAT: CRC error" on the error stream before the decoder gives up.
std::vector<uint8_t> damagedPng() {
  std::vector<uint8_t> png = picture_bombs::greyPng(90, 100);
  for (size_t i = 8; i + 8 < png.size(); ++i)
    if (std::string(png.begin() + long(i), png.begin() + long(i) + 4) == "IDAT") {
      png[i + 40] ^= 0x5A;
      break;
    }
  return png;
}

TEST(ErrorLogDuringDecodes, OtherThreadsLinesAndTheLogsRedirectSurvive) {
  TempFolder dir;
  dir.writeText("bad.png", picture_bombs::text(damagedPng()));
  constexpr int kRedirects = 12;
  constexpr int kLines = 40;
  auto log = [&](int k) { return dir.file("log" + std::to_string(k) + ".txt"); };
  // In a process of its own: the test runner keeps its console.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!redirectErrorStreamTo(log(0))) ::_exit(2);
    std::atomic<int> decoded{0};
    std::atomic<bool> stop{false};
    std::thread decoder([&] {
      velmora::CaptureOptions o;
      o.kind = velmora::CaptureKind::SingleImage;
      o.location = dir.file("bad.png");
      while (!stop) {
        std::string error;
        auto source = velmora::openCaptureSource(o, error);
        velmora::CaptureFrame f;
        if (source) source->next(f);
        ++decoded;
      }
    });
    bool ok = true;
    for (int k = 0; k < kRedirects; ++k) {
      for (int j = 0; j < kLines; ++j) platform::logLine("line %d.%d", k, j);
      ok = ok && redirectErrorStreamTo(log(k + 1));
      // Two decodes ended after the redirect: whatever they did to the
      // error stream has been done.
      const int seen = decoded;
      while (decoded < seen + 2) std::this_thread::yield();
    }
    platform::logLine("last");
    stop = true;
    decoder.join();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int k = 0; k <= kRedirects; ++k) {
    SCOPED_TRACE(k);
    std::string expected;
    for (int j = 0; k < kRedirects && j < kLines; ++j)
      expected += "line " + std::to_string(k) + "." + std::to_string(j) + "\n";
    if (k == kRedirects) expected = "last\n";
    EXPECT_EQ(fileText(log(k)), expected);
  }
}

}  // namespace
