#include "game/score_page.h"

#include "game/web_host.h"
#include "runtime/channel.h"
#include "runtime/record.h"
#include "runtime/runtime.h"

namespace pakupaku {
namespace {

// The two addresses on the author's site, the host fixed when the game is built.
#define PAKUPAKU_HOME_ADDRESS "http://" PAKUPAKU_WEB_HOST_NAME "/~hakoniwa/index.htm"
#define PAKUPAKU_EXTRA_ADDRESS "http://" PAKUPAKU_WEB_HOST_NAME "/~hakoniwa/extra/"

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

void writePageLine(Runtime& runtime, std::string_view text) {
  writeTextRecord(runtime, kPage, text);
}

}  // namespace

void writeHighScorePage(Runtime& runtime, const GameState& state, PageForm form) {
  openChannel(runtime, kPageChannel, kPageFileName);
  writePageLine(runtime, texts::kPageHtml);
  writePageLine(runtime, texts::kPageHead);
  writePageLine(runtime, texts::kPageContent);

  beginFreeFormRecord(runtime, kPage);
  appendCharacterItem(runtime, texts::kPageScoreLabel);
  appendIntegerItem(runtime, state.highScore);
  appendCharacterItem(runtime, texts::kPageDaysLabel);
  endRecord(runtime);

  beginFormattedRecord(runtime, kPage, kDateLine);
  appendIntegerItem(runtime, state.year);
  appendIntegerItem(runtime, state.month);
  appendIntegerItem(runtime, state.week);
  endRecord(runtime);

  beginFreeFormRecord(runtime, kPage);
  appendCharacterItem(runtime, texts::kPagePasswordLabel);
  appendCharacterItem(runtime, state.password, kPasswordLength);
  appendCharacterItem(runtime, texts::kPageBreaks);
  endRecord(runtime);

  writePageLine(runtime, texts::kPageRanking);
  writePageLine(runtime, kHomeLinkStart);
  if (form == PageForm::clearing) {
    writePageLine(runtime, kHomeLinkEndClearing);
  } else {
    writePageLine(runtime, kHomeLinkEndFinal);
    if (state.highScore >= kCongratulationScore) {
      writePageLine(runtime, texts::kPageMarquee);
      writePageLine(runtime, texts::kPageBreak);
      writePageLine(runtime, texts::kPageExtraInvite);
      writePageLine(runtime, kExtraLinkStart);
      writePageLine(runtime, kExtraLinkEnd);
    }
    writePageLine(runtime, kHtmlEnd);
  }
  closeChannel(runtime, kPageChannel);
}

}  // namespace pakupaku
