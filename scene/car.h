#ifndef VELMORA_SCENE_CAR_H
#define VELMORA_SCENE_CAR_H

// What the lead car's rear shows a camera by day: the dark band of shadowed
// road under it between its tyres, the tyres, a bumper and lower body in
// shade, the sunlit upper body with its lamps and plate, and the rear window.

namespace velmora {

struct SceneColour {
  double b, g, r;
};

// The colour of the lead's rear `aboveRoad` metres above the road and
// `fromCentre` metres beside its centre line, where the rear is `halfWidth`
// wide on each side; `braking` lights the brake lamps.
SceneColour dayLeadColour(double aboveRoad, double fromCentre, double halfWidth, bool braking);

}  // namespace velmora

#endif
