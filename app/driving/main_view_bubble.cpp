// The headway bubble above the vehicle ahead (coloured by the time gap, with
// the headway ding and its count) and the lane carpet between the lane lines.

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "app/driving/main_view_controller.h"
#include "app/telemetry/statistics.h"
#include "engine/primitives/distance_model.h"
#include "platform/clock.h"

namespace {

// The ding sounds at most once in this long.
constexpr double kDingSpacingMs = 5000.0;
// Time gaps, in seconds, from which the bubble is green and yellow (compared
// in single precision, so that a gap of exactly 0.7 s is yellow).
constexpr float kGreenGap = 1.0f;
constexpr float kYellowGap = 0.7f;
// Where the carpet ends without a vehicle ahead, metres.
constexpr int kCarpetReachM = 50;

// The green carpet fading upwards, drawn inside its outline.
class LaneCarpet : public QWidget {
 public:
  explicit LaneCarpet(QWidget* parent) : QWidget(parent) {
    setObjectName("laneCarpet");
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QPolygonF outline;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(QPointF(width() / 2.0, height()), QPointF(width() / 2.0, 0));
    g.setColorAt(0.0, QColor(0, 255, 0));
    g.setColorAt(1.0, QColor(0, 255, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPolygon(outline);
  }
};

}  // namespace

// ---------------------------------------------------------------- bubble

void MainViewController::drawBubble() {
  auto* bubble = qobject_cast<QPushButton*>(widgetNamed("bubbleButton"));
  if (!bubble) return;
  const EngineExchange& ex = mEx;
  const float d = ex.distance;
  const int kmh = origSpeedKmh;
  const bool drawn = ex.carX >= 1 && ex.carX < PreviewWidth &&
                     (d > 3.0f || (bTestMode && d > 0.1f)) && d < 70.0f && kmh >= 7;
  if (!drawn) {
    bubble->setText(QString());
    setViewAlpha(bubble, 0.0);
    resetBubbleState();
    return;
  }

  // Between 85 and 170 picture rows above the horizon, higher for nearer
  // vehicles, never above row 10.
  const int x = truncToInt((ex.carX + xOffset) * ScaleFactorX);
  const int y = ex.horizonY > 0
                    ? truncToInt(ScaleFactorY *
                                 std::max(10.0f, ex.horizonY - 85.0f * (1.0f + 1.0f / (d + 1.0f))))
                    : truncToInt(ScaleFactorY * PreviewHeight * 0.4);

  const float timeGap = static_cast<float>(d / (kmh / 3.6));
  std::shared_ptr<Statistics> stats = Statistics::GetInstance();
  if (stats) stats->SetTimeGap(timeGap);

  auto colour = [&](bool& flag, const QPixmap& picture) {
    if (flag) return;
    bubble->setIcon(QIcon(picture));
    bubble->setIconSize(bubble->size());
    isGreenBubble = isYellowBubble = isRedBubble = false;
    flag = true;
    isAnyBubble = true;
    setViewAlpha(bubble, 1.0);
  };
  if (timeGap >= kGreenGap) {
    colour(isGreenBubble, greenBubbleImage);
    resetDing();
  } else if (timeGap >= kYellowGap) {
    colour(isYellowBubble, yellowBubbleImage);
    resetDing();
  } else {
    colour(isRedBubble, redBubbleImage);
    ++dingStateCounter;
    if (bPlayedDing) {
      gDingTime = frameTime();  // the spacing counts from the spell's last red frame
    } else if (dingStateCounter >= dingFramesConstant && mEx.bChangedCar) {
      if (bAudioHeadway) playDingSound();
      if (stats) {
        auto l = stats->lock();
        stats->mBubbleAlerts += 1;
      }
    }
  }

  if (x != lastBubbleX && y != lastBubbleY)
    bubble->move(x - bubble->width() / 2, y - bubble->height() / 2);

  auto* number = bubble->findChild<QLabel*>("distanceLabel");
  auto* unit = bubble->findChild<QLabel*>("distanceUnitLabel");
  if (number && unit) {
    number->move(47 - number->width() / 2, 24 - number->height() / 2);
    unit->move(47 - unit->width() / 2, 50 - unit->height() / 2);
    if (bShowHeadway) {
      // Cut to one decimal, never rounded up: 0.96 s shows 0.9.
      number->setText(QString::asprintf("%.1f", truncToInt(timeGap * 10.0f) / 10.0f));
      unit->setText("sec.");
    } else if (speedUnits == "MpH") {
      number->setText(QString::asprintf("%.0f", d * 3.28));
      unit->setText("feet");
    } else {
      number->setText(QString::asprintf("%.0f", d));
      unit->setText("meters");
    }
  }

  lastBubbleX = x;
  lastBubbleY = y;
  lastTimeGap = timeGap;
}

void MainViewController::resetBubbleState() {
  isGreenBubble = isYellowBubble = isRedBubble = isAnyBubble = false;
  lastBubbleX = lastBubbleY = -1;
  lastTimeGap = -1.0f;
}

void MainViewController::resetDing() {
  dingStateCounter = 0;
  bPlayedDing = false;
}

void MainViewController::playDingSound() {
  // A ding tried is the new vehicle's one chance: the next comes only with
  // another vehicle.
  mEx.bChangedCar = false;
  const platform::TimeOfDay now = frameTime();
  if (platform::elapsedMillis(gDingTime, now) < kDingSpacingMs) return;
  gDingTime = now;
  bPlayedDing = true;
  playSound("tooclose");
}

// ---------------------------------------------------------------- lane carpet

int MainViewController::distanceToPixel(int metres) const {
  const float share = (metres - CLOSEST_POINT_OF_VIEW) / metres;
  return truncToInt(PreviewHeight - share * (PreviewHeight - mEx.horizonY));
}

void MainViewController::drawLane() {
  const EngineExchange& ex = mEx;
  // A horizon at or below the picture's bottom row leaves no road to lay the
  // carpet on (and would divide by zero below).
  if (ex.horizonY >= PreviewHeight || !mCarpet) {
    resetLaneState();
    if (mCarpet) setViewAlpha(mCarpet, 0.0);
    return;
  }
  const int m = ex.distance > 0 ? truncToInt(ex.distance) : kCarpetReachM;
  int top = distanceToPixel(truncToInt(m + HOOD_LENGTH));
  if (top > PreviewHeight) top = truncToInt(PreviewHeight);

  // The lane lines' columns at row `top`: they meet at the horizon point.
  // Worked in double: pixel differences multiplied in int overflow for
  // far-off columns.
  const double rows = ex.horizonY - PreviewHeight;
  const double rowsAbove = static_cast<double>(ex.horizonY) - top;
  auto columnAtTop = [&](int bottomX) {
    const int drop = truncToInt((static_cast<double>(ex.horizonX) - bottomX) * rowsAbove / rows);
    return truncToInt(static_cast<double>(ex.horizonX) - drop);
  };
  const int left = columnAtTop(ex.laneLeftX);
  const int right = columnAtTop(ex.laneRightX);

  const int topS = truncToInt(top * ScaleFactorY);
  const int leftS = truncToInt(ScaleFactorX * left);
  const int rightS = truncToInt(ScaleFactorX * right);
  // Redrawn only when all three moved; the last carpet stays meanwhile.
  if (topS == lastTop || leftS == lastCroppedLeftX || rightS == lastCroppedRightX) return;

  const int bottomLeft = truncToInt(ex.laneLeftX * ScaleFactorX);
  const double bottom = ScreenHeight - topS - 1;
  const double offset = bottomLeft;
  carpetOutline = QPolygonF({QPointF(leftS - offset, 0), QPointF(rightS - offset, 0),
                             QPointF(ScaleFactorX * ex.laneRightX - offset, bottom),
                             QPointF(ScaleFactorX * ex.laneLeftX - offset, bottom)});
  const float laneWidth = static_cast<float>(static_cast<double>(ex.laneRightX) - ex.laneLeftX);
  carpetFrame = QRectF(ScaleFactorX * ex.laneLeftX, topS, ScaleFactorX * laneWidth, bottom);

  auto* shape = static_cast<LaneCarpet*>(mCarpet->findChild<QWidget*>("laneCarpet"));
  if (!shape) shape = new LaneCarpet(mCarpet);
  shape->outline = carpetOutline;
  shape->setGeometry(carpetFrame.toRect());
  shape->show();
  shape->update();
  setViewAlpha(mCarpet, 1.0);

  lastTop = topS;
  lastCroppedLeftX = leftS;
  lastCroppedRightX = rightS;
}

void MainViewController::resetLaneState() { lastTop = lastCroppedLeftX = lastCroppedRightX = -1; }
