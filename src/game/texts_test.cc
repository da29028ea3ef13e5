#include "game/texts.h"

#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace pakupaku {
namespace {

TEST(Texts, EveryTextIsTheShiftJisOfItsWords) {
  const std::pair<std::string_view, const char*> cases[] = {
      {texts::kBannerMarks, "◎◎◎◎◎◎◎◎◎◎◎◎◎◎◎◎◎◎"},
      {texts::kBannerTitle, "       ぱくぱくだ!!      ver 1.0    "},
      {texts::kBannerGoal, "目的は動物Cを200匹以上に増やすこと！"},
      {texts::kBoxRule, "+--------------------+"},
      {texts::kFirstDateLine, "|   1年目 1月 1週目  |"},
      {texts::kPopulationHeader, "       植物　   　動物A       動物B       動物C"},
      {texts::kMenuQuestion, "何を増やしますか?"},
      {texts::kMenuChoices, "1…植物、2…動物A、3…動物B、4…動物C、それ以外の数字…何もしない"},
      {texts::kAmountPromptPlants, "いくつ増やしますか?（1～250、0…戻る）"},
      {texts::kAmountPromptAnimalA, "いくつ増やしますか?（1～150、0…戻る）"},
      {texts::kAmountPromptAnimalB, "いくつ増やしますか?（1～100、0…戻る）"},
      {texts::kAmountPromptAnimalC, "いくつ増やしますか?（1～20、0…戻る）"},
      {texts::kYearSuffix, "年目"},
      {texts::kMonthSuffix, "月"},
      {texts::kWeekSuffix, "週目"},
      {texts::kBoxRightEdge, "  |"},
      {texts::kPanelMarks, "◎◎◎◎◎◎◎◎◎◎◎◎◎◎◎"},
      {texts::kCongratulations, "  　　　　おめでとう！！    "},
      {texts::kTurnsTaken, "ターンで終了"},
      {texts::kScoreLabel, "        得点"},
      {texts::kPasswordLabel, "  パスワード　　"},
      {texts::kGameOverLost, "　　　　  GAME OVER         "},
      {texts::kGameOverFinal, "  　　　　GAME OVER         "},
      {texts::kContinuePrompt, "さらに続けますか？（Yes=0,No=any key）"},
      {texts::kHitAnyKey, "Hit any key"},
      {texts::kPageHtml, "<html>"},
      {texts::kPageHead, "<head><meta http-equiv=\"Content-Type\""},
      {texts::kPageContent, "content=\"text/html; charset=x-sjis\"></head>"},
      {texts::kPageScoreLabel, "ハイスコアファイル<br><br>最高得点　"},
      {texts::kPageDaysLabel, "<br>日数　"},
      {texts::kPageDateIndent, "　　"},
      {texts::kPagePasswordLabel, "<br>パスワード　　"},
      {texts::kPageBreaks, "<br><br>"},
      {texts::kPageRanking, "HPで得点ランキングをやっているので見てください。<br>"},
      {texts::kPageMarquee,
       "<br><marquee align=\"middle\" behavior=\"alternate\"    width=\"372\">～～Congratulation "
       "!!～～</marquee><br>"},
      {texts::kPageBreak, "<br>"},
      {texts::kPageExtraInvite,
       "1000点を超えたあなたには、                          こちらをご覧ください。<br>"},
      {texts::kPageFileName, "最高得点.html"},
  };
  for (const auto& [bytes, words] : cases) {
    EXPECT_EQ(support::utf8FromShiftJis(bytes), words);
  }
}

}  // namespace
}  // namespace pakupaku
