#ifndef VELMORA_PLATFORM_UI_SCREEN_PICTURES_H
#define VELMORA_PLATFORM_UI_SCREEN_PICTURES_H

#include <QPixmap>
#include <QSize>
#include <QString>

// A picture of the companion screens by its resource name: the drawings in
// resources/pictures ("launch_menu_board" -> pictures/launch_menu_board.svg)
// at their own size or at `size`, else a picture file by its own name
// ("VLM_iph_player_art.png", at its own size), else one of the driving
// screen's overlay pictures ("VLM_iphone_test.mode_close.btn_reg.png"). An
// unknown name gives an empty picture.
QPixmap screenPicture(const QString& name, QSize size = QSize());

#endif
