#ifndef VELMORA_PLATFORM_UI_OVERLAY_IMAGES_H
#define VELMORA_PLATFORM_UI_OVERLAY_IMAGES_H

#include <QPixmap>
#include <QString>

// The driving screen's overlay pictures by their resource names
// ("VLM_iP_dark_speed_plate.png", "VLM_iP_Cam.btn.png", ...), drawn here in
// the size the layout gives them. An unknown name gives an empty picture.
QPixmap overlayImage(const QString& name);

#endif
