// Input scripts shared by the whole-program tests.
#pragma once

namespace pakupaku::testing {

// Every week of this script keeps all four populations at 0 or more, and the
// last one brings animal C to 211 at turn 19: 1851, 203, 49, 211, as worked
// out from the model's rules week by week.
inline constexpr char kWinningScript[] =
    "1\n250\n1\n250\n1\n250\n2\n150\n3\n100\n2\n150\n4\n20\n2\n150\n4\n20\n"
    "3\n100\n2\n150\n3\n100\n4\n20\n3\n100\n3\n100\n3\n100\n3\n100\n4\n20\n";

}  // namespace pakupaku::testing
