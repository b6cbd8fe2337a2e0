// Turning a fuzzer's bytes into a workbook file on disk, shared by the workbook fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::fuzz {

// The marker that starts an entry of an unpacked workbook: "==> name\n" then the entry's bytes.
inline constexpr std::string_view ENTRY_MARKER = "==> ";

// The entries of an unpacked workbook text, in order. Bytes before the first marker are ignored.
std::vector<std::pair<std::string, std::string>> split_entries(std::string_view text);

// Writes the input as a workbook file and returns its path (one file per process, rewritten by
// every call). Bytes that begin like a zip archive are written as they are, so the zip layer is
// fuzzed; any other bytes are read as an unpacked workbook and packed into a valid zip with
// stored entries, so mutations reach the XML parsers instead of failing a checksum.
const std::string& write_workbook(const uint8_t* data, size_t size);

// A private scratch folder of this process, removed when the process ends.
const std::string& scratch_folder();

// Silences the run's log lines on standard error (the fuzzer's own report is unaffected).
void silence_log();

}  // namespace vorn::fuzz
