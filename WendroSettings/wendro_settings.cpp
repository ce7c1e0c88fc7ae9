#include "WendroSettings/wendro_settings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPixmap>
#include <algorithm>
#include <climits>

#include "WendroSettings/Helpers/color_helper.h"
#include "WendroSettings/Helpers/link_policy.h"
#include "WendroSettings/Helpers/outside_link.h"
#include "WendroSettings/Helpers/schema_values.h"
#include "WendroSettings/TableCells/button_cell.h"
#include "WendroSettings/TableCells/cell_full_wide.h"
#include "WendroSettings/TableCells/cell_label.h"
#include "WendroSettings/TableCells/display_cell.h"
#include "WendroSettings/Views/web_view_controller.h"
#include "WendroSettings/Views/ws_color_display.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/switch_button.h"
#include "platform/ui/value_slider.h"
#include "platform/ui/volume_view.h"
#include "platform/log.h"
#include "platform/secret_store.h"
#include "platform/settings_store.h"
#include "platform/url_opener.h"

// The schema and its pages are compiled into the screens library; a static
// library's resources are registered only when asked for by name.
static void registerSettingsResources() { Q_INIT_RESOURCE(settings); }

namespace {

// Widget sizes, in points.
const QRect kSwitchFrame(0, 0, 94, 27);
const QRect kSegmentedFrame(0, 0, 300, 50);
const QRect kSliderFrame(0, 0, 175, 20);
const QRect kSwatchFrame(0, 0, 94, 27);
const QRect kTextFieldFrame(0, 0, 150, 30);
const QRect kLabelFrame(0, 0, 150, 20);
const QRect kVolumeFrame(0, 0, 175, 20);
constexpr double kRowHeight = 50.0;

const char* const kGroup = "PSGroupSpecifier";
const char* const kToggle = "PSToggleSwitchSpecifier";
const char* const kSegmented = "QDSegmentedSpecifier";
const char* const kSlider = "PSSliderSpecifier";
const char* const kColor = "QDColorPickerSpecifier";
const char* const kTextField = "PSTextFieldSpecifier";
const char* const kTitleValue = "PSTitleValueSpecifier";
const char* const kMultiValue = "PSMultiValueSpecifier";
const char* const kVolume = "QDVolumeSpecifier";
const char* const kFullButton = "QDFullButtonSpecifier";
const char* const kUrlButton = "QDURLButtonSpecifier";

// Picker names of a colour row and the swatch's picker for each.
struct PickerName {
  const char* name;
  int type;
};
const PickerName kPickerTypes[] = {{"TextualList", WSColorDisplay::TextualList},
                                   {"Color1Column", WSColorDisplay::Color1Column},
                                   {"Color2Columns", WSColorDisplay::Color2Columns},
                                   {"Touch", WSColorDisplay::Touch}};

QString text(const QVariantMap& item, const char* key) { return valueText(item.value(key)); }

bool isType(const QVariantMap& item, const char* type) { return text(item, "Type") == type; }

int toInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// A picture among the app's resources, by name, with or without ".png";
// null for an empty name or none found.
QPixmap imageNamed(const QString& folder, const QString& name) {
  const QString path = localPagePath(folder, name);
  if (path.isEmpty()) return QPixmap();
  for (const QString& candidate : {path, path + QStringLiteral(".png")}) {
    if (!QFile::exists(candidate)) continue;
    QPixmap image(candidate);
    if (!image.isNull()) return image;
  }
  return QPixmap();
}

// One widget's value, copied on the main thread for the writer.
struct Write {
  // Secure: the text went to the secret store; the file keeps no copy.
  enum Kind { Bool, Integer, Real, Text, Secure } kind = Bool;
  std::string key;
  bool flag = false;
  long long integer = 0;
  double real = 0.0;
  std::string text;
};

}  // namespace

WendroSettings::WendroSettings(const QString& plist, WendroSettingsServices services)
    : mServices(std::move(services)) {
  registerSettingsResources();
  loadHeirarchyFromPlist(plist);
}

WendroSettings::~WendroSettings() {
  mWriter.flush();
  for (const QPointer<QObject>& made : mMade) delete made.data();
}

// ---------------------------------------------------------------- loading

