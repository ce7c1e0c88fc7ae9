#ifndef VELMORA_APP_DRIVING_DEVICE_TABLE_H
#define VELMORA_APP_DRIVING_DEVICE_TABLE_H

// Per-device capture and drawing values of the driving screen, and the
// hardware model name they are chosen by.

#include <string>

// One row of the device table.
struct DeviceRow {
  int maxFrameRate = 24;       // camera frames per second
  bool b640 = false;           // the camera captures 640x480 (else 960x540)
  int imageScale = 1;          // handed to the engine
  double PreviewWidth = 606;   // picture size engine coordinates map from
  double PreviewHeight = 404;
  int xOffset = -57;           // engine to preview coordinates
  int yOffset = 0;
  int cropWidth = 120;         // handed to the engine
  int cropHeight = 136;
  int ScreenWidth = 480;       // landscape width in points
};

// The device model text of a Linux machine: it gets the desktop row.
extern const char* const kDesktopDeviceModel;  // "Desktop"

// The operating system's version text, as a drive record names the firmware.
std::string systemVersionText();

// Landscape width in points from the main screen's portrait height: truncated
// and raised to 480 when smaller (480 when there is no screen, height <= 0).
int screenWidthFromBounds(double portraitHeight);

// The row for a device model text ("iPhone", "iPod touch", "Desktop", ...),
// a model name from `getModel` and the main screen's portrait height in
// points (0 when there is none).
DeviceRow deviceRowFor(const std::string& deviceModel, const std::string& modelName,
                       double portraitHeight);

// Model name of a hardware machine text ("iPhone5,1" -> "iPhone5"); a text
// the table does not know comes back unchanged.
std::string modelNameForMachine(const std::string& machine);

// The model name of this machine (uname's machine field).
std::string getModel();

#endif
