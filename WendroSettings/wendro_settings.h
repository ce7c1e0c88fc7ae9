#ifndef VELMORA_WENDROSETTINGS_WENDRO_SETTINGS_H
#define VELMORA_WENDROSETTINGS_WENDRO_SETTINGS_H

// The settings renderer: reads the settings schema (a property list of row
// specifiers in a folder of the app's resources), builds one widget per
// keyed row, shows the values kept in the settings store and writes every
// change back. It is the data source and delegate of the settings table:
// one section per group row, each holding the rows after its group.
//
// Stored forms: a switch as a boolean, a segmented row as an integer (the
// selected index), a slider as a real, a text field as a text and a colour
// swatch as "r, g, b" colour text; title, value and volume rows store
// nothing. A text field marked secure ("IsSecure") is kept in the secret
// store (the keyring), never in the settings file.
//
// Threads: everything here runs on the main thread. A change copies the
// shown values of every widget there and hands the copy to one serial
// background writer, which stores it, writes the files and tells the
// delegate later on the main thread; flush() waits for the writer, so
// whoever reads the store next sees the latest values. A changed secure
// field goes to the secret store from the main thread, without waiting for
// the keyring: the store holds it for this run at once. Colour changes are
// stored at once, reported at once, and written to the file by the same
// writer.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <map>
#include <utility>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "WendroSettings/Helpers/serial_writer.h"
#include "WendroSettings/Views/color_delegates.h"
#include "platform/ui/table_view.h"

class QLineEdit;
class WebViewController;
class WendroSettings;
namespace platform {
class SecretStore;
class SettingsStore;
class SoundPlayer;
class UrlOpener;
}  // namespace platform

class WendroSettingsDelegate {
 public:
  virtual ~WendroSettingsDelegate() = default;
  // After each save.
  virtual void settingsChanged(WendroSettings* settings) = 0;
  // A button row ("QDFullButtonSpecifier") was tapped; `key` is its "Key".
  virtual void buttonPressed(const QString& key, WendroSettings* settings) = 0;
};

// What the renderer is handed instead of reaching for the phone.
struct WendroSettingsServices {
  platform::SettingsStore* defaults = nullptr;  // the settings store (required)
  platform::SecretStore* secure = nullptr;      // secure text fields; null: they are not kept
  platform::SoundPlayer* sounds = nullptr;      // the volume rows' sound player
  platform::UrlOpener* urlOpener = nullptr;     // the system's handler of addresses
  // The app's resource folder: ":/" for the compiled-in resources, or a
  // folder on disk. The schema folder and the link rows' pages are in it.
  QString resourceFolder = QStringLiteral(":/");
};

