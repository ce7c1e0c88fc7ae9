#include "tools/output/output_paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <tuple>
#include <utility>

namespace velmora {

namespace {

namespace fs = std::filesystem;

// Which file a path means. An existing file is its device and inode (name
// empty); a file still to be created is its folder's device and inode plus
// its name there.
struct FileKey {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;
  bool operator<(const FileKey& o) const {
    return std::tie(device, inode, name) < std::tie(o.device, o.inode, o.name);
  }
};

bool existingKey(const std::string& path, FileKey& key) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  key = FileKey{st.st_dev, st.st_ino, {}};
  return true;
}

// The kernel gives up on chains of symbolic links at this length too.
constexpr int kMaxLinks = 40;

bool outputKey(std::string path, FileKey& key) {
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    if (existingKey(path, key)) return true;
    const fs::path p(path);
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    // A link to a file that does not exist: writing creates its target.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      std::error_code ec;
      const fs::path target = fs::read_symlink(p, ec);
      if (ec) return false;
      path = (target.is_absolute() ? target : folder / target).string();
      continue;
    }
    const std::string name = p.filename().string();
    if (name.empty() || name == "." || name == "..") return false;
    // The folder is resolved by the kernel, links and ".." included.
    if (!existingKey(folder.string(), key)) return false;
    key.name = name;
    return true;
  }
  return false;
}

// Each file is looked up once and kept by its key: a folder of thousands of
// pictures against thousands of outputs costs their count, not its square.
std::string findClash(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs,
                      bool amongOutputs) {
  std::map<FileKey, const NamedFile*> taken;
  for (const NamedFile& in : inputs) {
    FileKey key;
    if (!in.path.empty() && existingKey(in.path, key)) taken.emplace(key, &in);
  }
  for (const NamedFile& out : outputs) {
    FileKey key;
    if (out.path.empty() || !outputKey(out.path, key)) continue;
    const auto found = taken.find(key);
    if (found != taken.end())
      return out.role + " " + out.path + " is the same file as " + found->second->role + " " +
             found->second->path;
    if (amongOutputs) taken.emplace(key, &out);
  }
  return {};
}

}  // namespace

std::string findOutputClash(const std::vector<NamedFile>& inputs,
                            const std::vector<NamedFile>& outputs) {
  return findClash(inputs, outputs, true);
}

std::string findInputClash(const std::vector<NamedFile>& inputs,
                           const std::vector<NamedFile>& outputs) {
  return findClash(inputs, outputs, false);
}

}  // namespace velmora
