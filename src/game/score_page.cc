/*
 * Writes the high-score page as records on one file channel: open, three fixed header lines, a
 * free-form record with the best score, a formatted date line from the game's year, month and
 * week, a free-form password record, then the ranking and home-link lines, and close. The form
 * decides only how the document ends, and the congratulation block needs both the final form and a
 * best of kCongratulationScore or more. openChannel must come before every record and closeChannel
 * after the last.
 */
#include "game/score_page.h"

#include "runtime/channel.h"
#include "runtime/record.h"
#include "runtime/runtime.h"

namespace pakupaku {
namespace {

// The date line: "　　", the year in 4 columns, "年目", the month in 2, "月",
// the week in 2, "週目".
constexpr LayoutElement kDateLineElements[] = {
    {" ", 0}, {texts::kPageDateIndent, 0}, {{}, 4}, {texts::kYearSuffix, 0},
    {{}, 2},  {texts::kMonthSuffix, 0},    {{}, 2}, {texts::kWeekSuffix, 0},
    {{}, 0},
};
constexpr RecordLayout kDateLine{kDateLineElements};

// The page's channel, used by every record below.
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

  // Free-form, the best is right-justified in 11 columns: a best of 15 becomes nine blanks and
  // then 15.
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
  // Exactly kPasswordLength characters, trailing blanks included, so a password of "AB3C5D7E" with
  // two blanks keeps both.
  appendCharacterItem(runtime, state.password, kPasswordLength);
  appendCharacterItem(runtime, texts::kPageBreaks);
  endRecord(runtime);

  writePageLine(runtime, texts::kPageRanking);
  writePageLine(runtime, texts::kPageHomeLinkStart);
  // The clearing form ends the document inside the link-end line; the final form closes it with
  // kPageHtmlEnd on a line of its own.
  if (form == PageForm::clearing) {
    writePageLine(runtime, texts::kPageHomeLinkEndClearing);
  } else {
    writePageLine(runtime, texts::kPageHomeLinkEndFinal);
    if (state.highScore >= kCongratulationScore) {
      writePageLine(runtime, texts::kPageMarquee);
      writePageLine(runtime, texts::kPageBreak);
      writePageLine(runtime, texts::kPageExtraInvite);
      writePageLine(runtime, texts::kPageExtraLinkStart);
      writePageLine(runtime, texts::kPageExtraLinkEnd);
    }
    writePageLine(runtime, texts::kPageHtmlEnd);
  }
  // On a full disk the failure is reported at this close, and the older page stays whole.
  closeChannel(runtime, kPageChannel);
}

}  // namespace pakupaku
