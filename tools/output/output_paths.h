#ifndef VELMORA_TOOLS_OUTPUT_OUTPUT_PATHS_H
#define VELMORA_TOOLS_OUTPUT_OUTPUT_PATHS_H

// Guards a command's outputs against naming a file it reads or another of its
// outputs: opening an output truncates it, so `--results drive.mp4` would
// destroy the recording being replayed.

#include <string>
#include <vector>

namespace velmora {

// A file a command reads or writes, with the name the user knows it by
// ("the input", "--truth", "--out").
struct NamedFile {
  std::string role;
  std::string path;
};

// Compares files by device and inode, not by their text, so that links and
// spellings such as "a/../x" are caught. An output that does not exist yet is
// known by its folder (device and inode) and its name. Returns a one-line
// reason for the first output that is the same file as an input or as an
// earlier output; empty when every output is a file of its own. Inputs that
// do not exist, and outputs whose folder does not exist, are left to the code
// that opens them.
std::string findOutputClash(const std::vector<NamedFile>& inputs,
                            const std::vector<NamedFile>& outputs);

// The same, each output against the inputs only: for outputs that may be
// written in any number (a drive's pictures), of which none is an input.
std::string findInputClash(const std::vector<NamedFile>& inputs,
                           const std::vector<NamedFile>& outputs);

}  // namespace velmora

#endif
