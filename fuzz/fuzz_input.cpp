/*
 * Turns a fuzzer's bytes into a workbook file at one fixed path inside a per-process scratch
 * folder. Input that starts with PK is written byte for byte. Any other input is read as text,
 * split at ENTRY_MARKER lines into named entries and packed into a zip. The folder is created on
 * first use and removed with its contents when static objects are destroyed, and silence_log makes
 * every later write to std::cerr fail.
 */
#include "fuzz_input.hpp"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace vorn::fuzz {
namespace {

namespace fs = std::filesystem;

// TMPDIR is used unless it is unset or empty, in which case /tmp is used; if mkdtemp fails there
// is no folder to work in, so the process aborts.
struct Scratch {
  std::string folder;
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vorn_fuzz_XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    folder = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

// A zip signature begins with PK, so such input is taken to be an archive already.
bool _looks_like_zip(const uint8_t* data, size_t size) {
  return size >= 2 && data[0] == 'P' && data[1] == 'K';
}

void _write_raw(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

void _write_packed(const std::string& path, std::string_view text) {
  std::error_code ec;
  fs::remove(path, ec);
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) std::abort();
  // The sources must stay alive until zip_close, which reads them.
  std::vector<std::pair<std::string, std::string>> entries = split_entries(text);
  for (auto& [name, content] : entries) {
    zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
    if (!src) std::abort();
    zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      // An empty or repeated name cannot be added; the entry is left out.
      zip_source_free(src);
      continue;
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
  }
  if (zip_close(z) != 0) {
    zip_discard(z);
    // Nothing was added: an archive with no entries is written by libzip as no file at all.
    std::ofstream(path, std::ios::binary | std::ios::trunc);
  }
}

}  // namespace

// Text before the first marker is dropped, and after that a marker counts only at the start of a
// line, with the newline before it left out of the previous body. With marker M, the text
// M+"a\nxy\n"+M+"b\nz" gives (a, xy) and (b, z). A name with no newline after it ends the split.
std::vector<std::pair<std::string, std::string>> split_entries(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> entries;
  size_t pos = text.find(ENTRY_MARKER);
  while (pos != std::string_view::npos) {
    size_t name_start = pos + ENTRY_MARKER.size();
    size_t name_end = text.find('\n', name_start);
    if (name_end == std::string_view::npos) break;
    std::string name(text.substr(name_start, name_end - name_start));
    size_t body_start = name_end + 1;
    size_t next = text.find(std::string("\n").append(ENTRY_MARKER), body_start);
    size_t body_end = next == std::string_view::npos ? text.size() : next;
    entries.emplace_back(std::move(name),
                         std::string(text.substr(body_start, body_end - body_start)));
    // Steps past that newline so that the next round finds the marker at pos.
    pos = next == std::string_view::npos ? next : next + 1;
  }
  return entries;
}

const std::string& scratch_folder() {
  static Scratch scratch;
  return scratch.folder;
}

const std::string& write_workbook(const uint8_t* data, size_t size) {
  // There is one path per process, so each call overwrites the same file.
  static const std::string path = scratch_folder() + "/input.xlsx";
  if (_looks_like_zip(data, size))
    _write_raw(path, data, size);
  else
    _write_packed(path, std::string_view(reinterpret_cast<const char*>(data), size));
  return path;
}

void silence_log() {
  std::cerr.setstate(std::ios::badbit);
}

}  // namespace vorn::fuzz
