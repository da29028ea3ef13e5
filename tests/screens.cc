/*
 * Reads the screens file into a map from screen name to Screen once, on the first lookup, putting
 * the game's text words in for each {kName}, and renders a screen's parts in the two layouts the
 * tests compare.
 */
#include "screens.h"

#include <fstream>
#include <map>
#include <stdexcept>

#include "game/texts_listed.h"

namespace pakupaku::support {
namespace {

const std::string kLineEnd = "\r\n";

// The line with each `{kName}` replaced by the words of the game's text of
// that name.
std::string expandTexts(const std::string& line) {
  std::string expanded;
  std::size_t at = 0;
  // For "a {kX} b": the name is "kX", the text's words go after "a ", and scanning resumes at "
  // b", which the final append copies.
  for (std::size_t open; (open = line.find("{k", at)) != std::string::npos;) {
    std::size_t close = line.find('}', open);
    // A brace never closed leaves the rest of the line as it is.
    if (close == std::string::npos) break;
    std::string_view name(line.data() + open + 1, close - open - 1);
    const texts::ListedText* found = nullptr;
    for (const texts::ListedText& text : texts::kListedTexts) {
      // No break: when two texts share a name, the last listed wins.
      if (text.name == name) found = &text;
    }
    if (found == nullptr) throw std::runtime_error("screens: no text " + std::string(name));
    expanded.append(line, at, open - at).append(found->words);
    at = close + 1;
  }
  return expanded.append(line, at);
}

std::map<std::string, Screen, std::less<>> readScreens() {
  const std::string path = std::string(PAKUPAKU_TEST_GAMES) + "/screens.txt";
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read the screens " + path);
  std::map<std::string, Screen, std::less<>> screens;
  Screen* current = nullptr;
  std::string line;
  while (std::getline(file, line)) {
    if (line.starts_with("#")) continue;
    if (line.starts_with("== ")) {
      // A repeated "== name" reopens that screen and starts a new part in it.
      current = &screens[line.substr(3)];
      current->parts.emplace_back();
    } else if (current == nullptr) {
      throw std::runtime_error(path + ": a line before the first screen's name");
    } else if (line.starts_with("> ")) {
      current->answers.push_back(line.substr(2));
      current->parts.emplace_back();
    } else {
      // Every other line, blank ones included, belongs to the current part.
      current->parts.back().push_back(expandTexts(line));
    }
  }
  return screens;
}

}  // namespace

const Screen& screen(std::string_view name) {
  // Read once per process; if reading throws, the static stays unset and the next call reads
  // again.
  static const std::map<std::string, Screen, std::less<>> screens = readScreens();
  auto found = screens.find(name);
  if (found == screens.end()) throw std::runtime_error("no screen " + std::string(name));
  return found->second;
}

std::string redirectedLines(const Screen& screen, std::size_t from, std::size_t to) {
  std::string bytes;
  // The default `to` runs to the last part; parts past the end are skipped.
  for (std::size_t k = from; k < to && k < screen.parts.size(); ++k) {
    for (const std::string& line : screen.parts[k]) bytes += kLineEnd + line;
  }
  return bytes;
}

std::string interactivePart(const Screen& screen, std::size_t k) {
  std::string bytes;
  // at() throws for a part number the screen lacks.
  for (const std::string& line : screen.parts.at(k)) bytes += line + kLineEnd;
  return bytes;
}

}  // namespace pakupaku::support
