// The movie recorder on its queue: the states of a recording from start to
// stop, a stop before the first frame and a failed finish (both back to idle
// with the error reported, so the next recording works), the private folder
// of the temporary movie, and one real movie read back.

#include "app/driving/movie_recorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <mutex>
#include <string>
#include <vector>

#include "../../platform/media/movie_probe.h"
#include "../../platform/temp_folder.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/photo_library.h"

namespace {

class Recorder : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setLogSink([this](const std::string& line) {
      std::lock_guard<std::mutex> l(lock);
      log.push_back(line);
    });
    make(platform::ScriptedMovieWriter::factory(script));
  }
  void TearDown() override {
    recorder.reset();
    queue.reset();
    platform::setLogSink({});
  }

  void make(platform::MovieWriterFactory factory) {
    recorder.reset();
    queue = std::make_unique<MovieWritingQueue>(
        8, [this](const MovieFrame& f) { recorder->writeFrame(f); });
    MovieRecorder::Hooks hooks;
    hooks.makeWriter = std::move(factory);
    hooks.saveMovie = [this](const std::string& path, std::string& error) {
      return photos.saveMovie(path, error);
    };
    hooks.showError = [this](const std::string& e) {
      std::lock_guard<std::mutex> l(lock);
      errors.push_back(e);
    };
    recorder = std::make_unique<MovieRecorder>(*queue, 24, hooks);
  }

  // Hands `n` frames of `w` x `h` as the capture queue would, 100 ms apart.
  void handFrames(int n, int64_t from, int w = 64, int h = 48) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 90);
    for (int i = 0; i < n; ++i)
      ASSERT_TRUE(queue->hand(px.data(), static_cast<size_t>(w) * 4, w, h, from + i * 100000));
    queue->drain();
  }

  std::vector<std::string> errorsSoFar() {
    std::lock_guard<std::mutex> l(lock);
    return errors;
  }

  std::shared_ptr<platform::ScriptedMovieWriter::Script> script =
      std::make_shared<platform::ScriptedMovieWriter::Script>();
  platform::RecordingPhotoLibrary photos;
  std::unique_ptr<MovieWritingQueue> queue;
  std::unique_ptr<MovieRecorder> recorder;
  std::mutex lock;
  std::vector<std::string> errors, log;
};

TEST_F(Recorder, StartFramesStopSavesOneMovieAndLeavesNoTemporaryFile) {
  const std::string movie = recorder->movieURL();
  ASSERT_FALSE(movie.empty());
  recorder->startRecording();
  queue->drain();
  // Creating: the writer is made, no frame written yet.
  EXPECT_TRUE(recorder->recordingWillBeStarted);
  EXPECT_FALSE(recorder->recording);
  EXPECT_EQ(script->made, 1);

  handFrames(5, 3000000);
  EXPECT_FALSE(recorder->recordingWillBeStarted);
  EXPECT_TRUE(recorder->recording);
  EXPECT_TRUE(recorder->readyToRecordVideo);
  EXPECT_EQ(script->sessionStart, 3000000);  // the timeline starts at the first frame
  EXPECT_EQ(script->appendedTimes.size(), 5u);
  EXPECT_TRUE(platform::fileExists(movie));

  EXPECT_EQ(recorder->stopRecording(), MovieRecorder::Stop::Saved);
  EXPECT_EQ(script->finished, 1);
  EXPECT_EQ(photos.movies.size(), 1u);
  EXPECT_FALSE(platform::fileExists(movie));
  EXPECT_FALSE(recorder->recording);
  EXPECT_FALSE(recorder->recordingWillBeStopped);
  EXPECT_FALSE(recorder->readyToRecordVideo);
  EXPECT_TRUE(errorsSoFar().empty());
  // A second stop has nothing to finish.
  EXPECT_EQ(recorder->stopRecording(), MovieRecorder::Stop::NotRecording);
}

TEST_F(Recorder, StopFinishesAfterTheFramesHandedBeforeIt) {
  recorder->startRecording();
  std::vector<uint8_t> px(64 * 48 * 4, 1);
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(queue->hand(px.data(), 64 * 4, 64, 48, i * 100000));
  // No drain: the stop is queued behind the frames.
  EXPECT_EQ(recorder->stopRecording(), MovieRecorder::Stop::Saved);
  EXPECT_EQ(script->appendedTimes.size(), 6u);
}

