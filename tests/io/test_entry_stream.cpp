// A zip entry read through EntryStream: the same bytes as ZipEntryReader whether or not a spare
// thread inflates ahead, failures after a prefix of them with the same message, and the spare
// thread always given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.hpp"
#include "io/zip/entry_stream.hpp"
#include "xlsx_test_util.hpp"

namespace vorn {
namespace {

using testing::temp_path;
using testing::write_zip;

// Text that deflates well but not absurdly: digits and letters from a simple generator.
std::string entry_text(size_t bytes) {
  std::string s;
  s.reserve(bytes);
  uint64_t x = 12345;
  while (s.size() < bytes) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    s.push_back(static_cast<char>("0123456789abcdefghij<>/ =\"\n"[(x >> 33) % 27]));
  }
  return s;
}

// The entry's bytes read through a stream `cap` bytes at a time.
std::string read_all(EntryStream& s, size_t cap) {
  std::string out;
  std::vector<char> buf(cap);
  while (size_t n = s.read(buf.data(), cap)) out.append(buf.data(), n);
  return out;
}

const EntryLimits WIDE{size_t{1} << 30};

TEST(EntryStream, GivesTheEntrysBytesWithOrWithoutASpareThread) {
  const std::string big = entry_text(EntryStream::DIRECT_BYTES + 7 * EntryStream::PART_BYTES + 3);
  const std::string small = entry_text(1000);
  const std::string path = temp_path("stream");
  write_zip(path, {{"big", big}, {"small", small}, {"empty", ""}});
  ZipArchive zip(path);
  struct Case {
    const char* entry;
    const std::string& bytes;
  } cases[] = {{"big", big}, {"small", small}, {"empty", std::string()}};
  for (const Case& c : cases)
    for (size_t spare_threads : {0u, 1u})
      for (size_t cap : {1u, 4093u, 65536u, 1u << 20}) {
        if (cap == 1 && c.bytes.size() > 100000) continue;  // byte by byte only the small ones
        SCOPED_TRACE(std::string(c.entry) + ", spare " + std::to_string(spare_threads) + ", cap " +
                     std::to_string(cap));
        SpareThreads spare(spare_threads);
        {
          EntryStream s(zip, c.entry, WIDE, &spare);
          EXPECT_TRUE(read_all(s, cap) == c.bytes);  // no diff of megabytes on failure
          EXPECT_EQ(s.read(nullptr, 0), 0u);
        }
        // The thread is back once the stream is gone.
        for (size_t i = 0; i < spare_threads; ++i) EXPECT_TRUE(spare.try_take());
        EXPECT_FALSE(spare.try_take());
      }
}

TEST(EntryStream, AFailureComesAfterAPrefixOfTheBytesWithTheReadersMessage) {
  const std::string big = entry_text(EntryStream::DIRECT_BYTES + 8 * EntryStream::PART_BYTES);
  const std::string path = temp_path("stream_damaged");
  write_zip(path, {{"big", big}});
  // Damage the deflated data past the first bytes the stream reads itself.
  std::string file = testing::read_bytes(path);
  for (size_t at = file.size() * 3 / 4; at < file.size() * 3 / 4 + 64; ++at) file[at] ^= 0x5A;
  testing::write_bytes(path, file);
  ZipArchive zip(path);
  // What the reader gives a few bytes at a time: the longest prefix before its failure.
  std::string before, expected;
  try {
    ZipEntryReader r(zip, "big", WIDE);
    std::vector<char> buf(4096);
    while (size_t n = r.read(buf.data(), buf.size())) before.append(buf.data(), n);
  } catch (const WorkbookError& e) {
    expected = e.what();
  }
  ASSERT_FALSE(expected.empty());
  ASSERT_GT(before.size(), EntryStream::DIRECT_BYTES);
  for (size_t spare_threads : {0u, 1u}) {
    SCOPED_TRACE("spare " + std::to_string(spare_threads));
    SpareThreads spare(spare_threads);
    std::string got, message;
    {
      EntryStream s(zip, "big", WIDE, &spare);
      std::vector<char> buf(65536);
      try {
        while (size_t n = s.read(buf.data(), buf.size())) got.append(buf.data(), n);
      } catch (const WorkbookError& e) {
        message = e.what();
      }
    }
    EXPECT_EQ(message, expected);
    EXPECT_LE(got.size(), before.size());
    EXPECT_TRUE(got == before.substr(0, got.size()));
    for (size_t i = 0; i < spare_threads; ++i) EXPECT_TRUE(spare.try_take());
  }
}

// A reader that stops early (a declined or failed parse) ends the helper, however far ahead it
// is, and gets its thread back.
TEST(EntryStream, StoppingPartWayEndsTheHelper) {
  const std::string big = entry_text(EntryStream::DIRECT_BYTES + 40 * EntryStream::PART_BYTES);
  const std::string path = temp_path("stream_stop");
  write_zip(path, {{"big", big}});
  ZipArchive zip(path);
  for (size_t stop_after : {EntryStream::DIRECT_BYTES, EntryStream::DIRECT_BYTES + 100000}) {
    SpareThreads spare(1);
    {
      EntryStream s(zip, "big", WIDE, &spare);
      std::string got;
      std::vector<char> buf(4096);
      while (got.size() < stop_after + 1) {
        size_t n = s.read(buf.data(), buf.size());
        ASSERT_GT(n, 0u);
        got.append(buf.data(), n);
      }
      EXPECT_TRUE(got == big.substr(0, got.size()));
      EXPECT_FALSE(spare.try_take()) << "the helper holds the spare thread";
    }
    EXPECT_TRUE(spare.try_take());
  }
}

}  // namespace
}  // namespace vorn
