/*
 * Writes a zip archive in one forward pass. Each entry gets a local header at the current offset,
 * then its data, and finish() writes a central directory from the Entry records, then the end
 * record. A deflated entry's header holds zero CRC and sizes, which follow in a data descriptor; a
 * copied entry has them in its header, and its bytes pass through unchanged. Calls go begin, write
 * as needed, end_entry, then finish or commit once. Output gathers in out_ and reaches the
 * temporary file in blocks of about 1 MiB.
 */
#include "io/zip/zip_stream.hpp"

#include <mutex>
#include <stdexcept>

namespace vorn {
namespace {

constexpr size_t OUT_BLOCK = size_t{1} << 20;
constexpr size_t CHUNK = size_t{256} << 10;
constexpr uint64_t ZIP32_LIMIT = 0xFFFFFFFFu;
// DOS date and time of every entry: 1980-01-01 00:00, so that equal content gives equal files.
constexpr uint16_t DOS_TIME = 0;
// Equals 33: year field 0, month 1, day 1.
constexpr uint16_t DOS_DATE = (0 << 9) | (1 << 5) | 1;
// General purpose flags: sizes and CRC follow the data (bit 3), names are UTF-8 (bit 11). A
// copied entry has them in its local header already, before the data.
constexpr uint16_t UTF8_NAMES = 1u << 11;
constexpr uint16_t FLAGS = (1u << 3) | UTF8_NAMES;
constexpr uint16_t DEFLATED = 8;
constexpr uint16_t VERSION = 20;

// Zip fields are little-endian, low byte first.
void _u16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
// Takes 64 bits but writes the low 32; values that could pass 32 bits are checked against
// ZIP32_LIMIT before they get here.
void _u32(std::string& s, uint64_t v) {
  _u16(s, uint32_t(v & 0xFFFF));
  _u16(s, uint32_t((v >> 16) & 0xFFFF));
}

[[noreturn]] void _too_large() {
  throw std::runtime_error("the workbook is too large for the zip format");
}

// A time as the zip format stores it: local date and time to two seconds, from 1980 on.
void _dos_stamp(time_t t, uint16_t& dos_time, uint16_t& dos_date) {
  static std::mutex lock;  // std::localtime fills one buffer shared by every caller
  std::lock_guard<std::mutex> hold(lock);
  const std::tm* tm = std::localtime(&t);
  // A failed conversion, or a year before 1980 that the year field cannot hold, keeps the
  // defaults.
  if (!tm || tm->tm_year < 80) {
    dos_time = DOS_TIME;
    dos_date = DOS_DATE;
    return;
  }
  // Hour, minute and half the seconds: 14:30:46 gives (14 << 11) | (30 << 5) | 23 = 29655.
  dos_time = uint16_t((tm->tm_hour << 11) | (tm->tm_min << 5) | (tm->tm_sec >> 1));
  dos_date = uint16_t(((tm->tm_year - 80) << 9) | ((tm->tm_mon + 1) << 5) | tm->tm_mday);
}

}  // namespace

ZipStreamWriter::ZipStreamWriter(const std::string& final_path, int level, int mem_level)
    : file_(final_path), level_(level), entry_level_(level), chunk_(CHUNK) {
  // Negative window bits give raw deflate data, with no zlib header or trailer, as zip entries
  // hold it.
  if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, mem_level, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("cannot start compressing");
  z_ready_ = true;
  out_.reserve(OUT_BLOCK + CHUNK);
}

ZipStreamWriter::~ZipStreamWriter() {
  if (z_ready_) deflateEnd(&z_);
}

void ZipStreamWriter::begin_entry(std::string name, const ZipEntryInfo& info) {
  Entry e;
  e.name = std::move(name);
  e.flags = FLAGS;
  e.method = DEFLATED;
  _begin(std::move(e), info);
  deflateReset(&z_);
  int level = info.level > 0 ? info.level : level_;
  // Runs after the reset and before any input, so nothing is compressed at the old level; zlib is
  // reset only when the level differs from the one last set.
  if (level != entry_level_) {
    if (deflateParams(&z_, level, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("cannot start compressing");
    entry_level_ = level;
  }
}

void ZipStreamWriter::begin_stored_entry(std::string name, const ZipStoredEntry& stored,
                                         const ZipEntryInfo& info) {
  // Checked here because the local header written next holds these values in 32-bit fields.
  if (stored.size > ZIP32_LIMIT || stored.compressed_size > ZIP32_LIMIT) _too_large();
  Entry e;
  e.name = std::move(name);
  e.flags = UTF8_NAMES;
  e.method = stored.method;
  e.crc = stored.crc;
  e.size = stored.size;
  e.stored = true;
  e.stored_compressed = stored.compressed_size;
  _begin(std::move(e), info);
}

void ZipStreamWriter::_begin(Entry e, const ZipEntryInfo& info) {
  if (open_) throw std::logic_error("zip entry still open");
  if (e.name.size() > 0xFFFF) throw std::runtime_error("zip entry name too long");
  // The local header starts here; the central directory points back to this offset.
  e.offset = offset_;
  e.dos_time = DOS_TIME;
  e.dos_date = DOS_DATE;
  if (info.mtime) _dos_stamp(*info.mtime, e.dos_time, e.dos_date);
  // High byte: the system whose attributes external_attributes holds; low byte: version 20.
  e.made_by = uint16_t((info.host_system << 8) | VERSION);
  e.external_attributes = info.external_attributes;
  std::string h;
  _u32(h, 0x04034b50);
  _u16(h, VERSION);
  _u16(h, e.flags);
  _u16(h, e.method);
  _u16(h, e.dos_time);
  _u16(h, e.dos_date);
  // CRC and sizes: here for a copied entry, in the data descriptor for the others.
  _u32(h, e.stored ? e.crc : 0);
  _u32(h, e.stored ? e.stored_compressed : 0);
  _u32(h, e.stored ? e.size : 0);
  _u16(h, uint32_t(e.name.size()));
  _u16(h, 0);
  h += e.name;
  entries_.push_back(std::move(e));
  _out(h);
  open_ = true;
}

void ZipStreamWriter::write(std::string_view data) {
  // Pieces small enough for zlib's unsigned int counts.
  constexpr size_t PIECE = size_t{1} << 30;
  Entry& e = entries_.back();
  if (e.stored) {
    e.compressed += data.size();
    // Copied bytes cannot be recompressed, so they must match the recorded compressed size
    // exactly; end_entry checks the short side.
    if (e.compressed > e.stored_compressed)
      throw std::runtime_error("zip entry " + e.name + " longer than recorded");
    _out(data);
    return;
  }
  while (!data.empty()) {
    std::string_view piece = data.substr(0, PIECE);
    data.remove_prefix(piece.size());
    // CRC and size cover the uncompressed bytes; the compressed count grows in _deflate.
    e.crc =
        uint32_t(crc32(e.crc, reinterpret_cast<const Bytef*>(piece.data()), uInt(piece.size())));
    e.size += piece.size();
    _deflate(piece, Z_NO_FLUSH);
  }
}

void ZipStreamWriter::end_entry() {
  const Entry& e = entries_.back();
  if (e.stored) {
    if (e.compressed != e.stored_compressed)
      throw std::runtime_error("zip entry " + e.name + " shorter than recorded");
    open_ = false;
    return;
  }
  _deflate({}, Z_FINISH);
  open_ = false;
  // open_ is already false, so a throw here leaves no entry open.
  if (e.size > ZIP32_LIMIT || e.compressed > ZIP32_LIMIT) _too_large();
  std::string d;
  _u32(d, 0x08074b50);
  _u32(d, e.crc);
  _u32(d, e.compressed);
  _u32(d, e.size);
  _out(d);
}

void ZipStreamWriter::add_entry(std::string name, std::string_view data, const ZipEntryInfo& info) {
  begin_entry(std::move(name), info);
  write(data);
  end_entry();
}

void ZipStreamWriter::commit() {
  finish();
  file_.commit();
}

void ZipStreamWriter::finish() {
  // Once finished, a later finish or commit adds nothing.
  if (finished_) return;
  if (open_) throw std::logic_error("zip entry still open");
  const uint64_t start = offset_;
  std::string cd;
  for (const Entry& e : entries_) {
    if (e.offset > ZIP32_LIMIT) _too_large();
    _u32(cd, 0x02014b50);
    _u16(cd, e.made_by);  // the version and whose attributes (MS-DOS unless the entry says)
    _u16(cd, VERSION);
    _u16(cd, e.flags);
    _u16(cd, e.method);
    _u16(cd, e.dos_time);
    _u16(cd, e.dos_date);
    _u32(cd, e.crc);
    _u32(cd, e.compressed);
    _u32(cd, e.size);
    _u16(cd, uint32_t(e.name.size()));
    _u16(cd, 0);  // extra field
    _u16(cd, 0);  // comment
    _u16(cd, 0);  // disk
    _u16(cd, 0);  // internal attributes
    _u32(cd, e.external_attributes);
    _u32(cd, e.offset);
    cd += e.name;
  }
  // The end record holds counts in 16 bits and sizes and offsets in 32.
  if (entries_.size() > 0xFFFF || start > ZIP32_LIMIT || cd.size() > ZIP32_LIMIT) _too_large();
  std::string end;
  _u32(end, 0x06054b50);
  _u16(end, 0);
  _u16(end, 0);
  _u16(end, uint32_t(entries_.size()));
  _u16(end, uint32_t(entries_.size()));
  _u32(end, cd.size());
  _u32(end, start);
  _u16(end, 0);
  _out(cd);
  _out(end);
  _flush_out();
  file_.sync();
  finished_ = true;
}

void ZipStreamWriter::_deflate(std::string_view data, int flush) {
  z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z_.avail_in = uInt(data.size());
  Entry& e = entries_.back();
  for (;;) {
    z_.next_out = chunk_.data();
    z_.avail_out = uInt(chunk_.size());
    int rc = deflate(&z_, flush);
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("compression failed");
    size_t n = chunk_.size() - z_.avail_out;
    e.compressed += n;
    _out(std::string_view(reinterpret_cast<const char*>(chunk_.data()), n));
    // With Z_FINISH, loops until zlib reports the stream ended. Otherwise it loops until all input
    // is taken and the last call left room in the chunk, meaning no output is pending.
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) break;
  }
}

void ZipStreamWriter::_out(std::string_view data) {
  out_ += data;
  // offset_ grows on append, not on flush, so entry offsets stay exact.
  offset_ += data.size();
  if (out_.size() >= OUT_BLOCK) _flush_out();
}

void ZipStreamWriter::_flush_out() {
  file_.write(out_);
  out_.clear();
}

}  // namespace vorn
