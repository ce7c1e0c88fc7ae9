#ifndef VELMORA_APP_SCREENS_MUSIC_SONG_PICKER_H
#define VELMORA_APP_SCREENS_MUSIC_SONG_PICKER_H

// The song picker of the music player: the desktop's music folder in a file
// browser inside the app's window, several songs at a time. It reports the
// chosen files, or that it was cancelled.

#include <QStringList>
#include <functional>

#include "platform/ui/screen_controller.h"

class QFileDialog;
class QLabel;

class SongPicker : public ScreenController {
  Q_OBJECT

 public:
  explicit SongPicker(const VirtualScreen& screen, QWidget* parent = nullptr);

  void setAllowsPickingMultipleItems(bool on);
  void setPrompt(const QString& prompt);
  // The folder it opens in: the desktop's music folder unless set.
  void setFolder(const QString& folder);
  // Shows the browser afresh (after an earlier pick or cancel).
  void restart();

  std::function<void(const QStringList& files)> didPickMediaItems;
  std::function<void()> didCancel;

  QFileDialog* fileDialog() const { return mDialog; }
  QString prompt() const;

 protected:
  void viewDidLoad() override;

 private:
  QFileDialog* mDialog = nullptr;
  QLabel* mPrompt = nullptr;
  QString mFolder;
  bool mMultiple = true;
};

#endif
