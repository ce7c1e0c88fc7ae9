#include "app/telemetry/serialized_data.h"

#include <charconv>
#include <cmath>
#include <exception>

#include "platform/log.h"

SerializedData::SerializedData(std::string className) : mClassName(std::move(className)) {}

SerializedData::~SerializedData() = default;

std::string SerializedData::Serialize() { return std::string(); }

void SerializedData::SendToServer() { SendToServer(std::make_unique<ServerConnection>()); }

void SerializedData::SendToServer(std::unique_ptr<ServerConnection> connection) {
  mOnlyCache = false;
  mServerConnection = std::move(connection);
  mSerialized = Serialize();
  main();
}

void SerializedData::main() {
  try {
    mLastSendResult = mServerConnection &&
                      mServerConnection->Send(mClassName, mSerialized, mOnlyCache);
    mSerialized.clear();
  } catch (const std::exception& e) {
    mLastSendResult = false;
    platform::logLine("Exception: %s", e.what());
  }
}

std::string SerializedData::StartXML() { return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"; }

std::string SerializedData::StartElement(const std::string& name) { return "<" + name + ">"; }

std::string SerializedData::EndElement(const std::string& name) { return "</" + name + ">"; }

std::string SerializedData::EscapeText(const std::string& text) {
  if (text.find_first_of("&<>") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string SerializedData::FixedText(double value, int decimals) {
  // Formatted without the process locale: the server expects a dot.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

std::string SerializedData::FloatText(double value) {
  if (std::isinf(value)) value = 0.0;
  return FixedText(value, 6);
}

std::string SerializedData::AddElement(const std::string& name, const OptText& value) {
  return StartElement(name) + (value ? EscapeText(*value) : std::string("(null)")) +
         EndElement(name);
}

std::string SerializedData::AddElementInt(const std::string& name, int value) {
  return StartElement(name) + std::to_string(value) + EndElement(name);
}

std::string SerializedData::AddElementFloat(const std::string& name, float value) {
  return StartElement(name) + FloatText(static_cast<double>(value)) + EndElement(name);
}

std::string SerializedData::AddElementDouble(const std::string& name, double value) {
  return StartElement(name) + FloatText(value) + EndElement(name);
}

std::string SerializedData::AddElementBool(const std::string& name, bool value) {
  return StartElement(name) + (value ? "1" : "0") + EndElement(name);
}
