#ifndef VELMORA_ENGINE_VEHICLES_SHADOW_DETECTOR_H
#define VELMORA_ENGINE_VEHICLES_SHADOW_DETECTOR_H

// The day detector: finds the vehicle ahead by the dark band of shadow under
// it, keeps a track of its boxes and distances, and re-finds a lost car by
// its colours. It works on pictures reduced by its working scale (1 or 2);
// boxes, rows and columns below are at that scale unless a comment says
// "full resolution".

#include <memory>
#include <vector>

#include "engine/primitives/car_light.h"
#include "engine/primitives/components.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/image_view.h"
#include "engine/primitives/results_data.h"
#include "engine/vehicles/car_identifier.h"
#include "engine/primitives/my_car.h"

// One FAST corner, full-resolution frame pixels.
struct IpointCur {
  float x = 0.0f, y = 0.0f;
  float unused = 0.0f;
  float spare = 0.0f;
};

// One kept detection: the two measured distances, the one chosen and the
// published box width (working pixels).
struct ShadowDistance {
  double shadowDistance = 0.0;  // from the width of the dark band
  double laneDistance = 0.0;    // from the lane width at the band's row
  double distance = 0.0;        // the one the detector chose
  int width = 0;
};

// The smoother that weighs the band-width distance against the lane-width
// distance; the track resets and feeds it (5-sample windows).
extern ShadowLaneFilter shadowLaneVaraiations;
// Back to its start values (engine resets).
void resetShadowDetectorState();

// What the candidate choice measures for one dark component, for the rules
// that judge it and for the competition between survivors.
struct ShadowCandidate {
  int ov1 = 0, ov2 = 0, ov3 = 0, ov4 = 0;  // overlap grades with lastBox / lastShadowBox
  double dist = 0.0;       // metres from the band width at its bottom row
  float laneDist = 0.0f;   // metres from the lane width there
  int darkRow = 0;         // its darkest row
  double dist2 = 0.0;      // the same two distances at the darkest row
  float laneDist2 = 0.0f;
  double corr = 0.0;       // compareImgShadow of its box
  int corners = 0;         // FAST corners over it inside the current lane
  bool matchLast = false;  // matches the car identifier's last car
  bool laneCut = false;    // the lane-split path was taken
  int maxW = 300;
  bool supported = false;  // evidence that it is the followed vehicle
  bool persisted = false;  // a box of the previous call's candidates matches it
  // Which rule of the cascade rejected it (the first since the last rescue;
  // "shaping" when it arrived rejected), null while it stands, and the rule
  // at which its turn ended (null when it survived).
  const char* rejectedBy = nullptr;
  const char* turnEndedAt = nullptr;
};

// The arguments of one candidate-choice call that its rules read.
struct ShadowCandidateCall {
  unsigned int* pixels = nullptr;
  Analyze* analyze = nullptr;
  int horizonCol = 0, topLimit = 0, bottomLimit = 0;
  int roadLeft = 0, topRow = 0, bandHeight = 0, windowWidth = 0;
  int zero = 0;
  float fps = 0.0f, darkMean = 0.0f, bandMean = 0.0f;
  CCarIdentifier* identifier = nullptr;
  // Width of the followed-car record's laneCandidateBox when the call began:
  // the cascade overwrites the box, and a later rule compares against the
  // previous frame's width.
  int previousLaneWidth = 0;
  int windowCentre() const { return roadLeft + windowWidth / 2; }
};

class shadowDetector {
 public:
  enum { kMaxPoints = 3005, kPointLimit = 3000, kHistory = 10, kWidthPlanes = 5,
         kHueBins = 1000, kMaxCandidates = 20 };

  shadowDetector(int width, int height, MY_CAR* car, Cart* lightsCart,
                 unsigned char* darkMask, int scale);
  virtual ~shadowDetector();
  shadowDetector(const shadowDetector&) = delete;
  shadowDetector& operator=(const shadowDetector&) = delete;

  // ---- per-frame views ----------------------------------------------------
  // The five views of one frame over `gray`, `pixels`, the width history
  // and the mark mask; at scale 2 the working colour copy is filled first.
  void buildTmpImages(unsigned int* pixels);
  // Drops the frame's views; a second call does nothing.
  void deleteTmpImages();
  void setCountRed1(int n) { countRed1 = n; }

  // ---- the per-frame pass -------------------------------------------------
  // One day frame: threshold, dark mask, candidate choice, distance, track,
  // memories, and re-identification when nothing was found. `horizonCol`,
  // `horizonRow` at working scale; writes `results->distance` (-1 when no
  // candidate passed the gates, 0 when a later rule rejected it). `car`
  // receives a re-identified box.
  void carShadowDetector(CCarIdentifier* identifier, unsigned int* pixels,
                         int width, int height, int horizonCol, int horizonRow,
                         float fps, ResultsData* results, Cart& car, int zero);

