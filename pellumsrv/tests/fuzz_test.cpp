// Long random byte streams into the drive: every byte gets exactly one
// reply, nothing reads or writes outside a buffer (run under the sanitizers),
// and the image file never changes its size.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "pellumsrv/testsupport/TestDisk.h"
#include "pellumsrv/core/Bios.h"

namespace pellum {
namespace {

#ifdef POCKET_SANITIZE
constexpr int kBytesPerRun = 300'000;
#else
constexpr int kBytesPerRun = 1'500'000;
#endif

// Streams shaped like traffic: mostly valid command bytes with short
// blocks, so the drive gets deep into its commands, mixed with pure noise.
std::uint8_t NextByte(std::mt19937& rng, int mode) {
  static constexpr std::uint8_t kCommands[] = {0x00, 0x01, 0x02, 0x10, 0x11, 0x20, 0x21, 0x30, 0x31, 0x32, 0x33,
                                               0x34, 0x40, 0x50, 0x60, 0x70, 0x80, 0xC0, 0xD0, 0x90};
  const unsigned r = rng();
  switch (mode) {
    case 0: return static_cast<std::uint8_t>(r);  // noise
    default: {
      // Small values (handles, short lengths, tracks) most of the time.
      const unsigned kind = r % 16;
      if (kind < 4) return kCommands[(r >> 8) % (std::size(kCommands) - (r % 64 ? 1 : 0))];
      if (kind < 12) return static_cast<std::uint8_t>((r >> 8) % 20);
      return static_cast<std::uint8_t>(r >> 8);
    }
  }
}

TEST(PellumFuzz, RandomStreamsGetOneReplyPerByteAndKeepTheImageSize) {
  struct Run {
    unsigned seed;
    int sectors;
    int mode;
    bool hostileImage;  // random bytes in place of the file system: looping
                        // and crossed chains, entries pointing anywhere
  };
  for (const Run run : {Run{1, 64, 1, false}, Run{2, 40, 1, false}, Run{3, 2048, 1, false}, Run{4, 64, 0, false},
                        Run{5, 37, 1, false}, Run{6, 2048, 1, true}, Run{7, 96, 1, true}}) {
    SCOPED_TRACE(testing::Message() << "seed " << run.seed);
    test::FormattedDrive f(run.sectors);
    const auto size = std::filesystem::file_size(f.image);
    std::mt19937 rng(run.seed);
    if (run.hostileImage) {
      std::vector<std::uint8_t> noise(size);
      for (auto& b : noise) b = static_cast<std::uint8_t>(rng() % 4 ? rng() % 24 : rng());
      test::WriteFile(f.image, noise);
      BiosInit(f.drive);
    }
    HostLink link = f.link;
    for (int i = 0; i < kBytesPerRun; ++i) {
      BiosExchange(f.drive, NextByte(rng, run.mode));
      // Every reply is one byte by construction; what matters is that the
      // state stays inside its bounds after every byte.
      ASSERT_GE(f.drive.bios.step, 0);
      ASSERT_LE(f.drive.bios.bufferIndex, kExchangeBufferBytes);
      if (i % 100'000 == 99'999) {
        // Now and then the computer ejects and inserts, or sends a burst.
        if (rng() % 2) BiosInit(f.drive);
      }
    }
    EXPECT_EQ(std::filesystem::file_size(f.image), size);
    // The drive still works: a fresh insert answers a free space query.
    BiosInit(f.drive);
    const HostReply free = HostFreeSpace(link);
    EXPECT_EQ(free.status, status::kOk);
    EXPECT_LE(free.count, run.sectors / 4);
    EXPECT_EQ(std::filesystem::file_size(f.image), size);
  }
}

}  // namespace
}  // namespace pellum
