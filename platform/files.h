#ifndef VELMORA_PLATFORM_FILES_H
#define VELMORA_PLATFORM_FILES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The app's documents folder: $XDG_DATA_HOME/velmora (or
// ~/.local/share/velmora, or the account's home folder's), created on first
// use. Empty, with one error line on the console, when it would not be an
// absolute path (no HOME, no home folder for the account): callers then
// store nothing. Tests point it elsewhere.
std::string documentsFolder();
void setDocumentsFolder(const std::string& path);  // empty: back to the default

// The user's state folder for the app: $XDG_STATE_HOME/velmora (or
// ~/.local/state/velmora); empty when it cannot be named. Not created here.
std::string stateFolder();
// A folder for this account alone in the temporary folder ($TMPDIR or
// /tmp): "velmora-<uid>". Empty when something is there that is not a
// private folder of this account's (a link, another user's folder, one
// others can write to). Not created here.
std::string privateTempFolder();
// A real folder (no link) of this account's that no one else can write to.
bool isPrivateFolder(const std::string& path);

// Creates the folder and its parents. True when it exists afterwards;
// otherwise errno says why (ENOTDIR: something else holds its name).
bool makeFolders(const std::string& path);

std::string joinPath(const std::string& folder, const std::string& name);

bool readFile(const std::string& path, std::vector<uint8_t>& out);

// Writes the whole of `data` to descriptor `fd`, going on after a write an
// interrupt cut short (EINTR) or one that took part of it. False when a
// write fails, errno saying why (EIO for one that takes nothing). Calls
// write(2) alone, so a signal handler may use it.
bool writeAll(int fd, const void* data, size_t size);

// What readRegularFile found at a path.
enum class ReadStatus {
  Ok,          // a regular file, read whole
  Missing,     // nothing there
  NotRegular,  // a directory, FIFO, device, socket, or a link where none is followed
  TooLarge,    // a regular file above the size limit (nothing read)
  Failed,      // there, but it could not be opened or read
};

enum class Links { Follow, Refuse };

// Reads a file only when it is a regular file of at most `maxBytes`: opened
// without waiting (a FIFO never blocks), checked on the open descriptor (no
// window between check and read), and never read beyond `maxBytes` even if
// it grows meanwhile. With Links::Refuse a symbolic link is never followed.
ReadStatus readRegularFile(const std::string& path, size_t maxBytes, Links links,
                           std::vector<uint8_t>& out);

// The same checks and reading for a descriptor already open (read from
// where it stands); the descriptor stays open.
ReadStatus readRegularDescriptor(int fd, size_t maxBytes, std::vector<uint8_t>& out);

// Renames `path` (whatever it is: file, link, folder) to a sibling named
// "<path>.<tag>-<seconds>" (or "-<seconds>-<n>"), never replacing anything
// there. The new path, or empty when it could not be moved.
std::string moveAside(const std::string& path, const std::string& tag);

// Where a write to `path` lands: the file at the end of its chain of
// symbolic links (a dangling link names the file it will make), or `path`
// itself. Empty for a loop or a chain too long to be real.
std::string writeTarget(const std::string& path);

// Creates and opens for writing a new temporary beside `path`,
// "<path>.tmp-<pid>-<n>", with permissions `mode`: its descriptor, with its
// name in `temporary`; -1 (errno set, `temporary` empty) when it cannot.
int openWriteTemporary(const std::string& path, unsigned mode, std::string& temporary);

// Writes the whole file or nothing: a temporary file in the same folder,
// flushed to disk, then renamed over `path`. A `path` that is a symbolic
// link stays one: the file it leads to is written that way instead.
bool writeFileAtomically(const std::string& path, const uint8_t* data, size_t size);

// Same, but never replaces an existing file: false (and nothing written)
// when `path` already exists.
bool writeNewFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                            bool* existed = nullptr);

// The temporary a write above makes beside `name`: "<name>.tmp-<pid>-<n>".
// True when `file` is one, with the name it was for and the writer's pid.
bool isWriteTemporary(const std::string& file, std::string* name = nullptr, long* pid = nullptr);

// Removes, from `folder`, the temporaries of the writes above that a process
// ended mid-write left behind: plain files named as a temporary of a file
// `writtenHere` says this program writes into `folder`, made by a process
// no longer running. Anything else (a user's "trip.tmp-2024-06", another
// program's "photo.jpg.tmp-99999-0", a write still under way) stays. Each
// removal is logged. The number removed.
int removeStaleTemporaries(const std::string& folder,
                           const std::function<bool(const std::string&)>& writtenHere);

// Names (not paths) of the entries of a folder, "." and ".." left out.
bool listFolder(const std::string& path, std::vector<std::string>& names);

bool removeFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace platform

#endif