TEST_F(Recorder, StopBeforeTheFirstFrameResetsAndTheNextRecordingWorks) {
  recorder->startRecording();
  queue->drain();
  EXPECT_EQ(recorder->stopRecording(), MovieRecorder::Stop::NothingRecorded);
  ASSERT_EQ(errorsSoFar().size(), 1u);
  EXPECT_NE(errorsSoFar()[0].find("before its first frame"), std::string::npos);
  EXPECT_FALSE(recorder->recordingWillBeStarted);
  EXPECT_EQ(script->cancelled, 1);
  EXPECT_FALSE(platform::fileExists(recorder->movieURL()));

  // A new writer is made, and this time the movie is saved.
  recorder->startRecording();
  handFrames(3, 0);
  EXPECT_EQ(script->made, 2);
  EXPECT_EQ(recorder->stopRecording(), MovieRecorder::Stop::Saved);
  EXPECT_EQ(photos.movies.size(), 1u);
}

TEST_F(Recorder, EveryRefusedFrameIsReportedWhileTheWriterGoesOn) {
  script->failAppend = true;
  recorder->startRecording();
  handFrames(3, 1000000);
  EXPECT_TRUE(script->appendedTimes.empty());
  EXPECT_EQ(errorsSoFar(),
            std::vector<std::string>(3, "scripted append failure"));
}

TEST_F(Recorder, FailedFinishResetsReportsAndTheNextRecordingWorks) {
  script->failFinish = true;
  recorder->startRecording();
  handFrames(3, 0);
  EXPECT_EQ(recorder->stopRecording(), MovieRecorder::Stop::FinishFailed);
  ASSERT_EQ(errorsSoFar().size(), 1u);
  EXPECT_NE(errorsSoFar()[0].find("scripted finish failure"), std::string::npos);
  EXPECT_FALSE(recorder->recording);
  EXPECT_FALSE(recorder->recordingWillBeStopped);
  EXPECT_FALSE(recorder->readyToRecordVideo);
  EXPECT_FALSE(platform::fileExists(recorder->movieURL()));  // an unplayable file
  EXPECT_TRUE(photos.movies.empty());

  script->failFinish = false;
  recorder->startRecording();
  handFrames(3, 1000000);
  EXPECT_EQ(recorder->stopRecording(), MovieRecorder::Stop::Saved);
  EXPECT_EQ(photos.movies.size(), 1u);
}

TEST_F(Recorder, WriterProblemsAreReported) {
  // A writer that cannot start writing.
  script->failStart = true;
  recorder->startRecording();
  handFrames(2, 0);
  ASSERT_FALSE(errorsSoFar().empty());
  EXPECT_NE(errorsSoFar()[0].find("scripted start failure"), std::string::npos);
  recorder->stopRecording();

  // Settings the writer refuses: logged, no frame written, nothing recording.
  script->failStart = false;
  script->refuseSettings = true;
  recorder->startRecording();
  handFrames(2, 1000000);
  EXPECT_FALSE(recorder->readyToRecordVideo);
  EXPECT_TRUE(recorder->recordingWillBeStarted);
  {
    std::lock_guard<std::mutex> l(lock);
    EXPECT_NE(std::find(log.begin(), log.end(), "Couldn't apply video output settings."),
              log.end());
  }
  EXPECT_EQ(recorder->stopRecording(), MovieRecorder::Stop::NothingRecorded);

  // No writer at all: back to idle at once, reported.
  make([](const std::string&, std::string& e) -> std::unique_ptr<platform::MovieWriter> {
    e = "no encoder here";
    return nullptr;
  });
  recorder->startRecording();
  queue->drain();
  EXPECT_FALSE(recorder->recordingWillBeStarted);
  EXPECT_EQ(errorsSoFar().back(), "no encoder here");
}

TEST_F(Recorder, AMovieThePhotoLibraryRefusesIsKeptOutOfTheNextRecordingsWay) {
  photos.refuseMovies = true;
  recorder->startRecording();
  handFrames(3, 0);
  EXPECT_EQ(recorder->stopRecording(), MovieRecorder::Stop::SaveFailed);
  ASSERT_EQ(errorsSoFar().size(), 1u);
  const std::string folder = recorder->movieURL().substr(0, recorder->movieURL().rfind('/'));
  std::vector<std::string> names;
  ASSERT_TRUE(platform::listFolder(folder, names));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("Movie.MOV.unsaved-", 0), 0u);
  EXPECT_NE(errorsSoFar()[0].find(names[0]), std::string::npos);  // the error says where

  recorder->startRecording();
  handFrames(3, 1000000);
  photos.refuseMovies = false;
  EXPECT_EQ(recorder->stopRecording(), MovieRecorder::Stop::Saved);
  ASSERT_TRUE(platform::listFolder(folder, names));
  EXPECT_EQ(names.size(), 1u);  // the unsaved movie is still there
  // Kept for the user, not for the test: take it away so the private folder
  // goes with the recorder instead of piling up in the temporary folder.
  for (const std::string& name : names) platform::removeFile(platform::joinPath(folder, name));
}

