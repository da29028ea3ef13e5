// The game's own texts, as the Shift-JIS bytes the console and the files
// receive. Each constant shows its text in a comment above it; the tests check
// that the bytes decode to that text.
#pragma once

#include <string_view>

namespace pakupaku::texts {

// One text a line, whatever its length, beside the Shift-JIS it stands for.
// clang-format off

// "◎◎◎◎◎◎◎◎◎◎◎◎◎◎◎◎◎◎"
inline constexpr std::string_view kBannerMarks = "\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d";  // 36 bytes
// "       ぱくぱくだ!!      ver 1.0    "
inline constexpr std::string_view kBannerTitle = "       \x82\xcf\x82\xad\x82\xcf\x82\xad\x82\xbe!!      ver 1.0    ";  // 36 bytes
// "目的は動物Cを200匹以上に増やすこと！"
inline constexpr std::string_view kBannerGoal = "\x96\xda\x93\x49\x82\xcd\x93\xae\x95\xa8" "C\x82\xf0" "200\x95\x43\x88\xc8\x8f\xe3\x82\xc9\x91\x9d\x82\xe2\x82\xb7\x82\xb1\x82\xc6\x81\x49";  // 36 bytes
// "+--------------------+"
inline constexpr std::string_view kBoxRule = "+--------------------+";  // 22 bytes
// "|   1年目 1月 1週目  |"
inline constexpr std::string_view kFirstDateLine = "|   1\x94\x4e\x96\xda 1\x8c\x8e 1\x8f\x54\x96\xda  |";  // 22 bytes
// "       植物　   　動物A       動物B       動物C"
inline constexpr std::string_view kPopulationHeader = "       \x90\x41\x95\xa8\x81\x40   \x81\x40\x93\xae\x95\xa8" "A       \x93\xae\x95\xa8" "B       \x93\xae\x95\xa8" "C";  // 47 bytes
// "何を増やしますか?"
inline constexpr std::string_view kMenuQuestion = "\x89\xbd\x82\xf0\x91\x9d\x82\xe2\x82\xb5\x82\xdc\x82\xb7\x82\xa9?";  // 17 bytes
// "1…植物、2…動物A、3…動物B、4…動物C、それ以外の数字…何もしない"
inline constexpr std::string_view kMenuChoices = "1\x81\x63\x90\x41\x95\xa8\x81\x41" "2\x81\x63\x93\xae\x95\xa8" "A\x81\x41" "3\x81\x63\x93\xae\x95\xa8" "B\x81\x41" "4\x81\x63\x93\xae\x95\xa8" "C\x81\x41\x82\xbb\x82\xea\x88\xc8\x8a\x4f\x82\xcc\x90\x94\x8e\x9a\x81\x63\x89\xbd\x82\xe0\x82\xb5\x82\xc8\x82\xa2";  // 65 bytes
// "いくつ増やしますか?（1～250、0…戻る）"
inline constexpr std::string_view kAmountPromptPlants = "\x82\xa2\x82\xad\x82\xc2\x91\x9d\x82\xe2\x82\xb5\x82\xdc\x82\xb7\x82\xa9?\x81\x69" "1\x81\x60" "250\x81\x41" "0\x81\x63\x96\xdf\x82\xe9\x81\x6a";  // 38 bytes
// "いくつ増やしますか?（1～150、0…戻る）"
inline constexpr std::string_view kAmountPromptAnimalA = "\x82\xa2\x82\xad\x82\xc2\x91\x9d\x82\xe2\x82\xb5\x82\xdc\x82\xb7\x82\xa9?\x81\x69" "1\x81\x60" "150\x81\x41" "0\x81\x63\x96\xdf\x82\xe9\x81\x6a";  // 38 bytes
// "いくつ増やしますか?（1～100、0…戻る）"
inline constexpr std::string_view kAmountPromptAnimalB = "\x82\xa2\x82\xad\x82\xc2\x91\x9d\x82\xe2\x82\xb5\x82\xdc\x82\xb7\x82\xa9?\x81\x69" "1\x81\x60" "100\x81\x41" "0\x81\x63\x96\xdf\x82\xe9\x81\x6a";  // 38 bytes
// "いくつ増やしますか?（1～20、0…戻る）"
inline constexpr std::string_view kAmountPromptAnimalC = "\x82\xa2\x82\xad\x82\xc2\x91\x9d\x82\xe2\x82\xb5\x82\xdc\x82\xb7\x82\xa9?\x81\x69" "1\x81\x60" "20\x81\x41" "0\x81\x63\x96\xdf\x82\xe9\x81\x6a";  // 37 bytes
// "年目"
inline constexpr std::string_view kYearSuffix = "\x94\x4e\x96\xda";  // 4 bytes
// "月"
inline constexpr std::string_view kMonthSuffix = "\x8c\x8e";  // 2 bytes
// "週目"
inline constexpr std::string_view kWeekSuffix = "\x8f\x54\x96\xda";  // 4 bytes
// "  |"
inline constexpr std::string_view kBoxRightEdge = "  |";  // 3 bytes
// "◎◎◎◎◎◎◎◎◎◎◎◎◎◎◎"
inline constexpr std::string_view kPanelMarks = "\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d\x81\x9d";  // 30 bytes
// "  　　　　おめでとう！！    "
inline constexpr std::string_view kCongratulations = "  \x81\x40\x81\x40\x81\x40\x81\x40\x82\xa8\x82\xdf\x82\xc5\x82\xc6\x82\xa4\x81\x49\x81\x49    ";  // 28 bytes
// "ターンで終了"
inline constexpr std::string_view kTurnsTaken = "\x83\x5e\x81\x5b\x83\x93\x82\xc5\x8f\x49\x97\xb9";  // 12 bytes
// "        得点"
inline constexpr std::string_view kScoreLabel = "        \x93\xbe\x93\x5f";  // 12 bytes
// "  パスワード　　"
inline constexpr std::string_view kPasswordLabel = "  \x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68\x81\x40\x81\x40";  // 16 bytes
// "　　　　  GAME OVER         "
inline constexpr std::string_view kGameOverLost = "\x81\x40\x81\x40\x81\x40\x81\x40  GAME OVER         ";  // 28 bytes
// "  　　　　GAME OVER         "
inline constexpr std::string_view kGameOverFinal = "  \x81\x40\x81\x40\x81\x40\x81\x40GAME OVER         ";  // 28 bytes
// "さらに続けますか？（Yes=0,No=any key）"
inline constexpr std::string_view kContinuePrompt = "\x82\xb3\x82\xe7\x82\xc9\x91\xb1\x82\xaf\x82\xdc\x82\xb7\x82\xa9\x81\x48\x81\x69Yes=0,No=any key\x81\x6a";  // 38 bytes
// "Hit any key"
inline constexpr std::string_view kHitAnyKey = "Hit any key";  // 11 bytes
// "<html>"
inline constexpr std::string_view kPageHtml = "<html>";  // 6 bytes
// "<head><meta http-equiv="Content-Type""
inline constexpr std::string_view kPageHead = "<head><meta http-equiv=\x22" "Content-Type\x22";  // 37 bytes
// "content="text/html; charset=x-sjis"></head>"
inline constexpr std::string_view kPageContent = "content=\x22text/html; charset=x-sjis\x22></head>";  // 43 bytes
// "ハイスコアファイル<br><br>最高得点　"
inline constexpr std::string_view kPageScoreLabel = "\x83\x6e\x83\x43\x83\x58\x83\x52\x83\x41\x83\x74\x83\x40\x83\x43\x83\x8b<br><br>\x8d\xc5\x8d\x82\x93\xbe\x93\x5f\x81\x40";  // 36 bytes
// "<br>日数　"
inline constexpr std::string_view kPageDaysLabel = "<br>\x93\xfa\x90\x94\x81\x40";  // 10 bytes
// "　　"
inline constexpr std::string_view kPageDateIndent = "\x81\x40\x81\x40";  // 4 bytes
// "<br>パスワード　　"
inline constexpr std::string_view kPagePasswordLabel = "<br>\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68\x81\x40\x81\x40";  // 18 bytes
// "<br><br>"
inline constexpr std::string_view kPageBreaks = "<br><br>";  // 8 bytes
// "HPで得点ランキングをやっているので見てください。<br>"
inline constexpr std::string_view kPageRanking = "HP\x82\xc5\x93\xbe\x93\x5f\x83\x89\x83\x93\x83\x4c\x83\x93\x83\x4f\x82\xf0\x82\xe2\x82\xc1\x82\xc4\x82\xa2\x82\xe9\x82\xcc\x82\xc5\x8c\xa9\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42<br>";  // 52 bytes
// "<br><marquee align="middle" behavior="alternate"    width="372">～～Congratulation !!～～</marquee><br>"
inline constexpr std::string_view kPageMarquee = "<br><marquee align=\x22middle\x22 behavior=\x22" "alternate\x22    width=\x22" "372\x22>\x81\x60\x81\x60" "Congratulation !!\x81\x60\x81\x60</marquee><br>";  // 103 bytes
// "<br>"
inline constexpr std::string_view kPageBreak = "<br>";  // 4 bytes
// "1000点を超えたあなたには、                          こちらをご覧ください。<br>"
inline constexpr std::string_view kPageExtraInvite = "1000\x93\x5f\x82\xf0\x92\xb4\x82\xa6\x82\xbd\x82\xa0\x82\xc8\x82\xbd\x82\xc9\x82\xcd\x81\x41                          \x82\xb1\x82\xbf\x82\xe7\x82\xf0\x82\xb2\x97\x97\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42<br>";  // 78 bytes
// "最高得点.html"
inline constexpr std::string_view kPageFileName = "\x8d\xc5\x8d\x82\x93\xbe\x93\x5f.html";  // 13 bytes

// clang-format on
}  // namespace pakupaku::texts