void WendroSettings::loadHeirarchyFromPlist(const QString& plist) {
  readyForSaving = false;
  if (!mServices.defaults) {
    platform::logLine("The settings renderer was given no settings store");
    return;
  }
  // Root.plist is the schema; without one, every property list of the
  // folder is read in name order and the last one read is the schema.
  const QDir folder(QDir(mServices.resourceFolder).filePath(plist));
  QStringList files;
  if (folder.exists(QStringLiteral("Root.plist")))
    files << QStringLiteral("Root.plist");
  else
    files = folder.entryList({QStringLiteral("*.plist")}, QDir::Files | QDir::Readable, QDir::Name);
  theDictionary.reset();
  for (const QString& name : files) theDictionary = readPlistDictionary(folder.filePath(name));
  if (!theDictionary) {
    platform::logLine("Error loading!");
    return;
  }
  const QVariantList* list = specifiers();
  if (!list || list->isEmpty()) return;

  theWebViews.clear();
  mVolumeViews.clear();
  theWidgets.clear();
  for (const QVariant& v : *list) buildWidget(v.toMap());
  loadSettingsFromSystem();
  readyForSaving = true;
}

const QVariantList* WendroSettings::specifiers() const {
  if (!theDictionary) return nullptr;
  auto it = theDictionary->constFind(QStringLiteral("PreferenceSpecifiers"));
  if (it == theDictionary->constEnd() || it->typeId() != QMetaType::QVariantList) return nullptr;
  return reinterpret_cast<const QVariantList*>(it->constData());
}

void WendroSettings::takeWidget(const QString& key, QWidget* widget) {
  mMade.emplace_back(widget);
  theWidgets[key] = widget;
}

void WendroSettings::buildWidget(const QVariantMap& item) {
  const QString type = text(item, "Type");
  const QString key = text(item, "Key");
  if (type.isNull() || key.isNull()) return;
  const QVariant defaultValue = item.value(QStringLiteral("DefaultValue"));

  if (type == kToggle) {
    auto* s = new SwitchButton;
    s->setGeometry(kSwitchFrame);
    s->setOn(valueBool(defaultValue));
    connect(s, &SwitchButton::valueChanged, this, [this] { switchAction(); });
    takeWidget(key, s);
  } else if (type == kSegmented) {
    std::vector<QString> titles;
    for (const QVariant& t : item.value(QStringLiteral("Titles")).toList())
      titles.push_back(valueText(t));
    auto* s = new SegmentedControl(titles);
    s->setGeometry(kSegmentedFrame);
    const QVariantList images = item.value(QStringLiteral("Images")).toList();
    for (int i = 0; i < images.size(); ++i) {
      const QPixmap image = imageNamed(mServices.resourceFolder, valueText(images[i]));
      if (!image.isNull()) s->setImage(i, QIcon(image));
    }
    s->setSelectedSegmentIndex(toInt(valueInteger(defaultValue)));
    connect(s, &SegmentedControl::valueChanged, this, [this] { switchAction(); });
    takeWidget(key, s);
  } else if (type == kSlider) {
    auto* s = new ValueSlider;
    s->setGeometry(kSliderFrame);
    s->setMinimumValue(valueFloat(item.value(QStringLiteral("MinimumValue"))));
    s->setMaximumValue(valueFloat(item.value(QStringLiteral("MaximumValue"))));
    s->setMinimumValueImage(imageNamed(mServices.resourceFolder, text(item, "MinimumValueImage")));
    s->setMaximumValueImage(imageNamed(mServices.resourceFolder, text(item, "MaximumValueImage")));
    s->setValue(valueFloat(defaultValue));
    connect(s, &ValueSlider::valueChanged, this, [this] { sliderAction(); });
    takeWidget(key, s);
  } else if (type == kColor) {
    auto* c = new WSColorDisplay(kSwatchFrame);
    c->setDelegate(this);
    c->setColorWith(ColorHelper::colorFromString(valueText(defaultValue)));
    const QString picker = item.contains(QStringLiteral("PickerType"))
                               ? text(item, "PickerType")
                               : QStringLiteral("TextualList");
    for (const PickerName& p : kPickerTypes)
      if (picker == p.name) c->setPickerType(p.type);
    if (c->getPickerType() == WSColorDisplay::Touch && item.contains(QStringLiteral("Legend")))
      c->setLegend(text(item, "Legend"));
    const QVariantList names = item.value(QStringLiteral("ColorNames")).toList();
    const QVariantList colors = item.value(QStringLiteral("ColorValues")).toList();
    for (int i = 0; i < std::min<int>(names.size(), WSColorDisplay::kPaletteSize); ++i)
      c->setItemName(i, valueText(names[i]));
    for (int i = 0; i < std::min<int>(colors.size(), WSColorDisplay::kPaletteSize); ++i)
      c->setItemColor(i, ColorHelper::colorFromString(valueText(colors[i])));
    takeWidget(key, c);
  } else if (type == kTextField) {
    auto* f = new QLineEdit;
    f->setGeometry(kTextFieldFrame);
    f->setClearButtonEnabled(true);
    f->setText(valueText(defaultValue));
    if (valueBool(item.value(QStringLiteral("IsSecure")))) {
      f->setEchoMode(QLineEdit::Password);
      mSecureKeys.insert(key);
    } else {
      mSecureKeys.erase(key);
    }
    connect(f, &QLineEdit::returnPressed, this, [this, f] { textFieldShouldReturn(f); });
    connect(f, &QLineEdit::editingFinished, this, [this] { textFieldDidEndEditing(); });
    takeWidget(key, f);
  } else {
    auto* l = new QLabel;
    l->setGeometry(kLabelFrame);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setAttribute(Qt::WA_TranslucentBackground);
    takeWidget(key, l);
  }

  if (type == kUrlButton && valueBool(item.value(QStringLiteral("Preload")))) {
    const QString title = item.contains(QStringLiteral("WebTitle")) ? text(item, "WebTitle")
                                                                    : text(item, "Title");
    OpenWebWindowWithURL(key, valueBool(item.value(QStringLiteral("Restrictive"))), title, true);
  }
}

