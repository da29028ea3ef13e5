#include "ranking/game_pages.h"

#include <malloc.h>

#include <cstdio>
#include <utility>

#include "game/replay.h"
#include "game/texts.h"
#include "ranking/html.h"
#include "ranking/negotiation.h"
#include "ranking/screens.h"

namespace pakupaku::ranking {
namespace {

// Where each status box opens in `shown` (already in UTF-8, line ends as
// LF): a line of the box's rule followed by the line of the date.
std::vector<std::size_t> statusBoxesIn(std::string_view shown) {
  std::vector<std::size_t> boxes;
  const std::string_view rule = texts::kBoxRule;
  for (std::size_t at = shown.find(rule); at != std::string_view::npos;
       at = shown.find(rule, at + rule.size())) {
    const bool lineStarts = at == 0 || shown[at - 1] == '\n';
    const std::string_view after = shown.substr(at + rule.size());
    if (lineStarts && after.starts_with("\n|")) boxes.push_back(at);
  }
  return boxes;
}

}  // namespace

MadeGame makeGame(const Entry& entry, const Frame& frame, std::size_t pageBytes) {
  std::vector<ReplayScreen> screens = replayRecord(entry.record, true).screens;
  // The reads in HTML, a week at a time, and the weeks a page's worth at a
  // time; a week longer than a page goes on on the next. A week ends where
  // the next status box opens, which may be inside what one read's screen
  // showed: a game fed from a file takes many lines in one read and then
  // plays weeks without reading again. Each screen's bytes are let go of as
  // soon as they are converted (one converter goes through the whole game,
  // so a character cut between two screens is joined again).
  std::vector<std::string> parts(1);
  ScreenText text;
  int week = 1;
  bool continued = false;
  bool boxShown = false;  // the week's status box is in it
  std::string reads;
  auto endWeek = [&] {
    if (reads.empty()) return;
    const std::string html = weekHtml(week, reads, continued);
    std::string().swap(reads);
    if (!parts.back().empty() && parts.back().size() + html.size() > pageBytes) {
      parts.back().shrink_to_fit();
      parts.emplace_back();
    }
    parts.back() += html;
  };
  auto add = [&](const std::string& html) {
    if (!reads.empty() && reads.size() + html.size() > pageBytes) {
      endWeek();
      continued = true;
    }
    reads += html;
  };
  for (ReplayScreen& screen : screens) {
    const std::string shown = text(screen.shown);
    const std::string typed = text(screen.typed);
    std::string().swap(screen.shown);
    std::string().swap(screen.typed);
    std::size_t from = 0;
    for (const std::size_t box : statusBoxesIn(shown)) {
      if (boxShown) {
        add(readHtml(std::string_view(shown).substr(from, box - from), {}));
        endWeek();
        ++week;
        continued = false;
        from = box;
      }
      boxShown = true;
    }
    add(readHtml(std::string_view(shown).substr(from), typed));
  }
  endWeek();
  std::vector<ReplayScreen>().swap(screens);
  MadeGame game;
  const int count = static_cast<int>(parts.size());
  for (int at = 0; at < count; ++at) {
    std::string& part = parts[static_cast<std::size_t>(at)];
    game.pages.push_back(gameHtml(frame, entry, GamePart{at + 1, count, std::move(part)}));
    std::string().swap(part);
    game.pages.back().shrink_to_fit();
    game.tags.push_back(entityTagOf(game.pages.back()));
    game.bytes += game.pages.back().capacity() + game.tags.back().capacity();
  }
  return game;
}

GamePages::GamePages(std::size_t budget, int replays, Maker maker,
                     std::chrono::steady_clock::duration wait, int mostWaiting)
    : budget_(budget),
      replays_(replays),
      maker_(std::move(maker)),
      wait_(wait),
      mostWaiting_(mostWaiting) {}

std::shared_ptr<const KeptGame> GamePages::pagesOf(const Entry& entry) {
  const auto deadline = std::chrono::steady_clock::now() + wait_;
  std::unique_lock lock(mutex_);
  // Kept already, or made by whoever is making it now; otherwise made here,
  // once fewer than `replays_` games are being made, unless the wait ends
  // first or there is no room to wait.
  for (;;) {
    if (std::shared_ptr<const KeptGame> game = keptLocked(entry.id)) return game;
    if (!making_.contains(entry.id) && static_cast<int>(making_.size()) < replays_) break;
    if (waiting_ >= mostWaiting_) return nullptr;
    ++waiting_;
    const std::cv_status waited = changed_.wait_until(lock, deadline);
    --waiting_;
    if (waited == std::cv_status::timeout) {
      if (std::shared_ptr<const KeptGame> game = keptLocked(entry.id)) return game;
      return nullptr;
    }
  }
  making_.insert(entry.id);
  lock.unlock();
  std::shared_ptr<KeptGame> game;
  try {
    MadeGame made = maker_(entry);
    game = std::make_shared<KeptGame>();
    for (std::string& page : made.pages) {
      game->pages.push_back(std::make_shared<const std::string>(std::move(page)));
    }
    game->tags = std::move(made.tags);
    game->bytes = made.bytes;
  } catch (...) {
    lock.lock();
    making_.erase(entry.id);
    changed_.notify_all();
    throw;
  }
  lock.lock();
  making_.erase(entry.id);
  ++made_;
  keepLocked(entry.id, game);
  changed_.notify_all();
  lock.unlock();
  // Making a game leaves much memory free in the thread's own arena, and the
  // games let go of leave theirs: it goes back to the system, rather than
  // stay with whichever of the serving threads made a game.
  malloc_trim(0);
  return game;
}

void GamePages::forget(std::int64_t id) {
  std::lock_guard lock(mutex_);
  const auto found = kept_.find(id);
  if (found == kept_.end()) return;
  keptBytes_ -= found->second.game->bytes;
  order_.erase(found->second.place);
  kept_.erase(found);
}

std::size_t GamePages::keptBytes() {
  std::lock_guard lock(mutex_);
  return keptBytes_;
}

int GamePages::madeCount() {
  std::lock_guard lock(mutex_);
  return made_;
}

std::shared_ptr<const KeptGame> GamePages::keptLocked(std::int64_t id) {
  const auto found = kept_.find(id);
  if (found == kept_.end()) return nullptr;
  order_.splice(order_.begin(), order_, found->second.place);
  return found->second.game;
}

// Keeps a game just made, letting go of those asked for least recently until
// the kept ones fit the budget. A game larger than the whole budget is
// served to the request that made it, and not kept.
void GamePages::keepLocked(std::int64_t id, std::shared_ptr<const KeptGame> game) {
  if (game->bytes > budget_) return;
  while (keptBytes_ + game->bytes > budget_) {
    const std::int64_t oldest = order_.back();
    keptBytes_ -= kept_.at(oldest).game->bytes;
    kept_.erase(oldest);
    order_.pop_back();
  }
  order_.push_front(id);
  keptBytes_ += game->bytes;
  kept_[id] = Kept{std::move(game), order_.begin()};
}

}  // namespace pakupaku::ranking
