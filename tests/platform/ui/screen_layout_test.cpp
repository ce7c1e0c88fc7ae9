// The screens' layout resources: every kind of view, its place, look and
// action; a layout that follows the screen's size; what is logged and left
// out when a layout is broken; and the layouts that ship with the app.

#include "platform/ui/screen_layout.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <string>
#include <vector>

#include "platform/ui/float_slider.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/screen_pictures.h"
#include "platform/ui/segmented_control.h"
#include "platform/log.h"

namespace {

// Builds layouts onto one bare root widget at the 568 by 320 design size and collects every log
// line so a test can check what was reported. TearDown empties the sink so later tests do not
// write into this fixture's vector.
class ScreenLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setLogSink([this](const std::string& l) { logged.push_back(l); });
    root.resize(568, 320);
  }
  void TearDown() override { platform::setLogSink({}); }

  // Loads JSON text under the layout name "Test", which is why expected log lines start with
  // "layout Test:".
  bool load(const char* json, const LayoutActions& actions = {}) {
    return loadLayoutText(&root, "Test", QByteArray(json), actions);
  }
  // Searches only the root's direct children, where loading puts each view. It returns null for a
  // name that was not built or for a type that does not match.
  template <class T = QWidget>
  T* view(const char* name) const {
    return root.findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
  }
  // Matches whole lines exactly, not substrings.
  bool loggedLine(const std::string& line) const {
    for (const std::string& l : logged)
      if (l == line) return true;
    return false;
  }

  QWidget root;
  std::vector<std::string> logged;
};

// One view of each of the eleven kinds. Each is placed by a frame, except the image, which is
// placed around a centre.
const char* const kEveryKind = R"({ "views": [
  {"kind": "image", "name": "picture", "image": "intro_parking", "center": [100, 100]},
  {"kind": "label", "name": "caption", "text": "Units", "frame": [0, 0, 100, 20]},
  {"kind": "text", "name": "terms", "text": "Long text", "frame": [0, 20, 200, 100]},
  {"kind": "button", "name": "next", "title": "Next", "frame": [0, 130, 80, 30]},
  {"kind": "pushButton", "name": "key", "title": "1", "frame": [90, 130, 80, 30]},
  {"kind": "segments", "name": "units", "items": ["km/h", "mph"], "frame": [0, 170, 160, 32]},
  {"kind": "slider", "name": "threshold", "frame": [0, 210, 200, 30]},
  {"kind": "stepSlider", "name": "volume", "frame": [0, 250, 200, 22]},
  {"kind": "navigationBar", "name": "bar", "frame": [0, 0, 568, 44]},
  {"kind": "view", "name": "toolBar", "frame": [0, 276, 568, 44]},
  {"kind": "tableView", "name": "table", "frame": [0, 44, 568, 232]}
]})";

// image and label both become QLabel, button a QToolButton, pushButton a QPushButton, slider a
// FloatSlider, stepSlider a plain QSlider and view a plain QWidget. A complete layout must log
// nothing.
TEST_F(ScreenLayoutTest, EachKindIsBuiltAsItsViewUnderItsName) {
  ASSERT_TRUE(load(kEveryKind));
  const struct {
    const char* name;
    const char* className;
  } kinds[] = {{"picture", "QLabel"},         {"caption", "QLabel"},
               {"terms", "QTextBrowser"},     {"next", "QToolButton"},
               {"key", "QPushButton"},        {"units", "SegmentedControl"},
               {"threshold", "FloatSlider"},  {"volume", "QSlider"},
               {"bar", "NavigationBar"},      {"toolBar", "QWidget"},
               {"table", "TableView"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    QWidget* w = view(k.name);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->metaObject()->className(), k.className);
  }
  EXPECT_EQ(view<SegmentedControl>("units")->numberOfSegments(), 2);
  EXPECT_EQ(view<QTextBrowser>("terms")->toPlainText(), "Long text");
  EXPECT_TRUE(logged.empty());
}

// A bar given an action shows its right button, and a click runs the named action once; the bar
// with neither title nor action keeps that button hidden. isVisibleTo(&root) answers even though
// root itself is never shown.
TEST_F(ScreenLayoutTest, ABarWithATitleShowsItAndItsDoneButtonSendsTheAction) {
  int done = 0;
  ASSERT_TRUE(load(R"({ "views": [
    {"kind": "navigationBar", "name": "titled", "title": "Settings", "action": "finish",
     "frame": [0, 0, 568, 44]},
    {"kind": "navigationBar", "name": "plain", "frame": [0, 50, 568, 44]}
  ]})",
                   {{"finish", [&] { ++done; }}}));
  auto* titled = view<NavigationBar>("titled");
  ASSERT_NE(titled, nullptr);
  EXPECT_EQ(titled->title(), "Settings");
  EXPECT_TRUE(titled->rightButton()->isVisibleTo(&root));
  titled->rightButton()->click();
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(view<NavigationBar>("plain")->rightButton()->isVisibleTo(&root));
}

