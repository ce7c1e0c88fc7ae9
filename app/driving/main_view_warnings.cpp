// The driving screen's frame step and its warnings: the drive record's
// states, the closing rate, the forward-collision (yellow, red) and
// lane-departure warnings with their pictures, sounds and records, and the
// hand-over to the headway bubble and the lane carpet.

#include <QLabel>
#include <QPushButton>
#include <cstdio>
#include <exception>

#include "app/driving/main_view_controller.h"
#include "platform/ui/overlay_images.h"
#include "app/driving/preview_view.h"
#include "app/telemetry/statistics.h"
#include "engine/primitives/distance_model.h"
#include "platform/log.h"
#include "platform/sound_player.h"

namespace {

// A warning stays up this long after it was last raised or refreshed.
constexpr double kWarningHoldMs = 800.0;
// Beyond this lane-departure value the car is leaving its lane.
constexpr int kLdwLimit = 3;

// The lock of the drive record an episode belongs to (none without one).
std::unique_lock<std::recursive_mutex> lockOf(const std::shared_ptr<Statistics>& record) {
  return record ? record->lock() : std::unique_lock<std::recursive_mutex>();
}

// The sounds the driving screen loads, by resource name.
const char* const kSoundNames[] = {"warning", "careful",  "ldw",    "tooclose",
                                   "speeding", "snapshot", "record", "recordEnd"};

}  // namespace

void MainViewController::processImage() {
  std::shared_ptr<Statistics> stats = Statistics::GetInstance();
  if (!vlmImage || !bRun) {
    if (stats) stats->SetAlgorithmActive(false);
    return;
  }
  bDoneProcessing = false;
  try {
    mFrameSteps.push_back(mPending);
    if (mFrameSteps.size() > kKeptFrameSteps) mFrameSteps.pop_front();
    {
      std::lock_guard<std::mutex> l(mPreviewLock);
      if (mPreview) mPreview->setImage(mLatestPreview);
    }
    const EngineExchange& ex = mEx;
    bNightOfLastStep = ex.isNight;
    if (stats) {
      stats->SetAlgorithmActive(true);
      stats->SetDayOrNight(ex.isNight);
      stats->SetLaneDetected(ex.horizonX >= 1 && ex.laneRightX > 0);
      stats->SetCarDetected(ex.distance > 0 && ex.carX > 0);
    }

    // Closing rate: the change of the smoothed distance between the previous
    // analysed frame and this one, over the time between their capture
    // stamps. Without a previous distance there is none; without a previous
    // stamp (the first frame, or two frames with one stamp) neither: a
    // division by zero would give an infinity or NaN that no warning
    // condition passes.
    const double elapsedMs = analysedFrameIntervalMs;
    localImpactTime = 0.0f;
    if (ex.lastDistance > 0 && elapsedMs > 0.0)
      localImpactTime = static_cast<float>((ex.distance - ex.lastDistance) / (elapsedMs / 1000.0));

    if (showAlert()) {
      if (isAnyBubble) {
        if (auto* bubble = qobject_cast<QPushButton*>(widgetNamed("bubbleButton"))) {
          bubble->setText(QString());
          setViewAlpha(bubble, 0.0);
        }
        resetBubbleState();
      }
    } else {
      drawBubble();
    }

    if (ex.horizonY < 1 || ex.laneRightX < 1 || origSpeedKmh < 7) {
      resetLaneState();
      if (mCarpet) setViewAlpha(mCarpet, 0.0);
    } else {
      drawLane();
    }

    char line[160];
    std::snprintf(line, sizeof line, "n:%.0f D:%.1f carx:%.1f hx:%.0f ldw:%.0f fps:%.1f sk:%.0f",
                  ex.results[kResIsNight], ex.mDistance.getValue(), ex.results[kResCarX],
                  ex.results[kResHorizonX], ex.results[kResLdw], elapsedMs,
                  ex.results[kResSkipFrame]);
    debugLine = line;

    mFrameSteps.back() = mPending;  // with the closing rate showAlert found
    if (onFrameStep) onFrameStep(mPending);
  } catch (const std::exception& e) {
    platform::logLine("Exception: %s", e.what());
  } catch (...) {
    platform::logLine("Exception: unknown");
  }
  bDoneProcessing = true;
}

// ---------------------------------------------------------------- warnings

