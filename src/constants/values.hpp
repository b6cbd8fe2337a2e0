// The master codebook: for every dataset and column the allowed codes with their labels, the
// accepted numeric ranges, and the academic years in which the dataset or column exists; and the
// filter that cuts it down to one academic year.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/types.hpp"

namespace vorn {

// The academic years the codebook and the Instructions layouts are made for, oldest first. Any
// other year text is still taken: it gets the columns every year collects (the codebook of the
// newest year) and the Instructions layout of the years before the newest.
inline constexpr std::array<std::string_view, 7> KNOWN_ACADEMIC_YEARS = {
    "2019-20", "2020-21", "2021-22", "2022-23", "2023-24", "2024-25", "2025-26"};

// True when `year` is one of KNOWN_ACADEMIC_YEARS.
bool is_known_academic_year(std::string_view year);

// One column of the master codebook. An empty year list means every year.
struct MasterColumn {
  std::vector<std::string> years;
  ValueSet values;
};

// One dataset of the master codebook. An empty year list means every year.
struct MasterDataset {
  std::vector<std::string> years;
  OrderedMap<std::string, MasterColumn> columns;
};

using MasterCodebook = OrderedMap<std::string, MasterDataset>;

// The master codebook, datasets and columns in reporting order.
const MasterCodebook& master();

// The codebook of one academic year: datasets and columns whose year lists are empty or hold
// `current_year` exactly, in master order.
Codebook codebook(std::string_view current_year, const MasterCodebook& master_codebook = master());

}  // namespace vorn
