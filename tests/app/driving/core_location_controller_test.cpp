// The location wrapper passes the source's fixes and failures to its
// delegate, and nothing once it is gone.

#include "app/driving/core_location_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Delegate : CoreLocationControllerDelegate {
  void locationUpdate(const platform::LocationFix* fix) override {
    speeds.push_back(fix ? fix->speed : -99.0);
  }
  void locationError(const std::string& error) override { errors.push_back(error); }
  std::vector<double> speeds;
  std::vector<std::string> errors;
};

TEST(CoreLocationController, PassesFixesAndFailuresToItsDelegate) {
  platform::ScriptedLocationSource source;
  source.startUpdates();
  Delegate d;
  auto wrapper = std::make_unique<CoreLocationController>(&source);
  EXPECT_EQ(wrapper->locMgr, &source);
  platform::LocationFix f;
  f.speed = 12.5;
  source.push(f);  // no delegate yet: dropped
  wrapper->delegate = &d;
  source.push(f);
  source.pushError("denied");
  EXPECT_EQ(d.speeds, std::vector<double>({12.5}));
  EXPECT_EQ(d.errors, std::vector<std::string>({"denied"}));
  wrapper.reset();
  source.push(f);
  source.pushError("again");
  EXPECT_EQ(d.speeds.size(), 1u);
  EXPECT_EQ(d.errors.size(), 1u);
}

// A source has one listener: a newer wrapper takes it over, and once that
// one is gone the source calls nobody (never the freed wrapper). A wrapper
// without a source leaves the source alone.
TEST(CoreLocationController, TheNewestWrapperHearsTheSourceAndTakesItsEarsAlong) {
  platform::ScriptedLocationSource source;
  source.startUpdates();
  Delegate older, newer;
  CoreLocationController first(&source);
  first.delegate = &older;
  platform::LocationFix f;
  f.speed = 3.0;
  source.push(f);
  auto second = std::make_unique<CoreLocationController>(&source);
  second->delegate = &newer;
  f.speed = 4.0;
  source.push(f);
  source.pushError("lost");
  CoreLocationController none(nullptr);  // touches no source
  none.delegate = &older;
  f.speed = 5.0;
  source.push(f);
  second.reset();
  f.speed = 6.0;
  source.push(f);
  source.pushError("again");
  EXPECT_EQ(older.speeds, std::vector<double>({3.0}));
  EXPECT_TRUE(older.errors.empty());
  EXPECT_EQ(newer.speeds, std::vector<double>({4.0, 5.0}));
  EXPECT_EQ(newer.errors, std::vector<std::string>({"lost"}));
}

}  // namespace
