#ifndef VELMORA_PLATFORM_UI_WARNING_PICTURES_H
#define VELMORA_PLATFORM_UI_WARNING_PICTURES_H

#include <QPixmap>
#include <QString>

// The driving screen's warning and battery pictures by their resource names:
// "warning_fixed.png" (red collision warning), "careful.png" (yellow),
// "VLM_iph_off.road_alert_leftV2.png" and "..._rightV2.png" (lane
// departure), "VLM_Battery_icon_N%.png" for N = 0, 10, ..., 100 and
// "VLM_Battery_icon_charge.png". Drawn here in the size the screen shows
// them; an unknown name gives an empty picture.
QPixmap warningPicture(const QString& name);

#endif
