#include "WendroSettings/Helpers/schema_values.h"

#include <plist/plist.h>

#include <QFile>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/settings_store.h"

namespace {

// The shape check before parsing bounds the nesting, so this recursion is
// bounded too.
QVariant variantFromPlist(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
      QVariantMap map;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        if (!key) break;
        map.insert(QString::fromUtf8(key), variantFromPlist(value));
        std::free(key);
      }
      std::free(it);
      return map;
    }
    case PLIST_ARRAY: {
      QVariantList list;
      const uint32_t n = plist_array_get_size(node);
      for (uint32_t i = 0; i < n; ++i) list.append(variantFromPlist(plist_array_get_item(node, i)));
      return list;
    }
    case PLIST_STRING: {
      char* s = nullptr;
      plist_get_string_val(node, &s);
      const QString text = QString::fromUtf8(s ? s : "");
      std::free(s);
      return text;
    }
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return b != 0;
    }
    case PLIST_UINT: {
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      // Negative integers come back as their two's complement.
      return static_cast<qlonglong>(u);
    }
    case PLIST_REAL: {
      double d = 0.0;
      plist_get_real_val(node, &d);
      return d;
    }
    default:
      return QVariant();
  }
}

bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }
bool isBool(const QVariant& v) { return v.typeId() == QMetaType::Bool; }
bool isReal(const QVariant& v) { return v.typeId() == QMetaType::Double; }
bool isInteger(const QVariant& v) { return v.typeId() == QMetaType::LongLong; }

}  // namespace

std::optional<QVariantMap> readPlistDictionary(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  constexpr qint64 limit = static_cast<qint64>(platform::SettingsStore::kMaxFileBytes);
  const QByteArray bytes = file.read(limit + 1);
  if (bytes.size() > limit) return std::nullopt;
  const platform::PropertyList root = platform::parsePropertyList(
      reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
  if (!root || plist_get_node_type(static_cast<plist_t>(root.get())) != PLIST_DICT)
    return std::nullopt;
  return variantFromPlist(static_cast<plist_t>(root.get())).toMap();
}

float textFloatValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
    return 0.0f;
  if (text[start] == '+') ++start;
  float v = 0.0f;
  const auto r = std::from_chars(text.data() + start, text.data() + text.size(), v);
  if (r.ec != std::errc() || !std::isfinite(v)) return 0.0f;
  return v;
}

bool valueBool(const QVariant& v) {
  if (isBool(v)) return v.toBool();
  if (isInteger(v)) return v.toLongLong() != 0;
  if (isReal(v)) return v.toDouble() != 0.0;
  if (isText(v)) return platform::textBoolValue(v.toString().toStdString());
  return false;
}

long long valueInteger(const QVariant& v) {
  if (isBool(v)) return v.toBool() ? 1 : 0;
  if (isInteger(v)) return v.toLongLong();
  if (isReal(v)) {
    const double d = v.toDouble();
    return std::isfinite(d) && std::fabs(d) < 9.2e18 ? static_cast<long long>(d) : 0;
  }
  if (isText(v)) return platform::textIntegerValue(v.toString().toStdString());
  return 0;
}

float valueFloat(const QVariant& v) {
  if (isBool(v)) return v.toBool() ? 1.0f : 0.0f;
  if (isInteger(v)) return static_cast<float>(v.toLongLong());
  if (isReal(v)) {
    const float f = static_cast<float>(v.toDouble());
    return std::isfinite(f) ? f : 0.0f;
  }
  if (isText(v)) return textFloatValue(v.toString().toStdString());
  return 0.0f;
}

QString valueText(const QVariant& v) { return isText(v) ? v.toString() : QString(); }