  // Looks for a lost car by the hues of its last box; 1 when found again
  // (the box and the previous distance are published, the views dropped).
  int corelatorDay(CCarIdentifier* identifier, unsigned int* pixels,
                   int horizonCol, float fps, ResultsData* results, Cart& car);

  // ---- car box intake, symmetry, corners ----------------------------------
  // Takes over a car the light stage found (full-resolution box).
  void markCarToFollow1(Cart& car, int width, int height);
  // Marks a working-scale car box into the mark mask and the width history
  // and makes it the last box.
  void markCarToFollow(Cart& car, int width, int height);
  // Pearson correlation of the box's left half with its mirrored right half
  // on the working gray view; 0 when undefined.
  float symetry(const MyRect& box);
  // FAST-9 corners of the road window into `points` / `count`.
  void getFastPointsCur(unsigned char* gray, int width, int height,
                        IpointCur* points, int& count);

  // ---- dark threshold and dark mask ---------------------------------------
  // The frame's dark threshold (5..152) into `threshold`, `chosenThreshold`
  // and the followed-car record's `shadowThreshold`. Rows and columns at
  // working scale; the means are gray levels. `unused1` and `unused6` are
  // not read.
  void calculateThreshold(int unused1, int horizonCol, int bandTop,
                          int hoodRow, int bandLeft, int unused6,
                          float darkMean, float previousThreshold,
                          float bandMean, float meanAbove, float stripMean,
                          float longMean);

  // Marks the band's pixels darker than `threshold` in `darkMask` and labels
  // them; `*result` is the detector's own labelling, sorted widest first,
  // valid until the next call (the detector keeps it for its whole life).
  // `lights`: this frame's light blobs, full-resolution boxes.
  void doAnalyze(Analyze** result, int topLimit, int bottomLimit,
                 const carLight* lights, int lightCount);

  // The last labelling of the dark mask (null before the first); its
  // components stay readable until the next labelling of any picture.
  const Analyze* darkLabelling() const { return darkLabels_.get(); }

  // ---- candidate choice ---------------------------------------------------
  // Picks the dark component that is the shadow under the vehicle ahead
  // (`*best`, or null), a runner-up (`*second`) and copies of both taken
  // before the last re-checks (`*third`, `*fourth`).
  void takeCmp(unsigned int* pixels, Analyze* analyze, Cmp** best, Cmp** second,
               Cmp** third, Cmp** fourth, int horizonCol, int topLimit,
               int bottomLimit, int roadLeft, int topRow, int bandHeight,
               int windowWidth, int zero, float fps, float darkMean,
               float bandMean, CCarIdentifier* identifier);
  // The rules that judge one measured candidate, in their fixed order; true
  // when it survives every one of them and competes for best.
  bool cascadeCandidate(Cmp* c, ShadowCandidate& m, const ShadowCandidateCall& call,
                        Cmp* best);

  // ---- steps of the pass, in the order they run ----------------------------
  // Public so that each can be exercised with exact numbers.
  struct Frame;  // one pass's working values (shadow_pass_frame.h)
  void searchLightsAround(Frame& f);
  // A survivor's bid for best or second as it arrives.
  void compete(Cmp* p, const ShadowCandidate& m, const ShadowCandidateCall& call,
               Cmp*& best, Cmp*& second);
  void refineCandidateSpan(Cmp* best, const MyRect& prev);
  void drawCandidateOutline(Cmp* best, const MyRect& prev, unsigned int* pixels);
  // Gates, the two distances and the choice between them, the rejections
  // and the confirmation; leaves the frame's distance in `f.dist`.
  void chooseDistance(Frame& f);
  // Drops a lost track: no distance, or one beyond 80 m (which stays published).
  void publishResults(Frame& f);
  // The ring of the last ten kept detections.
  void keepTrack(Cmp* best);
  void markOtherCandidates(Frame& f);
  // The width-history plane of this frame, the marks of the components the
  // choice flagged, and the mark mask's decay.
  void recordWidths(Frame& f);
  // The followed car's hue histogram from the box above its shadow.
  void buildHueHistogram(Cmp* best);

