/*
 * Tests pathFault against a table of raw and decoded paths. It also runs Site::file on a temporary
 * folder holding files, symbolic links and a FIFO, and checks contentTypeOf and the constructor's
 * failure on a missing folder.
 */
#include "ranking/site.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/test_directory.h"

namespace pakupaku::ranking {
namespace {

using support::TestDirectory;

// The raw and decoded paths are given separately, so each case sets the decoded form itself.
Request requestFor(std::string rawPath, std::string path) {
  Request request;
  request.method = "GET";
  request.rawPath = std::move(rawPath);
  request.path = std::move(path);
  return request;
}

TEST(SitePaths, ANulAnEncodedSeparatorOrADotDotSegmentIsRefused) {
  const struct {
    const char* what;
    Request request;
    bool refused;
  } cases[] = {
      {"a file", requestFor("/a.txt", "/a.txt"), false},
      {"a folder's index", requestFor("/sub/", "/sub/"), false},
      {"an encoded blank", requestFor("/a%20b.txt", "/a b.txt"), false},
      {"an encoded NUL", requestFor("/a.txt%00.html", std::string("/a.txt\0.html", 12)), true},
      {"an encoded slash", requestFor("/sub%2Fa.txt", "/sub/a.txt"), true},
      {"an encoded slash in lower case", requestFor("/sub%2fa.txt", "/sub/a.txt"), true},
      {"an encoded backslash", requestFor("/sub%5ca.txt", "/sub\\a.txt"), true},
      {"a dot-dot segment", requestFor("/sub/../../etc/passwd", "/sub/../../etc/passwd"), true},
      {"an encoded dot-dot", requestFor("/%2e%2e/etc/passwd", "/../etc/passwd"), true},
      {"no leading slash", requestFor("a.txt", "a.txt"), true},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(pathFault(item.request).has_value(), item.refused) << item.what;
  }
}

class SiteTest : public testing::Test {
 protected:
  void SetUp() override {
    // outside.txt lies in the parent of the served folder, so only the "up" link could lead to it.
    root_ = directory_.path() / "site";
    std::filesystem::create_directories(root_ / "sub");
    std::ofstream(root_ / "index.html") << "<p>page</p>";
    std::ofstream(root_ / "pakupaku.wasm") << "wasm";
    std::ofstream(root_ / "sub" / "index.html") << "sub";
    std::ofstream(root_ / ".hidden") << "hidden";
    std::ofstream(directory_.path() / "outside.txt") << "outside";
    // Three links: an absolute one, one to the parent folder, and one to a file inside the folder.
    // All three must be refused, since no link is followed even when its target is inside.
    std::filesystem::create_symlink("/etc/passwd", root_ / "passwd");
    std::filesystem::create_symlink(directory_.path(), root_ / "up");
    std::filesystem::create_symlink("index.html", root_ / "inside.html");
    // A FIFO, which a blocking read-only open would wait on.
    mkfifo((root_ / "fifo").c_str(), 0600);
  }

  // Opens a fresh Site for each call and takes ownership of the file descriptor. It reads up to
  // the reported size in a single read and returns the content and Content-Type, or "(none)".
  std::string served(const std::string& path) {
    const Site site(root_.string());
    std::optional<Response> file = site.file(path);
    if (!file) return "(none)";
    std::string bytes(file->file.size(), '\0');
    const int descriptor = file->file.release();
    const ssize_t count = read(descriptor, bytes.data(), bytes.size());
    close(descriptor);
    bytes.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
    return bytes + " as " + std::string(headerOf(*file, "Content-Type").value_or("?"));
  }

  TestDirectory directory_;
  std::filesystem::path root_;
};

TEST_F(SiteTest, OnlyRegularFilesReachedWithoutALinkAreServed) {
  EXPECT_EQ(served("/"), "<p>page</p> as text/html; charset=utf-8");
  EXPECT_EQ(served("/index.html"), "<p>page</p> as text/html; charset=utf-8");
  EXPECT_EQ(served("/pakupaku.wasm"), "wasm as application/wasm");
  EXPECT_EQ(served("/sub/"), "sub as text/html; charset=utf-8");
  // Doubled slashes are served, because empty segments are dropped.
  EXPECT_EQ(served("//sub//index.html"), "sub as text/html; charset=utf-8");
  // "/sub" is a directory named without a trailing slash. "/index.html/x" treats a file as a
  // folder.
  for (const char* refused : {"/passwd", "/up/outside.txt", "/inside.html", "/sub", "/fifo",
                              "/.hidden", "/missing.js", "/index.html/x"}) {
    EXPECT_EQ(served(refused), "(none)") << refused;
  }
}

TEST(SiteTypes, ContentTypesGoByExtension) {
  EXPECT_EQ(contentTypeOf("main.mjs"), "text/javascript; charset=utf-8");
  EXPECT_EQ(contentTypeOf("manifest.webmanifest"), "application/manifest+json");
  // The extension's case does not matter.
  EXPECT_EQ(contentTypeOf("ICON.SVG"), "image/svg+xml");
  EXPECT_EQ(contentTypeOf("Makefile"), "application/octet-stream");
}

TEST(SiteFolder, AMissingFolderIsRefusedWithItsReason) {
  // Constructing a Site on a missing folder must throw.
  EXPECT_THROW(Site("/nonexistent/folder"), std::runtime_error);
}

}  // namespace
}  // namespace pakupaku::ranking
