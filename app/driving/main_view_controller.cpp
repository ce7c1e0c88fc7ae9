#include "app/driving/main_view_controller.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <cmath>

#include "app/screens/app_delegate.h"
#include "app/telemetry/server_connection.h"
#include "platform/ui/image_button.h"
#include "platform/ui/overlay_images.h"
#include "app/driving/preview_view.h"
#include "platform/ui/shadow_label.h"
#include "platform/ui/view_animation.h"
#include "app/telemetry/statistics.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/screen_saver.h"
#include "platform/settings_store.h"

// ---------------------------------------------------------------- set-up

namespace {

// Camera geometry of the mount: hood length and mount height in metres,
// vertical view angle in degrees.
constexpr double CAR_DOCK_HEIGHT = 1.2;
constexpr double SpanShort = 37.8;
constexpr int kGyroIntervalMs = 125;

}  // namespace

MainViewController::MainViewController(DrivingServices services, const VirtualScreen& screen,
                                       QWidget* parent)
    : ScreenController(screen, parent),
      mServices(std::move(services)),
      mUploadCache(mServices.uploadCache ? mServices.uploadCache
                                         : UploadCache::inDocumentsFolder()),
      mUploadAbandon(std::make_shared<UploadAbandon>()),
      mFlushAbandon(std::make_shared<UploadAbandon>()) {
  setFixedSize(screen.width, screen.height);
}

MainViewController::~MainViewController() {
  // Child screens were handed this screen's services (its own orientation
  // source among them) and let go of them when they go: they go first.
  for (ScreenController* child : findChildren<ScreenController*>(Qt::FindDirectChildrenOnly))
    delete child;
  stopObserving();
  finishWorkBeforeQuit();
  stopCameraCapture();
  destroyVLMImage(vlmImage);
  if (mServices.screenSaver) mServices.screenSaver->release();
}

void MainViewController::keepScreenOn(bool on) {
  platform::ScreenSaverInhibitor* saver = mServices.screenSaver;
  if (!saver) {
    if (!mOwnScreenSaver) mOwnScreenSaver = platform::makeDBusScreenSaverInhibitor();
    saver = mOwnScreenSaver.get();
  }
  if (!on) {
    saver->release();
    return;
  }
  if (!saver->inhibit("driving screen") && !mSaidNoScreenSaver) {
    mSaidNoScreenSaver = true;
    platform::logLine("no screen saver to hold off: the screen may dim while driving");
  }
}

void MainViewController::record(const std::string& call) {
  mCalls.push_back(call);
  if (onCall) onCall(call);
}

std::string MainViewController::getModel() const {
  return mServices.machineModel.empty() ? ::getModel()
                                        : modelNameForMachine(mServices.machineModel);
}

void MainViewController::applyDeviceTable() {
  mDevice = deviceRowFor(mServices.deviceModel, modelName, screen().boundsHeight());
  maxFrameRate = mDevice.maxFrameRate;
  b640 = mDevice.b640;
  imageScale = mDevice.imageScale;
  PreviewWidth = mDevice.PreviewWidth;
  PreviewHeight = mDevice.PreviewHeight;
  xOffset = mDevice.xOffset;
  yOffset = mDevice.yOffset;
  cropWidth = mDevice.cropWidth;
  cropHeight = mDevice.cropHeight;
  ScreenWidth = mDevice.ScreenWidth;
  mEx.yOffset = yOffset;
}