class WendroSettings : public QObject,
                       public TableViewDataSource,
                       public TableViewDelegate,
                       public QDColorDisplayDelegate {
  Q_OBJECT

 public:
  // Loads the schema from the folder `plist` of the resource folder
  // ("Settings.bundle"), builds the widgets, shows the stored values and
  // preloads the pages marked "Preload".
  WendroSettings(const QString& plist, WendroSettingsServices services);
  ~WendroSettings() override;

  void setDelegate(WendroSettingsDelegate* d) { delegate = d; }
  // The view whose window the page viewers slide into.
  void setHostView(QWidget* view) { mHost = view; }

  // ---- schema and state ----
  // The schema's top dictionary; nothing when it could not be loaded.
  const std::optional<QVariantMap>& dictionary() const { return theDictionary; }
  bool isReadyForSaving() const { return readyForSaving; }
  // The widget registered under a "Key", or null.
  QWidget* widgetForKey(const QString& key) const;
  // Every registered key.
  std::vector<QString> keys() const;
  // The preloaded viewer of a page address, or null.
  WebViewController* preloadedViewer(const QString& address) const;
  // The viewer opened last (null after a preload).
  WebViewController* currentViewer() const;

  // ---- table data source and delegate ----
  int numberOfSectionsInTableView(TableView* table) override;
  int numberOfRowsInSection(TableView* table, int section) override;
  QString titleForHeaderInSection(TableView* table, int section) override;
  TableViewCell* cellForRowAtIndexPath(TableView* table, IndexPath path) override;
  double heightForRowAtIndexPath(TableView* table, IndexPath path) override;
  void didSelectRowAtIndexPath(TableView* table, IndexPath path) override;

  // ---- lookups by row and section ----
  const QVariantMap* itemAtRow(int row, int section) const;
  QString titleOfRow(int row, int section) const;
  QVariant propertyForRow(int row, int section, const QString& key) const;
  QVariant propertyForRow(int row, int section, const QString& key,
                          const QString& fallbackKey) const;
  bool boolForRow(int row, int section, const QString& key) const;
  QWidget* widgetForRow(int row, int section) const;
  // The list index of the n-th group row counting from 0; -1 when there is
  // none, the list is missing or n is negative.
  static int indexOfSection(int n, const QVariantList* specifiers);

  // ---- values ----
  void loadSettingsFromSystem();
  // Copies every widget's value and hands it to the writer.
  void saveSettingsToSystem();
  // Stores every colour swatch's colour now.
  void saveColorSettingsToSystem();
  // Ends text editing (storing an edited field) and waits until every
  // change made so far is in the store and its files (secure fields are
  // in the secret store's memory; the keyring is not waited for).
  void flush();
  // True while a secure field waits for the secret store's answer.
  bool isAwaitingSecrets() const;

  // ---- widget actions ----
  void switchAction();
  void sliderAction();
  bool textFieldShouldReturn(QWidget* field);
  void textFieldDidEndEditing();
  void colorChanged(WSColorDisplay* swatch) override;

  // Shows the page viewer of an address (one of the app's pages, or a web
  // address), or preloads it.
  void OpenWebWindowWithURL(const QString& address, bool restrictive, const QString& title,
                            bool preload);

 private:
  void loadHeirarchyFromPlist(const QString& plist);
  void buildWidget(const QVariantMap& item);
  // Shows a secure field's secret: the secret store's when it answers,
  // until then (or when it has none) a text an earlier version kept in
  // clear in the settings file.
  void loadSecret(const QString& key, QLineEdit* field);
  static bool secretChangedByUser(const QLineEdit* field, const QString& before);
  // Hands a secure field's text (empty: its removal) to the secret store.
  void storeSecret(const std::string& key, const std::string& secret);
  const QVariantList* specifiers() const;
  QWidget* keyWindow() const;
  void tellDelegateSettingsChanged();
  void takeWidget(const QString& key, QWidget* widget);

  WendroSettingsServices mServices;
  std::optional<QVariantMap> theDictionary;
  std::map<QString, QPointer<QWidget>> theWidgets;
  std::map<QString, QPointer<WebViewController>> theWebViews;
  // The volume view of each volume row (section, row): one per row, shown
  // by whichever cell the table asks for, however often it asks.
  std::map<std::pair<int, int>, QPointer<QWidget>> mVolumeViews;
  QPointer<WebViewController> wvc;
  bool readyForSaving = false;
  WendroSettingsDelegate* delegate = nullptr;

  std::set<QString> mSecureKeys;
  // What the secret store holds for each secure key, as far as this
  // renderer knows (main thread): a save stores a secret only when it
  // changed, so the keyring is not asked on every switch flip.
  std::map<QString, std::string> mSecretsKept;
  // Secure keys asked of the secret store and not yet answered, with the
  // text their field showed when asked.
  std::map<QString, QString> mSecretsAwaited;
  // Every widget and viewer made here, deleted with the renderer (cells and
  // windows only show them).
  std::vector<QPointer<QObject>> mMade;
  QPointer<QWidget> mHost;
  QPointer<TableView> mTable;
  SerialWriter mWriter;
};

#endif
