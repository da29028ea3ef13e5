/*
 * Checks that routeLabel maps each path to a fixed label: the ranking's addresses by name, its
 * short forms as "redirect", any other name under the root as "other", paths outside the root as
 * "site", and an empty path as "unread".
 */
#include "ranking/metrics.h"

#include <gtest/gtest.h>

namespace pakupaku::ranking {
namespace {

TEST(MetricsLabels, APathNamesOneOfAFewRoutes) {
  const struct {
    const char* path;
    const char* route;
  } cases[] = {
      {"/~hakoniwa/games/12", "game"},
      {"/~hakoniwa/games/", "game"},
      {"/~hakoniwa/entries", "entries"},
      {"/~hakoniwa/entries/7.json", "entry_json"},
      {"/~hakoniwa/entries.json", "entries_json"},
      {"/~hakoniwa/extra/", "extra"},
      {"/~hakoniwa/extra", "redirect"},
      {"/~hakoniwa", "redirect"},
      {"/~hakoniwa/", "redirect"},
      {"/~hakoniwa/index.html", "other"},
      {"/~hakoniwa/\x01\xff", "other"},
      {"/~hakoniwax", "site"},
      {"/healthz/", "site"},
      {"/index.html", "site"},
      {"", "unread"},
  };
  // The path is printed with a failure, so a mismatch names its case.
  for (const auto& item : cases) {
    EXPECT_EQ(routeLabel(item.path), item.route) << item.path;
  }
}

}  // namespace
}  // namespace pakupaku::ranking
