#ifndef VELMORA_PLATFORM_FILES_H
#define VELMORA_PLATFORM_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The app's documents folder: $XDG_DATA_HOME/velmora (or
// ~/.local/share/velmora), created on first use. Tests point it elsewhere.
std::string documentsFolder();
void setDocumentsFolder(const std::string& path);  // empty: back to the default

// Creates the folder and its parents. True when it exists afterwards.
bool makeFolders(const std::string& path);

std::string joinPath(const std::string& folder, const std::string& name);

bool readFile(const std::string& path, std::vector<uint8_t>& out);

// Writes the whole file or nothing: a temporary file in the same folder,
// flushed to disk, then renamed over `path`.
bool writeFileAtomically(const std::string& path, const uint8_t* data, size_t size);

// Same, but never replaces an existing file: false (and nothing written)
// when `path` already exists.
bool writeNewFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                            bool* existed = nullptr);

// Names (not paths) of the entries of a folder, "." and ".." left out.
bool listFolder(const std::string& path, std::vector<std::string>& names);

bool removeFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace platform

#endif
