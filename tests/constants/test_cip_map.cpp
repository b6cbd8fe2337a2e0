/*
 * Checks the CIP code table that cip_map returns and the detail::cip_group lookup. The first test
 * walks the whole map once. It checks that every key is five characters with a dot at index 2,
 * confirms that each group forms one contiguous run in a fixed order, and counts the codes per
 * group. The second test looks up sample codes through both the map's at and the pointer-returning
 * cip_group. It also confirms that near misses are absent from both.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "constants/cip_map.hpp"

namespace vorn {
namespace {

TEST(CipMap, HoldsEveryCodeOnceInGroupOrder) {
  const auto& map = cip_map();
  // 413 is the sum of the per-group counts checked below: 1 + 82 + 112 + 22 + 2 + 15 + 33 + 5 + 13
  // + 18 + 110.
  EXPECT_EQ(map.size(), 413u);
  std::vector<std::string> groups;
  std::map<std::string, int> counts;
  for (const auto& [code, group] : map) {
    // ASSERT ends the test before code[2] is read on a key shorter than three characters.
    ASSERT_EQ(code.size(), 5u) << code;
    EXPECT_EQ(code[2], '.') << code;
    // A group is pushed only when it differs from the previous one. A group that came back after
    // another would therefore appear twice in groups and fail the comparison below.
    if (groups.empty() || groups.back() != group) groups.push_back(group);
    ++counts[group];
  }
  EXPECT_EQ(groups,
            (std::vector<std::string>{"Not provided", "Agriculture-Consumer Services-Trades",
                                      "Arts and Humanities", "Business",
                                      "Economics and Political Science", "Education", "Health",
                                      "Law", "Other Social Sciences", "Public Service", "STEM"}));
  EXPECT_EQ(counts, (std::map<std::string, int>{{"Not provided", 1},
                                                {"Agriculture-Consumer Services-Trades", 82},
                                                {"Arts and Humanities", 112},
                                                {"Business", 22},
                                                {"Economics and Political Science", 2},
                                                {"Education", 15},
                                                {"Health", 33},
                                                {"Law", 5},
                                                {"Other Social Sciences", 13},
                                                {"Public Service", 18},
                                                {"STEM", 110}}));
}

TEST(CipMap, LooksUpCodesByExactText) {
  struct Case {
    const char* code;
    const char* group;
  } cases[] = {{"13.10", "Education"},
               {"45.06", "Economics and Political Science"},
               {"45.10", "Economics and Political Science"},
               {"45.15", "Other Social Sciences"},
               {"51.24", "Agriculture-Consumer Services-Trades"},
               {"51.39", "Health"},
               {"50.11", "Arts and Humanities"},
               {"40.11", "STEM"},
               {"43.04", "Public Service"},
               {"47.07", "Agriculture-Consumer Services-Trades"},
               {"22.99", "Law"},
               {"99.99", "Not provided"}};
  for (const auto& c : cases) {
    EXPECT_EQ(cip_map().at(c.code), c.group) << c.code;
    // cip_group returns a pointer that is null for an absent code. ASSERT stops the test before
    // the next line dereferences it.
    ASSERT_NE(detail::cip_group(c.code), nullptr) << c.code;
    EXPECT_EQ(*detail::cip_group(c.code), c.group) << c.code;
  }
  // Lookups match exact text only. "13.1" is not "13.10", and a trailing space or missing dot also
  // misses. "13.00", "28.01" and "99.00" are well-formed codes that are not in the table.
  for (const char* no : {"13.00", "28.01", "99.00", "13.1", "13.01 ", "1301"}) {
    EXPECT_FALSE(cip_map().contains(no)) << no;
    EXPECT_EQ(detail::cip_group(no), nullptr) << no;
  }
}

}  // namespace
}  // namespace vorn
