// Reading the settings schema: a property-list file (XML or binary) becomes
// Qt values; a missing, malformed, oversized or hostile file reads as
// nothing, never a crash; values read as the phone's value classes read
// them.

#include "WendroSettings/Helpers/schema_values.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <string>

#include "platform/settings_store.h"
#include "tests/platform/temp_folder.h"

namespace {

const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";

TEST(SchemaFile, ReadsEveryKindOfValue) {
  TempFolder dir;
  dir.writeText("Root.plist", std::string(kHead) +
                                  "<dict><key>PreferenceSpecifiers</key><array>"
                                  "<dict><key>Type</key><string>PSSliderSpecifier</string>"
                                  "<key>MinimumValue</key><real>0.25</real>"
                                  "<key>DefaultValue</key><integer>3</integer>"
                                  "<key>Neg</key><integer>-2</integer>"
                                  "<key>On</key><true/><key>Title</key><string>Größe</string>"
                                  "<key>When</key><date>2013-01-01T00:00:00Z</date>"
                                  "</dict></array></dict></plist>\n");
  const std::optional<QVariantMap> root = readPlistDictionary(QString::fromStdString(dir.file("Root.plist")));
  ASSERT_TRUE(root);
  const QVariantList specs = root->value("PreferenceSpecifiers").toList();
  ASSERT_EQ(specs.size(), 1);
  const QVariantMap s = specs[0].toMap();
  EXPECT_EQ(s.value("Type").toString(), "PSSliderSpecifier");
  EXPECT_DOUBLE_EQ(s.value("MinimumValue").toDouble(), 0.25);
  EXPECT_EQ(s.value("DefaultValue").toLongLong(), 3);
  EXPECT_EQ(valueInteger(s.value("Neg")), -2);
  EXPECT_TRUE(s.value("On").toBool());
  EXPECT_EQ(s.value("Title").toString(), QString::fromUtf8("Größe"));
  EXPECT_FALSE(s.value("When").isValid());  // dates are not read
}

TEST(SchemaFile, ABinaryListReadsLikeItsXml) {
  TempFolder dir;
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "Title", plist_new_string("Units"));
  plist_dict_set_item(root, "Flag", plist_new_bool(1));
  char* bin = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bin, &length);
  plist_free(root);
  dir.writeText("b.plist", std::string(bin, length));
  plist_to_bin_free(bin);
  const auto read = readPlistDictionary(QString::fromStdString(dir.file("b.plist")));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->value("Title").toString(), "Units");
  EXPECT_TRUE(read->value("Flag").toBool());
}

TEST(SchemaFile, BadFilesReadAsNothing) {
  TempFolder dir;
  std::string deep = std::string(kHead);
  for (int i = 0; i < 100000; ++i) deep += "<array>";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"truncated", std::string(kHead) + "<dict><key>PreferenceSpecifiers</key><array><dict>"},
      {"not a dictionary", std::string(kHead) + "<array><string>x</string></array></plist>"},
      {"garbage", "\x01\x02 not a property list \xff"},
      {"nested past any stack", deep},
      {"bad binary", "bplist00\xff\xff\xff\xff"},
      {"too large", std::string(kHead) + "<dict><key>k</key><string>" +
                        std::string(platform::SettingsStore::kMaxFileBytes, 'x') +
                        "</string></dict></plist>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.writeText("bad.plist", c.bytes);
    EXPECT_FALSE(readPlistDictionary(QString::fromStdString(dir.file("bad.plist"))));
  }
  EXPECT_FALSE(readPlistDictionary(QString::fromStdString(dir.file("missing.plist"))));
  EXPECT_FALSE(readPlistDictionary(QString::fromStdString(dir.path())));  // a folder
}

TEST(SchemaValue, ReadsAsThePhonesValueClassesDo) {
  const struct {
    QVariant v;
    bool asBool;
    long long asInteger;
    float asFloat;
  } cases[] = {
      {QVariant(true), true, 1, 1.0f},
      {QVariant(false), false, 0, 0.0f},
      {QVariant(qlonglong(2)), true, 2, 2.0f},
      {QVariant(0.5), true, 0, 0.5f},
      {QVariant(-3.7), true, -3, -3.7f},
      {QVariant(QString("YES")), true, 0, 0.0f},
      {QVariant(QString("true")), true, 0, 0.0f},
      {QVariant(QString("no")), false, 0, 0.0f},
      {QVariant(QString("1")), true, 1, 1.0f},
      {QVariant(QString("0")), false, 0, 0.0f},
      {QVariant(QString(" 12.5km")), true, 12, 12.5f},
      {QVariant(QString("abc")), false, 0, 0.0f},
      {QVariant(QString("1e40")), true, 1, 0.0f},  // beyond a float: not infinity
      {QVariant(std::numeric_limits<double>::quiet_NaN()), true, 0, 0.0f},
      {QVariant(), false, 0, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v.toString().toStdString());
    EXPECT_EQ(valueBool(c.v), c.asBool);
    EXPECT_EQ(valueInteger(c.v), c.asInteger);
    EXPECT_FLOAT_EQ(valueFloat(c.v), c.asFloat);
  }
  EXPECT_EQ(valueText(QVariant(QString("x"))), "x");
  EXPECT_TRUE(valueText(QVariant(qlonglong(1))).isNull());
}

}  // namespace