void MainViewController::viewDidLoad() {
  AppDelegate* app = mServices.app;
  if (app) app->bFromMenuButton = app->bFromEula = app->bDontShowOrientationAlert = false;

  gyroTimer = new QTimer(this);
  gyroTimer->setInterval(kGyroIntervalMs);
  connect(gyroTimer, &QTimer::timeout, this, [this] { doGyroUpdate(); });
  gyroTimer->start();

  bSendStatistics = true;
  gyroCounter = 0;
  // No warning episode carries over from an earlier load.
  collisionAlert.reset();
  ldwAlert.reset();
  collisionAlertRecord.reset();
  ldwAlertRecord.reset();
  bAudioFCW = bAudioHeadway = bAudioSpeeding = bAudioLDW = true;
  bGesturesEnabled = true;
  medialPlayerViewController = dialerViewController = tabbedDialerScreen = nullptr;
  recordingStarted = false;
  globalFramesCount = 0;

  mEx = EngineExchange();  // results all 0.0, distance -1, positions -1, the windows
  mFps.reset();
  mAlgorithmTime.reset();
  mSmoothAccelerometerY.reset();
  mSmoothAccelerometerZ.reset();

  timeDiff = 0;
  b640 = false;
  xOffset = -57;
  yOffset = 0;
  PreviewWidth = 606;
  PreviewHeight = 404;
  speed = origSpeedKmh = lastSpeed = 0;
  framesCount = 0;
  yellowAlertThreshold = 2.5f;
  redAlertThreshold = 1.5f;
  cropWidth = 120;
  cropHeight = 136;
  ldwFramesConstant = 2;
  // No status bar to hide on the desktop, and the battery is read when it
  // is shown (nothing to switch on); the screen must never dim.
  keepScreenOn(true);

  modelName = getModel();
  applyDeviceTable();
  ScreenHeight = screen().height;

  ScaleFactorX = static_cast<float>(ScreenWidth / PreviewWidth);
  ScaleFactorY = static_cast<float>(ScreenHeight / PreviewHeight);
  HOOD_LENGTH = 1.5f;
  CLOSEST_POINT_OF_VIEW = static_cast<float>(CAR_DOCK_HEIGHT / std::tan(SpanShort * M_PI / 360.0));

  destroyVLMImage(vlmImage);
  vlmImage = allocVLMImage(b640);

  bDoneProcessing = true;
  bPlayedDing = false;
  dingStateCounter = 0;
  bOnYellowAlert = bOnRedAlert = bOnLeftLdwWarning = bOnRightLdwWarning = false;
  bTakeASnapshot = false;
  bTestMode = false;

  record("resetLaneState");
  resetLaneState();
  observeApplicationState();
  resetTimers();
  gWeatherFrame = -1;

  mScreenView = this;
  mPreview = new PreviewView(this);
  mPreview->setGeometry(0, 0, ScreenWidth, ScreenHeight);
  mSettingsView = new QWidget(this);
  mSettingsView->setObjectName("settingsView");
  mSettingsView->setGeometry(rect());
  mSettingsView->setAttribute(Qt::WA_TransparentForMouseEvents);
  setViewAlpha(mSettingsView, 0.0);

  // A settings file that could not be read (left alone, or moved aside as
  // damaged) left the store empty, where every warning's sound and the
  // drive's record would read as off: the first-run values hold instead, as
  // on a first start (only in memory where the file is left alone).
  if (mServices.defaults && mServices.defaults->fileUnread()) setupDefaultUnits();
  record("readSettings");
  readSettings();
  record("updateSettings");
  updateSettings();
  record("configureAccelerometer");
  configureAccelerometer();

  bRun = false;
  record("startLocationUpdates");
  CLController = std::make_unique<CoreLocationController>(mServices.location);
  CLController->delegate = this;
  if (CLController->locMgr) CLController->locMgr->startUpdates();

  record("resetBubbleState");
  resetBubbleState();
  record("prepareSounds");
  prepareSounds();
  record("prepareImages");
  prepareImages();

  startCameraCapture();

  // First run: no user-agreement marker yet.
  const bool agreed = checkEulaAgree();
  record("checkEulaAgree");
  if (!agreed) {
    bGesturesEnabled = false;
    if (app) app->bFromMenuButton = false;
    record("setupDefaultUnits");
    setupDefaultUnits();
    showIntroduction();
    record("readSettings");
    readSettings();
    record("updateSettings");
    updateSettings();
  }

  bRun = true;
  bOrientationOK = true;
  observeOrientation();
  initStats();
}

void MainViewController::initStats() {
  record("initStats");
  if (!mServices.defaults) return;
  DriveSetup setup;
  setup.model = modelName;
  setup.appVersion = mServices.appVersion;
  setup.firmware = mServices.firmware;
  setup.bubbleUnits = bubbleUnits;
  setup.speedUnits = speedUnits;
  setup.tempratureUnits = tempratureUnits;
  setup.yellowAlertThreshold = yellowAlertThreshold;
  setup.redAlertThreshold = redAlertThreshold;
  startKeepingRecord(::initStats(setup, *mServices.defaults));
}

void MainViewController::viewDidUnload() {
  mPreview = nullptr;
  mSettingsView = nullptr;
  mCarpet = nullptr;
  record("destroySounds");
  destroySounds();
  record("destroyImages");
  destroyImages();
  stopObserving();
  finishWorkBeforeQuit();
  // The camera stops before the frame record goes: no frame can be copied
  // into a freed record.
  stopCameraCapture();
  destroyVLMImage(vlmImage);
  vlmImage = nullptr;
  keepScreenOn(false);
  mEx = EngineExchange();
  if (gyroTimer) gyroTimer->stop();
  if (mKeepTimer) mKeepTimer->stop();
}

