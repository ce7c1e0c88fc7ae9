// The settings renderer over the shipped schema and over schemas written
// for one case: what it shows, what it reads from the store and writes
// back (in which form, when, and in which file), and how it stands a bad
// schema or settings file.

#include "WendroSettings/wendro_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "WendroSettings/Helpers/color_helper.h"
#include "WendroSettings/TableCells/button_cell.h"
#include "WendroSettings/TableCells/cell_full_wide.h"
#include "WendroSettings/TableCells/cell_label.h"
#include "WendroSettings/TableCells/display_cell.h"
#include "WendroSettings/Views/web_view_controller.h"
#include "WendroSettings/Views/ws_color_display.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/switch_button.h"
#include "platform/ui/value_slider.h"
#include "platform/ui/volume_view.h"
#include "settings_fixture.h"
#include "tests/app/screens/screen_test_support.h"
#include "tests/platform/ui/engine_view.h"

namespace {

using Renderer = SettingsFixture;

// The keys the driving screen and the menu read, with the widget that edits
// each and the value it shows before anything is stored (the first-run
// defaults outside the United States).
TEST_F(Renderer, TheShippedSchemaEditsEveryKeyTheDrivingScreenReads) {
  WendroSettings& s = open();
  // Checked first: a schema that fails to load leaves this false and the table empty, so every
  // lookup below would fail for that reason instead.
  ASSERT_TRUE(s.isReadyForSaving());
  // Each key paired with the segment its control selects before anything is stored: index 1 for
  // the first three, 0 for the other two.
  const struct {
    const char* key;
    int segment;
  } segmented[] = {{"TempratureG", 1}, {"DrivingSpeedG", 1}, {"AlertsSensitivityG", 1},
                   {"BubbleG", 0},     {"NavigationSoftwareG", 0}};
  // SCOPED_TRACE prints the key with any failure inside this iteration, so one failing row among
  // five is named.
  for (const auto& c : segmented) {
    SCOPED_TRACE(c.key);
    // ASSERT_NE returns from the whole test when the widget is missing, so the dereference on the
    // next line never runs on null.
    ASSERT_NE(widget<SegmentedControl>(c.key), nullptr);
    EXPECT_EQ(widget<SegmentedControl>(c.key)->selectedSegmentIndex(), c.segment);
  }
  // The segment counts bound what a stored index may be: 0 to 2 for sensitivity and 0 to 5 for
  // navigation.
  EXPECT_EQ(widget<SegmentedControl>("AlertsSensitivityG")->numberOfSegments(), 3);
  EXPECT_EQ(widget<SegmentedControl>("NavigationSoftwareG")->numberOfSegments(), 6);
  // All five switches start on when the store holds nothing for them.
  for (const char* key : {"CollisionAlertsAudio", "LaneDepartureAudio", "HeadwayMonitorAudio",
                          "SpeedingAlertAudio", "SendStatistics"}) {
    SCOPED_TRACE(key);
    ASSERT_NE(widget<SwitchButton>(key), nullptr);
    EXPECT_TRUE(widget<SwitchButton>(key)->isOn());
  }
  ASSERT_NE(widget<QLineEdit>("SpeedAlertValue"), nullptr);
  EXPECT_EQ(widget<QLineEdit>("SpeedAlertValue")->text(), "110");
}

TEST_F(Renderer, TheShippedSchemaShowsEveryKindOfRow) {
  WendroSettings& s = open();
  // Nine sections, headed from "Temperature" at index 0 to "About" at index 8.
  ASSERT_EQ(table->numberOfSections(), 9);
  EXPECT_EQ(table->headerForSection(0)->text(), "Temperature");
  EXPECT_EQ(table->headerForSection(8)->text(), "About");
  // volumes counts only display cells whose view is a VolumeView, so it is a part of display, not
  // added to it.
  int full = 0, buttons = 0, display = 0, volumes = 0;
  for (int section = 0; section < table->numberOfSections(); ++section)
    for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
      TableViewCell* cell = table->cellForRowAtIndexPath({section, row});
      // Every row has height 50, whatever kind of cell it uses.
      EXPECT_EQ(cell->height(), 50);
      if (qobject_cast<CellFullWide*>(cell)) ++full;
      if (qobject_cast<ButtonCell*>(cell)) ++buttons;
      if (auto* d = qobject_cast<DisplayCell*>(cell)) {
        ++display;
        if (qobject_cast<VolumeView*>(d->view())) ++volumes;
      }
    }
  EXPECT_EQ(full, 5);
  EXPECT_EQ(buttons, 4);
  EXPECT_EQ(volumes, 1);
  EXPECT_EQ(display, 15);
  // Each kind's widget, as built.
  EXPECT_EQ(widget<SwitchButton>("SendStatistics")->size(), QSize(94, 27));
  EXPECT_EQ(widget<QLineEdit>("AccountEmail")->size(), QSize(150, 30));
  // Both account fields are QLineEdit; only the password field masks its text.
  EXPECT_EQ(widget<QLineEdit>("AccountPassword")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(widget<QLineEdit>("AccountEmail")->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(widget<ValueSlider>("OverlayOpacity")->size(), QSize(175, 20));
  EXPECT_FLOAT_EQ(widget<ValueSlider>("OverlayOpacity")->minimumValue(), 0.2f);
  EXPECT_EQ(widget<WSColorDisplay>("LaneCarpetColor")->size(), QSize(94, 27));
  // The carpet swatch offers four choices.
  EXPECT_EQ(widget<WSColorDisplay>("LaneCarpetColor")->nItems(), 4);
  EXPECT_EQ(widget<WSColorDisplay>("BubbleTextColor")->getPickerType(), WSColorDisplay::Color1Column);
  EXPECT_EQ(widget<WSColorDisplay>("WarningColor")->getLegend(), "Touch the colour of the warning frame");
  EXPECT_EQ(widget<QLabel>("AppVersion")->size(), QSize(150, 20));
  EXPECT_EQ(widget<QLabel>("AppVersion")->text(), "");
  // The preloaded page is there before anyone taps its row.
  EXPECT_NE(s.preloadedViewer("pages/about.html"), nullptr);
  // The help page is not preloaded, which is why tapping it later builds a fresh viewer.
  EXPECT_EQ(s.preloadedViewer("pages/help.html"), nullptr);
}

TEST_F(Renderer, StoredValuesOverrideTheDefaultsThroughTheStoresTypedReads) {
  {
    // Scoped so this store object is gone before open(); the renderer reads what synchronize()
    // wrote to the file.
    platform::SettingsStore d(settingsPath());
    d.setBool("CollisionAlertsAudio", false);
    // A switch stored as the text "0" still reads as off, so the switch's read accepts text as
    // well as a bool.
    d.setString("LaneDepartureAudio", "0");
    // An index stored as an integer is read the same way as one stored as text on the next line.
    d.setInteger("TempratureG", 0);
    d.setString("DrivingSpeedG", "0");  // a text index, as the driving screen writes it
    d.setString("NavigationSoftwareG", "4");
    d.setDouble("OverlayOpacity", 0.5);
    d.setInteger("SpeedAlertValue", 70);
    d.setString("LaneCarpetColor", "0.0, 0.0, 1.0");
    d.setString("AppVersion", "9.9");  // a label: never shown from the store
    ASSERT_TRUE(d.synchronize());
  }
  // No folder passed: the shipped schema, with values from the file written above.
  open();
  EXPECT_FALSE(widget<SwitchButton>("CollisionAlertsAudio")->isOn());
  EXPECT_FALSE(widget<SwitchButton>("LaneDepartureAudio")->isOn());
  EXPECT_TRUE(widget<SwitchButton>("HeadwayMonitorAudio")->isOn());  // not stored: default
  EXPECT_EQ(widget<SegmentedControl>("TempratureG")->selectedSegmentIndex(), 0);
  EXPECT_EQ(widget<SegmentedControl>("DrivingSpeedG")->selectedSegmentIndex(), 0);
  EXPECT_EQ(widget<SegmentedControl>("NavigationSoftwareG")->selectedSegmentIndex(), 4);
  // Not stored, so it keeps its default of 1.
  EXPECT_EQ(widget<SegmentedControl>("AlertsSensitivityG")->selectedSegmentIndex(), 1);
  EXPECT_FLOAT_EQ(widget<ValueSlider>("OverlayOpacity")->value(), 0.5f);
  EXPECT_EQ(widget<QLineEdit>("SpeedAlertValue")->text(), "70");
  // The stored "0.0, 0.0, 1.0" comes back through stringFromColor with three decimals per channel.
  EXPECT_EQ(ColorHelper::stringFromColor(widget<WSColorDisplay>("LaneCarpetColor")->getColor()),
            "0.000, 0.000, 1.000");
  EXPECT_EQ(widget<QLabel>("AppVersion")->text(), "");
}

TEST_F(Renderer, OpeningWritesNothingAndTheFirstChangeWritesEveryWidget) {
  open();
  // flush() forces any pending write, so the missing file proves opening wrote nothing at all.
  settings->flush();
  EXPECT_FALSE(platform::fileExists(settingsPath()));
  EXPECT_EQ(delegate.changes, 0);

  // One click turns SpeedingAlertAudio from its default on to off.
  QTest::mouseClick(widget<SwitchButton>("SpeedingAlertAudio"), Qt::LeftButton);
  settings->flush();
  // onDisk() reads the file again, so these checks see what was written and not the renderer's
  // memory.
  platform::SettingsStore d = onDisk();
  EXPECT_FALSE(d.boolForKey("SpeedingAlertAudio"));
  // Untouched, yet stored: one change writes the current value of every widget, defaults included.
  EXPECT_TRUE(d.boolForKey("CollisionAlertsAudio"));
  // Each form as the readers expect it: indexes read back as text digits.
  EXPECT_EQ(d.stringForKey("TempratureG"), "1");
  EXPECT_EQ(d.stringForKey("NavigationSoftwareG"), "0");
  EXPECT_EQ(d.stringForKey("SpeedAlertValue"), "110");
  // The slider is written as a double, at its default 1.0.
  EXPECT_DOUBLE_EQ(d.doubleForKey("OverlayOpacity"), 1.0);
  // Colour swatches and labels are not written by a widget change.
  EXPECT_FALSE(d.hasKey("LaneCarpetColor"));
  EXPECT_FALSE(d.hasKey("AppVersion"));
  // Told later, on this thread.
  EXPECT_EQ(delegate.changes, 0);
  // spinUntil runs the event loop until the delegate has counted exactly one change.
  ASSERT_TRUE(spinUntil([&] { return delegate.changes == 1; }));
}

TEST_F(Renderer, QuickSuccessiveChangesEndWithTheLatestValues) {
  open();
  SegmentedControl* nav = widget<SegmentedControl>("NavigationSoftwareG");
  SwitchButton* sound = widget<SwitchButton>("CollisionAlertsAudio");
  // Forty rounds, each tapping segment i % 6 and toggling the sound switch once.
  for (int i = 0; i < 40; ++i) {
    QTest::mouseClick(nav->segment(i % 6), Qt::LeftButton);
    QTest::mouseClick(sound, Qt::LeftButton);
  }
  // The loop's last round already tapped 39 % 6 = 3; tapping it again must still leave 3.
  QTest::mouseClick(nav->segment(3), Qt::LeftButton);
  // Done at once: whoever reads next sees the last change.
  settings->flush();
  platform::SettingsStore d = onDisk();
  EXPECT_EQ(d.stringForKey("NavigationSoftwareG"), "3");
  // The switch starts on and is toggled 40 times, an even count.
  EXPECT_TRUE(d.boolForKey("CollisionAlertsAudio"));  // 80 taps: back on
  // The in-memory store agrees with the file after the flush.
  EXPECT_EQ(defaults->stringForKey("NavigationSoftwareG"), "3");
}

TEST_F(Renderer, AColourChangeStoresEverySwatchAndReportsAtOnce) {
  open();
  WSColorDisplay* carpet = widget<WSColorDisplay>("LaneCarpetColor");
  // Sets the swatch directly; colorChanged is then called by hand, as a picker would call it.
  carpet->setColorWithRed(0.25f, 0.5f, 1.0f);
  settings->colorChanged(carpet);
  // Reported at once, unlike a widget change, which the delegate hears only after the event loop
  // runs.
  EXPECT_EQ(delegate.changes, 1);
  EXPECT_EQ(defaults->stringForKey("LaneCarpetColor"), "0.250, 0.500, 1.000");
  // The other swatches are written too, with their defaults: white and red.
  EXPECT_EQ(defaults->stringForKey("BubbleTextColor"), "1.000, 1.000, 1.000");
  EXPECT_EQ(defaults->stringForKey("WarningColor"), "1.000, 0.000, 0.000");
  // A colour save writes only swatches; no switch value is written.
  EXPECT_FALSE(defaults->hasKey("CollisionAlertsAudio"));
  // And it reaches the file.
  settings->flush();
  EXPECT_EQ(onDisk().stringForKey("LaneCarpetColor"), "0.250, 0.500, 1.000");
}

TEST_F(Renderer, ASecureFieldIsKeptOnlyInTheSecretStore) {
  {
    // An earlier version kept it in clear: still shown, then moved.
    platform::SettingsStore d(settingsPath());
    d.setString("AccountPassword", "old secret");
    ASSERT_TRUE(d.synchronize());
  }
  open();
  QLineEdit* password = widget<QLineEdit>("AccountPassword");
  // With nothing held in the secret store, the old clear-text value from the file is shown.
  EXPECT_EQ(password->text(), "old secret");
  password->setText("s3cret-Pa55");
  // editingFinished is emitted by hand because setText alone does not emit it; this signal is what
  // starts the save.
  emit password->editingFinished();
  settings->flush();
  // Neither the new nor the old text appears anywhere in the raw file, so the old value was taken
  // out, not just left beside the new one.
  EXPECT_EQ(fileText(settingsPath()).find("s3cret"), std::string::npos);
  EXPECT_EQ(fileText(settingsPath()).find("old secret"), std::string::npos);
  EXPECT_FALSE(onDisk().hasKey("AccountPassword"));
  EXPECT_EQ(secrets.held("AccountPassword"), "s3cret-Pa55");
  // No log line contains any part of the new secret.
  for (const std::string& line : log) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  // Shown from the secret store next time, not from a file.
  open();
  // Read back from the secret store, since the file no longer holds this key.
  EXPECT_EQ(widget<QLineEdit>("AccountPassword")->text(), "s3cret-Pa55");
  // A plain field stays in the settings file.
  EXPECT_EQ(onDisk().stringForKey("AccountEmail"), "");
}

TEST_F(Renderer, TheSecretStoreIsAskedOnlyWhenASecretChanges) {
  // Seeds the fake secret store before the renderer opens.
  secrets.holds("AccountPassword", "kept");
  open();
  QLineEdit* password = widget<QLineEdit>("AccountPassword");
  EXPECT_EQ(password->text(), "kept");
  // Other rows' changes save every widget; the unchanged secret stays put.
  for (int i = 0; i < 2; ++i) {
    // Each click saves every widget and is flushed, twice over.
    QTest::mouseClick(widget<SwitchButton>("SendStatistics"), Qt::LeftButton);
    settings->flush();
  }
  // Neither save touched the secret store: an unchanged secret is not stored or removed again.
  EXPECT_EQ(secrets.stores, 0);
  EXPECT_EQ(secrets.removes, 0);
  password->setText("changed");
  emit password->editingFinished();
  settings->flush();
  // One edit makes exactly one store call.
  EXPECT_EQ(secrets.stores, 1);
  EXPECT_EQ(secrets.held("AccountPassword"), "changed");
  // Emptying the field leaves nothing in the keyring.
  password->clear();
  emit password->editingFinished();
  settings->flush();
  // An empty field removes the entry; held() then gives nullopt rather than an empty string.
  EXPECT_EQ(secrets.held("AccountPassword"), std::nullopt);
}

TEST_F(Renderer, ASecretStoreThatDoesNotAnswerStillKeepsTheSecretOutOfTheFile) {
  // The secret store now declines every request.
  secrets.answers = false;
  open();
  QLineEdit* password = widget<QLineEdit>("AccountPassword");
  password->setText("s3cret-Pa55");
  emit password->editingFinished();
  settings->flush();
  // The store is still asked once, and the file still never receives the text.
  EXPECT_EQ(secrets.stores, 1);
  EXPECT_EQ(fileText(settingsPath()).find("s3cret"), std::string::npos);
}

TEST_F(Renderer, AReturnEndsEditingAndStores) {
  open();
  QLineEdit* limit = widget<QLineEdit>("SpeedAlertValue");
  limit->setFocus();
  limit->selectAll();
  QTest::keyClicks(limit, "95");
  // Typing alone stores nothing; only the end of editing does.
  EXPECT_FALSE(defaults->hasKey("SpeedAlertValue"));
  QTest::keyClick(limit, Qt::Key_Return);
  // Return takes the focus away, which ends editing and triggers the save.
  EXPECT_FALSE(limit->hasFocus());
  settings->flush();
  // Written as the text "95", like the default "110".
  EXPECT_EQ(onDisk().stringForKey("SpeedAlertValue"), "95");
}

TEST_F(Renderer, TheVolumeRowSetsTheSoundPlayersVolume) {
  // 0.3 shows as 30 on the row: the player's volume times 100.
  sounds.setVolume(0.3f);
  open();
  VolumeView* volume = nullptr;
  // The volume row is looked for in section 2 only.
  for (int row = 0; row < table->numberOfRowsInSection(2); ++row)
    if (auto* cell = qobject_cast<DisplayCell*>(table->cellForRowAtIndexPath({2, row})))
      if (auto* v = qobject_cast<VolumeView*>(cell->view())) volume = v;
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->size(), QSize(175, 20));
  EXPECT_EQ(volume->value(), 30);
  // 80 on the row sets the player to 80 / 100 = 0.8.
  volume->setValue(80);
  EXPECT_FLOAT_EQ(sounds.volume(), 0.8f);
  settings->flush();
  EXPECT_FALSE(platform::fileExists(settingsPath()));  // the volume is not a setting
}

TEST_F(Renderer, EveryRequestForTheVolumeRowShowsTheRowsOneVolumeView) {
  WendroSettings& s = open();
  IndexPath volumeRow{-1, -1};
  for (int row = 0; row < table->numberOfRowsInSection(2); ++row)
    if (auto* cell = qobject_cast<DisplayCell*>(table->cellForRowAtIndexPath({2, row})))
      if (qobject_cast<VolumeView*>(cell->view())) volumeRow = {2, row};
  ASSERT_EQ(volumeRow.section, 2);
  // The table asks again each time the row comes into sight; each new cell
  // shows the same view, and an old cell going leaves it to the next.
  QPointer<QWidget> first;
  for (int request = 0; request < 3; ++request) {
    SCOPED_TRACE(request);
    // unique_ptr deletes each cell at the end of its iteration, so the view must outlive three
    // cells.
    std::unique_ptr<TableViewCell> cell(s.cellForRowAtIndexPath(table, volumeRow));
    auto* display = qobject_cast<DisplayCell*>(cell.get());
    ASSERT_NE(display, nullptr);
    ASSERT_NE(qobject_cast<VolumeView*>(display->view()), nullptr);
    if (!first) first = display->view();
    EXPECT_EQ(display->view(), first.data());
  }
  EXPECT_FALSE(first.isNull());  // outlives the cells that showed it
}

// ---------------------------------------------------------------- schema shapes

TEST_F(Renderer, ABadSchemaLeavesAnEmptyTableThatSavesNothing) {
  // Each case is a Root.plist text and whether loading it logs an error.
  const struct {
    const char* name;
    std::string root;  // empty: no schema file at all
    bool errorLogged;
  } cases[] = {
      {"no schema file", "", true},
      {"corrupt", "<?xml version=\"1.0\"?><plist><dict><key>Prefe", true},
      {"not a dictionary", schema({}).replace(schema({}).find("<dict>"), 6, "<array>"), true},
      {"no specifiers", "<plist version=\"1.0\"><dict><key>X</key><true/></dict></plist>", false},
      {"empty specifiers", schema({}), false},
      {"specifiers not a list", "<plist version=\"1.0\"><dict><key>PreferenceSpecifiers</key>"
                                "<string>x</string></dict></plist>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so each case's logged() check sees only the messages from its own load.
    log.clear();
    // Removed first, so the file from the previous case never lingers into the no-file case.
    platform::removeFile(dir.file("res/Settings.bundle/Root.plist"));
    if (!c.root.empty()) writeSchema(c.root);
    // open(resFolder()) loads the schema written here instead of the shipped one.
    WendroSettings& s = open(resFolder());
    EXPECT_FALSE(s.isReadyForSaving());
    EXPECT_EQ(table->numberOfSections(), 0);
    // A missing file, an unparseable one or a root that is not a dictionary logs the error; a
    // readable dictionary without a usable specifier list does not, yet the table is still empty.
    EXPECT_EQ(logged("Error loading!"), c.errorLogged);
    // Explicit saves of both kinds, then a flush, still create no settings file.
    s.saveSettingsToSystem();
    s.saveColorSettingsToSystem();
    s.flush();
    EXPECT_FALSE(platform::fileExists(settingsPath()));
  }
}

TEST_F(Renderer, RootPlistIsTheSchemaElseTheLastInNameOrder) {
  auto group = [](const char* title) { return schema({spec("PSGroupSpecifier", {{"Title", str(title)}})}); };
  // b.plist is written before a.plist, so showing "B" means the choice goes by name order, not by
  // write order.
  writeSchema(group("B"), "b.plist");
  writeSchema(group("A"), "a.plist");
  open(resFolder());
  EXPECT_EQ(table->headerForSection(0)->text(), "B");
  // Once Root.plist exists it wins, even over z.plist, which comes last by name.
  writeSchema(group("Root"), "Root.plist");
  writeSchema(group("Z"), "z.plist");
  open(resFolder());
  EXPECT_EQ(table->headerForSection(0)->text(), "Root");
}

TEST_F(Renderer, SectionsAndRowsFollowTheGroups) {
  writeSchema(schema({
      spec("PSToggleSwitchSpecifier", {{"Key", str("Hidden")}, {"DefaultValue", yes()}}),
      spec("PSGroupSpecifier", {{"Title", str("First")}}),
      spec("PSGroupSpecifier", {{"Title", str("Second")}}),
      spec("PSGroupSpecifier", {{"Title", str("Third")}}),
      spec("QDSegmentedSpecifier", {{"Key", str("Seg")}, {"Titles", strings({"a", "b"})}}),
      spec("PSToggleSwitchSpecifier", {{"Key", str("Off")}, {"Title", str("Off")}}),
      spec("QDColorPickerSpecifier", {{"Key", str("Cyan")}, {"Title", str("Cyan")}}),
      spec("PSToggleSwitchSpecifier", {{"Title", str("No key")}}),
      spec("QDUnknownSpecifier", {{"Key", str("Odd")}, {"Title", str("Odd")}}),
  }));
  WendroSettings& s = open(resFolder());
  // Three groups give three sections; the toggle before the first group belongs to none.
  ASSERT_EQ(table->numberOfSections(), 3);
  EXPECT_EQ(table->numberOfRowsInSection(0), 0);  // two groups without rows
  EXPECT_EQ(table->numberOfRowsInSection(1), 0);
  // The third group holds all five rows that follow it: Seg, Off, Cyan, the row with no key, and
  // Odd.
  EXPECT_EQ(table->numberOfRowsInSection(2), 5);
  // Section 3 does not exist, so a placeholder title comes back instead of a failure.
  EXPECT_EQ(s.titleForHeaderInSection(table, 3), "Bad Group Number");
  EXPECT_EQ(s.itemAtRow(5, 2), nullptr);  // past the end of the list
  // Arguments are row then section: section 7 is past the three groups.
  EXPECT_EQ(s.itemAtRow(0, 7), nullptr);
  // A negative section with no item gives -1.
  EXPECT_EQ(WendroSettings::indexOfSection(-1, nullptr), -1);
  EXPECT_EQ(s.titleOfRow(1, 2), "Off");
  // Row 0 of section 2 is the segmented row, with its two titles.
  EXPECT_EQ(s.propertyForRow(0, 2, "Titles").toList().size(), 2);
  // Defaults when the schema gives none.
  EXPECT_EQ(widget<SegmentedControl>("Seg")->selectedSegmentIndex(), 0);
  EXPECT_FALSE(widget<SwitchButton>("Off")->isOn());
  // A colour picker with no default is cyan: 0, 1, 1.
  EXPECT_EQ(ColorHelper::stringFromColor(widget<WSColorDisplay>("Cyan")->getColor()),
            "0.000, 1.000, 1.000");
  // A row without a key has no widget; its row shows its title alone.
  EXPECT_EQ(s.widgetForRow(3, 2), nullptr);
  auto* untitled = qobject_cast<DisplayCell*>(table->cellForRowAtIndexPath({2, 3}));
  ASSERT_NE(untitled, nullptr);
  EXPECT_EQ(untitled->nameLabel()->text(), "No key");
  EXPECT_EQ(untitled->view(), nullptr);
  // A type this renderer does not know: its title, and a label it keeps.
  auto* odd = qobject_cast<DisplayCell*>(table->cellForRowAtIndexPath({2, 4}));
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->nameLabel()->text(), "Odd");
  // The unknown type still gets a QLabel registered under its key.
  EXPECT_NE(widget<QLabel>("Odd"), nullptr);
  // The row before the first group is never shown, but its widget is saved.
  QTest::mouseClick(widget<SwitchButton>("Off"), Qt::LeftButton);
  s.flush();
  // Hidden is written with its default true, though it never appears in the table.
  EXPECT_TRUE(onDisk().boolForKey("Hidden"));
  EXPECT_TRUE(onDisk().boolForKey("Off"));
}

TEST_F(Renderer, TwoRowsWithOneKeyShareTheLaterWidget) {
  writeSchema(schema({
      spec("PSGroupSpecifier", {{"Title", str("G")}}),
      spec("PSToggleSwitchSpecifier", {{"Key", str("Same")}, {"DefaultValue", yes()}}),
      spec("PSTextFieldSpecifier", {{"Key", str("Same")}, {"DefaultValue", str("later")}}),
  }));
  open(resFolder());
  // Looked up by key, the shared widget is the text field of the later row.
  QWidget* shared = settings->widgetForKey("Same");
  ASSERT_NE(qobject_cast<QLineEdit*>(shared), nullptr);
  EXPECT_EQ(settings->widgetForRow(0, 0), shared);
  // Both rows of the group map to that one widget.
  EXPECT_EQ(settings->widgetForRow(1, 0), shared);
  // Shown in the cell built last.
  EXPECT_EQ(shared->parentWidget(), table->cellForRowAtIndexPath({0, 1})->contentView());
  // Row 0's cell still names the widget as its view, though it sits in the other cell.
  EXPECT_EQ(qobject_cast<DisplayCell*>(table->cellForRowAtIndexPath({0, 0}))->view(), shared);
}

TEST_F(Renderer, PicturesNamedByTheSchemaShowOnSegmentsAndSliderEnds) {
  // A 16×16 red picture saved as res/dot.png for the schema to name.
  QImage dot(16, 16, QImage::Format_RGB32);
  dot.fill(Qt::red);
  ASSERT_TRUE(dot.save(QString::fromStdString(dir.file("res/dot.png"))));
  // "dot" has no extension yet is found; the empty name and "missing" find no picture.
  writeSchema(schema({
      spec("PSGroupSpecifier", {{"Title", str("G")}}),
      spec("QDSegmentedSpecifier", {{"Key", str("Seg")}, {"Titles", strings({"a", "b", "c"})},
                                    {"Images", strings({"dot", "", "missing"})}}),
      spec("PSSliderSpecifier", {{"Key", str("Level")}, {"MinimumValue", real("-1.5")},
                                 {"MaximumValue", str("2.5")}, {"DefaultValue", str("9")},
                                 {"MinimumValueImage", str("dot.png")},
                                 {"MaximumValueImage", str("../dot.png")}}),
  }));
  open(resFolder());
  SegmentedControl* seg = widget<SegmentedControl>("Seg");
  // A found picture replaces the segment's title; the other two keep their titles.
  EXPECT_FALSE(seg->segment(0)->icon().isNull());
  EXPECT_TRUE(seg->segment(0)->text().isEmpty());
  EXPECT_EQ(seg->segment(1)->text(), "b");
  EXPECT_EQ(seg->segment(2)->text(), "c");
  ValueSlider* level = widget<ValueSlider>("Level");
  EXPECT_TRUE(level->hasMinimumValueImage());
  EXPECT_FALSE(level->hasMaximumValueImage());  // outside the resources: none
  // The minimum is a real and the maximum a string in the schema; both are read as numbers.
  EXPECT_FLOAT_EQ(level->minimumValue(), -1.5f);
  EXPECT_FLOAT_EQ(level->maximumValue(), 2.5f);
  // The default "9" is above the maximum, so the slider shows 2.5.
  EXPECT_FLOAT_EQ(level->value(), 2.5f);  // the default, taken into the range
}

// ---------------------------------------------------------------- stores that went bad

TEST_F(Renderer, ACorruptSettingsFileIsNeverWrittenOver) {
  const std::string garbage = "<?xml version=\"1.0\"?><plist><dict><key>Coll";
  // A truncated settings file is written before the renderer opens.
  dir.writeText("settings.plist", garbage);
  open();
  EXPECT_TRUE(widget<SwitchButton>("CollisionAlertsAudio")->isOn());  // defaults shown
  // Reading the bad file moved it aside, and the path it went to is known.
  const std::string aside = defaults->movedAsidePath();
  ASSERT_FALSE(aside.empty());
  QTest::mouseClick(widget<SwitchButton>("CollisionAlertsAudio"), Qt::LeftButton);
  settings->flush();
  // After a save, the moved file still holds exactly the original bytes.
  EXPECT_EQ(fileText(aside), garbage);
  // The new file at the settings path is readable and holds the change.
  EXPECT_FALSE(onDisk().boolForKey("CollisionAlertsAudio"));
}

TEST_F(Renderer, AnUnreadableSettingsFileIsLeftAlone) {
  ASSERT_TRUE(platform::makeFolders(settingsPath()));  // a folder where the file should be
  open();
  QTest::mouseClick(widget<SwitchButton>("CollisionAlertsAudio"), Qt::LeftButton);
  settings->flush();
  struct stat st {};
  // After the save attempt the path is still a folder.
  ASSERT_EQ(::stat(settingsPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(logged("The settings could not be written"));
  // The delegate is told of the change even though the write failed.
  ASSERT_TRUE(spinUntil([&] { return delegate.changes == 1; }));
}

// ---------------------------------------------------------------- rows that act

TEST_F(Renderer, AButtonRowIsReportedAndShowsItsSelectionUntilDeselected) {
  open();
  // Section 8, row 5: the feedback row of the shipped schema.
  const IndexPath feedback{8, 5};
  ASSERT_EQ(settings->titleOfRow(feedback.row, feedback.section), "Send feedback");
  TableViewCell* cell = table->cellForRowAtIndexPath(feedback);
  QTest::mouseClick(cell, Qt::LeftButton);
  // The delegate receives the name "Feedback", not the row's title "Send feedback".
  EXPECT_EQ(delegate.buttons, (std::vector<QString>{"Feedback"}));
  EXPECT_TRUE(cell->isSelected());
  // The selection stays shown after the tap and is gone once step(300) has run.
  step(300);
  EXPECT_FALSE(cell->isSelected());
}

TEST_F(Renderer, AnExternalLinkGoesToTheSystemOnlyForWebAndMail) {
  writeSchema(schema({
      spec("PSGroupSpecifier", {{"Title", str("G")}}),
      spec("QDURLButtonSpecifier", {{"Key", str("mailto:support@velmora.example")},
                                    {"ExternalLaunch", yes()}}),
      spec("QDURLButtonSpecifier", {{"Key", str("HTTPS://velmora.example/")}, {"ExternalLaunch", yes()}}),
      spec("QDURLButtonSpecifier", {{"Key", str("javascript:alert(1)")}, {"ExternalLaunch", yes()}}),
      spec("QDURLButtonSpecifier", {{"Key", str("file:///etc/passwd")}, {"ExternalLaunch", str("YES")}}),
  }));
  open(resFolder());
  // Taps the four link rows in order.
  for (int row = 0; row < 4; ++row) table->tapRow({0, row});
  // Only the mail and web addresses go to the opener, the web scheme in capitals included; the
  // other two do not, whether ExternalLaunch is a bool or the text "YES".
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"mailto:support@velmora.example",
                                                     "HTTPS://velmora.example/"}));
  // None of the four opens a viewer either.
  EXPECT_EQ(settings->currentViewer(), nullptr);  // no viewer for any of them
}

