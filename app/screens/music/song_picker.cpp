#include "app/screens/music/song_picker.h"

#include <QFileDialog>
#include <QLabel>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "platform/ui/screen_layout.h"

namespace {

const char* const kSongFilter =
    "Music (*.mp3 *.ogg *.oga *.opus *.flac *.wav *.m4a *.aac *.wma *.aif *.aiff)";

}  // namespace

SongPicker::SongPicker(const VirtualScreen& screen, QWidget* parent)
    : ScreenController(screen, parent),
      mFolder(QStandardPaths::writableLocation(QStandardPaths::MusicLocation)) {
  setObjectName("SongPicker");
}

void SongPicker::viewDidLoad() {
  addBackgroundView(this, "background: #eef1f5;");
  setStyleSheet("#songPrompt { color: #223; font-weight: bold; }");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 4, 6, 4);
  mPrompt = new QLabel(this);
  mPrompt->setObjectName("songPrompt");
  mPrompt->setAlignment(Qt::AlignCenter);
  column->addWidget(mPrompt);
  mDialog = new QFileDialog(this);
  // Inside the screen, not a window of its own (a dialog makes itself one).
  mDialog->setWindowFlags(Qt::Widget);
  mDialog->setObjectName("songFileDialog");
  mDialog->setOption(QFileDialog::DontUseNativeDialog);
  mDialog->setOption(QFileDialog::ReadOnly);
  mDialog->setNameFilter(kSongFilter);
  mDialog->setFileMode(mMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  mDialog->setDirectory(mFolder);
  column->addWidget(mDialog);
  connect(mDialog, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
    if (didPickMediaItems) didPickMediaItems(files);
  });
  connect(mDialog, &QFileDialog::rejected, this, [this] {
    if (didCancel) didCancel();
  });
}

void SongPicker::setAllowsPickingMultipleItems(bool on) {
  mMultiple = on;
  if (mDialog) mDialog->setFileMode(on ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
}

void SongPicker::setPrompt(const QString& prompt) {
  loadViewIfNeeded();
  mPrompt->setText(prompt);
}

QString SongPicker::prompt() const { return mPrompt ? mPrompt->text() : QString(); }

void SongPicker::setFolder(const QString& folder) {
  mFolder = folder;
  if (mDialog) mDialog->setDirectory(folder);
}

void SongPicker::restart() {
  loadViewIfNeeded();
  mDialog->setDirectory(mFolder);
  mDialog->show();
}