// ---------------------------------------------------------------- overlay

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, QSize size, QPoint centre, QFont font,
                  QColor colour, Qt::Alignment align, const QString& text) {
  auto* l = new ShadowLabel(text, parent);
  l->setObjectName(name);
  l->setFont(font);
  l->setAlignment(align | Qt::AlignVCenter);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  l->setGeometry(QRect(QPoint(centre.x() - size.width() / 2, centre.y() - size.height() / 2), size));
  return l;
}

// A hard shadow (no blur) of `colour` at `opacity`, moved by `offset`.
QLabel* addShadow(QLabel* label, QColor colour, double opacity, QPointF offset) {
  if (auto* l = dynamic_cast<ShadowLabel*>(label)) l->setShadow(colour, opacity, offset);
  return label;
}

QLabel* makeImageView(QWidget* parent, const char* name, const QString& image, QPoint centre) {
  auto* v = new QLabel(parent);
  v->setObjectName(name);
  const QPixmap pm = overlayImage(image);
  v->setPixmap(pm);
  v->setGeometry(QRect(QPoint(centre.x() - pm.width() / 2, centre.y() - pm.height() / 2),
                       pm.size()));
  return v;
}

// A picture button centred on `centre`. One with a highlighted picture
// shows it while a finger holds it down; one without keeps its picture,
// which the screen may change later (the record button, the bubble).
QAbstractButton* makeButton(QWidget* parent, const char* name, const QString& normal,
                            const QString& highlighted, QPoint centre) {
  const QPixmap pm = overlayImage(normal);
  QAbstractButton* b = nullptr;
  if (!highlighted.isEmpty()) {
    b = new ImageButton(pm, overlayImage(highlighted), parent);
  } else {
    auto* plain = new QPushButton(parent);
    plain->setFlat(true);
    plain->setIcon(QIcon(pm));
    plain->setIconSize(pm.size());
    plain->setStyleSheet("QPushButton { border: none; background: transparent; }");
    b = plain;
  }
  b->setObjectName(name);
  b->setGeometry(QRect(QPoint(centre.x() - pm.width() / 2, centre.y() - pm.height() / 2),
                       pm.size()));
  return b;
}

QFont systemFont(int size, bool bold) {
  QFont f;
  f.setPixelSize(size);
  f.setBold(bold);
  return f;
}

QFont condensedBold(int size) {
  QFont f("HelveticaNeue-CondensedBold");
  f.setPixelSize(size);
  f.setBold(true);
  f.setStretch(QFont::Condensed);
  return f;
}

}  // namespace