// A frame is x, y, width, height. A centre places the view's size around that point, so 60 by 40
// at (200,150) puts the top-left at (170,130). A button's imageSize is also its size, so 20 by 10
// around (50,50) gives (40,45).
TEST_F(ScreenLayoutTest, AViewIsPlacedByItsFrameOrAroundItsCentre) {
  ASSERT_TRUE(load(R"({ "views": [
    {"kind": "label", "name": "framed", "text": "a", "frame": [10, 20, 30, 40]},
    {"kind": "image", "name": "natural", "image": "intro_parking", "center": [200, 150]},
    {"kind": "image", "name": "sized", "image": "intro_parking", "center": [200, 150],
     "size": [60, 40]},
    {"kind": "image", "name": "stretched", "image": "VLM_iph_player_art.png",
     "frame": [0, 0, 150, 100]},
    {"kind": "button", "name": "icon", "image": "sound_ding", "imageSize": [20, 10],
     "center": [50, 50]}
  ]})"));
  EXPECT_EQ(view("framed")->geometry(), QRect(10, 20, 30, 40));
  // A drawing at its own size, centred; or rendered at the size it is given.
  const QSize own = screenPicture("intro_parking").size();
  ASSERT_TRUE(own.isValid());
  EXPECT_EQ(view("natural")->geometry(), frameAround(QPoint(200, 150), own));
  EXPECT_EQ(view("sized")->geometry(), QRect(170, 130, 60, 40));
  // The picture is rendered at the given size.
  EXPECT_EQ(view<QLabel>("sized")->pixmap().size(), QSize(60, 40));
  // A picture file of another size is stretched over its frame.
  auto* stretched = view<QLabel>("stretched");
  EXPECT_EQ(stretched->geometry(), QRect(0, 0, 150, 100));
  EXPECT_FALSE(stretched->pixmap().isNull());
  EXPECT_TRUE(stretched->hasScaledContents());
  EXPECT_EQ(view<QToolButton>("icon")->iconSize(), QSize(20, 10));
  EXPECT_EQ(view("icon")->geometry(), QRect(40, 45, 20, 10));
}

