#ifndef VELMORA_APP_TELEMETRY_SERIALIZED_DATA_H
#define VELMORA_APP_TELEMETRY_SERIALIZED_DATA_H

#include <memory>
#include <optional>
#include <string>

#include "app/telemetry/server_connection.h"

// A text that may be absent (a setting never saved, an account without a
// birthday); an absent text prints as "(null)" in the document.
using OptText = std::optional<std::string>;

// Base of uploadable records: writes the pieces of a tag document and hands
// the finished document to the upload client.
class SerializedData {
 public:
  explicit SerializedData(std::string className);
  virtual ~SerializedData();

  // The document of the record; the base gives an empty text.
  virtual std::string Serialize();

  // Serialises, then caches and posts on the calling thread. The connection
  // is made anew for each send (from the settings unless one was given).
  void SendToServer();
  void SendToServer(std::unique_ptr<ServerConnection> connection);
  void main();

  static std::string StartXML();
  static std::string StartElement(const std::string& name);
  static std::string EndElement(const std::string& name);
  // Text values are escaped (&, <, >) so that no value can change the
  // document's structure; other values are unchanged.
  static std::string AddElement(const std::string& name, const OptText& value);
  static std::string AddElementInt(const std::string& name, int value);
  static std::string AddElementFloat(const std::string& name, float value);
  static std::string AddElementDouble(const std::string& name, double value);
  static std::string AddElementBool(const std::string& name, bool value);

  // Value texts, independent of the process locale.
  static std::string EscapeText(const std::string& text);
  static std::string FixedText(double value, int decimals);  // "%.<n>f"
  static std::string FloatText(double value);  // six decimals; infinities as 0.000000

  std::string mClassName;
  std::unique_ptr<ServerConnection> mServerConnection;
  std::string mSerialized;
  bool mOnlyCache = false;
  bool mLastSendResult = false;  // result of the last send, for callers that care
};

#endif