TEST_F(Renderer, LinkRowsOpenTheirPagesInTheViewer) {
  open();
  // Rows 2 and 3 of section 8.
  const IndexPath about{8, 2}, help{8, 3};
  ASSERT_EQ(settings->titleOfRow(about.row, about.section), "About Velmora");
  // The preloaded page slides in on a tap, the same viewer each time.
  WebViewController* preloaded = settings->preloadedViewer("pages/about.html");
  table->tapRow(about);
  // The tap shows the viewer that was preloaded at open, not a new one.
  EXPECT_EQ(settings->currentViewer(), preloaded);
  EXPECT_EQ(preloaded->parentWidget(), &window);
  EXPECT_EQ(preloaded->navigationBar()->title(), "About");  // its "WebTitle"
  step(300);
  // After step(300) the viewer fills the whole window.
  EXPECT_EQ(preloaded->geometry(), window.rect());
  QTest::mouseClick(preloaded->navigationBar()->rightButton(), Qt::LeftButton);
  // Its navigation bar's right button hides it again once step(300) has run.
  step(300);
  EXPECT_FALSE(preloaded->isShown());

  // A page not preloaded slides in at once, invisible until it has loaded.
  table->tapRow(help);
  WebViewController* viewer = settings->currentViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_NE(viewer, preloaded);
  EXPECT_TRUE(viewer->isShown());
  // A viewer built on a tap stays black until its page has loaded, so its web view starts fully
  // transparent.
  EXPECT_TRUE(viewer->getBlackScreenUntilLoad());
  EXPECT_EQ(viewer->navigationBar()->title(), "Help");
  EXPECT_DOUBLE_EQ(viewAlpha(viewer->webView()), 0.0);
  bool loaded = false;
  QObject::connect(viewer, &WebViewController::pageLoaded, [&] { loaded = true; });
  // spinUntil waits for pageLoaded; after step(300) the web view is then fully opaque.
  ASSERT_TRUE(spinUntil([&] { return loaded; }));
  step(300);
  EXPECT_DOUBLE_EQ(viewAlpha(viewer->webView()), 1.0);
}

