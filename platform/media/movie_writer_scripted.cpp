/*
 * Stands in for the movie writer under a shared Script: each writer the factory makes counts its
 * calls there, records its path and appended frame times, and fails start, append or finish when
 * the script's flags say so. All writers from one factory share the script.
 */
#include <fstream>

#include "platform/media/movie_writer.h"

namespace platform {

MovieWriterFactory ScriptedMovieWriter::factory(std::shared_ptr<Script> script) {
  return [script](const std::string& path, std::string&) -> std::unique_ptr<MovieWriter> {
    ++script->made;
    script->paths.push_back(path);
    auto w = std::make_unique<ScriptedMovieWriter>(script);
    w->mPath = path;
    return w;
  };
}

bool ScriptedMovieWriter::startWriting() {
  ++mScript->started;
  if (mScript->failStart) {
    mStatus = Status::Failed;
    mError = "scripted start failure";
    return false;
  }
  // A file is there from the start, as with a real writer.
  std::ofstream(mPath, std::ios::binary) << "scripted movie";
  mStatus = Status::Writing;
  return true;
}

bool ScriptedMovieWriter::appendVideo(const uint8_t* bgra, size_t, int width, int height,
                                      int64_t timeMicros) {
  if (!isReadyForMoreMediaData() || !bgra || width <= 0 || height <= 0) return false;
  if (mScript->failAppend) {
    mError = "scripted append failure";
    return false;
  }
  // Times must rise across every writer sharing the script; an equal or earlier one is refused
  // without touching status or error.
  if (!mScript->appendedTimes.empty() && timeMicros <= mScript->appendedTimes.back()) return false;
  mScript->appendedTimes.push_back(timeMicros);
  return true;
}

bool ScriptedMovieWriter::finishWriting() {
  ++mScript->finished;
  if (mStatus != Status::Writing || mScript->failFinish) {
    mStatus = Status::Failed;
    mError = "scripted finish failure";
    return false;
  }
  mStatus = Status::Completed;
  return true;
}

void ScriptedMovieWriter::cancelWriting() {
  ++mScript->cancelled;
  if (mStatus == Status::Writing || mStatus == Status::Unknown) mStatus = Status::Cancelled;
}

}  // namespace platform
