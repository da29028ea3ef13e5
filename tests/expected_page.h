// The high-score page the game must write, line by line, built from the
// page's texts and the layout of its lines: for the tests of the page's
// writer, of the score check that reads it, and of whole games.
#pragma once

#include <cstdint>
#include <string>

namespace pakupaku::support {

// How the page ends: the clearing form; the final form; the final form from
// a best of 1000 on, with its congratulation block.
enum class PageEnd : std::uint8_t { clearing, final, congratulating };

struct ExpectedPage {
  std::string best;      // the best as its 11 columns show it
  std::string password;  // as the page shows it, trailing blanks included
  std::int32_t year = 1, month = 1, week = 1;
  PageEnd end = PageEnd::clearing;
};

// Every byte of the page: each line a blank, its text and CR LF.
std::string expectedPage(const ExpectedPage& page);

}  // namespace pakupaku::support