void WendroSettings::loadSettingsFromSystem() {
  platform::SettingsStore& d = *mServices.defaults;
  for (const auto& [key, widget] : theWidgets) {
    if (!widget) continue;
    const std::string k = key.toStdString();
    if (mSecureKeys.count(key) != 0) {
      if (auto* f = qobject_cast<QLineEdit*>(widget)) loadSecret(key, f);
      continue;
    }
    platform::SettingsStore* store = &d;
    if (!store->hasKey(k)) continue;
    if (auto* s = qobject_cast<SwitchButton*>(widget)) {
      s->setOn(store->boolForKey(k));
    } else if (auto* v = qobject_cast<ValueSlider*>(widget)) {
      v->setValue(static_cast<float>(store->doubleForKey(k)));
    } else if (auto* f = qobject_cast<QLineEdit*>(widget)) {
      f->setText(QString::fromStdString(store->stringForKey(k).value_or(std::string())));
    } else if (auto* g = qobject_cast<SegmentedControl*>(widget)) {
      g->setSelectedSegmentIndex(toInt(store->integerForKey(k)));
    } else if (auto* c = qobject_cast<WSColorDisplay*>(widget)) {
      const std::optional<std::string> t = store->stringForKey(k);
      c->setColorWith(ColorHelper::colorFromString(t ? QString::fromStdString(*t) : QString()));
    }
  }
}

void WendroSettings::loadSecret(const QString& key, QLineEdit* field) {
  const std::string k = key.toStdString();
  // A secure field kept in clear by an earlier version is shown unless the
  // secret store has it; the next save moves it to the secret store.
  if (const std::optional<std::string> clear = mServices.defaults->stringForKey(k))
    field->setText(QString::fromStdString(*clear));
  if (!mServices.secure) return;
  // The keyring may take long to answer, or ask its user first: the field
  // shows what it has until then, and the answer is shown only if the user
  // has not changed the field meanwhile.
  mSecretsAwaited[key] = field->text();
  QPointer<WendroSettings> self(this);
  QPointer<QLineEdit> shown(field);
  mServices.secure->lookupLater(k, [self, shown, key](bool answered, std::optional<std::string> secret) {
    if (!self) return;
    const auto awaited = self->mSecretsAwaited.find(key);
    if (awaited == self->mSecretsAwaited.end()) return;
    const QString before = awaited->second;
    self->mSecretsAwaited.erase(awaited);
    // A save since then knows better what the store holds.
    if (answered) self->mSecretsKept.try_emplace(key, secret.value_or(""));
    if (!secret || !shown || self->secretChangedByUser(shown, before)) return;
    shown->setText(QString::fromStdString(*secret));
  });
}