void MainViewController::buildOverlay() {
  const int W = ScreenWidth, H = ScreenHeight;
  // The lane carpet lies on the preview, above the camera picture.
  mCarpet = new QWidget(mPreview);
  mCarpet->setObjectName("gradientLayer");
  mCarpet->setGeometry(0, 0, W, H);
  mCarpet->setAttribute(Qt::WA_TransparentForMouseEvents);
  setViewAlpha(mCarpet, 0.0);

  const QColor speedYellow = QColor::fromRgbF(1.0f, 0.917f, 0.0f);
  const QColor streetText = QColor::fromRgbF(0.196f, 0.204f, 0.216f);

  // The plates' light text has a black shadow above it, the street plate's
  // dark text a white one below it.
  const QPointF above(0, -1.5);
  QLabel* speedPlate = makeImageView(this, "labelDarkBackground", "VLM_iP_dark_speed_plate.png",
                                     QPoint(65, 37));
  addShadow(makeLabel(speedPlate, "speedOverlayLabel", QSize(90, 52), QPoint(54, 32),
                      systemFont(40, true), speedYellow, Qt::AlignLeft, "0"),
            Qt::black, 1.0, above);
  addShadow(makeLabel(speedPlate, "speedUnitsLabel", QSize(46, 52), QPoint(102, 40),
                      condensedBold(16), Qt::white, Qt::AlignLeft,
                      speedUnits == "MpH" ? "mph" : "km/h"),
            Qt::black, 1.0, above);

  QLabel* weatherPlate = makeImageView(this, "labelWeatherDarkBackground",
                                       "VLM_iP_dark_speed_plate.png", QPoint(W - 65, 37));
  setViewAlpha(weatherPlate, 0.0);
  addShadow(makeLabel(weatherPlate, "weatherOverlayLabel", QSize(90, 52), QPoint(54, 32),
                      systemFont(40, false), Qt::white, Qt::AlignLeft, QString()),
            Qt::black, 1.0, above);
  addShadow(makeLabel(weatherPlate, "weatherUnitsLabel", QSize(46, 52), QPoint(88, 40),
                      condensedBold(16), Qt::white, Qt::AlignLeft,
                      QString::fromStdString(tempratureUnits)),
            Qt::black, 1.0, above);
  makeImageView(weatherPlate, "labelWeatherIcon", "chance_of_rain.png", QPoint(100, 32));

  QLabel* streetPlate = makeImageView(this, "labelAddressDarkBackground",
                                      "VLM_iP_white_street_plate.png", QPoint(W / 2, 37));
  QLabel* clock = makeLabel(streetPlate, "clockOverlayLabel", QSize(220, 52), QPoint(116, 32),
                            condensedBold(32), streetText, Qt::AlignLeft, QString());
  addShadow(clock, Qt::white, 1.0, QPointF(0, 1));
  addShadow(makeLabel(streetPlate, "batteryOverlayLabel", QSize(180, 52), QPoint(204, 32),
                      condensedBold(32), streetText, Qt::AlignLeft, QString()),
            Qt::white, 1.0, QPointF(0, 1));
  makeImageView(clock, "labelBatteryIcon", "VLM_Battery_icon_50%.png", QPoint(196, 26));
  makeImageView(clock, "labelClockIcon", "VLM_Clock_icon_Nu.Big.png", QPoint(84, 24));

  // The diagnostic line's label: made, never shown.
  debugLabel = std::make_unique<QLabel>(QStringLiteral("Debug"));
  debugLabel->setObjectName("debugLabel");
  debugLabel->setFont(systemFont(22, true));
  debugLabel->setAlignment(Qt::AlignCenter);
  debugLabel->setStyleSheet("QLabel { color: yellow; background: gray; }");
  debugLabel->setGeometry(QRect(QPoint(230 - 460, 100 - 26), QSize(920, 52)));

  auto* bubble = makeButton(this, "bubbleButton", "green_bubble_large.png", QString(),
                            QPoint(W / 2, H / 2));
  bubble->setFont(systemFont(24, false));
  setViewAlpha(bubble, 0.0);
  addShadow(makeLabel(bubble, "distanceLabel", QSize(148, 52), QPoint(47, 26),
                      systemFont(43, true), Qt::white, Qt::AlignHCenter, QString()),
            Qt::black, 1.0, above);
  addShadow(makeLabel(bubble, "distanceUnitLabel", QSize(148, 52), QPoint(47, 50),
                      systemFont(16, false), Qt::white, Qt::AlignHCenter, QString()),
            Qt::black, 0.75, QPointF(0, -1));

  const int buttonX = W == 480 ? 363 : W - 161;
  auto* camera = makeButton(this, "cameraButton", "VLM_iP_Cam.btn.png", "VLM_iP_Cam.btn.over.png",
                            QPoint(buttonX, H - 37));
  auto* rec = makeButton(this, "recordButton", "VLM_iph_vid.cam_btn_reg.png", QString(),
                         QPoint(buttonX, H - 106));
  auto* menu = makeButton(this, "menuButton", "VLM_iph_menu2_btn_reg.png",
                          "VLM_iph_menu2_btn_over.png", QPoint(37, H - 37));

  auto* warning = new QLabel(this);
  warning->setObjectName("warningView");
  warning->setGeometry(W / 2 - WarningWidth / 2, H / 2 - WarningHeight / 2, WarningWidth,
                       WarningHeight);
  // A picture takes no touches: the record and camera buttons lie beneath it.
  warning->setAttribute(Qt::WA_TransparentForMouseEvents);
  setViewAlpha(warning, 0.0);
  auto* testMode = makeImageView(this, "testModeView", "VLM_iphone_test.mode_marks_v2.png",
                                 QPoint(W / 2, H / 2));
  testMode->setScaledContents(true);
  testMode->setGeometry(0, 0, W, H);
  testMode->setAttribute(Qt::WA_TransparentForMouseEvents);
  setViewAlpha(testMode, 0.0);
  auto* closeTest = makeButton(this, "closeTestModeButton", "VLM_iphone_test.mode_close.btn_reg.png",
                               "VLM_iphone_test.mode_close.btn_over.png",
                               QPoint(W == 480 ? 288 : 340, 30));
  setViewAlpha(closeTest, 0.0);

  connect(camera, &QAbstractButton::clicked, this, [this] { cameraButtonAction(); });
  connect(rec, &QAbstractButton::clicked, this, [this] { recordButtonAction(); });
  connect(menu, &QAbstractButton::clicked, this, [this] { menuButtonAction(); });
  connect(closeTest, &QAbstractButton::clicked, this, [this] { removeTestModeUI(); });
}

