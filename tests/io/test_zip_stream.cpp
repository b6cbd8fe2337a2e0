// The zip writer: entries deflated at the writer's level or their own, entries copied compressed
// as another archive stores them, and each entry's time and attributes, all read back through
// the zip reader as written; a copied entry whose bytes do not come to its recorded size fails.
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/zip/xlsx_zip.hpp"
#include "io/zip/zip_stream.hpp"
#include "xlsx_test_util.hpp"

namespace vorn {
namespace {

using testing::temp_path;

// Builds `bytes` characters of pseudo-random text from `seed` with a linear congruential step,
// using the high bits of each state to pick a character of the row literal, so the same seed gives
// the same text on each run.
std::string sample_text(size_t bytes, uint64_t seed) {
  std::string s;
  uint64_t x = seed;
  while (s.size() < bytes) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    s.push_back("<row r=\"1\"><c>0123456789</c></row>\n"[(x >> 33) % 36]);
  }
  return s;
}

// `text` as raw deflate data, the way another archive stores an entry.
std::string deflated(const std::string& text) {
  // Zero-initialising the stream leaves zalloc, zfree and opaque null, so zlib uses its own
  // allocator.
  z_stream z{};
  // Negative window bits ask zlib for raw deflate data with no zlib header or trailer, which is
  // the form a zip entry stores.
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // Sizing the output to deflateBound lets the single Z_FINISH call below end the stream; the
  // string is then cut to total_out.
  std::string out(deflateBound(&z, uLong(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

uint32_t crc_of(const std::string& text) {
  // CRC-32 starting from 0 over the plain bytes, the checksum a zip records for an entry.
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
}

std::string entry_of(const ZipArchive& zip, const std::string& name) {
  std::string out;
  // Appends every chunk the reader hands to the callback; the braced 1 << 30 is far above the
  // largest entry here, 3 << 20 bytes.
  zip.stream(name, {size_t{1} << 30}, [&](const char* s, size_t n) { out.append(s, n); });
  return out;
}

struct ZipCloser {
  // zip_discard closes the handle without writing anything back, which is all a read-only handle
  // needs.
  void operator()(zip_t* z) const { zip_discard(z); }
};

TEST(ZipStreamWriter, EntriesReadBackWithTheirContentTimeAndAttributes) {
  // A time the zip format keeps exactly: local, after 1980, at an even second.
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so this is 17 May 2021; tm_isdst of -1 lets mktime
  // decide daylight saving.
  local.tm_year = 2021 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 17;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 10;
  local.tm_isdst = -1;
  const time_t when = std::mktime(&local);
  // 3 << 20 is 3,145,728 bytes, written below in 100,000-byte slices: 31 full slices and a last
  // one of 45,728.
  const std::string big = sample_text(3 << 20, 7);
  enum class Kind { Deflated, Copied, CopiedPlain };
  // An empty info ({}) leaves every field zero, so the checks expect the default date and zero
  // host system and attributes; 0100666u << 16 with host 3 puts a Unix file mode in the high half
  // of the attributes, and 0x20 with host 0 is a DOS attribute byte.
  struct Case {
    std::string name;
    std::string text;
    Kind kind;
    ZipEntryInfo info;
    uint16_t method;
  } cases[] = {
      {"defaults.xml", sample_text(5000, 1), Kind::Deflated, {}, ZIP_CM_DEFLATE},
      {"empty.xml", "", Kind::Deflated, {}, ZIP_CM_DEFLATE},
      {"fast.xml", big, Kind::Deflated, {1, when, 3, 0100666u << 16}, ZIP_CM_DEFLATE},
      {"best.xml", sample_text(70000, 2), Kind::Deflated, {9, when, 0, 0x20}, ZIP_CM_DEFLATE},
      {"copied.xml", big, Kind::Copied, {0, when, 3, 0100644u << 16}, ZIP_CM_DEFLATE},
      {"copied/plain.bin", sample_text(999, 3), Kind::CopiedPlain, {}, ZIP_CM_STORE},
      {"after.xml", sample_text(4000, 4), Kind::Deflated, {}, ZIP_CM_DEFLATE},
  };
  const std::string path = temp_path("zip_stream");
  {
    // The writer's own level is 6; the enclosing block ends the writer's life after commit, before
    // the archive is opened for reading.
    ZipStreamWriter out(path, 6);
    for (const Case& c : cases) {
      if (c.kind == Kind::Deflated) {
        out.begin_entry(c.name, c.info);
        // An empty text makes no write call, so empty.xml checks begin_entry followed straight by
        // end_entry.
        for (size_t at = 0; at < c.text.size(); at += 100000)
          out.write(std::string_view(c.text).substr(at, 100000));
        out.end_entry();
        continue;
      }
      // A copied entry hands over already-deflated bytes together with the CRC and size of the
      // plain text; the stored case passes the text itself, so its two sizes are equal.
      const std::string bytes = c.kind == Kind::Copied ? deflated(c.text) : c.text;
      out.begin_stored_entry(c.name, {c.method, crc_of(c.text), bytes.size(), c.text.size()},
                             c.info);
      out.write(bytes);
      out.end_entry();
    }
    out.commit();
  }
  ZipArchive zip(path);
  int err = 0;
  // ZIP_CHECKCONS makes libzip run extra consistency checks while opening, so an archive whose
  // records disagree fails here rather than later.
  std::unique_ptr<zip_t, ZipCloser> z(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
  ASSERT_TRUE(z) << "zip error " << err;
  ASSERT_EQ(zip_get_num_entries(z.get(), 0), zip_int64_t(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    zip_stat_t st;
    // Index i matches cases[i] only because the writer keeps entries in the order they were begun.
    ASSERT_EQ(zip_stat_index(z.get(), i, 0, &st), 0);
    EXPECT_EQ(std::string(st.name), c.name);  // in the order written
    EXPECT_EQ(st.comp_method, c.method);
    EXPECT_EQ(st.size, c.text.size());
    EXPECT_EQ(st.crc, crc_of(c.text));
    // Reads through the project's own ZipArchive, apart from libzip's view checked above.
    EXPECT_TRUE(entry_of(zip, c.name) == c.text);
    std::tm stored{};
    time_t stored_time = st.mtime;
    // The stored time is turned back into local calendar fields because the default below is
    // checked as a local date.
    stored = *std::localtime(&stored_time);
    // A zero mtime in the info selects the writer's default; otherwise the mktime value must come
    // back unchanged, which works because it is an even second after 1980.
    if (c.info.mtime) {
      EXPECT_EQ(st.mtime, when);
    } else {  // the writer's default: the first day the format knows
      EXPECT_EQ(stored.tm_year, 80);
      EXPECT_EQ(stored.tm_mon, 0);
      EXPECT_EQ(stored.tm_mday, 1);
      EXPECT_EQ(stored.tm_hour * 3600 + stored.tm_min * 60 + stored.tm_sec, 0);
    }
    // Both start values differ from every expected value, so a call that left them untouched would
    // fail the checks.
    zip_uint8_t opsys = 0xFF;
    zip_uint32_t attributes = 1;
    ASSERT_EQ(zip_file_get_external_attributes(z.get(), i, 0, &opsys, &attributes), 0);
    EXPECT_EQ(opsys, c.info.host_system);
    EXPECT_EQ(attributes, c.info.external_attributes);
  }
}

TEST(ZipStreamWriter, CopiedEntryMustComeToItsRecordedSize) {
  const std::string text = sample_text(20000, 5);
  const std::string bytes = deflated(text);
  struct Case {
    const char* what;
    std::string written;
  } cases[] = {{"shorter", bytes.substr(0, bytes.size() - 1)}, {"longer", bytes + "x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // temp_path gives each case its own file.
    ZipStreamWriter out(temp_path("zip_stream_size"), 6);
    out.begin_stored_entry("e.xml", {ZIP_CM_DEFLATE, crc_of(text), bytes.size(), text.size()});
    // The block covers both write and end_entry, so the test passes whichever of them notices the
    // wrong size.
    EXPECT_THROW(
        {
          out.write(c.written);
          out.end_entry();
        },
        std::runtime_error);
  }
}

}  // namespace
}  // namespace vorn