bool WendroSettings::secretChangedByUser(const QLineEdit* field, const QString& before) {
  return field->isModified() || field->text() != before;
}

bool WendroSettings::isAwaitingSecrets() const { return !mSecretsAwaited.empty(); }

// ---------------------------------------------------------------- sections and rows

int WendroSettings::indexOfSection(int n, const QVariantList* list) {
  if (!list || n < 0) return -1;
  int seen = -1;
  for (int i = 0; i < list->size(); ++i) {
    if (!isType((*list)[i].toMap(), kGroup)) continue;
    if (++seen == n) return i;
  }
  return -1;
}

int WendroSettings::numberOfSectionsInTableView(TableView* table) {
  mTable = table;
  const QVariantList* list = specifiers();
  if (!list) return 0;
  return static_cast<int>(std::count_if(list->begin(), list->end(), [](const QVariant& v) {
    return isType(v.toMap(), kGroup);
  }));
}

int WendroSettings::numberOfRowsInSection(TableView*, int section) {
  const QVariantList* list = specifiers();
  const int g = indexOfSection(section, list);
  if (g < 0) return 0;
  int rows = 0;
  for (int i = g + 1; i < list->size() && !isType((*list)[i].toMap(), kGroup); ++i) ++rows;
  return rows;
}

QString WendroSettings::titleForHeaderInSection(TableView*, int section) {
  const QVariantList* list = specifiers();
  const int g = indexOfSection(section, list);
  if (g < 0) return QStringLiteral("Bad Group Number");
  return text((*list)[g].toMap(), "Title");
}

double WendroSettings::heightForRowAtIndexPath(TableView*, IndexPath) { return kRowHeight; }

const QVariantMap* WendroSettings::itemAtRow(int row, int section) const {
  const QVariantList* list = specifiers();
  const int g = indexOfSection(section, list);
  if (g < 0 || row < 0) return nullptr;
  const long long at = static_cast<long long>(g) + 1 + row;
  if (at >= list->size()) return nullptr;
  const QVariant& v = (*list)[static_cast<qsizetype>(at)];
  if (v.typeId() != QMetaType::QVariantMap) return nullptr;
  return reinterpret_cast<const QVariantMap*>(v.constData());
}

QString WendroSettings::titleOfRow(int row, int section) const {
  return valueText(propertyForRow(row, section, QStringLiteral("Title")));
}

QVariant WendroSettings::propertyForRow(int row, int section, const QString& key) const {
  const QVariantMap* item = itemAtRow(row, section);
  return item ? item->value(key) : QVariant();
}

QVariant WendroSettings::propertyForRow(int row, int section, const QString& key,
                                        const QString& fallbackKey) const {
  const QVariantMap* item = itemAtRow(row, section);
  if (!item) return QVariant();
  return item->contains(key) ? item->value(key) : item->value(fallbackKey);
}

bool WendroSettings::boolForRow(int row, int section, const QString& key) const {
  return valueBool(propertyForRow(row, section, key));
}

QWidget* WendroSettings::widgetForRow(int row, int section) const {
  const QString key = valueText(propertyForRow(row, section, QStringLiteral("Key")));
  return key.isNull() ? nullptr : widgetForKey(key);
}

QWidget* WendroSettings::widgetForKey(const QString& key) const {
  auto it = theWidgets.find(key);
  return it == theWidgets.end() ? nullptr : it->second.data();
}

std::vector<QString> WendroSettings::keys() const {
  std::vector<QString> all;
  for (const auto& entry : theWidgets) all.push_back(entry.first);
  return all;
}

WebViewController* WendroSettings::preloadedViewer(const QString& address) const {
  auto it = theWebViews.find(address);
  return it == theWebViews.end() ? nullptr : it->second.data();
}

WebViewController* WendroSettings::currentViewer() const { return wvc; }

