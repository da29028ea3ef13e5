// For the tests of a real platform and of the built game: a fresh directory
// under the system's temporary one, removed with everything in it at the end,
// and its files arranged and looked at without the platform. Files are named as relative
// paths with '/' between a directory and a name.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <system_error>

namespace pakupaku::support {

class TestDirectory {
 public:
  TestDirectory() {
    std::random_device random;
    std::error_code failed;
    do {
      path_ = std::filesystem::temp_directory_path() /
              ("pakupaku-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_, failed) && !failed);
  }
  ~TestDirectory() {
    // Whatever a test made read-only or unreadable goes too.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::all, ignored);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path path(const std::filesystem::path& file) const { return path_ / file; }
  // A file's path as a plain string, as the tests of the built game name paths.
  std::string file(const std::string& name) const { return path(name).string(); }

  // The name a platform is given for `file`: the directory's name in UTF-8,
  // then `file` as it is (it may hold UTF-8 beyond ASCII).
  std::string name(const std::string& file) const {
    std::string named = narrow() + "/" + file;
    for (char& byte : named) {
      if (byte == '/') byte = static_cast<char>(std::filesystem::path::preferred_separator);
    }
    return named;
  }

  void put(const std::filesystem::path& file, const std::string& bytes) const {
    std::ofstream(path(file), std::ios::binary) << bytes;
  }
  std::optional<std::string> contents(const std::filesystem::path& file) const {
    std::ifstream in(path(file), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // How many names a directory ("" for this one) holds.
  std::size_t entries(const std::filesystem::path& directory = {}) const {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(path(directory))) {
      ++count;
    }
    return count;
  }

 private:
  std::string narrow() const {
#ifdef _WIN32
    std::wstring wide = path_.wstring();
    char bytes[MAX_PATH * 3];
    int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()),
                                       bytes, sizeof bytes, nullptr, nullptr);
    return std::string(bytes, static_cast<std::size_t>(length > 0 ? length : 0));
#else
    return path_.string();
#endif
  }

  std::filesystem::path path_;
};

}  // namespace pakupaku::support
