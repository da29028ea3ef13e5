// Input scripts shared by the whole-program tests.
#pragma once

namespace pakupaku::testing {

// Every week of this script keeps all four populations at 0 or more, and the
// last one brings animal C to 211 at turn 19: 1851, 203, 49, 211, as worked
// out from the model's rules week by week.
inline constexpr char kWinningScript[] =
    "1\n250\n1\n250\n1\n250\n2\n150\n3\n100\n2\n150\n4\n20\n2\n150\n4\n20\n"
    "3\n100\n2\n150\n3\n100\n4\n20\n3\n100\n3\n100\n3\n100\n3\n100\n4\n20\n";

// A clearing with a lower score: at turn 30 the week is 17696, 439, 708, 204,
// whose score is 12, as worked out beside the test that plays on after it.
inline constexpr char kLowerWinningScript[] =
    "1\n250\n1\n250\n1\n250\n2\n150\n3\n100\n1\n250\n1\n250\n2\n150\n2\n150\n"
    "2\n150\n4\n20\n2\n150\n3\n100\n2\n150\n2\n150\n3\n100\n2\n150\n3\n100\n"
    "2\n150\n3\n100\n2\n150\n3\n100\n3\n100\n3\n100\n3\n100\n3\n100\n3\n100\n"
    "3\n100\n3\n100\n";

}  // namespace pakupaku::testing
