#ifndef VELMORA_ENGINE_VEHICLES_CAR_IDENTIFIER_H
#define VELMORA_ENGINE_VEHICLES_CAR_IDENTIFIER_H

// The light-stage car identifier: pairs the frame's light blobs into
// candidate cars, chooses one per frame and tracks it until it is stable
// enough to be reported. Coordinates are full-resolution frame pixels.

#include "engine/primitives/car_light.h"
#include "engine/primitives/results_data.h"
#include "engine/primitives/image_view.h"
#include "engine/primitives/my_car.h"

struct IpointCur;
struct CascadeCandidate;
struct CascadeVerdict;
struct PairingCall;

// A candidate car: outer box, the two light boxes and the gap between them.
// An all-zero Cart (rect.width 0) means no car.
struct Cart {
  MyRect rect{};
  MyRect leftLight{0, 0, -1, 0};
  MyRect rightLight{0, 0, -1, 0};
  int gapWidth = 0;   // columns between the lights, minus one
  int gapStart = 0;   // first column after the left light
  int leftIndex = 0;  // blob indexes in the frame's light list
  int rightIndex = 0;
  float symmetry = 0.0f;  // mirror symmetry of the band below the car
};

// What the rejection cascade looks at for one candidate (computed once per
// candidate that passes the pairing gates).
struct CandidateFeatures {
  int corners = 0;          // FAST corners on the car
  int innerLights = 0;      // further lights inside its columns, narrower than 31
  int innerLightsBelow = 0; // further lights inside its columns reaching below its top
  int sideLights = 0;       // bright narrow lights beside it
  bool redBelow = true;     // at night: red under both lamps
  double laneAngleLeft = 0.0, laneAngleRight = 0.0;  // the frame width without lanes
  int darkestBelow = 255;   // darkest gray below its centre column
  int roadThreshold = 90;   // 105 on a bright road
  int centreGray = 0;
  bool likeStable = false;  // overlaps the stable car and is shaped like it
  bool overlapsTrack = false;
};

// One accepted candidate of the current frame.
struct GoodCar {
  Cart car;
  int leftIndex = 0;
  int rightIndex = 0;
  int score = 0;
};

enum { kGoodCarsSize = 200, kGoodCarsUsed = 10 };
extern GoodCar goodCars[kGoodCarsSize];
extern int goodCarsCount;

class CCarIdentifier {
 public:
  enum { kMaxLights = 1000 };
  CCarIdentifier(int width, int height);

  static Cart GetEmptyCar();
  int GetStableCount() const { return stableCount; }
  int GetStableCountUnlimited() const { return stableCountUnlimited; }
  Cart GetLastCar() const;
  void SetStableCount(int count);
  void SetLastCar(Cart car) { lastCar = car; }
  // Replaces the stable car only while the count says it is stable.
  void SetStableCar(Cart car);
  bool gethasRedHoloNight() const { return hasRedHoloNight; }

  // The frame's decision: pairs `lights`, chooses a car and updates the
  // track. `out` gets the car to report (empty until a track is stable);
  // `kept` says the stable car was kept by day without a partner light.
  bool IdentifyCar(unsigned int* otherPicture, unsigned int* picture,
                   carLight* lights, int& count, int horizonX, int horizonY,
                   int expectedWidth, float fps, Cart& out, bool& kept,
                   MyRect* box);

  // Light-pair geometry.
  bool CombineRects(const MyRect& a, const MyRect& b, Cart& car);
  bool OverlappingCars(const Cart& c, const Cart& d, int& dBand, int& dBox,
                       bool byGap) const;
  bool wasJoindBefore(const Cart& prev, const Cart& cand, bool flag) const;
  int HasIntersectingLightsSimpleCountLight(const carLight* lights, int count,
                                            int n, int m, const Cart& car,
                                            const CmpIplImage& grayView) const;
  bool HasIntersectingLights(const carLight* lights, int count, int n, int m,
                             const Cart& car) const;
  bool HasIntersectingLightsSimplePlus(const carLight* lights, int count, int n,
                                       int m, const Cart& car) const;
  bool HasIntersectingLightsSimplePlusSymetry(const carLight* lights,
                                              int count, int n, int m,
                                              const Cart& car);
  void LookForOtherSideLight(Cart& car, const carLight* lights, int count,
                             int first, const MyRect& a, const MyRect& b,
                             bool red);

