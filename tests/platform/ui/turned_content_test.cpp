// A screen's turn stage: it covers the screen, shows black (or, for alerts,
// what lies under it) where the content does not reach, and a quarter turn
// brings the content's top-left corner to the screen's top-right.

#include "platform/ui/turned_content.h"

#include <gtest/gtest.h>

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>

namespace {

const QSize kTurnScreen(568, 320);

QWidget* greenScreen(QWidget& screen) {
  screen.resize(kTurnScreen);
  screen.setAttribute(Qt::WA_StyledBackground);
  screen.setStyleSheet("background: rgb(0,255,0);");
  return &screen;
}

TEST(TurnStage, CoversTheScreenBlackOrSeeThrough) {
  struct Case {
    bool transparent;
    QRgb emptyStage;
  };
  for (const Case c : {Case{false, qRgb(0, 0, 0)}, Case{true, qRgb(0, 255, 0)}}) {
    QWidget screen;
    greenScreen(screen);
    const TurnStage stage = makeScreenTurnStage(&screen, kTurnScreen, "stage", c.transparent);
    EXPECT_EQ(stage.view->geometry(), QRect(QPoint(0, 0), kTurnScreen));
    EXPECT_EQ(stage.scene->sceneRect(), QRectF(0, 0, 568, 320));
    EXPECT_EQ(stage.view->objectName(), "stage");
    const QImage shot = screen.grab().toImage();
    EXPECT_EQ(shot.pixel(10, 10), c.emptyStage) << c.transparent;
    EXPECT_EQ(shot.pixel(560, 310), c.emptyStage) << c.transparent;
  }
}

TEST(TurnStage, AQuarterTurnFillsTheScreenWithTheContentTurned) {
  QWidget screen;
  greenScreen(screen);
  const TurnStage stage = makeScreenTurnStage(&screen, kTurnScreen, "stage", false);
  QWidget* content = makeTurnContent(kTurnScreen, "content");
  EXPECT_EQ(content->size(), kTurnScreen);
  EXPECT_EQ(content->objectName(), "content");
  content->setAttribute(Qt::WA_StyledBackground);
  content->setStyleSheet("background: rgb(255,0,0);");
  auto* corner = new QWidget(content);
  corner->setAttribute(Qt::WA_StyledBackground);
  corner->setStyleSheet("background: rgb(0,0,255);");
  corner->setGeometry(0, 0, 20, 20);
  QGraphicsProxyWidget* item = stage.scene->addWidget(content);
  placeTurned(item, content, kTurnScreen, 90);
  EXPECT_EQ(content->size(), kTurnScreen.transposed());
  const QImage shot = screen.grab().toImage();
  EXPECT_EQ(shot.pixel(284, 160), qRgb(255, 0, 0));  // content all over
  EXPECT_EQ(shot.pixel(3, 316), qRgb(255, 0, 0));
  EXPECT_EQ(shot.pixel(558, 10), qRgb(0, 0, 255));  // its top-left corner, turned
  EXPECT_EQ(shot.pixel(10, 10), qRgb(255, 0, 0));
}

}  // namespace
