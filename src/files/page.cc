/*
 * Writes the high-score page through the page channel as a fixed series of records. These are the
 * heading lines, a free-form score line, a formatted date line, a free-form password line, and
 * then the link lines, whose ending depends on the form. The channel is opened at the start and
 * closed at the end, so each call writes the whole page afresh.
 */
#include "files/page.h"

#include "files/channel.h"
#include "textio/io.h"
#include "textio/record.h"

#ifndef PAKUPAKU_WEB_HOST
#error "PAKUPAKU_WEB_HOST names the host of the author's site; the build sets it"
#endif

namespace pakupaku {
namespace {

// The two addresses on the author's site, the host fixed when the game is built.
#define PAKUPAKU_HOME_ADDRESS "http://" PAKUPAKU_WEB_HOST "/~hakoniwa/index.htm"
// The link texts below are built by joining string literals with the build-time host, so these
// macros must still be defined there; they are removed right after.
#define PAKUPAKU_EXTRA_ADDRESS "http://" PAKUPAKU_WEB_HOST "/~hakoniwa/extra/"

constexpr std::string_view kHomeLinkStart = "<a href=\"" PAKUPAKU_HOME_ADDRESS "\">";
constexpr std::string_view kHomeLinkEndClearing = PAKUPAKU_HOME_ADDRESS "</a>    <br></html>";
constexpr std::string_view kHomeLinkEndFinal = PAKUPAKU_HOME_ADDRESS "</a>    <br><br>";
constexpr std::string_view kExtraLinkStart = "<a href=\"" PAKUPAKU_EXTRA_ADDRESS "\">";
constexpr std::string_view kExtraLinkEnd = PAKUPAKU_EXTRA_ADDRESS "</a>";
constexpr std::string_view kHtmlEnd = "</html>";

#undef PAKUPAKU_HOME_ADDRESS
#undef PAKUPAKU_EXTRA_ADDRESS

// The date line: "　　", the year in 4 columns, "年目", the month in 2, "月",
// the week in 2, "週目".
constexpr LayoutElement kDateLineElements[] = {
    {" ", 0}, {texts::kPageDateIndent, 0}, {{}, 4}, {texts::kYearSuffix, 0},
    {{}, 2},  {texts::kMonthSuffix, 0},    {{}, 2}, {texts::kWeekSuffix, 0},
    {{}, 0},
};
constexpr RecordLayout kDateLine{kDateLineElements};

constexpr ChannelRef kPage = ChannelRef{false, kPageChannel};

void writeLine(Io& io, std::string_view text) { writeTextRecord(io, kPage, text); }

}  // namespace

void writeHighScorePage(Io& io, const GameState& state, PageForm form) {
  openChannel(io, kPageChannel, kPageFileName);
  writeLine(io, texts::kPageHtml);
  writeLine(io, texts::kPageHead);
  writeLine(io, texts::kPageContent);

  beginFreeFormRecord(io, kPage);
  appendCharacterItem(io, texts::kPageScoreLabel);
  appendIntegerItem(io, state.highScore);
  appendCharacterItem(io, texts::kPageDaysLabel);
  endRecord(io);

  // Each integer fills the next blank element of kDateLine in order: the year in 4 columns, the
  // month in 2 and the week in 2.
  beginFormattedRecord(io, kPage, kDateLine);
  appendIntegerItem(io, state.year);
  appendIntegerItem(io, state.month);
  appendIntegerItem(io, state.week);
  endRecord(io);

  beginFreeFormRecord(io, kPage);
  appendCharacterItem(io, texts::kPagePasswordLabel);
  appendCharacterItem(io, state.password, kPasswordLength);
  appendCharacterItem(io, texts::kPageBreaks);
  endRecord(io);

  writeLine(io, texts::kPageRanking);
  writeLine(io, kHomeLinkStart);
  // The clearing form ends the page with the home link's closing line. The final form leaves the
  // page open for the optional extra section and closes it with kHtmlEnd.
  if (form == PageForm::clearing) {
    writeLine(io, kHomeLinkEndClearing);
  } else {
    writeLine(io, kHomeLinkEndFinal);
    // Only a best score at or above kCongratulationScore adds the marquee and the invitation to
    // the extra address.
    if (state.highScore >= kCongratulationScore) {
      writeLine(io, texts::kPageMarquee);
      writeLine(io, texts::kPageBreak);
      writeLine(io, texts::kPageExtraInvite);
      writeLine(io, kExtraLinkStart);
      writeLine(io, kExtraLinkEnd);
    }
    writeLine(io, kHtmlEnd);
  }
  closeChannel(io, kPageChannel);
}

}  // namespace pakupaku