TEST_F(Renderer, ALinkRowKeyIsAnAddressOnlyForAWholeWebOrFileScheme) {
  // A local page whose name begins with "http", to check that such a name is not taken for a web
  // address.
  dir.writeText("res/httpdocs.html", "<html><body>local page</body></html>");
  writeSchema(schema({
      spec("PSGroupSpecifier", {{"Title", str("G")}}),
      spec("QDURLButtonSpecifier", {{"Key", str("httpdocs.html")}}),
      spec("QDURLButtonSpecifier", {{"Key", str("HtTpS://velmora.example/")}, {"Restrictive", yes()}}),
      spec("QDURLButtonSpecifier", {{"Key", str("../../etc/passwd")}}),
  }));
  open(resFolder());
  table->tapRow({0, 0});  // a local page whose name begins with "http"
  WebViewController* local = settings->currentViewer();
  bool loaded = false;
  QObject::connect(local, &WebViewController::pageLoaded, [&] { loaded = true; });
  ASSERT_TRUE(spinUntil([&] { return loaded; }));
  QString text;
  // toPlainText answers through a callback, so text stays null until it runs.
  engineOf(local->webView())->page()->toPlainText([&](const QString& t) { text = t; });
  ASSERT_TRUE(spinUntil([&] { return !text.isNull(); }));
  // The local resource was loaded in the viewer, not handed out as a web address.
  EXPECT_EQ(text, "local page");

  table->tapRow({0, 1});  // a web address: a restrictive viewer hands it out
  ASSERT_TRUE(spinUntil([&] { return !opener.opened.empty(); }));
  // The opener receives the address with its scheme in lower case.
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://velmora.example/"}));

  log.clear();
  table->tapRow({0, 2});  // leaves the resource folder: not read
  // The row is only logged; nothing outside the resource folder is opened.
  EXPECT_TRUE(logged("A link row names a page outside the app's pages; it is not opened"));
}

}  // namespace
