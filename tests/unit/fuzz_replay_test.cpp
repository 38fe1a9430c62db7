// The fuzz targets' entry functions, replayed over their checked-in corpus (small seeds
// and the inputs that once broke a rule) and over cuts of it, so that builds without
// libFuzzer keep running them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/fuzz/targets.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* folder;  // under tests/fuzz/corpus
  std::string (*run)(const uint8_t*, size_t);
};

std::vector<uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> corpus(const char* folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fs::path(KX_SOURCE_DIR) / "tests/fuzz/corpus" / folder))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EveryCorpusFileKeepsEveryRule) {
  const auto files = corpus(GetParam().folder);
  ASSERT_GE(files.size(), 4u) << "the corpus of " << GetParam().folder << " is missing";
  for (const auto& f : files) {
    const auto bytes = read_bytes(f);
    ASSERT_FALSE(bytes.empty()) << f;
    EXPECT_EQ(GetParam().run(bytes.data(), bytes.size()), "") << f.filename();
  }
}

TEST_P(FuzzReplay, EveryCutOfTheCorpusKeepsEveryRule) {
  // About 40 cuts of each file, the empty file among them.
  for (const auto& f : corpus(GetParam().folder)) {
    const auto bytes = read_bytes(f);
    const size_t step = std::max<size_t>(1, bytes.size() / 40);
    for (size_t cut = 0; cut < bytes.size(); cut += step)
      EXPECT_EQ(GetParam().run(bytes.data(), cut), "") << f.filename() << " cut at " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values(Target{"readers", &fuzz::sequential_readers},
                                           Target{"image", &fuzz::load_image},
                                           Target{"sound", &fuzz::load_sound}),
                         [](const auto& info) { return std::string(info.param.folder); });

// A picture or sound that cannot be opened is only a failed load to the targets, so they
// would pass every input unseen if theirs never reached the layer: it must, whole.
TEST(FuzzInput, ReachesTheLayerWholeThroughItsPath) {
  const fs::path seeds = fs::path(KX_SOURCE_DIR) / "tests/fuzz/corpus";
  const auto png = read_bytes(seeds / "image/png-3x2-alpha");
  const auto wav = read_bytes(seeds / "sound/wav-16bit-mono-44100");
  ASSERT_FALSE(png.empty());
  ASSERT_FALSE(wav.empty());
  std::vector<uint8_t> back;
  const std::string long_path = fuzz::detail::write_input("in.test", fuzz::detail::as_text(png.data(), png.size()));
  ASSERT_TRUE(detail::read_whole_file(long_path, back));
  EXPECT_EQ(back, png);
  // A shorter input after it keeps none of its bytes.
  const std::string short_path = fuzz::detail::write_input("in.test", "ab");
  EXPECT_EQ(short_path, long_path);
  ASSERT_TRUE(detail::read_whole_file(short_path, back));
  EXPECT_EQ(back, (std::vector<uint8_t>{'a', 'b'}));

  fuzz::detail::program();
  const ImageHandle picture = load_image(fuzz::detail::write_input("in.image", fuzz::detail::as_text(png.data(), png.size())));
  EXPECT_LT(picture, -1);
  EXPECT_EQ(image_width(picture), 3);
  free_image(picture);
  const SoundHandle sound = load_sound(fuzz::detail::write_input("in.sound", fuzz::detail::as_text(wav.data(), wav.size())));
  EXPECT_GT(sound, 0);
  close_sound(sound);
  EXPECT_EQ(pending_error(), 0);
}

}  // namespace
}  // namespace kx
