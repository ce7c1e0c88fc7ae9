// Operations of the driving screen that other parts of it own (the settings
// reading, the warnings' bubble, the clock and battery plates): until they
// are built here, each only notes that it was asked for.

#include "app/screens/main_view_controller.h"

void MainViewController::readSettings() { record("readSettings"); }
void MainViewController::updateSettings() { record("updateSettings"); }
void MainViewController::updateUIValues() { record("updateUIValues"); }
void MainViewController::resetBubbleState() { record("resetBubbleState"); }
void MainViewController::updateTimeAndBattery() { record("updateTimeAndBattery"); }