TEST_F(Recorder, TemporaryMovieLivesInAPrivateFolderOfItsOwn) {
  MovieWritingQueue otherQueue(2, {});
  MovieRecorder other(otherQueue, 24, MovieRecorder::Hooks());
  const std::string a = recorder->movieURL(), b = other.movieURL();
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  for (const std::string& path : {a, b}) {
    const std::string folder = path.substr(0, path.rfind('/'));
    EXPECT_EQ(path.substr(folder.size()), "/Movie.MOV");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // The folder goes with its recorder.
  const std::string folderA = a.substr(0, a.rfind('/'));
  recorder.reset();
  EXPECT_FALSE(platform::fileExists(folderA));
}

TEST(MovieSettings, BitRateAndKeyFrameIntervalFollowTheFrameSizeAndCameraRate) {
  const struct {
    int w, h, rate;
    long bits;
    int key;
  } cases[] = {{960, 540, 24, 1036800, 8}, {640, 480, 21, 614400, 7}, {640, 480, 12, 614400, 4},
               {960, 540, 27, 1036800, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const platform::VideoOutputSettings s = movieSettings(c.w, c.h, c.rate);
    EXPECT_EQ(s.averageBitRate, c.bits);
    EXPECT_EQ(s.maxKeyFrameInterval, c.key);
  }
}

TEST(ErrorLog, NamedAfterTheDatesStandardDescription) {
  EXPECT_EQ(errorLogFileName(0), "1970-01-01 00:00:00 +0000.txt");
  EXPECT_EQ(errorLogFileName(1367411696), "2013-05-01 12:34:56 +0000.txt");
}

TEST(ErrorLog, ErrorStreamGoesToTheLogForTheRestOfTheProcess) {
  // In a process of its own: the test runner keeps its console.
  TempFolder dir;
  const std::string path = dir.file(errorLogFileName(1367411696));
  dir.writeText(errorLogFileName(1367411696), "earlier\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool ok = redirectErrorStreamTo(path);
    std::fprintf(stderr, "after the start\n");
    std::fflush(stderr);
    ::_exit(ok && !redirectErrorStreamTo(dir.file("missing/x.txt")) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(fileText(path), "earlier\nafter the start\n");  // appended
}

TEST(RealMovie, ARecordingReadsBackWithItsFramesSizeAndDuration) {
  TempFolder album;
  std::unique_ptr<platform::PhotoLibrary> photos = platform::makeFolderPhotoLibrary(album.path());
  std::unique_ptr<MovieRecorder> recorder;
  MovieWritingQueue queue(8, [&](const MovieFrame& f) { recorder->writeFrame(f); });
  MovieRecorder::Hooks hooks;
  hooks.makeWriter = platform::makeQuickTimeMovieWriter;
  hooks.saveMovie = [&](const std::string& p, std::string& e) { return photos->saveMovie(p, e); };
  std::vector<std::string> errors;
  hooks.showError = [&](const std::string& e) { errors.push_back(e); };
  recorder = std::make_unique<MovieRecorder>(queue, 24, hooks);

  recorder->startRecording();
  // 20 camera frames of the phone's size, one in three of a 30 fps camera.
  std::vector<uint8_t> px(960 * 540 * 4, 128);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(queue.hand(px.data(), 960 * 4, 960, 540, 7000000 + i * 100000));
    queue.drain();  // a real camera never outruns the writer here
  }
  EXPECT_EQ(recorder->stopRecording(), MovieRecorder::Stop::Saved);
  EXPECT_TRUE(errors.empty());
  recorder.reset();

  EXPECT_CAMERA_MOVIE(album.file("movie-1.mov"), 20, 2.0);
  EXPECT_EQ(probeMovie(album.file("movie-1.mov")).keyFrames, 3);  // frames 0, 8, 16
}

}  // namespace
