/*
 * Checks readCommandLine on tables of argument lists: which request each list gives, the one-line
 * fault of each usage error, and that the names, score and password it keeps are the arguments
 * exactly as they were given.
 */
#include "game/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pakupaku {
namespace {

TEST(ReadCommandLine, TellsTheRequestFromTheArguments) {
  struct Case {
    std::vector<std::string> arguments;
    Request request;
    std::string fault;
  };
  // Options match only exactly and case by case, and only as the first argument: a short form,
  // another case, an empty argument or a name placed before its option gives the unknown-argument
  // fault, which quotes that first argument. Every accepted request leaves the fault empty.
  const Case cases[] = {
      {{}, Request::play, ""},
      {{"--help"}, Request::help, ""},
      {{"--version"}, Request::version, ""},
      {{"--verify", "page.html"}, Request::checkPage, ""},
      {{"--verify", "13", "KN848880"}, Request::checkScore, ""},
      {{"--verify"}, Request::usageError, "--verify takes a page, or a score and a password"},
      {{"--verify", "13", "KN848880", "x"}, Request::usageError,
       "--verify takes a page, or a score and a password"},
      {{"--record", "game.rec"}, Request::record, ""},
      {{"--replay", "game.rec"}, Request::replay, ""},
      {{"--replay", "game.rec", "--screens"}, Request::replay, ""},
      {{"--record"}, Request::usageError, "--record takes the name of the file to keep the record in"},
      {{"--record", "a.rec", "b.rec"}, Request::usageError,
       "--record takes the name of the file to keep the record in"},
      {{"--replay"}, Request::usageError,
       "--replay takes a record's file name, then --screens or nothing"},
      {{"--replay", "game.rec", "--screen"}, Request::usageError,
       "--replay takes a record's file name, then --screens or nothing"},
      {{"--replay", "game.rec", "--screens", "x"}, Request::usageError,
       "--replay takes a record's file name, then --screens or nothing"},
      {{"--screens", "--replay", "game.rec"}, Request::usageError,
       "unknown argument \"--screens\""},
      {{"--help", "x"}, Request::usageError, "--help takes no argument"},
      {{"--version", "--help"}, Request::usageError, "--version takes no argument"},
      {{"-h"}, Request::usageError, "unknown argument \"-h\""},
      {{"--HELP"}, Request::usageError, "unknown argument \"--HELP\""},
      {{"13", "--verify"}, Request::usageError, "unknown argument \"13\""},
      {{""}, Request::usageError, "unknown argument \"\""},
  };
  for (const Case& c : cases) {
    // Prints the argument list beside any failed expectation, so a failing row can be told from
    // the others.
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine command = readCommandLine(c.arguments);
    EXPECT_EQ(command.request, c.request);
    EXPECT_EQ(command.fault, c.fault);
  }
}

TEST(ReadCommandLine, KeepsTheCheckedTextsAsTyped) {
  // Nothing is trimmed, case-folded or read as a number: the leading zero, the lower case and the
  // trailing blanks all survive.
  const CommandLine score = readCommandLine({"--verify", "013", "kn848880  "});
  EXPECT_EQ(score.score, "013");
  EXPECT_EQ(score.password, "kn848880  ");
  // The word after --verify or --replay is taken as a name even when it looks like an option, so
  // --screens can be a record's name and also, after it, the flag.
  EXPECT_EQ(readCommandLine({"--verify", "--help"}).page, "--help");
  const CommandLine replay = readCommandLine({"--replay", "--screens", "--screens"});
  EXPECT_EQ(replay.record, "--screens");
  EXPECT_TRUE(replay.screens);
  EXPECT_FALSE(readCommandLine({"--replay", "game.rec"}).screens);
  EXPECT_EQ(readCommandLine({"--record", "game.rec"}).record, "game.rec");
}

}  // namespace
}  // namespace pakupaku