  // Stable-car tracking.
  void updateMatchTolerance(float fps);
  bool OnChosenCar(Cart& car, Cart& out);
  bool OnNoChosenCar(const Cart* best, Cart& out, carLight* lights, int count,
                     bool& kept);
  bool OnStableCarFound(unsigned int* picture, Cart& out, int horizonX,
                        Cart& car);
  bool OnNoCarFound(unsigned int* picture, Cart& out);
  bool IdentifyCarBySingleLight(unsigned int* picture, Cart& out,
                                const carLight* lights, int count, bool& kept);
  bool IsInStableCarLight(int x, int y) const;
  void fixCar(Cart& car) const;

  // Candidate image tests. Boxes are clipped to the frame before any pixel
  // is read.
  bool isRed(const CmpIplImage& view, int x, int y) const;
  bool isRedcid(const CmpIplImage& view, int x, int y) const;
  bool isWhite(const CmpIplImage& view, int x, int y) const;
  float SymetrySimple(const MyRect& box) const;
  float Symetry(const unsigned int* picture, const MyRect& box) const;
  int simplerIsMaxMinCount(const MyRect& box) const;
  int isMaxMinCountSimple(const MyRect& box) const;
  int isMaxMinCount(const MyRect& box) const;
  bool isMaxMin(const unsigned int* picture, const Cart& car) const;
  bool nothingBelow(const unsigned int* picture, const Cart& car) const;
  bool specialNothingBelow(const Cart& car) const;
  bool carShadowBelow(const CmpIplImage& grayView, const Cart& car) const;
  bool IsBadShadow(const unsigned int* picture, const Cart& car) const;
  bool WrongRedLights(const unsigned int* picture, const Cart& car) const;
  bool IsVerticalDerivative(const unsigned int* picture, const Cart& car) const;
  bool IsFence(const unsigned int* picture, const Cart& car) const;
  bool isBigerCarInCenter(const unsigned int* picture, const Cart& car) const;
  bool isSkyAboveLights(const unsigned int* picture, const Cart& car, int unused1,
                        int unused2) const;
  bool twoCarsDay(const unsigned int* picture, const Cart& car, int unused,
                  int horizonRow) const;
  bool isPavement(const unsigned int* picture, const Cart& car) const;
  bool isRedPaveMent(const CmpIplImage& view, const Cart& car) const;

  // Runs the rejection cascade over one candidate; its rows may also
  // displace or drop the stable car for the rest of the call.
  CascadeVerdict rejectCandidate(const CascadeCandidate& candidate, PairingCall& call);
  void evaluateStableMatch(const Cart& car, const carLight* lights, int count, int i, int j,
                           const CandidateFeatures& f, bool overlapsTrack, PairingCall& call);
  CandidateFeatures candidateFeatures(const Cart& car, const carLight* lights, int count, int i,
                                      int j, bool overlapsTrack, const CmpIplImage& colourView,
                                      const CmpIplImage& grayView);
  bool likeStable(const Cart& car) const;

  // Per-frame inputs, written before the light stage runs.
  IpointCur* points = nullptr;
  int pointCount = 0;
  ResultsData* results = nullptr;
  MY_CAR* myCar = nullptr;
  int horizonX = -1, horizonY = -1;
  int speed = 0;
  int appZero = 0;
  float laneLeftX = -1.0f, laneLeftY = -1.0f, laneRightX = -1.0f,
        laneRightY = -1.0f, laneTopX = -1.0f, laneTopY = -1.0f;
  unsigned char* gray = nullptr;
  int lightCount = 0;
  carLight lights[kMaxLights];
  int redPixelCount = 0;
  MyRect brightRect{};
  bool lightStageFlag = false;   // the last light distance came from the lane
  bool resetImpactTime = false;  // the distance source has just changed

  // Set by IdentifyCar.
  unsigned int* image = nullptr;
  int pairHorizonX = -1, pairHorizonY = -1;

  // Fixed at construction.
  int width, height;
  int stableLimit = 5;
  int widthTolerance;

  // Tracking state.
  int coastCount = 0;
  Cart lastCar = GetEmptyCar();
  Cart stableCar = GetEmptyCar();
  Cart spareCar = GetEmptyCar();
  int stableCount = 0;
  int stableCountUnlimited = 0;
  int confirmCount = 0;
  int motionX = 0, motionWidth = 0;
  int motionLeftX = 0, motionLeftY = 0, motionRightX = 0, motionRightY = 0;
  bool singleLeft = false, singleRight = false;
  int matchTolerance = 5;
  bool hasRedHoloNight = false;
};

// Clears the candidate list (engine resets).
void resetCarIdentifierState();

#endif