bool MainViewController::showAlert() {
  const EngineExchange& ex = mEx;
  const int kmh = origSpeedKmh;
  const float impact = ex.impactTime;
  const bool inBand = kmh >= 31 && !(mGpsAcceleration <= -3.0 && kmh < 36) && ex.carX >= 1 &&
                      ex.distance > 0 && impact > 1.0f && impact < yellowAlertThreshold;
  const bool departing = ex.ldw < -kLdwLimit || ex.ldw > kLdwLimit;
  if (!inBand && !departing) {
    // A frame within the lane breaks a run of departing frames here too, not
    // only inside the band: the count is of consecutive frames.
    ldwStateCounter = 0;
    return releaseAlerts();
  }

  const platform::TimeOfDay now = frameTime();
  std::shared_ptr<Statistics> stats = Statistics::GetInstance();
  const bool closingRateOk =
      localImpactTime == 0.0f || (localImpactTime > -6.0f && localImpactTime < 0.0f);
  const bool fastOrSteady =
      speed > 50 || mSmoothAccelerometerZ.getValue() - mSmoothAccelerometerZ.getAverage() > -0.15f;
  const bool redDue =
      impact < redAlertThreshold && impact > 1.0f && (impact < 0.8f * redAlertThreshold || kmh >= 45);
  const bool yellowDue = kmh >= 31 && impact < yellowAlertThreshold && impact > 1.0f &&
                         (impact < 0.8f * yellowAlertThreshold || kmh >= 45);
  // Kept with the frame so a drive can tell how often the closing rate alone
  // kept a warning back.
  mPending.closingRate = localImpactTime;
  mPending.closingRateHeldBack =
      !closingRateOk && fastOrSteady &&
      (redDue || (yellowDue && !bOnRedAlert && !bOnYellowAlert));

  // One record per episode, made at its first warning frame with a snapshot;
  // an episode under way keeps its record and its minima only go down.
  auto recordEpisode = [&](bool red) {
    if (collisionAlert) {
      auto l = lockOf(collisionAlertRecord);
      if (red) collisionAlert->mRedAlert = true;
      if (ex.distance < collisionAlert->mMinDistance) collisionAlert->mMinDistance = ex.distance;
      if (impact < collisionAlert->mMinImpactTime) collisionAlert->mMinImpactTime = impact;
      return;
    }
    if (!stats) return;
    collisionAlert = stats->CreateAlert();
    collisionAlertRecord = stats;
    const std::string snapshot = createSnapshotBase64(vlmImage);
    auto l = stats->lock();
    Alert& a = *collisionAlert;
    a.mRedAlert = red;
    a.mDistance = a.mMinDistance = ex.distance;
    a.mImpactTime = a.mMinImpactTime = impact;
    fillEventPlace(a);
    a.mSnapshot = snapshot;
  };

  // Red stage: it also runs for a departing frame outside the band, and then
  // tests nothing but its own conditions. The engine reports no time to
  // impact without a vehicle, so it cannot warn without one.
  if (redDue && closingRateOk && fastOrSteady) {
    gRedTime = now;
    if (!bOnRedAlert) {
      bOnRedAlert = true;
      showWarningPicture(warningImage, "warning_fixed.png");
      if (bAudioFCW) playRedSound();
    }
    recordEpisode(true);
  }

  // Yellow stage: only when no collision warning is on, so it is stamped once
  // per warning.
  if (yellowDue && !bOnRedAlert && !bOnYellowAlert && closingRateOk && fastOrSteady) {
    gYellowTime = now;
    bOnYellowAlert = true;
    showWarningPicture(carefulImage, "careful.png");
    if (bAudioFCW) playYellwoSound();
    recordEpisode(false);
  }

  // Lane departure: two departing frames in a row raise it; it then replaces
  // whatever picture is shown.
  ldwStateCounter = departing ? ldwStateCounter + 1 : 0;
  if (departing) {
    const bool left = ex.ldw < -kLdwLimit;
    if (ldwStateCounter < ldwFramesConstant) return true;
    (left ? gLdwLeftTime : gLdwRightTime) = now;
    if (!bOnLeftLdwWarning && !bOnRightLdwWarning) {
      (left ? bOnLeftLdwWarning : bOnRightLdwWarning) = true;
      if (left)
        showWarningPicture(laneDepartureLeftImage, "VLM_iph_off.road_alert_leftV2.png");
      else
        showWarningPicture(laneDepartureRightImage, "VLM_iph_off.road_alert_rightV2.png");
      if (bAudioLDW) playLDWSound();
    }
    if (!ldwAlert && stats) {
      ldwAlert = stats->CreateLDWAlert();
      ldwAlertRecord = stats;
      const std::string snapshot = createSnapshotBase64(vlmImage);
      auto l = stats->lock();
      ldwAlert->mStartValue = ldwAlert->mEndValue = ex.ldw;
      fillEventPlace(*ldwAlert);
      ldwAlert->mSnapshot = snapshot;
    }
  }
  return true;
}

