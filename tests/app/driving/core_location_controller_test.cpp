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

TEST(CoreLocationController, WithoutASourceNothingArrives) {
  CoreLocationController wrapper(nullptr);
  EXPECT_EQ(wrapper.locMgr, nullptr);
}

}  // namespace