// A bare label gets a 15-pixel regular font, left and vertically centred alignment, no wrapping,
// and white text. Colours come out in QColor's #AARRGGBB form, so "#ffea00" becomes "#ffffea00".
TEST_F(ScreenLayoutTest, TheLookComesFromTheLayout) {
  ASSERT_TRUE(load(R"({ "views": [
    {"kind": "label", "name": "plain", "text": "a", "frame": [0, 0, 100, 20]},
    {"kind": "label", "name": "styled", "text": "b", "frame": [0, 20, 100, 20], "font": 30,
     "bold": true, "family": "HelveticaNeue", "align": "center", "color": "#ffea00",
     "wrap": true, "style": "background: black;"},
    {"kind": "label", "name": "right", "text": "c", "frame": [0, 40, 100, 20], "align": "right"},
    {"kind": "pushButton", "name": "play", "image": "VLM_iph_player_play_btn_reg.png",
     "frame": [0, 60, 60, 60]},
    {"kind": "pushButton", "name": "repeat", "title": "Repeat", "frame": [0, 120, 60, 30],
     "hidden": true},
    {"kind": "navigationBar", "name": "slate", "frame": [0, 0, 568, 44]},
    {"kind": "navigationBar", "name": "blueGray", "frame": [0, 0, 568, 44],
     "barStyle": "default"}
  ]})"));
  auto* plain = view<QLabel>("plain");
  EXPECT_EQ(plain->font().pixelSize(), 15);
  EXPECT_FALSE(plain->font().bold());
  EXPECT_EQ(plain->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
  EXPECT_FALSE(plain->wordWrap());
  EXPECT_EQ(plain->styleSheet(), "color: #ffffffff;");

  auto* styled = view<QLabel>("styled");
  EXPECT_EQ(styled->font().pixelSize(), 30);
  EXPECT_TRUE(styled->font().bold());
  EXPECT_EQ(styled->font().families().value(0), "HelveticaNeue");
  EXPECT_EQ(styled->alignment(), Qt::AlignCenter);
  EXPECT_TRUE(styled->wordWrap());
  // The layout's style comes after the kind's own, so it wins.
  EXPECT_EQ(styled->styleSheet(), "color: #ffffea00; background: black;");
  EXPECT_EQ(view<QLabel>("right")->alignment(), Qt::AlignRight | Qt::AlignVCenter);

  // A pushButton with an image records the picture's name, which buttonImage reads back, and takes
  // no keyboard focus.
  EXPECT_EQ(buttonImage(view<QPushButton>("play")), "VLM_iph_player_play_btn_reg.png");
  EXPECT_EQ(view<QPushButton>("play")->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(view("repeat")->isHidden());
  EXPECT_FALSE(view("play")->isHidden());

  // The bars draw their style: the default one is not the slate one.
  const QImage slate = view("slate")->grab().toImage();
  const QImage blueGray = view("blueGray")->grab().toImage();
  // Compares one pixel inside each bar: the bar without barStyle and the one with "default" must
  // draw different colours.
  EXPECT_NE(slate.pixel(10, 10), blueGray.pixel(10, 10));
}

// Each action only counts its calls. Clicks and key presses on the shown window must reach each
// action once, while values set from code must send nothing.
TEST_F(ScreenLayoutTest, ControlsSendTheirActionsOnlyForWhatTheUserDoes) {
  std::map<QString, int> sent;
  LayoutActions actions;
  for (const char* a :
       {"nextPressed", "keyPressed", "unitsChanged", "thresholdMoved", "volumeMoved"})
    actions[a] = [&sent, a] { ++sent[a]; };
  ASSERT_TRUE(load(R"({ "views": [
    {"kind": "button", "name": "next", "title": "Next", "frame": [0, 0, 80, 30],
     "action": "nextPressed"},
    {"kind": "pushButton", "name": "key", "title": "1", "frame": [90, 0, 80, 30],
     "action": "keyPressed"},
    {"kind": "segments", "name": "units", "items": ["km/h", "mph"], "frame": [0, 40, 160, 32],
     "action": "unitsChanged"},
    {"kind": "slider", "name": "threshold", "frame": [0, 80, 200, 30],
     "action": "thresholdMoved"},
    {"kind": "stepSlider", "name": "volume", "frame": [0, 120, 200, 22],
     "action": "volumeMoved"}
  ]})",
                   actions));
  // Mouse and key events are delivered only once the window is exposed.
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

  QTest::mouseClick(view("next"), Qt::LeftButton);
  QTest::mouseClick(view("key"), Qt::LeftButton);
  QTest::mouseClick(view<SegmentedControl>("units")->segment(1), Qt::LeftButton);
  EXPECT_EQ(sent["nextPressed"], 1);
  EXPECT_EQ(sent["keyPressed"], 1);
  EXPECT_EQ(sent["unitsChanged"], 1);

  // Values set by the screen itself send nothing.
  view<FloatSlider>("threshold")->setValue(0.5f);
  auto* volume = view<QSlider>("volume");
  // With range 0 to 100 and value 40, the End key below moves the slider to 100, a real change of
  // value.
  volume->setRange(0, 100);
  volume->setValue(40);
  EXPECT_EQ(sent["thresholdMoved"], 0);
  EXPECT_EQ(sent["volumeMoved"], 0);

  // Moves by the user's hand.
  QTest::keyClick(view("threshold"), Qt::Key_End);
  QTest::keyClick(volume, Qt::Key_End);
  EXPECT_EQ(sent["thresholdMoved"], 1);
  EXPECT_EQ(sent["volumeMoved"], 1);
}