// A frame outside the band and within its lane: a warning is held until 800
// ms after its stamp, then ends. The first warning that is on decides; YES
// while one is held.
bool MainViewController::releaseAlerts() {
  const platform::TimeOfDay now = frameTime();
  QWidget* view = widgetNamed("warningView");
  auto hide = [&] {
    if (view) setViewAlpha(view, 0.0);
  };
  if (bOnYellowAlert || bOnRedAlert) {
    const platform::TimeOfDay& stamp = bOnYellowAlert ? gYellowTime : gRedTime;
    if (platform::elapsedMillis(stamp, now) < kWarningHoldMs) return true;
    hide();
    bOnRedAlert = false;
    bOnYellowAlert = false;
    if (collisionAlert) {
      auto l = lockOf(collisionAlertRecord);
      collisionAlert->mLastSpeed = static_cast<float>(origSpeedKmh.load());
    }
    collisionAlert.reset();
    collisionAlertRecord.reset();
    return false;
  }
  if (bOnLeftLdwWarning || bOnRightLdwWarning) {
    const bool left = bOnLeftLdwWarning;
    if (platform::elapsedMillis(left ? gLdwLeftTime : gLdwRightTime, now) < kWarningHoldMs)
      return true;
    hide();
    (left ? bOnLeftLdwWarning : bOnRightLdwWarning) = false;
    ldwAlert.reset();
    ldwAlertRecord.reset();
    return false;
  }
  hide();
  bOnRedAlert = bOnYellowAlert = bOnLeftLdwWarning = bOnRightLdwWarning = false;
  return false;
}

void MainViewController::showWarningPicture(const QPixmap& picture, const char* name) {
  if (auto* view = qobject_cast<QLabel*>(widgetNamed("warningView"))) {
    view->setPixmap(picture);
    view->setScaledContents(true);
    setViewAlpha(view, 1.0);
  }
  warningPicture = name;
}

void MainViewController::fillEventPlace(EventPlace& place) const {
  place.mSpeed = static_cast<float>(origSpeedKmh.load());
  place.mBearing = static_cast<float>(course);
  place.mLongitude = longitude;
  place.mLatitude = latitude;
  place.mAltitude = truncToInt(altitude);
  place.mGpsAccuracy = static_cast<float>(horizonyalAccuracy);
}

// ---------------------------------------------------------------- sounds and pictures

void MainViewController::prepareSounds() {
  // The sounds are ambient, mixing with the driver's music: the sound
  // player puts them in that category when it is made, before any sound
  // server connection (one set now would come too late).
  if (!mServices.sounds) return;
  for (const char* name : kSoundNames)
    if (!mServices.sounds->load(name)) platform::logLine("no sound %s", name);
}

void MainViewController::destroySounds() {
  if (mServices.sounds) mServices.sounds->unloadAll();
}

void MainViewController::prepareImages() {
  greenBubbleImage = overlayImage("green_bubble_large.png");
  yellowBubbleImage = overlayImage("yellow_bubble_large.png");
  redBubbleImage = overlayImage("red_bubble_large.png");
  warningImage = overlayImage("warning_fixed.png");
  carefulImage = overlayImage("careful.png");
  laneDepartureLeftImage = overlayImage("VLM_iph_off.road_alert_leftV2.png");
  laneDepartureRightImage = overlayImage("VLM_iph_off.road_alert_rightV2.png");
}

void MainViewController::destroyImages() {
  greenBubbleImage = yellowBubbleImage = redBubbleImage = warningImage = carefulImage =
      laneDepartureLeftImage = laneDepartureRightImage = QPixmap();
}

void MainViewController::playSound(const char* name) {
  if (mServices.sounds) mServices.sounds->play(name);
}

void MainViewController::playRedSound() { playSound("warning"); }
void MainViewController::playYellwoSound() { playSound("careful"); }
void MainViewController::playLDWSound() { playSound("ldw"); }
void MainViewController::playSpeedingSound() { playSound("speeding"); }
void MainViewController::playSnapshot() { playSound("snapshot"); }
void MainViewController::playRecord() { playSound("record"); }
void MainViewController::playRecordEnd() { playSound("recordEnd"); }