QWidget* MainViewController::previewView() const { return mPreview; }

QWidget* MainViewController::widgetNamed(const char* name) const {
  return findChild<QWidget*>(QString::fromLatin1(name));
}

QImage MainViewController::previewImage() const {
  return mPreview ? mPreview->image() : QImage();
}

std::vector<QWidget*> MainViewController::overlayControls() const {
  static const char* const kDimmed[] = {
      "labelDarkBackground", "labelAddressDarkBackground", "cameraButton",
      "menuButton",          "speedOverlayLabel",          "speedUnitsLabel",
      "weatherUnitsLabel",   "weatherOverlayLabel",        "labelWeatherIcon",
      "recordButton"};
  std::vector<QWidget*> out;
  for (const char* n : kDimmed)
    if (QWidget* w = widgetNamed(n)) out.push_back(w);
  return out;
}

// ---------------------------------------------------------------- swipes

void MainViewController::mousePressEvent(QMouseEvent* e) { mPressAt = e->position().toPoint(); }

void MainViewController::mouseReleaseEvent(QMouseEvent* e) {
  // A swipe is a drag of at least 60 points mostly along one axis.
  const QPoint d = e->position().toPoint() - mPressAt;
  if (std::abs(d.x()) >= 60 && std::abs(d.x()) > 2 * std::abs(d.y())) {
    if (d.x() > 0)
      swipeRight();
    else
      swipeLeft();
  } else if (-d.y() >= 60 && -d.y() > 2 * std::abs(d.x())) {
    swipeUp();
  }
}

// ---------------------------------------------------------------- child screens

void MainViewController::presentTransparentModalViewController(ScreenController* child,
                                                               bool animated, double alpha,
                                                               Transition transition) {
  // What the screen shows before this present: an animated one pushes it out.
  const QPixmap shownBefore = animated ? grab() : QPixmap();
  applyPresentAlpha(child, alpha);
  for (QWidget* w : overlayControls()) setViewAlpha(w, 0.4);
  const VirtualScreen& s = screen();
  if (child->parentWidget() != this) child->setParent(this);
  if (animated) {
    // The push moves the new content in from the transition's side over
    // 0.3 s; a layer transition leaves the view tappable while it runs.
    QRect from = s.fullFrame();
    switch (transition) {
      case Transition::FromLeft: from.moveLeft(-s.width); break;
      case Transition::FromRight: from.moveLeft(s.width); break;
      case Transition::FromTop: from.moveTop(-s.height); break;
      case Transition::FromBottom: from.moveTop(s.height); break;
    }
    pushOutContent(shownBefore, from.topLeft());
    child->setGeometry(from);
    child->show();
    child->raise();
    ViewAnimation a;
    a.durationMs = 300;
    a.allowInteraction = true;
    animateFrame(child, s.fullFrame(), a);
    return;
  }
  // Slides up from the bottom edge over 0.5 s.
  child->setGeometry(s.entryFrame());
  child->show();
  child->raise();
  ViewAnimation a;
  a.durationMs = 500;
  animateFrame(child, s.fullFrame(), a);
}

void MainViewController::pushOutContent(const QPixmap& shown, QPoint childStart) {
  // A push changes the whole screen: what it showed moves out to the other
  // side as the child moves in. It moves as a picture, so the camera preview
  // and the overlay beneath stay live and in place.
  delete findChild<QLabel*>(QStringLiteral("pushedOutContent"), Qt::FindDirectChildrenOnly);
  auto* picture = new QLabel(this);
  picture->setObjectName("pushedOutContent");
  picture->setPixmap(shown);
  picture->setGeometry(rect());
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);
  picture->show();
  picture->raise();
  QPointer<QLabel> guard(picture);
  ViewAnimation a;
  a.durationMs = 300;
  a.allowInteraction = true;
  a.completion = [guard] {
    if (!guard) return;
    guard->hide();
    guard->deleteLater();
  };
  animateFrame(picture, rect().translated(-childStart), a);
}

void MainViewController::dismissTransparentModalViewControllerAnimated(ScreenController* child,
                                                                       bool animated) {
  if (child) {
    QPointer<ScreenController> guard(child);
    const QRect exit = screen().exitFrame();
    ViewAnimation a;
    a.durationMs = 500;
    a.completion = [guard, exit] {
      if (!guard) return;
      guard->setGeometry(exit);
      guard->hide();
    };
    if (animated)
      animateFrame(child, exit, a);
    else
      animateNothing(child, a);  // gone when the request completes, without moving
  }
  for (QWidget* w : overlayControls()) setViewAlpha(w, 1.0);
}
