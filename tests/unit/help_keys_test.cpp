// The README's keys tables against the help screens: every key a help
// screen names is in its screen's table with the same character key, and
// every row of a table is named on its help screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "screens/screens.h"

namespace {

struct Row {
    std::vector<std::string> keys, alternates;
};

std::vector<std::string> splitList(const std::string& cell) {
    std::vector<std::string> out;
    std::stringstream in(cell);
    std::string item;
    while (std::getline(in, item, ',')) {
        item = std::regex_replace(item, std::regex("^\\s+|\\s+$|`"), "");
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

// The table that follows the first line starting with `heading`.
std::vector<Row> readmeTable(const std::string& heading) {
    std::ifstream in(std::filesystem::path(VELK_SOURCE_DIR) / "README.md");
    std::string line;
    while (std::getline(in, line) && line.rfind(heading, 0) != 0) {
    }
    std::vector<Row> rows;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.rfind("|", 0) != 0) {
            if (inTable) break;
            continue;
        }
        inTable = true;
        std::vector<std::string> cells;
        std::stringstream cellsIn(line.substr(1));
        std::string cell;
        while (std::getline(cellsIn, cell, '|'))
            cells.push_back(cell);
        if (cells.size() < 3 || cells[0].find("Key") != std::string::npos ||
            cells[0].find("---") != std::string::npos)
            continue;
        rows.push_back({splitList(cells[0]), splitList(cells[1])});
    }
    return rows;
}

// The key a help line names, spelt as the README spells keys.
std::string helpKey(const std::string& text) {
    std::string key =
        text.substr(0, text.find('-', 1) == text.find("- ") ? text.find("- ") : text.find(" - "));
    key = std::regex_replace(key, std::regex("\\s+$"), "");
    key = std::regex_replace(key, std::regex("\\s+"), " ");
    key = std::regex_replace(key, std::regex("^S-"), "Shift-");
    return std::regex_replace(key, std::regex("^ALT-"), "Alt-");
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

struct Screen {
    const char* heading;
    HelpScreen help;
};

void PrintTo(const Screen& s, std::ostream* os) {
    *os << s.heading;
}

class KeysTable : public ::testing::TestWithParam<Screen> {};

TEST_P(KeysTable, MatchesTheHelpScreen) {
    std::vector<Row> table = readmeTable(GetParam().heading);
    ASSERT_FALSE(table.empty()) << "no table after " << GetParam().heading;
    std::vector<bool> named(table.size());
    for (const HelpLine& line : helpLines(GetParam().help)) {
        std::string key = splitList(helpKey(line.text)).front();
        auto row = std::find_if(table.begin(), table.end(),
                                [&](const Row& r) { return contains(r.keys, key); });
        ASSERT_NE(row, table.end()) << key << " (\"" << line.text << "\") is not in the table";
        named[static_cast<size_t>(row - table.begin())] = true;
        if (*line.alternate) {
            EXPECT_TRUE(contains(row->alternates, line.alternate))
                << key << ": the help says \"or " << line.alternate << "\"";
        }
    }
    for (size_t i = 0; i < table.size(); ++i) {
        // The movement keys are the list's on every screen.
        if (contains(table[i].keys, "Up")) continue;
        EXPECT_TRUE(named[i]) << table[i].keys[0] << " is on no line of the help screen";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readme, KeysTable,
    ::testing::Values(Screen{"Headers screen", HelpScreen::headers},
                      Screen{"Article viewer", HelpScreen::viewer},
                      Screen{"Subscriptions screen", HelpScreen::subscriptions}),
    [](const auto& info) { return std::string(info.param.heading).substr(0, 5); });

TEST(HelpKey, TakesTheKeyAsTheReadmeSpellsIt) {
    EXPECT_EQ(helpKey("S-F10 - Sort by subject line."), "Shift-F10");
    EXPECT_EQ(helpKey("ALT-S - Search for a pattern."), "Alt-S");
    EXPECT_EQ(helpKey("F10- Cancel news. Will only work if it is YOUR news."), "F10");
    EXPECT_EQ(helpKey("Shift-F1 - Unrot13."), "Shift-F1");
    EXPECT_EQ(helpKey("Mouse right click - page down."), "Mouse right click");
    EXPECT_EQ(helpKey("Mouse left  click - page up."), "Mouse left click");
}

} // namespace