TableViewCell* WendroSettings::cellForRowAtIndexPath(TableView* table, IndexPath path) {
  mTable = table;
  const QVariantMap* item = itemAtRow(path.row, path.section);
  const QVariantMap none;
  const QVariantMap& row = item ? *item : none;
  const QString title = text(row, "Title");
  if (isType(row, kSegmented)) {
    auto* cell = new CellFullWide(QRect());
    cell->setView(widgetForRow(path.row, path.section));
    return cell;
  }
  if (isType(row, kFullButton) || isType(row, kUrlButton)) {
    auto* cell = new ButtonCell(QRect());
    cell->nameLabel()->setText(title);
    cell->layoutSubviews();
    return cell;
  }
  // Display rows, volume rows, and rows of a type this renderer does not
  // know, which show their title alone.
  auto* cell = new DisplayCell(QRect());
  cell->nameLabel()->setText(title);
  if (isType(row, kVolume)) {
    // One volume view per row: a table that asks for the row's cell again
    // (each time it scrolls into sight) gets the same view, not one more
    // kept until the screen closes.
    QPointer<QWidget>& volume = mVolumeViews[{path.section, path.row}];
    if (!volume) {
      volume = new VolumeView(mServices.sounds);
      volume->setGeometry(kVolumeFrame);
      mMade.emplace_back(volume.data());
    }
    cell->setView(volume);
  } else if (isType(row, kToggle) || isType(row, kSlider) || isType(row, kColor) ||
             isType(row, kTitleValue) || isType(row, kTextField) || isType(row, kMultiValue)) {
    cell->setView(widgetForRow(path.row, path.section));
  }
  return cell;
}

void WendroSettings::didSelectRowAtIndexPath(TableView* table, IndexPath path) {
  mTable = table;
  table->deselectRowAtIndexPath(path, true);
  const QString pageTitle =
      valueText(propertyForRow(path.row, path.section, QStringLiteral("WebTitle"),
                               QStringLiteral("Title")));
  const QString type = valueText(propertyForRow(path.row, path.section, QStringLiteral("Type")));
  const QString key = valueText(propertyForRow(path.row, path.section, QStringLiteral("Key")));
  if (type == kFullButton) {
    if (delegate) delegate->buttonPressed(key, this);
  } else if (type == kUrlButton) {
    if (boolForRow(path.row, path.section, QStringLiteral("ExternalLaunch"))) {
      if (!mayOpenOutside(key)) {
        platform::logLine("A link row may open only web and mail addresses outside the app");
      } else {
        openOutside(mServices.urlOpener, key, keyWindow(), titleOfRow(path.row, path.section));
      }
      return;
    }
    OpenWebWindowWithURL(key, boolForRow(path.row, path.section, QStringLiteral("Restrictive")),
                         pageTitle, boolForRow(path.row, path.section, QStringLiteral("Preload")));
  }
}

// ---------------------------------------------------------------- pages

QWidget* WendroSettings::keyWindow() const {
  if (mHost) return mHost->window();
  return mTable ? mTable->window() : nullptr;
}

void WendroSettings::OpenWebWindowWithURL(const QString& address, bool restrictive,
                                          const QString& title, bool preload) {
  if (WebViewController* kept = preloadedViewer(address)) {
    wvc = kept;
    kept->setKeyWindow(keyWindow());
    kept->addViewAndTransitionIn();
    return;
  }
  // A viewer opened without preloading lives until the next one opens.
  if (wvc && !std::any_of(theWebViews.begin(), theWebViews.end(),
                          [this](const auto& e) { return e.second == wvc; }))
    wvc->deleteLater();
  auto* viewer = new WebViewController(mServices.resourceFolder, mServices.urlOpener);
  mMade.emplace_back(viewer);
  wvc = viewer;
  if (preload) {
    viewer->setDisplayLater(true);
  } else {
    viewer->setWaitUntilLoad(false);
    viewer->setBlackScreenUntilLoad(true);
  }
  viewer->setKeyWindow(keyWindow());
  viewer->loadView(restrictive, title);
  if (isAddressKey(address)) {
    viewer->loadURL(address);
  } else {
    const QString path = localPagePath(mServices.resourceFolder, address);
    if (path.isEmpty())
      platform::logLine("A link row names a page outside the app's pages; it is not opened");
    viewer->loadLocalFile(path);
  }
  if (preload) {
    theWebViews[address] = viewer;
    wvc = nullptr;
  }
}

// ---------------------------------------------------------------- saving

void WendroSettings::switchAction() { saveSettingsToSystem(); }

void WendroSettings::sliderAction() { saveSettingsToSystem(); }

bool WendroSettings::textFieldShouldReturn(QWidget* field) {
  field->clearFocus();
  return true;
}