// The 568 by 320 design turns into 320 by 568, so width shrinks by 248 and height grows by 248. A
// flexible width takes the first change, and a flexible height or top takes the second. The map
// becomes 320 by 480 and the tool bar's top moves from 276 to 524. The map button, flexible on
// left and top, moves from (506,282) to (258,530). A view without autoresize keeps its frame.
TEST_F(ScreenLayoutTest, ViewsWithAutoresizeFollowTheScreenFromTheDesignSize) {
  ASSERT_TRUE(load(R"({ "size": [568, 320], "views": [
    {"kind": "navigationBar", "name": "bar", "frame": [0, 0, 568, 44], "autoresize": ["width"]},
    {"kind": "view", "name": "map", "frame": [0, 44, 568, 232], "autoresize": ["width", "height"]},
    {"kind": "view", "name": "toolBar", "frame": [0, 276, 568, 44], "autoresize": ["width", "top"]},
    {"kind": "pushButton", "name": "mapType", "title": "Map", "frame": [506, 282, 56, 32],
     "autoresize": ["left", "top"]},
    {"kind": "view", "name": "fixed", "frame": [10, 50, 20, 20]}
  ]})"));
  // Portrait: a resize event lays them out.
  root.resize(320, 568);
  QCoreApplication::sendPostedEvents();
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  EXPECT_EQ(view("bar")->geometry(), QRect(0, 0, 320, 44));
  EXPECT_EQ(view("map")->geometry(), QRect(0, 44, 320, 480));
  EXPECT_EQ(view("toolBar")->geometry(), QRect(0, 524, 320, 44));
  EXPECT_EQ(view("mapType")->geometry(), QRect(258, 530, 56, 32));
  EXPECT_EQ(view("fixed")->geometry(), QRect(10, 50, 20, 20));
}

// At load the root is already 480 wide, 88 less than the design, so the tool bar's width drops
// from 568 to 480 at once. After a resize to 480 by 300 the change is measured again from the
// design size: the top moves up 20 to 256 while the width stays 480.
TEST_F(ScreenLayoutTest, AutoresizeAppliesAtLoadAndOnRequest) {
  // A root loaded at a size other than the design's is laid out at once.
  root.resize(480, 320);
  ASSERT_TRUE(load(R"({ "size": [568, 320], "views": [
    {"kind": "view", "name": "toolBar", "frame": [0, 276, 568, 44], "autoresize": ["width", "top"]}
  ]})"));
  EXPECT_EQ(view("toolBar")->geometry(), QRect(0, 276, 480, 44));
  // A hidden root gets no resize event: the screen lays it out itself.
  root.resize(480, 300);
  applyLayoutAutoresize(&root);
  EXPECT_EQ(view("toolBar")->geometry(), QRect(0, 256, 480, 44));
}

// Without "size" there is no design size to measure changes from, so the frame stays as written
// after a portrait resize.
TEST_F(ScreenLayoutTest, WithoutADesignSizeAutoresizeIsIgnored) {
  ASSERT_TRUE(load(R"({ "views": [
    {"kind": "view", "name": "toolBar", "frame": [0, 276, 568, 44], "autoresize": ["width"]}
  ]})"));
  root.resize(320, 568);
  applyLayoutAutoresize(&root);
  EXPECT_EQ(view("toolBar")->geometry(), QRect(0, 276, 568, 44));
}

// The "background" style becomes a view named backgroundView, placed first among root's children
// so it is drawn below every other, even a view made before the load. It fills root and follows a
// resize. The pixel at (400,200) lies outside the caption, so it shows the background colour.
TEST_F(ScreenLayoutTest, TheBackgroundIsAViewBehindAllOthersThatFillsTheScreen) {
  // A view the screen made before its layout stays above the background.
  auto* earlier = new QWidget(&root);
  ASSERT_TRUE(load(R"({ "background": "background: #20242b;", "views": [
    {"kind": "label", "name": "caption", "text": "a", "frame": [0, 0, 100, 20]}
  ]})"));
  QWidget* background = view("backgroundView");
  ASSERT_NE(background, nullptr);
  EXPECT_LT(root.children().indexOf(background), root.children().indexOf(earlier));
  EXPECT_EQ(root.children().indexOf(background), 0);  // lowest
  EXPECT_EQ(background->geometry(), root.rect());
  root.resize(480, 300);
  QCoreApplication::sendPostedEvents();
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  EXPECT_EQ(background->geometry(), QRect(0, 0, 480, 300));
  EXPECT_EQ(root.grab().toImage().pixel(400, 200), QColor("#20242b").rgb());
}

