// The driving screen's snapshot and record buttons: the snapshot is taken
// by the capture path from the next frame it handles; a movie is written by
// the recorder on the movie queue and goes to the photo library when the
// recording stops.

#include <QPushButton>
#include <QThread>

#include "platform/ui/alert_view.h"
#include "app/driving/main_view_controller.h"
#include "platform/ui/overlay_images.h"
#include "app/telemetry/statistics.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/photo_library.h"
#include "platform/sound_player.h"

namespace {

const char* const kIdleRecordImage = "VLM_iph_vid.cam_btn_reg.png";
const char* const kStopRecordImage = "VLM_iph_stop.cam_btn_reg.png";

}  // namespace

void MainViewController::makeMovieRecorder() {
  MovieRecorder::Hooks hooks;
  hooks.makeWriter = mServices.makeMovieWriter ? mServices.makeMovieWriter
                                               : platform::MovieWriterFactory(
                                                     platform::makeQuickTimeMovieWriter);
  platform::PhotoLibrary* photos = mServices.photos;
  hooks.saveMovie = [photos](const std::string& path, std::string& error) {
    if (!photos) {
      error = "no photo library";
      return false;
    }
    return photos->saveMovie(path, error);
  };
  hooks.showError = [this](const std::string& error) { showError(error); };
  mRecorder = std::make_unique<MovieRecorder>(*movieWritingQueue, maxFrameRate, std::move(hooks));
  movieWritingQueue->post([this, recorder = mRecorder.get()] { mQueueRecorder = recorder; });
}

void MainViewController::cameraButtonAction() {
  record("cameraButtonAction");
  if (mServices.sounds) mServices.sounds->play("snapshot");
  bTakeASnapshot = true;
  trackEvent("Snapshot");
}

void MainViewController::recordButtonAction() {
  record("recordButtonAction");
  if (!mRecorder) return;  // no camera, nothing to record
  if (!recordingStarted) {
    recordingStarted = true;
    if (mServices.sounds) mServices.sounds->play("record");
    setRecordButtonImage(kStopRecordImage);
    // Restarts the warnings' hold times and the plates' intervals.
    stampTimeOfDayFields(platform::driveTime(), false);
    startRecording();
    if (std::shared_ptr<Statistics> stats = Statistics::GetInstance()) {
      auto l = stats->lock();
      stats->mUserVideos += 1;
    }
  } else {
    stopRecording();
    if (mServices.sounds) mServices.sounds->play("recordEnd");
    recordingStarted = false;
  }
}

void MainViewController::startRecording() {
  logToFile();
  mRecorder->startRecording();
  trackEvent("RecordVideo");
}

void MainViewController::stopRecording() {
  if (mRecorder) mRecorder->stopRecording();
  // The enter-background work stops a recording off the main thread.
  if (QThread::currentThread() == thread())
    setRecordButtonImage(kIdleRecordImage);
  else
    postToMain([this] { setRecordButtonImage(kIdleRecordImage); });
}

void MainViewController::logToFile() {
  if (!mServices.logToFile) return;
  const std::string folder = platform::documentsFolder();
  if (folder.empty()) return;  // the console keeps the errors
  const std::string path =
      platform::joinPath(folder, errorLogFileName(platform::timeOfDay().seconds));
  if (!redirectErrorStreamTo(path))
    platform::logLine("cannot send the error stream to %s", path.c_str());
}

void MainViewController::showError(const std::string& error) {
  // From the movie queue or the background work: the alert is made on the
  // main thread, and nobody waits for it.
  postToMain([this, error] { presentAlert("Recording", QString::fromStdString(error)); });
}

void MainViewController::presentAlert(const QString& title, const QString& message) {
  // It never blocks the screen's work: the camera, the warnings and the
  // recording go on while it is shown.
  AlertView::showOver(this, title, message, "Close");
}

void MainViewController::setRecordButtonImage(const char* image) {
  if (auto* button = qobject_cast<QPushButton*>(widgetNamed("recordButton"))) {
    const QPixmap pm = overlayImage(image);
    button->setIcon(QIcon(pm));
    button->setProperty("normalImage", QString::fromLatin1(image));
  }
}
