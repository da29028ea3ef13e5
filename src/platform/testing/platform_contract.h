// What every platform must do, as one suite of tests that runs over each
// platform in turn: the fake, the POSIX, the Win32 and the web platforms. A
// platform joins the suite by giving a ContractSubject, which makes a fresh
// platform in a fresh directory and arranges files and standard streams
// behind its back, and by instantiating the suite with a factory for it:
//
//   INSTANTIATE_TEST_SUITE_P(Posix, PlatformContract,
//                            ::testing::Values(ContractPlatform{"Posix", makeSubject}),
//                            contractPlatformName);
//
// Where platforms differ by design, their PlatformTraits say so; where this
// run cannot arrange something (a read-only file for a privileged user, a
// console where there is none), the subject says so and the case is skipped.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/platform.h"

namespace pakupaku::contract {

// What a platform has or lacks by design.
struct PlatformTraits {
  bool hardLinks = true;          // one file can have a second name
  bool symbolicLinks = true;      // a name can lead to a file of another name
  bool writeOnlyFiles = true;     // a file can be made writable but not readable
  bool lockedDirectories = true;  // a directory can be made to take no new files
  bool redirectedStreams = true;  // a standard stream can be a pipe, a file or the null device
};

// What a standard stream is connected to.
enum class Wire : std::uint8_t {
  pipe,
  file,
  nullDevice,  // the system's character device that takes and gives nothing
  terminal,
  closedPipe,  // a pipe whose reader has gone (output streams only)
};

struct StreamWiring {
  Wire input = Wire::pipe;
  std::string inputBytes;  // all of standard input, for a pipe or a file
  Wire output = Wire::pipe;
  Wire error = Wire::pipe;
};

// The bytes that reached standard output and standard error through pipes
// or files.
struct StreamsTaken {
  std::string output;
  std::string error;
};

// Standard streams put in place for a test and restored when this goes. A
// test collects its results while they are in place and checks them after
// `finish`, so that nothing the test framework writes meanwhile is lost.
class SubstitutedStreams {
 public:
  virtual ~SubstitutedStreams() = default;
  // Puts the old streams back and returns what the new ones took.
  virtual StreamsTaken finish() = 0;
};

// How a process on the platform ended: its status as the parent saw it and
// what it wrote to standard error.
struct ExitRun {
  int status = -1;
  std::string error;
};

// A platform under test with a directory of its own. Files are named as
// relative paths of ASCII letters, with '/' between a directory and a name.
class ContractSubject {
 public:
  virtual ~ContractSubject() = default;

  virtual PlatformTraits traits() const = 0;
  virtual Platform& platform() = 0;

  // The name under which the platform finds `file` in the test's directory.
  // `file` may also hold UTF-8 beyond ASCII.
  virtual std::string name(const std::string& file) = 0;

  // Files arranged and looked at without the platform.
  virtual void put(const std::string& file, const std::string& bytes) = 0;
  // The bytes of the file; none when there is no such file.
  virtual std::optional<std::string> contents(const std::string& file) = 0;
  // The bytes of a file of the test's own directory as a later run of the
  // program finds them; none when it finds no such file. Where the platform
  // keeps its files somewhere else than where it writes them, the keeping's.
  virtual std::optional<std::string> kept(const std::string& file) { return contents(file); }
  // How many names a directory ("" for the test's own) holds.
  virtual std::size_t entries(const std::string& directory) = 0;
  virtual void makeDirectory(const std::string& file) = 0;
  virtual void removeDirectory(const std::string& file) = 0;
  // These return false where this run cannot have it so: the test is skipped.
  virtual bool makeReadOnly(const std::string& file) = 0;
  virtual bool makeWriteOnly(const std::string& file) = 0;
  virtual bool makeDirectoryTakeNoFiles(const std::string& directory) = 0;
  virtual bool makeHardLink(const std::string& existing, const std::string& file) = 0;
  virtual bool makeSymbolicLink(const std::string& existing, const std::string& file) = 0;

  // Connects the standard streams as asked; null when this system cannot
  // have that wiring here (such as a console where there is none).
  virtual std::unique_ptr<SubstitutedStreams> substitute(const StreamWiring& wiring) = 0;

  // Runs a process of this platform that writes `errorBytes` to standard
  // error and ends through the platform's exit with `status`.
  virtual ExitRun exitWith(int status, const std::string& errorBytes) = 0;
};

struct ContractPlatform {
  const char* name;
  std::unique_ptr<ContractSubject> (*make)();
};

inline void PrintTo(const ContractPlatform& platform, std::ostream* out) { *out << platform.name; }

std::string contractPlatformName(const ::testing::TestParamInfo<ContractPlatform>& info);

class PlatformContract : public ::testing::TestWithParam<ContractPlatform> {
 protected:
  PlatformContract() : subject_(GetParam().make()) {}

  ContractSubject& subject() { return *subject_; }
  Platform& platform() { return subject_->platform(); }
  std::string name(const std::string& file) { return subject_->name(file); }

 private:
  std::unique_ptr<ContractSubject> subject_;
};

}  // namespace pakupaku::contract
