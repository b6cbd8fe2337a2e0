#include "io/zip/zip_stream.hpp"

#include <stdexcept>

namespace vorn {
namespace {

constexpr size_t OUT_BLOCK = size_t{1} << 20;
constexpr size_t CHUNK = size_t{256} << 10;
constexpr uint64_t ZIP32_LIMIT = 0xFFFFFFFFu;
// DOS date and time of every entry: 1980-01-01 00:00, so that equal content gives equal files.
constexpr uint16_t DOS_TIME = 0;
constexpr uint16_t DOS_DATE = (0 << 9) | (1 << 5) | 1;
// General purpose flags: sizes and CRC follow the data (bit 3), names are UTF-8 (bit 11).
constexpr uint16_t FLAGS = (1u << 3) | (1u << 11);
constexpr uint16_t DEFLATED = 8;
constexpr uint16_t VERSION = 20;

void _u16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void _u32(std::string& s, uint64_t v) {
  _u16(s, uint32_t(v & 0xFFFF));
  _u16(s, uint32_t((v >> 16) & 0xFFFF));
}

[[noreturn]] void _too_large() {
  throw std::runtime_error("the workbook is too large for the zip format");
}

}  // namespace

ZipStreamWriter::ZipStreamWriter(const std::string& final_path, int level)
    : file_(final_path), chunk_(CHUNK) {
  if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("cannot start compressing");
  z_ready_ = true;
  out_.reserve(OUT_BLOCK + CHUNK);
}

ZipStreamWriter::~ZipStreamWriter() {
  if (z_ready_) deflateEnd(&z_);
}

void ZipStreamWriter::begin_entry(std::string name) {
  if (open_) throw std::logic_error("zip entry still open");
  if (name.size() > 0xFFFF) throw std::runtime_error("zip entry name too long");
  Entry e;
  e.name = std::move(name);
  e.offset = offset_;
  std::string h;
  _u32(h, 0x04034b50);
  _u16(h, VERSION);
  _u16(h, FLAGS);
  _u16(h, DEFLATED);
  _u16(h, DOS_TIME);
  _u16(h, DOS_DATE);
  _u32(h, 0);  // CRC, sizes: in the data descriptor
  _u32(h, 0);
  _u32(h, 0);
  _u16(h, uint32_t(e.name.size()));
  _u16(h, 0);
  h += e.name;
  entries_.push_back(std::move(e));
  _out(h);
  deflateReset(&z_);
  open_ = true;
}

void ZipStreamWriter::write(std::string_view data) {
  // Pieces small enough for zlib's unsigned int counts.
  constexpr size_t PIECE = size_t{1} << 30;
  Entry& e = entries_.back();
  while (!data.empty()) {
    std::string_view piece = data.substr(0, PIECE);
    data.remove_prefix(piece.size());
    e.crc =
        uint32_t(crc32(e.crc, reinterpret_cast<const Bytef*>(piece.data()), uInt(piece.size())));
    e.size += piece.size();
    _deflate(piece, Z_NO_FLUSH);
  }
}

void ZipStreamWriter::end_entry() {
  _deflate({}, Z_FINISH);
  open_ = false;
  const Entry& e = entries_.back();
  if (e.size > ZIP32_LIMIT || e.compressed > ZIP32_LIMIT) _too_large();
  std::string d;
  _u32(d, 0x08074b50);
  _u32(d, e.crc);
  _u32(d, e.compressed);
  _u32(d, e.size);
  _out(d);
}

void ZipStreamWriter::add_entry(std::string name, std::string_view data) {
  begin_entry(std::move(name));
  write(data);
  end_entry();
}

void ZipStreamWriter::commit() {
  finish();
  file_.commit();
}

void ZipStreamWriter::finish() {
  if (finished_) return;
  if (open_) throw std::logic_error("zip entry still open");
  const uint64_t start = offset_;
  std::string cd;
  for (const Entry& e : entries_) {
    if (e.offset > ZIP32_LIMIT) _too_large();
    _u32(cd, 0x02014b50);
    _u16(cd, VERSION);  // made by: MS-DOS attributes
    _u16(cd, VERSION);
    _u16(cd, FLAGS);
    _u16(cd, DEFLATED);
    _u16(cd, DOS_TIME);
    _u16(cd, DOS_DATE);
    _u32(cd, e.crc);
    _u32(cd, e.compressed);
    _u32(cd, e.size);
    _u16(cd, uint32_t(e.name.size()));
    _u16(cd, 0);  // extra field
    _u16(cd, 0);  // comment
    _u16(cd, 0);  // disk
    _u16(cd, 0);  // internal attributes
    _u32(cd, 0);  // external attributes
    _u32(cd, e.offset);
    cd += e.name;
  }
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
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) break;
  }
}

void ZipStreamWriter::_out(std::string_view data) {
  out_ += data;
  offset_ += data.size();
  if (out_.size() >= OUT_BLOCK) _flush_out();
}

void ZipStreamWriter::_flush_out() {
  file_.write(out_);
  out_.clear();
}

}  // namespace vorn
