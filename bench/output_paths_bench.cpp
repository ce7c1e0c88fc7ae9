// The check a headless drive makes before it starts: every picture already
// in its pictures' folder against every file it reads (a folder of pictures
// given as the input). Its time must grow with the files' count, not with
// its square: 3000 pictures against 3000 saved ones once took most of a
// minute.
// Run: build/velmora_bench --benchmark_filter=SnapshotFolderCheck

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/driving/considered_frames.h"
#include "tools/output/output_paths.h"

namespace {

namespace fs = std::filesystem;

void SnapshotFolderCheck(benchmark::State& state) {
  const long n = state.range(0);
  std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path root(pattern);
  fs::create_directories(root / "frames");
  fs::create_directories(root / "pictures");
  std::vector<velmora::NamedFile> inputs, pictures;
  char name[64];
  for (long i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "frame-%05ld.png", i);
    std::ofstream((root / "frames" / name).string()) << i;
    inputs.push_back({"the input picture", (root / "frames" / name).string()});
    const std::string picture = screenPictureName(i * kConsideredFrameEvery);
    std::ofstream((root / "pictures" / picture).string()) << i;
    pictures.push_back({"--snapshots", (root / "pictures" / picture).string()});
  }
  for (auto _ : state) benchmark::DoNotOptimize(velmora::findInputClash(inputs, pictures));
  state.SetComplexityN(n);
  fs::remove_all(root);
}

BENCHMARK(SnapshotFolderCheck)->Arg(1000)->Arg(3000)->Arg(9000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
