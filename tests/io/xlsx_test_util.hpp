// Fixture helpers for the workbook reader tests: temporary files and hand-built zip packages.
#pragma once

#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vorn::testing {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The per-process temporary folder of the fixtures, removed when the tests end.
struct FixtureDir {
  // The process id in the name keeps test processes that run at once from sharing, or deleting,
  // each other's folder.
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vorn_xlsx_" + std::to_string(::getpid()));
  ~FixtureDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during static destruction.
    std::filesystem::remove_all(path, ec);
  }
};
// Being inline, one folder object serves every translation unit that includes this header and is
// destroyed at program exit.
inline FixtureDir fixture_dir;

// A path in the fixture folder, unique per call.
inline std::string temp_path(const std::string& stem) {
  // The atomic counter keeps names unique across threads; the first call with "zip_stream" gives
  // zip_stream_0.xlsx.
  static std::atomic<int> n{0};
  const auto& dir = fixture_dir.path;
  // Created on each call; create_directories does nothing when the folder already exists.
  std::filesystem::create_directories(dir);
  // Every name ends in .xlsx whatever the caller stores in it.
  return (dir / (stem + "_" + std::to_string(n++) + ".xlsx")).string();
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  // The temporary stream is flushed and closed at the end of the statement; a failure to write is
  // not reported.
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes a zip holding the given entries, deflated.
inline void write_zip(const std::string& path, const Entries& entries) {
  int err = 0;
  // ZIP_TRUNCATE replaces any archive already at the path.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("cannot create zip");
  for (const auto& [name, data] : entries) {
    // With freep 0 libzip does not take the buffer, so it reads `data` from `entries` when
    // zip_close writes; the entries must stay alive until then.
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    // ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry instead of failing.
    zip_int64_t i = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
    if (i < 0) throw std::runtime_error("cannot add zip entry");
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9);
  }
  // Entries are compressed and the file is written only here, so most failures surface at this
  // call.
  if (zip_close(z) != 0) throw std::runtime_error("cannot write zip");
}

inline const char* MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const char* REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A package with the named sheets (name, sheet XML body inside <sheetData>), optional shared
// strings, relationship targets written relative ("worksheets/sheetN.xml") or absolute.
inline Entries package(const std::vector<std::pair<std::string, std::string>>& sheets,
                       const std::string& shared_strings = "", bool absolute_targets = false) {
  // Sheet names go into the attributes as given, with no escaping.
  std::string wb = std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + MAIN_NS +
                   "\" xmlns:r=\"" + REL_NS + "\"><sheets>";
  std::string rels =
      "<?xml version=\"1.0\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  Entries e;
  for (size_t i = 0; i < sheets.size(); ++i) {
    // Numbering starts at 1: the second sheet gets sheetId 2, r:id rId2 and part
    // xl/worksheets/sheet2.xml, targeted as worksheets/sheet2.xml or, with absolute targets,
    // /xl/worksheets/sheet2.xml.
    std::string n = std::to_string(i + 1);
    wb += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + REL_NS + "/worksheet\" Target=\"" +
            (absolute_targets ? "/xl/" : "") + "worksheets/sheet" + n + ".xml\"/>";
    e.emplace_back("xl/worksheets/sheet" + n + ".xml",
                   std::string("<worksheet xmlns=\"") + MAIN_NS + "\"><sheetData>" +
                       sheets[i].second + "</sheetData></worksheet>");
  }
  // An empty shared_strings writes neither the part nor its relationship.
  if (!shared_strings.empty()) {
    rels += std::string("<Relationship Id=\"rIdS\" Type=\"") + REL_NS +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    e.emplace_back("xl/sharedStrings.xml",
                   std::string("<sst xmlns=\"") + MAIN_NS + "\">" + shared_strings + "</sst>");
  }
  // Entry order is the sheets, then shared strings, then the workbook and its relationships.
  e.emplace_back("xl/workbook.xml", wb + "</sheets></workbook>");
  e.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
  return e;
}

}  // namespace vorn::testing
