/*
 * Makes a uniquely named folder under the system's temporary folder with mkdtemp, and deletes it
 * with everything in it when the object is destroyed. path, file and names all read that one
 * folder.
 */
#ifndef VELMORA_TESTS_APP_TELEMETRY_TEMP_FOLDER_H
#define VELMORA_TESTS_APP_TELEMETRY_TEMP_FOLDER_H

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkdtemp rewrites the six X's in place, so it needs a writable, NUL-terminated copy of the
    // pattern. If it fails, mPath stays empty and the destructor removes nothing.
    if (char* made = ::mkdtemp(buf.data())) mPath = made;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ec);
  }
  const std::string& path() const { return mPath; }
  std::string file(const std::string& name) const { return mPath + "/" + name; }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(mPath))
      out.push_back(e.path().filename().string());
    // Sorted, so tests can compare the listing in a fixed order.
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string mPath;
};

#endif
