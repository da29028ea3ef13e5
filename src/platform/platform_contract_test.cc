// The cases every platform must pass; each platform's own test file
// instantiates them with its subject.
#include "platform/testing/platform_contract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pakupaku::contract {

// Names each instantiation after its platform, so a failure shows which platform broke the
// contract.
std::string contractPlatformName(const ::testing::TestParamInfo<ContractPlatform>& info) {
  return info.param.name;
}

namespace {

// Bytes no text mode leaves alone: CR LF, LF alone, Ctrl+Z, a zero byte, a
// Shift-JIS character whose second byte is a backslash, and a byte no code
// page 932 text holds.
const std::string kRawBytes = std::string("7\r\n\x1a\r\n\n", 7) + std::string(1, '\0') +
                              "\x95\x5c\xff" + std::string(200, 'x') + "\r\n";

// 得点.html and 表.txt in UTF-8, the form names are given in.
const std::string kScoreName = "\xe5\xbe\x97\xe7\x82\xb9.html";
const std::string kTableName = "\xe8\xa1\xa8.txt";

// Stops at the first read that brings 0 bytes or fails with -1, so a failed read ends the text
// early and shows up as a mismatch.
std::string readAll(Platform& platform, FileHandle file) {
  std::string bytes;
  char piece[1024];
  for (;;) {
    Transfer got = platform.readFile(file, piece, sizeof piece);
    if (got.count <= 0) return bytes;
    bytes.append(piece, static_cast<std::size_t>(got.count));
  }
}

// The wires that can carry arranged input and take the output: pipes and
// files, or, where the streams cannot be redirected, the terminal.
std::vector<Wire> carryingWires(const PlatformTraits& traits) {
  // Without redirectable streams, only a terminal can carry the arranged bytes.
  if (traits.redirectedStreams) return {Wire::pipe, Wire::file};
  return {Wire::terminal};
}

const char* wireName(Wire wire) {
  switch (wire) {
    case Wire::pipe:
      return "a pipe";
    case Wire::file:
      return "a file";
    case Wire::nullDevice:
      return "the null device";
    case Wire::terminal:
      return "a terminal";
    case Wire::closedPipe:
      return "a closed pipe";
  }
  // Reached only by a value outside the enum.
  return "?";
}

// Standard streams.

TEST_P(PlatformContract, StandardInputIsReadAsRawBytesUpToItsEnd) {
  // Each wire is used for all three streams. kRawBytes is longer than one 132-byte piece, so the
  // bytes must come across several reads, and on a terminal wire one line per read.
  for (Wire wire : carryingWires(subject().traits())) {
    std::string read;
    std::vector<Transfer> ends;
    {
      auto streams = subject().substitute({wire, kRawBytes, wire, wire});
      ASSERT_NE(streams, nullptr);
      char piece[132];
      for (;;) {
        Transfer got = platform().readStandardInput(piece, sizeof piece);
        // A failed read also ends the loop; the end checks below then catch its failure instead of
        // the loop running on.
        if (got.count <= 0 || got.failure != Failure::none) {
          ends.push_back(got);
          break;
        }
        read.append(piece, static_cast<std::size_t>(got.count));
      }
      // The end stays the end.
      ends.push_back(platform().readStandardInput(piece, sizeof piece));
      // Everything is gathered inside the block and checked only after it, once the substitution
      // is finished and released.
      streams->finish();
    }
    SCOPED_TRACE(wireName(wire));
    EXPECT_EQ(read, kRawBytes);
    for (const Transfer& end : ends) {
      EXPECT_EQ(end.count, 0);
      EXPECT_EQ(end.failure, Failure::none);
    }
  }
}

TEST_P(PlatformContract, StandardOutputAndErrorTakeRawBytes) {
  // Like kRawBytes, it holds CR LF pairs and a trailing Ctrl+Z, which a text-mode write would
  // change.
  const std::string error = "\r\nrun-time error F6501: READ(CON)\r\n\x1a";
  for (Wire wire : carryingWires(subject().traits())) {
    Transfer output;
    Transfer errorPut;
    StreamsTaken taken;
    {
      auto streams = subject().substitute({wire, "", wire, wire});
      ASSERT_NE(streams, nullptr);
      output = platform().writeStandard(StandardStream::output, kRawBytes.data(),
                                        static_cast<std::int32_t>(kRawBytes.size()));
      errorPut = platform().writeStandard(StandardStream::error, error.data(),
                                          static_cast<std::int32_t>(error.size()));
      taken = streams->finish();
    }
    SCOPED_TRACE(wireName(wire));
    EXPECT_EQ(output.count, static_cast<std::int32_t>(kRawBytes.size()));
    EXPECT_EQ(output.failure, Failure::none);
    EXPECT_EQ(errorPut.count, static_cast<std::int32_t>(error.size()));
    EXPECT_EQ(errorPut.failure, Failure::none);
    EXPECT_EQ(taken.output, kRawBytes);
    EXPECT_EQ(taken.error, error);
  }
}

// A reader that has gone shows as a failed write, not as the end of the
// process.
TEST_P(PlatformContract, AWriteToAPipeWhoseReaderHasGoneFails) {
  if (!subject().traits().redirectedStreams) GTEST_SKIP() << "no pipes for standard streams here";
  Transfer put;
  {
    // Only output goes to a closed pipe; input and error stay ordinary pipes, so the failure
    // belongs to the output write alone.
    auto streams = subject().substitute({Wire::pipe, "", Wire::closedPipe, Wire::pipe});
    ASSERT_NE(streams, nullptr);
    put = platform().writeStandard(StandardStream::output, "1\r\n", 3);
    streams->finish();
  }
  // Nothing moved and some failure is given, with no particular cause required.
  EXPECT_EQ(put.count, 0);
  EXPECT_NE(put.failure, Failure::none);
}

// The null device is a character device yet no terminal, which is why the two queries are asked
// separately for every stream and every wire.
TEST_P(PlatformContract, PipesAndFilesAreNoTerminalsAndANullDeviceIsACharacterDevice) {
  struct Case {
    Wire wire;
    const char* what;
    bool terminal;
    bool characterDevice;
  };
  if (!subject().traits().redirectedStreams) {
    GTEST_SKIP() << "no pipes, files or null device for standard streams here";
  }
  const Case cases[] = {
      {Wire::pipe, "a pipe", false, false},
      {Wire::file, "a file", false, false},
      {Wire::nullDevice, "the null device", false, true},
  };
  const StandardStream streams[] = {StandardStream::input, StandardStream::output,
                                    StandardStream::error};
  for (const Case& each : cases) {
    bool terminal[3];
    bool characterDevice[3];
    {
      auto substituted = subject().substitute({each.wire, "", each.wire, each.wire});
      ASSERT_NE(substituted, nullptr) << each.what;
      // The index follows the order of `streams`: input, output, error.
      for (int stream = 0; stream < 3; ++stream) {
        terminal[stream] = platform().isTerminal(streams[stream]);
        characterDevice[stream] = platform().isCharacterDevice(streams[stream]);
      }
      substituted->finish();
    }
    for (int stream = 0; stream < 3; ++stream) {
      EXPECT_EQ(terminal[stream], each.terminal) << each.what << ", stream " << stream;
      EXPECT_EQ(characterDevice[stream], each.characterDevice)
          << each.what << ", stream " << stream;
    }
  }
}

TEST_P(PlatformContract, ATerminalIsATerminalAndACharacterDevice) {
  bool terminal[3];
  bool characterDevice[3];
  {
    auto streams = subject().substitute({Wire::terminal, "", Wire::terminal, Wire::terminal});
    // A subject with no terminal to offer returns null, and the case skips instead of failing.
    if (streams == nullptr) GTEST_SKIP() << "no terminal to be had here";
    int stream = 0;
    for (StandardStream each :
         {StandardStream::input, StandardStream::output, StandardStream::error}) {
      terminal[stream] = platform().isTerminal(each);
      characterDevice[stream++] = platform().isCharacterDevice(each);
    }
    streams->finish();
  }
  for (int stream = 0; stream < 3; ++stream) {
    EXPECT_TRUE(terminal[stream]) << "stream " << stream;
    EXPECT_TRUE(characterDevice[stream]) << "stream " << stream;
  }
}

// Existence, creation and opening.

TEST_P(PlatformContract, ANewFileIsCreatedOnceAndOpenedAfter) {
  // Platform calls take `name(...)`, the subject's form of the path, while subject calls take the
  // bare relative name.
  const std::string file = name("score.dat");
  EXPECT_FALSE(platform().fileExists(file));
  EXPECT_EQ(platform().fileIdentity(file), std::nullopt);
  EXPECT_EQ(platform().openFile(file, FileAccess::readWrite, OpenMode::openExisting).failure,
            Failure::notFound);

  // A created file is empty, and creating the same name again fails as exists instead of opening
  // it.
  Opened created = platform().openFile(file, FileAccess::readWrite, OpenMode::createNew);
  ASSERT_EQ(created.failure, Failure::none);
  EXPECT_TRUE(platform().fileExists(file));
  EXPECT_TRUE(platform().isRegularFile(file));
  EXPECT_EQ(platform().openFile(file, FileAccess::readWrite, OpenMode::createNew).failure,
            Failure::exists);
  EXPECT_EQ(platform().closeFile(created.handle), Failure::none);
  EXPECT_EQ(subject().contents("score.dat"), "");

  // After the close, all three access modes open the file, and one entry shows that nothing else
  // was left behind.
  for (FileAccess access : {FileAccess::readWrite, FileAccess::readOnly, FileAccess::writeOnly}) {
    Opened opened = platform().openFile(file, access, OpenMode::openExisting);
    EXPECT_EQ(opened.failure, Failure::none) << static_cast<int>(access);
    if (opened.failure == Failure::none) platform().closeFile(opened.handle);
  }
  EXPECT_EQ(subject().entries(""), 1u);
}

TEST_P(PlatformContract, ANameInADirectoryThatIsNotThereIsNotFound) {
  // Both open modes fail as not found, whether the directory is missing or an ordinary file stands
  // where it should be.
  const std::string file = name("missing/score.dat");
  EXPECT_FALSE(platform().fileExists(file));
  for (OpenMode mode : {OpenMode::createNew, OpenMode::openExisting}) {
    EXPECT_EQ(platform().openFile(file, FileAccess::readWrite, mode).failure, Failure::notFound);
  }
  subject().put("plain", "");  // a file on the path where a directory should be
  EXPECT_EQ(platform()
                .openFile(name("plain/score.dat"), FileAccess::readWrite, OpenMode::createNew)
                .failure,
            Failure::notFound);
  // The one entry is "plain" itself: neither failed create made anything.
  EXPECT_EQ(subject().entries(""), 1u);
}

// A directory exists and has an identity but is no regular file. Opening it is refused as access
// denied in every access mode, and creating it fails as exists.
TEST_P(PlatformContract, ADirectoryIsNoFileToOpen) {
  subject().makeDirectory("score.dat");
  const std::string file = name("score.dat");
  EXPECT_TRUE(platform().fileExists(file));
  EXPECT_FALSE(platform().isRegularFile(file));
  EXPECT_TRUE(platform().fileIdentity(file).has_value());
  for (FileAccess access : {FileAccess::readWrite, FileAccess::readOnly, FileAccess::writeOnly}) {
    EXPECT_EQ(platform().openFile(file, access, OpenMode::openExisting).failure,
              Failure::accessDenied)
        << static_cast<int>(access);
    EXPECT_EQ(platform().openFile(file, access, OpenMode::createNew).failure, Failure::exists)
        << static_cast<int>(access);
  }
}

// Both writing modes are refused at open. The read-only handle then refuses a cut and a write as
// access denied, with the write moving 0 bytes, and the original bytes still read back whole.
TEST_P(PlatformContract, AReadOnlyFileOpensForReadingAloneAndRefusesWritesAndCuts) {
  subject().put("score.dat", "         123\r\n");
  if (!subject().makeReadOnly("score.dat")) GTEST_SKIP() << "read-only files are not had here";
  const std::string file = name("score.dat");
  EXPECT_EQ(platform().openFile(file, FileAccess::readWrite, OpenMode::openExisting).failure,
            Failure::accessDenied);
  EXPECT_EQ(platform().openFile(file, FileAccess::writeOnly, OpenMode::openExisting).failure,
            Failure::accessDenied);
  Opened reading = platform().openFile(file, FileAccess::readOnly, OpenMode::openExisting);
  ASSERT_EQ(reading.failure, Failure::none);
  EXPECT_EQ(platform().truncateFile(reading.handle, 0), Failure::accessDenied);
  Transfer put = platform().writeFile(reading.handle, "5", 1);
  EXPECT_EQ(put.count, 0);
  EXPECT_EQ(put.failure, Failure::accessDenied);
  EXPECT_EQ(readAll(platform(), reading.handle), "         123\r\n");
  EXPECT_EQ(platform().closeFile(reading.handle), Failure::none);
  EXPECT_EQ(subject().contents("score.dat"), "         123\r\n");
}

TEST_P(PlatformContract, AWriteOnlyFileOpensForWritingAloneAndRefusesReads) {
  // Skips where the traits say write-only files cannot exist, and again where the subject cannot
  // make one.
  if (!subject().traits().writeOnlyFiles) GTEST_SKIP() << "no write-only files on this platform";
  subject().put("score.dat", "         123\r\n");
  if (!subject().makeWriteOnly("score.dat")) GTEST_SKIP() << "write-only files are not had here";
  const std::string file = name("score.dat");
  EXPECT_EQ(platform().openFile(file, FileAccess::readWrite, OpenMode::openExisting).failure,
            Failure::accessDenied);
  EXPECT_EQ(platform().openFile(file, FileAccess::readOnly, OpenMode::openExisting).failure,
            Failure::accessDenied);
  Opened writing = platform().openFile(file, FileAccess::writeOnly, OpenMode::openExisting);
  ASSERT_EQ(writing.failure, Failure::none);
  char bytes[16];
  // A read through a write-only handle reports -1 with access denied, not 0, so it cannot be taken
  // for the end of the file.
  Transfer got = platform().readFile(writing.handle, bytes, sizeof bytes);
  EXPECT_EQ(got.count, -1);
  EXPECT_EQ(got.failure, Failure::accessDenied);
  // The cut to 0 and the 4-byte write leave only "13\r\n", with no trace of the old 14 bytes.
  EXPECT_EQ(platform().truncateFile(writing.handle, 0), Failure::none);
  EXPECT_EQ(platform().writeFile(writing.handle, "13\r\n", 4).count, 4);
  EXPECT_EQ(platform().closeFile(writing.handle), Failure::none);
  EXPECT_EQ(subject().contents("score.dat"), "13\r\n");
}

// Reading, writing and the cut.

TEST_P(PlatformContract, ReadsWritesAndTheCutShareOnePosition) {
  // Trace: the file holds 40 x's. The 16-byte read moves the position to 16, and the cut to 3
  // leaves "xxx" and moves the position to 3. The 5-byte write then lands at the end, giving
  // "xxxabc\r\n". Had the position stayed at 16, the write would leave a 13-byte gap.
  subject().put("score.dat", std::string(40, 'x'));
  const std::string file = name("score.dat");
  Opened opened = platform().openFile(file, FileAccess::readWrite, OpenMode::openExisting);
  ASSERT_EQ(opened.failure, Failure::none);
  char bytes[64];
  Transfer got = platform().readFile(opened.handle, bytes, 16);
  EXPECT_EQ(got.count, 16);
  EXPECT_EQ(got.failure, Failure::none);
  // The cut also moves the position: the next write goes where the file ends.
  EXPECT_EQ(platform().truncateFile(opened.handle, 3), Failure::none);
  Transfer put = platform().writeFile(opened.handle, "abc\r\n", 5);
  EXPECT_EQ(put.count, 5);
  EXPECT_EQ(put.failure, Failure::none);
  EXPECT_EQ(platform().closeFile(opened.handle), Failure::none);
  EXPECT_EQ(subject().contents("score.dat"), "xxxabc\r\n");

  // A cut to nothing, then a write from the start, leaves no tail.
  opened = platform().openFile(file, FileAccess::readWrite, OpenMode::openExisting);
  // A fresh open starts at position 0; the cut to nothing then leaves only what is written after
  // it.
  ASSERT_EQ(opened.failure, Failure::none);
  EXPECT_EQ(platform().truncateFile(opened.handle, 0), Failure::none);
  EXPECT_EQ(platform().writeFile(opened.handle, "13\r\n", 4).count, 4);
  EXPECT_EQ(platform().closeFile(opened.handle), Failure::none);
  EXPECT_EQ(subject().contents("score.dat"), "13\r\n");
}

// After `readAll` reaches the end of a 14-byte file, one more read still gives 0 with no failure,
// and an empty file gives that on its first read.
TEST_P(PlatformContract, AReadAtTheEndGivesNothingAndAnEmptyFileEndsAtOnce) {
  subject().put("score.dat", "          12\r\n");
  subject().put("empty.dat", "");
  Opened score =
      platform().openFile(name("score.dat"), FileAccess::readOnly, OpenMode::openExisting);
  Opened empty =
      platform().openFile(name("empty.dat"), FileAccess::readOnly, OpenMode::openExisting);
  ASSERT_EQ(score.failure, Failure::none);
  ASSERT_EQ(empty.failure, Failure::none);
  EXPECT_EQ(readAll(platform(), score.handle), "          12\r\n");
  char bytes[8];
  for (FileHandle file : {score.handle, empty.handle}) {
    Transfer got = platform().readFile(file, bytes, sizeof bytes);
    EXPECT_EQ(got.count, 0);
    EXPECT_EQ(got.failure, Failure::none);
  }
  platform().closeFile(score.handle);
  platform().closeFile(empty.handle);
}

// Names and identity.

TEST_P(PlatformContract, TheSameNameBytesReachTheSameFile) {
  // Both names are non-ASCII UTF-8. Each is created, written, checked and reopened under the same
  // bytes, and two entries at the end show that each name made exactly one file.
  for (const std::string& file : {kScoreName, kTableName}) {
    Opened created = platform().openFile(name(file), FileAccess::readWrite, OpenMode::createNew);
    ASSERT_EQ(created.failure, Failure::none);
    EXPECT_EQ(platform().writeFile(created.handle, " <html>\r\n", 9).count, 9);
    EXPECT_EQ(platform().closeFile(created.handle), Failure::none);
    EXPECT_TRUE(platform().fileExists(name(file)));
    EXPECT_TRUE(platform().isRegularFile(name(file)));
    EXPECT_TRUE(platform().fileIdentity(name(file)).has_value());
    Opened again = platform().openFile(name(file), FileAccess::readOnly, OpenMode::openExisting);
    ASSERT_EQ(again.failure, Failure::none);
    EXPECT_EQ(readAll(platform(), again.handle), " <html>\r\n");
    platform().closeFile(again.handle);
  }
  EXPECT_EQ(subject().entries(""), 2u);
}

// An identity is the same on every call and differs between two files with equal bytes. A missing
// name has none.
TEST_P(PlatformContract, AFileHasOneIdentityAndAnotherFileAnother) {
  subject().put("score.dat", "1\r\n");
  subject().put("other.dat", "1\r\n");
  std::optional<FileIdentity> score = platform().fileIdentity(name("score.dat"));
  ASSERT_TRUE(score.has_value());
  EXPECT_EQ(platform().fileIdentity(name("score.dat")), score);
  EXPECT_NE(platform().fileIdentity(name("other.dat")), score);
  EXPECT_EQ(platform().fileIdentity(name("missing.dat")), std::nullopt);
  // Looking needs no open: a file that is open has the same identity.
  Opened opened =
      platform().openFile(name("score.dat"), FileAccess::readWrite, OpenMode::openExisting);
  ASSERT_EQ(opened.failure, Failure::none);
  EXPECT_EQ(platform().fileIdentity(name("score.dat")), score);
  platform().closeFile(opened.handle);
}

TEST_P(PlatformContract, AHardLinkIsTheSameFileUnderAnotherName) {
  // Skips twice: where the traits rule links out, and where the subject fails to make one.
  if (!subject().traits().hardLinks) GTEST_SKIP() << "no hard links on this platform";
  subject().put("score.dat", "1\r\n");
  if (!subject().makeHardLink("score.dat", "best.dat")) GTEST_SKIP() << "no hard link made here";
  EXPECT_TRUE(platform().isRegularFile(name("best.dat")));
  EXPECT_EQ(platform().fileIdentity(name("best.dat")), platform().fileIdentity(name("score.dat")));
}

// The file a link leads to is the one that counts: its identity, and the
// file a replacement takes the place of. The link itself stays.
TEST_P(PlatformContract, ASymbolicLinkLeadsToItsFile) {
  // The directory and the link are made by the subject; the test skips if the link cannot be made.
  if (!subject().traits().symbolicLinks) GTEST_SKIP() << "no symbolic links on this platform";
  subject().makeDirectory("kept");
  subject().put("kept/best.dat", "          12\r\n");
  if (!subject().makeSymbolicLink("kept/best.dat", "score.dat")) {
    GTEST_SKIP() << "no symbolic link made here";
  }
  const std::string link = name("score.dat");
  EXPECT_TRUE(platform().fileExists(link));
  EXPECT_TRUE(platform().isRegularFile(link));
  EXPECT_EQ(platform().fileIdentity(link), platform().fileIdentity(name("kept/best.dat")));

  Replacement replacement;
  ASSERT_EQ(platform().beginReplacement(link, replacement), Failure::none);
  // Two entries in "kept" show that the new file was placed beside the linked-to file.
  EXPECT_EQ(subject().entries("kept"), 2u);  // the new file sits beside the file, not the link
  EXPECT_EQ(platform().writeFile(replacement.handle, "          13\r\n", 14).count, 14);
  ASSERT_EQ(platform().commitReplacement(replacement), Failure::none);
  EXPECT_EQ(subject().contents("kept/best.dat"), "          13\r\n");
  EXPECT_EQ(subject().contents("score.dat"), "          13\r\n");
  EXPECT_EQ(platform().fileIdentity(link), platform().fileIdentity(name("kept/best.dat")));
  // After the commit, "kept" holds only best.dat with the new bytes, the link still reads them and
  // keeps the file's identity, and the top level holds "kept" and the link.
  EXPECT_EQ(subject().entries("kept"), 1u);
  EXPECT_EQ(subject().entries(""), 2u);
}

// Removing a file that is open must not spoil its handle: the close still succeeds and the name is
// gone.
TEST_P(PlatformContract, AFileRemovedWhileOpenIsGoneAndItsHandleStillCloses) {
  Opened created =
      platform().openFile(name("score.dat"), FileAccess::readWrite, OpenMode::createNew);
  ASSERT_EQ(created.failure, Failure::none);
  platform().removeFile(name("score.dat"));
  EXPECT_EQ(platform().closeFile(created.handle), Failure::none);
  EXPECT_FALSE(platform().fileExists(name("score.dat")));
  EXPECT_EQ(subject().entries(""), 0u);
  platform().removeFile(name("score.dat"));  // nothing left to remove: no harm
}

// The replacement of a file.

// As a save does it: the old file stays open while the new one is written
// beside it, takes its place whole, and the old handle is closed after.
TEST_P(PlatformContract, ACommittedReplacementTakesTheTargetsPlaceWhole) {
  // The old bytes are 2000 and the new ones 5, so any old tail left behind would show in the
  // contents. The old handle stays open across the commit. The identity must differ afterwards,
  // because a different file now holds the name.
  subject().put("score.dat", std::string(2000, 'o'));
  const std::string target = name("score.dat");
  Opened old = platform().openFile(target, FileAccess::readWrite, OpenMode::openExisting);
  ASSERT_EQ(old.failure, Failure::none);
  std::optional<FileIdentity> before = platform().fileIdentity(target);

  Replacement replacement;
  ASSERT_EQ(platform().beginReplacement(target, replacement), Failure::none);
  EXPECT_EQ(subject().entries(""), 2u);  // the new file sits beside the target
  EXPECT_EQ(platform().writeFile(replacement.handle, "new\r\n", 5).count, 5);
  EXPECT_EQ(subject().contents("score.dat"), std::string(2000, 'o'));  // untouched until then
  ASSERT_EQ(platform().commitReplacement(replacement), Failure::none);
  EXPECT_EQ(platform().closeFile(old.handle), Failure::none);

  EXPECT_EQ(subject().contents("score.dat"), "new\r\n");
  EXPECT_EQ(subject().kept("score.dat"), "new\r\n");
  EXPECT_EQ(subject().entries(""), 1u);
  EXPECT_NE(platform().fileIdentity(target), before);
  EXPECT_TRUE(platform().isRegularFile(target));
}

// The new file's bytes vanish with it; the target keeps its bytes and the directory keeps one
// entry.
TEST_P(PlatformContract, AnAbandonedReplacementLeavesTheTargetAsItWas) {
  subject().put("score.dat", "          13\r\n");
  Replacement replacement;
  ASSERT_EQ(platform().beginReplacement(name("score.dat"), replacement), Failure::none);
  platform().writeFile(replacement.handle, "          99\r\n", 14);
  platform().abandonReplacement(replacement);
  EXPECT_EQ(subject().contents("score.dat"), "          13\r\n");
  EXPECT_EQ(subject().kept("score.dat"), "          13\r\n");
  EXPECT_EQ(subject().entries(""), 1u);
}

// A save right after another, as quick as the platform goes, is kept too.
TEST_P(PlatformContract, EachOfCommitsInQuickSuccessionIsKept) {
  // Three commits back to back each leave their own bytes, and the single entry at the end shows
  // that no new file outlived its commit.
  subject().put("score.dat", "          12\r\n");
  const std::string saves[] = {"          13\r\n", "          14\r\n", "          15\r\n"};
  for (const std::string& bytes : saves) {
    Replacement replacement;
    ASSERT_EQ(platform().beginReplacement(name("score.dat"), replacement), Failure::none);
    EXPECT_EQ(platform().writeFile(replacement.handle, bytes.data(), 14).count, 14);
    ASSERT_EQ(platform().commitReplacement(replacement), Failure::none);
    EXPECT_EQ(subject().contents("score.dat"), bytes);
    EXPECT_EQ(subject().kept("score.dat"), bytes);
  }
  EXPECT_EQ(subject().entries(""), 1u);
}

// Each replacement keeps its own target; one more than the platform keeps
// under way is refused until one of them ends.
TEST_P(PlatformContract, ReplacementsUnderWayAtOnceEachReplaceTheirOwnTarget) {
  // One replacement is begun for each of kMaxReplacements targets, so a further one for page.html
  // is refused as too many files.
  Replacement replacements[kMaxReplacements];
  for (int k = 0; k < kMaxReplacements; ++k) {
    const std::string file = "score" + std::to_string(k) + ".dat";
    subject().put(file, "old\r\n");
    ASSERT_EQ(platform().beginReplacement(name(file), replacements[k]), Failure::none) << k;
  }
  subject().put("page.html", "old\r\n");
  Replacement oneMore;
  EXPECT_EQ(platform().beginReplacement(name("page.html"), oneMore), Failure::tooManyFiles);
  // They end in reverse order, even k committed and odd abandoned, so score0.dat ends as "0\r\n"
  // and score1.dat keeps "old\r\n".
  for (int k = kMaxReplacements - 1; k >= 0; --k) {
    const std::string bytes = std::to_string(k) + "\r\n";
    platform().writeFile(replacements[k].handle, bytes.data(),
                         static_cast<std::int32_t>(bytes.size()));
    if (k % 2 == 0) {
      ASSERT_EQ(platform().commitReplacement(replacements[k]), Failure::none) << k;
    } else {
      platform().abandonReplacement(replacements[k]);
    }
  }
  for (int k = 0; k < kMaxReplacements; ++k) {
    const std::string file = "score" + std::to_string(k) + ".dat";
    const std::string bytes = k % 2 == 0 ? std::to_string(k) + "\r\n" : "old\r\n";
    EXPECT_EQ(subject().contents(file), bytes) << k;
    EXPECT_EQ(subject().kept(file), bytes) << k;
  }
  // With all of them ended, page.html may begin one. Abandoning it leaves the 8 score files and
  // page.html: kMaxReplacements + 1 entries.
  ASSERT_EQ(platform().beginReplacement(name("page.html"), oneMore), Failure::none);
  platform().abandonReplacement(oneMore);
  EXPECT_EQ(subject().entries(""), static_cast<std::size_t>(kMaxReplacements) + 1);
}

TEST_P(PlatformContract, AReplacementNeedsItsTargetAndItsDirectory) {
  Replacement replacement;
  // Both a missing file and a missing directory fail as not found, and neither makes anything.
  EXPECT_EQ(platform().beginReplacement(name("score.dat"), replacement), Failure::notFound);
  EXPECT_EQ(platform().beginReplacement(name("missing/score.dat"), replacement), Failure::notFound);
  EXPECT_EQ(subject().entries(""), 0u);
}

// The target exists, but its directory takes no new file, so `beginReplacement` fails as access
// denied. The directory still holds only the target, with its old bytes.
TEST_P(PlatformContract, AReplacementInADirectoryThatTakesNoNewFilesIsRefused) {
  if (!subject().traits().lockedDirectories) {
    GTEST_SKIP() << "a directory takes new files whatever is done to it on this platform";
  }
  subject().makeDirectory("kept");
  subject().put("kept/score.dat", "          12\r\n");
  if (!subject().makeDirectoryTakeNoFiles("kept")) {
    GTEST_SKIP() << "a directory that takes no new files is not had here";
  }
  Replacement replacement;
  EXPECT_EQ(platform().beginReplacement(name("kept/score.dat"), replacement),
            Failure::accessDenied);
  EXPECT_EQ(subject().entries("kept"), 1u);
  EXPECT_EQ(subject().contents("kept/score.dat"), "          12\r\n");
}

// A commit that fails leaves the new file open and in place and the target
// as it was; once the cause is gone, the commit may be tried again.
TEST_P(PlatformContract, AFailedCommitLeavesBothInPlaceAndMayBeTriedAgain) {
  // The target is a directory. `beginReplacement` succeeds because the name exists, but the commit
  // is refused and leaves two entries. Once the directory is gone, the same Replacement commits,
  // which needs its handle and record to have outlived the failure.
  subject().makeDirectory("score.dat");
  Replacement replacement;
  ASSERT_EQ(platform().beginReplacement(name("score.dat"), replacement), Failure::none);
  EXPECT_EQ(platform().writeFile(replacement.handle, "          13\r\n", 14).count, 14);
  EXPECT_EQ(platform().commitReplacement(replacement), Failure::accessDenied);
  EXPECT_FALSE(platform().isRegularFile(name("score.dat")));
  EXPECT_EQ(subject().entries(""), 2u);

  subject().removeDirectory("score.dat");
  ASSERT_EQ(platform().commitReplacement(replacement), Failure::none);
  EXPECT_EQ(subject().contents("score.dat"), "          13\r\n");
  EXPECT_EQ(subject().kept("score.dat"), "          13\r\n");
  EXPECT_EQ(subject().entries(""), 1u);
}

// The end of the process.

TEST_P(PlatformContract, TheExitStatusAndWhatWasWrittenReachTheParent) {
  // Each status reaches the parent together with the bytes written to standard error before the
  // exit.
  for (int status : {0, 1, 3}) {
    ExitRun run = subject().exitWith(status, "\r\nbye\r\n");
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.error, "\r\nbye\r\n");
  }
}

}  // namespace
}  // namespace pakupaku::contract
