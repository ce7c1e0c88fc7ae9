#include "tools/track/points.h"

#include <cstdio>

#include "tools/track/geodesy.h"

namespace velmora {

TrackPoint TrackPoints::operator[](size_t i) const {
  TrackPoint p;
  p.time = mTime[i];
  p.speedKmh = mSpeed[i];
  const uint8_t flags = get<uint8_t>(mFlags, i, 0);
  p.hasPosition = flags & 1;
  p.hasElevation = flags & 2;
  p.hasAcceleration = flags & 4;
  p.latitude = get(mLatitude, i, 0.0);
  p.longitude = get(mLongitude, i, 0.0);
  p.elevation = get(mElevation, i, 0.0);
  p.course = get(mCourse, i, -1.0);
  p.accelerationZ = get(mAcceleration, i, 0.0);
  return p;
}

template <typename T>
void TrackPoints::put(Column<T>& c, T v, T none, size_t i) {
  if (c.size() == 0 && v == none) return;  // not needed yet
  while (c.size() < i) c.push_back(none);
  c.push_back(v);
}

void TrackPoints::push_back(const TrackPoint& p) {
  const size_t i = size();
  mTime.push_back(p.time);
  mSpeed.push_back(p.speedKmh);
  const uint8_t flags = static_cast<uint8_t>((p.hasPosition ? 1 : 0) | (p.hasElevation ? 2 : 0) |
                                             (p.hasAcceleration ? 4 : 0));
  put<uint8_t>(mFlags, flags, 0, i);
  put(mLatitude, p.latitude, 0.0, i);
  put(mLongitude, p.longitude, 0.0, i);
  put(mElevation, p.elevation, 0.0, i);
  put(mCourse, p.course, -1.0, i);
  put(mAcceleration, p.accelerationZ, 0.0, i);
  mAnyAcceleration = mAnyAcceleration || p.hasAcceleration;
}

size_t TrackPoints::bytesPerPoint() const {
  size_t bytes = 2 * sizeof(double) + (mFlags.size() ? 1 : 0);
  for (const Column<double>* c : {&mLatitude, &mLongitude, &mElevation, &mCourse, &mAcceleration})
    if (c->size()) bytes += sizeof(double);
  return bytes;
}

bool plausibleSpeed(double kmh) { return kmh >= 0.0 && kmh <= 500.0; }

namespace {

// Positions closer than this to the last one counted are no movement.
constexpr double kApartMetres = 20.0;

}  // namespace

void TravelCheck::add(const TrackPoint& p) {
  if (mAny && p.time > mLast.time)
    mPending += (mLast.speedKmh + p.speedKmh) / 2.0 / 3.6 * (p.time - mLast.time);
  mLast = p;
  mAny = true;
  if (!p.hasPosition) return;
  if (!mAnchored) {
    mAnchor = p;
    mAnchored = true;
    mPending = 0.0;
    return;
  }
  const double apart =
      haversineMetres(mAnchor.latitude, mAnchor.longitude, p.latitude, p.longitude);
  if (apart < kApartMetres) return;
  mByPositions += apart;
  mBySpeeds += mPending;
  mPending = 0.0;
  mAnchor = p;
}

bool TravelCheck::tells() const { return mByPositions >= kLeastMetres; }

bool TravelCheck::agrees() const {
  if (!tells()) return true;
  const double ratio = mBySpeeds / mByPositions;
  return ratio >= 0.75 && ratio <= 1.33;
}

bool TravelCheck::standsStill() const {
  // The speeds since the last place the positions moved to count too,
  // whatever the last rows hold.
  return tells() && mBySpeeds + mPending < 0.1 * mByPositions;
}

std::string TravelCheck::said(const std::string& how) const {
  char buf[160];
  std::snprintf(buf, sizeof buf, "travel %.2f km%s%s, where its positions are %.2f km apart",
                mBySpeeds / 1000.0, how.empty() ? "" : " ", how.c_str(), mByPositions / 1000.0);
  return buf;
}

bool PointSink::add(const TrackPoint& p, std::string& error) {
  mPoints->push_back(p);
  if (mPoints->size() * mPoints->bytesPerPoint() <= mMaxBytes) return true;
  // Said in points, as many as fit with the values this track has.
  error = "more than " + std::to_string(mMaxBytes / mPoints->bytesPerPoint()) +
          " points; a replay keeps at most " +
          (mMaxBytes % (size_t(1) << 20) == 0 ? std::to_string(mMaxBytes >> 20) + " MB"
                                               : std::to_string(mMaxBytes) + " bytes") +
          " of track points";
  return false;
}

}  // namespace velmora