  // ---- state ---------------------------------------------------------------
  unsigned char* gray = nullptr;  // full-resolution gray plane of the frame
  ShadowDistance distanceHistory[kHistory];
  ShadowDistance current;
  double shadowDiff = 0.0, laneDiff = 0.0, shadowRatio = 0.0;
  Analyze* analyze = nullptr;       // this frame's dark-mask labelling
  float refScale = 1.0f;            // working lengths / refScale = reference pixels
  double fillRatio = 1.0;           // fill of the last followed candidate
  int minWidth = 10;
  int carMinGray = -1, carMeanGray = -1;  // followed box's gray statistics
  int roadMeanSum = 0;
  int lastThreshold = 0;            // previous frame's threshold
  int speed = 0;
  int appZero = 0;
  int chosenThreshold = -1;         // the previous threshold call's result
  int lastLaneThreshold = -1;       // the previous call's lane-border level
  MyRect lastBox{};    // box published by the previous detection; width 0 when none
  MyRect followBox{};  // last accepted dark component, or a box taken over
  MyRect endBox{};     // lastBox at the end of the last frame
  int lastBottom = 0;
  double laneAngle = 0.0;
  int candidateCount = 0;
  int width, height;                // full resolution
  int historyPlane = 0;             // width-history plane written next
  int scale;
  int initialScale;
  MY_CAR* myCar;
  Cart* lightsCart;
  int frameCount = 0;
  unsigned char* followMask = nullptr;    // W x H mark mask
  unsigned char* widthHistory = nullptr;  // five W x H planes
  unsigned char* darkMask;                // W x H, the engine object's
  unsigned char* colourCopy = nullptr;    // 4 x W x H, used at scale 2
  CmpIplImage* grayView = nullptr;        // working-scale gray; set per frame
  int* hueHistogram = nullptr;            // first 360 ints: the followed car's hues
  CmpIplImage* colourView = nullptr;
  CmpIplImage* frameView = nullptr;
  CmpIplImage* widthHistoryView = nullptr;
  CmpIplImage* followMaskView = nullptr;
  unsigned int* frameBuffer = nullptr;    // full size, the engine object's
  int horizonRow = -1, horizonCol = -1;
  int missCount = 0;                // frames without a positive distance
  int distanceInt = -1;
  int lostCount = 0;                // frames without a usable distance
  int threshold = 0;                // this frame's dark threshold
  float leftX = -1.0f, rightX = -1.0f, topX = -1.0f, leftY = -1.0f,
        rightY = -1.0f, topY = -1.0f;
  int countRed1 = 0;
  int trackCount = 0;
  MyRect boxHistory[kHistory] = {};
  IpointCur points[kMaxPoints];
  int pointCount = 0;
  float widthFactor = 1.0f;

  // This frame's band (set by the pass).
  int topLimit = 0, bottomLimit = 0, bandHeight = 0;

  // Kept by the candidate choice across frames.
  MyRect candidateBoxes[kMaxCandidates] = {};
  int candidateBoxCount = 0;
  int bigBlobHold = 0;               // frames left with a huge dark blob in view
  unsigned char lastCarMatched = 0;  // a candidate matched the identifier's last car
  unsigned char candidateInArea = 0;  // a survivor's top centre lay in the inner area
  unsigned char wideFilledInLane = 0;  // a wide filled candidate lay in the lane (one call)
  // Nothing in the pass raises it, so the support rules that ask for no
  // recent jump stay open.
  int jumpCount = 0;
  float sizeDivisor = 1.0f;

  // Threshold choice bookkeeping.
  int thresholdCalls = 0;           // calls of calculateThreshold
  int laneHold = 0;  // calls left during which the lane valley may not win
  int narrowHold = 0;  // frames left without the band's top refinement

  // Steps of the candidate choice, public so that each can be exercised
  // with exact numbers: the measures, reshaping and first rejections of one
  // candidate (false when its turn ends there), and what follows the last
  // candidate.
  bool measureAndShape(Cmp* c, ShadowCandidate& m, const ShadowCandidateCall& call,
                       Cmp* best);
  void finishChoice(const ShadowCandidateCall& call, bool matched, Cmp*& best,
                    Cmp*& second, Cmp** third, Cmp** fourth);

 private:
  // The band lies where the followed vehicle's shadow was (mark mask,
  // previous box).
  bool onFollowedShadow(Cmp* x, float fps);

  // The dark mask's labelling, built on the first call and reused by every
  // later one: a labelling made and destroyed per frame beside the lane
  // detector's would leave two label images whose release order matters.
  std::unique_ptr<Analyze> darkLabels_;

  // Storage of the owned buffers and of the per-frame views.
  std::vector<unsigned char> followMaskStore_, widthHistoryStore_, colourCopyStore_;
  std::vector<int> hueStore_;
  CmpIplImage grayViewStore_{}, colourViewStore_{}, frameViewStore_{},
      widthHistoryViewStore_{}, followMaskViewStore_{};
  // Per working column: pixels of the candidate (box refinement).
  std::vector<double> columnCount_;
};

#endif
