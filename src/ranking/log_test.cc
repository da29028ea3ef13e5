/*
 * Checks each kind of log line's wording, that the client's address appears only when asked for,
 * and that control bytes and backslashes a client sent are escaped so they cannot start a line.
 * Kept collects every line written into a vector, with no queue between, so each line can be
 * checked as soon as it is logged.
 */
#include "ranking/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pakupaku::ranking {
namespace {

// `lines` is declared before `log`, so it is built before the sink that appends to it and outlives
// it.
struct Kept {
  std::vector<std::string> lines;
  Log log;
  explicit Kept(bool addresses)
      : log([this](std::string_view line) { lines.emplace_back(line); }, addresses) {}
};

TEST(RankingLog, EachKindOfLineReadsAsItShould) {
  Kept kept(false);
  kept.log.access({"203.0.113.9", "GET", "/~hakoniwa/index.htm", 200, 5120, 3, {}, {}, {}});
  // Status 0 is written as "-", and the `ended` text follows in parentheses.
  kept.log.access({"203.0.113.9", "POST", "/~hakoniwa/entries", 0, 0, 5004, "timed out", {}, {}});
  kept.log.refused(422, "the name is empty");
  kept.log.storeFailure("disk I/O error");
  kept.log.fault("bad_alloc");
  EXPECT_EQ(kept.lines, (std::vector<std::string>{
                            "GET /~hakoniwa/index.htm 200 5120 bytes 3 ms\n",
                            "POST /~hakoniwa/entries - 0 bytes 5004 ms (timed out)\n",
                            "refused (422): the name is empty\n",
                            "store failure: disk I/O error\n",
                            "failure: bad_alloc\n",
                        }));
}

TEST(RankingLog, TheAddressIsWrittenOnlyWhenAsked) {
  Kept kept(true);
  kept.log.access({"2001:db8::1", "GET", "/", 404, 10, 0, {}, {}, {}});
  EXPECT_EQ(kept.lines.at(0), "2001:db8::1 GET / 404 10 bytes 0 ms\n");
}

TEST(RankingLog, WhatAClientSentCannotMakeALineOfItsOwn) {
  Kept kept(false);
  // CR and LF become \x0d\x0a, so the forged request stays inside this one line.
  kept.log.access({{}, "GET", "/a\r\nGET /forged 200", 404, 0, 0, {}, {}, {}});
  kept.log.refused(422, "the name \"x\nstore failure: y\" has \x1b[31m and \\");
  EXPECT_EQ(kept.lines, (std::vector<std::string>{
                            "GET /a\\x0d\\x0aGET /forged 200 404 0 bytes 0 ms\n",
                            "refused (422): the name \"x\\x0astore failure: y\" has \\x1b[31m "
                            "and \\x5c\n",
                        }));
  // The text is cut to 4 bytes, and "..." marks the cut.
  EXPECT_EQ(escapeForLog(std::string(10, 'a'), 4), "aaaa...");
}

}  // namespace
}  // namespace pakupaku::ranking