// load returns false when any part of the layout could not be built or wired, yet it still builds
// every view it can. Each problem logs one line: an action missing from the map, a picture not
// found for an image or a button, a view with neither frame nor centre, and an unknown kind.
TEST_F(ScreenLayoutTest, WhatCannotBeBuiltIsLoggedAndLeftOut) {
  EXPECT_FALSE(load(R"({ "views": [
    {"kind": "button", "name": "next", "title": "Next", "frame": [0, 0, 80, 30],
     "action": "nextPressed"},
    {"kind": "image", "name": "picture", "image": "no_such_picture", "center": [50, 50]},
    {"kind": "pushButton", "name": "play", "image": "no_such_picture.png", "frame": [0, 0, 9, 9]},
    {"kind": "label", "name": "nowhere", "text": "a"},
    {"kind": "dial", "name": "dial", "frame": [0, 0, 10, 10]},
    {"kind": "label", "name": "caption", "text": "a", "frame": [0, 0, 100, 20]}
  ]})"));
  for (const char* line :
       {"layout Test: no action nextPressed", "layout Test: no picture no_such_picture",
        "layout Test: no picture no_such_picture.png", "layout Test: no place for nowhere",
        "layout Test: unknown kind dial"}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(loggedLine(line));
  }
  // The rest is there; an unwired button does nothing when tapped.
  EXPECT_NE(view("caption"), nullptr);
  EXPECT_EQ(view("dial"), nullptr);
  // The button whose action was missing is still built, and clicking it must do nothing.
  view<QToolButton>("next")->click();
}

// Text that is not JSON, JSON whose top is not an object, and empty input each log exactly one
// line starting "layout Test: unreadable" and add no children; rfind at position 0 tests only that
// prefix. A layout name with no resource logs "no such layout".
TEST_F(ScreenLayoutTest, ALayoutThatCannotBeReadBuildsNothing) {
  const struct {
    const char* what;
    const char* json;
  } broken[] = {{"cut short", R"({ "views": [ {"kind": "label", "name": "a")"},
                {"not an object", R"([1, 2, 3])"},
                {"empty", ""}};
  for (const auto& b : broken) {
    SCOPED_TRACE(b.what);
    logged.clear();
    EXPECT_FALSE(load(b.json));
    EXPECT_TRUE(root.children().isEmpty());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("layout Test: unreadable", 0), 0u) << logged[0];
  }
  EXPECT_FALSE(loadLayout(&root, "NoSuchViewController", {}));
  EXPECT_TRUE(loggedLine("layout NoSuchViewController: no such layout"));
  EXPECT_TRUE(root.children().isEmpty());
}

// outlet returns the built view when the name exists. Otherwise it makes a hidden widget of the
// requested type under that name, and a second call returns that same widget, not another.
TEST_F(ScreenLayoutTest, AnOutletALayoutLacksIsAHiddenStandIn) {
  ASSERT_TRUE(load(R"({ "views": [
    {"kind": "label", "name": "caption", "text": "a", "frame": [0, 0, 100, 20]}
  ]})"));
  EXPECT_EQ(outlet<QLabel>(&root, "caption"), view<QLabel>("caption"));
  QPushButton* missing = outlet<QPushButton>(&root, "missingButton");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->objectName(), "missingButton");
  EXPECT_TRUE(missing->isHidden());
  EXPECT_EQ(outlet<QPushButton>(&root, "missingButton"), missing);
}

// Every layout that comes with the app is read whole: each kind known, each
// picture found, each view placed, when its actions are there. (The
// analytics layout holds a web page viewer, hence the suite's name.)
TEST(ScreenLayoutWebEngine, EveryShippedLayoutLoadsWhole) {
  // Every JSON file under :/layouts is loaded at 568 by 320 with a do-nothing action for each
  // action its views name, so only a fault in the layout itself makes load fail. Requiring two
  // known file names keeps an empty or unregistered resource folder from passing with no cases.
  // After the sink is removed, each line logged during the run is reported as a failure.
  std::vector<std::string> logged;
  platform::setLogSink([&logged](const std::string& l) { logged.push_back(l); });
  registerScreenResources();
  const QStringList names = QDir(":/layouts").entryList({"*.json"}, QDir::Files);
  ASSERT_TRUE(names.contains("DialerViewController.json"));
  ASSERT_TRUE(names.contains("TestViewController.json"));
  for (const QString& file : names) {
    // chopped(5) drops ".json", leaving the layout name that loadLayout expects.
    const QString name = file.chopped(5);
    SCOPED_TRACE(name.toStdString());
    QFile f(":/layouts/" + file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    LayoutActions actions;
    for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll())["views"].toArray()) {
      const QString action = v["action"].toString();
      if (!action.isEmpty()) actions[action] = [] {};
    }
    QWidget screen;
    screen.resize(568, 320);
    EXPECT_TRUE(loadLayout(&screen, name, actions));
    EXPECT_FALSE(screen.findChildren<QWidget*>().isEmpty());
  }
  platform::setLogSink({});
  for (const std::string& l : logged) ADD_FAILURE() << l;
}

}  // namespace