void WendroSettings::textFieldDidEndEditing() { saveSettingsToSystem(); }

void WendroSettings::saveSettingsToSystem() {
  if (!readyForSaving) return;
  // The widgets belong to this thread: their values are copied here and
  // the copy goes to the writer.
  std::vector<Write> writes;
  for (const auto& [key, widget] : theWidgets) {
    if (!widget) continue;
    Write w;
    w.key = key.toStdString();
    if (auto* s = qobject_cast<SwitchButton*>(widget)) {
      w.flag = s->isOn();
    } else if (auto* v = qobject_cast<ValueSlider*>(widget)) {
      w.kind = Write::Real;
      w.real = v->value();
    } else if (auto* f = qobject_cast<QLineEdit*>(widget)) {
      w.kind = Write::Text;
      w.text = f->text().toStdString();
      if (mSecureKeys.count(key)) {
        // Not yet shown from the secret store and not changed: nothing to
        // write (an empty field here would remove the secret).
        const auto awaited = mSecretsAwaited.find(key);
        if (awaited != mSecretsAwaited.end() && !secretChangedByUser(f, awaited->second)) continue;
        w.kind = Write::Secure;
        const auto kept = mSecretsKept.find(key);
        if (kept == mSecretsKept.end() || kept->second != w.text) storeSecret(w.key, w.text);
        mSecretsKept[key] = w.text;
        w.text.clear();  // never in the writer's hands
      }
    } else if (auto* g = qobject_cast<SegmentedControl*>(widget)) {
      w.kind = Write::Integer;
      w.integer = g->selectedSegmentIndex();
    } else {
      continue;  // colour swatches and labels are not written here
    }
    writes.push_back(std::move(w));
  }
  platform::SettingsStore* defaults = mServices.defaults;
  // The renderer outlives every write: its end waits for the writer.
  WendroSettings* owner = this;
  mWriter.post([writes = std::move(writes), defaults, owner] {
    for (const Write& w : writes) {
      switch (w.kind) {
        case Write::Bool: defaults->setBool(w.key, w.flag); break;
        case Write::Integer: defaults->setInteger(w.key, w.integer); break;
        case Write::Real: defaults->setDouble(w.key, w.real); break;
        case Write::Text: defaults->setString(w.key, w.text); break;
        case Write::Secure:
          // A copy an earlier version kept in clear goes.
          defaults->removeObject(w.key);
          break;
      }
    }
    if (!defaults->synchronize()) platform::logLine("The settings could not be written");
    QMetaObject::invokeMethod(
        owner, [owner] { owner->tellDelegateSettingsChanged(); }, Qt::QueuedConnection);
  });
}

void WendroSettings::storeSecret(const std::string& key, const std::string& secret) {
  // Without a secret store the value is not kept at all. The store takes
  // it at once for this run and hands it to the keyring without waiting
  // (which may ask its user first), saying itself when it cannot keep it.
  // An emptied field leaves nothing behind.
  platform::SecretStore* secure = mServices.secure;
  if (!secure) return;
  if (secret.empty())
    secure->removeLater(key, [](bool) {});
  else
    secure->storeLater(key, secret, [](bool) {});
}

void WendroSettings::saveColorSettingsToSystem() {
  if (!readyForSaving) return;
  for (const auto& [key, widget] : theWidgets)
    if (auto* c = qobject_cast<WSColorDisplay*>(widget))
      mServices.defaults->setString(key.toStdString(),
                                    ColorHelper::stringFromColor(c->getColor()).toStdString());
  // The store keeps the colours now; the file follows without holding up
  // this thread.
  platform::SettingsStore* defaults = mServices.defaults;
  mWriter.post([defaults] {
    if (!defaults->synchronize()) platform::logLine("The settings could not be written");
  });
}

void WendroSettings::colorChanged(WSColorDisplay*) {
  saveColorSettingsToSystem();
  tellDelegateSettingsChanged();
}

void WendroSettings::tellDelegateSettingsChanged() {
  if (delegate) delegate->settingsChanged(this);
}

void WendroSettings::flush() {
  for (const auto& entry : theWidgets)
    if (auto* f = qobject_cast<QLineEdit*>(entry.second); f && f->hasFocus()) f->clearFocus();
  mWriter.flush();
}
