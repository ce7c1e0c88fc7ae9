#ifndef VELMORA_APP_DRIVING_FRAME_RECORD_H
#define VELMORA_APP_DRIVING_FRAME_RECORD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The driving screen's own copy of the frame being analysed: the camera's
// 32-bit B, G, R, A pixels and an 8-bit gray plane, in the size the vision
// engine works at. The size is fixed when the record is made and never
// changes afterwards, because the engine sizes itself by its first frame.
struct VLMImage {
  uint32_t* pixels;  // width * height pixels, rows of width * 4 bytes, B,G,R,A bytes
  uint8_t* gray;     // width * height gray values
  uint8_t* spare;    // never set or read
  int width;         // 640 on 640x480 devices, otherwise 720
  int height;        // 480 on 640x480 devices, otherwise 404
};

// Camera geometry the record is cut from.
enum {
  kVLMCameraWidth = 960,
  kVLMCameraHeight = 540,
  kVLMCropFirstRow = 136,  // first camera row kept on 960x540 devices
  kVLMWideWidth = 720,
  kVLMWideHeight = 404,
  kVLMSmallWidth = 640,
  kVLMSmallHeight = 480,
};

// Makes a record for the device kind with both planes allocated (640x480
// when `b640`, else 720x404). Null when memory cannot be had.
VLMImage* allocVLMImage(bool b640);

// Fills the record from a locked camera pixel buffer (B,G,R,A, `bytesPerRow`
// bytes a row) and computes the gray plane. A 640x480 record takes the whole
// 640x480 frame; a 720x404 record takes camera rows 136..539, left 720
// columns, of a 960x540 frame. Returns false, leaving the record as it was,
// when the buffer is absent or too small for the record's cut (a frame of an
// unexpected size must never be read past its end).
bool createVLMImage(const uint8_t* baseAddress, size_t bytesPerRow, int cameraWidth,
                    int cameraHeight, VLMImage* record, bool b640);

// Frees both planes and the record; null is ignored.
void destroyVLMImage(VLMImage* record);

// Gray rule: (28 B + 151 G + 77 R) >> 8 for each of `count` B,G,R,A pixels.
void grayFromBgra(const uint8_t* bgra, uint8_t* gray, size_t count);

// The record's picture scaled to 320 pixels wide (320x240 for a 640-wide
// record, else 320x180), as a quality-0.9 JPEG in Base64. Empty text when
// the record is absent or encoding fails.
std::string createSnapshotBase64(const VLMImage* record);

// Scales the record to 320 pixels wide and returns packed R,G,B pixels;
// `outHeight` receives 240 or 180. Empty on a missing record.
std::vector<uint8_t> snapshotPixels(const VLMImage* record, int& outHeight);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64forData(const uint8_t* data, size_t size);
std::string base64forData(const std::vector<uint8_t>& data);

#endif
