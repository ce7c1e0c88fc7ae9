#ifndef VELMORA_APP_SCREENS_COMPANION_SCREENS_H
#define VELMORA_APP_SCREENS_COMPANION_SCREENS_H

// The real screens behind the launch menu's screen makers: the phone
// screen, the car locator and the settings screen. The app's start-up puts
// them in the services it hands the driving screen; a test may put a
// screen of its own in a maker first.

struct CompanionServices;

// Fills each of the makers of `services` still empty with its real screen;
// each screen's close reaches the maker's `closed`.
void useRealCompanionScreens(CompanionServices& services);

#endif
