/*
 * Builds kept answers, judges whether each still stands, turns one into a response, and holds them
 * in a byte-budgeted least-recently-used store. An answer keeps its plain bytes and tag, plus a
 * gzip copy and its own tag only when that copy is smaller. KeptAnswers pairs a map from key to
 * answer and list position with a list of keys, most recently asked for first: find moves a hit to
 * the front, and keep drops entries from the back. dropLocked keeps the map, the list and the byte
 * count in step, and is called only with the mutex held.
 */
#include "ranking/kept_answers.h"

#include <zlib.h>

#include <utility>

#include "ranking/negotiation.h"

namespace pakupaku::ranking {
namespace {

// What an answer takes beside its bytes and tags: its record, its headers'
// strings, its key's place in the order and the map.
constexpr std::size_t kAnswerRoom = 512;

// `bytes` in gzip's format (zlib's deflate with a gzip header), at zlib's
// default level; nothing when zlib fails.
std::optional<std::string> gzipOf(const std::string& bytes) {
  z_stream stream{};
  constexpr int kGzipWindow = 15 + 16;  // the largest window, written with a gzip header
  constexpr int kMemoryLevel = 8;
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, kMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  // deflateBound sizes the output for these settings, so one deflate call with Z_FINISH can finish
  // the whole stream; shrink_to_fit later gives back the unused room.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int ended = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (ended != Z_STREAM_END) return std::nullopt;
  out.shrink_to_fit();
  return out;
}

}  // namespace

std::shared_ptr<const KeptAnswer> keptAnswerOf(std::shared_ptr<const std::string> bytes,
                                               std::vector<Field> headers, const Epochs& epochs,
                                               unsigned boards, std::int64_t until) {
  auto answer = std::make_shared<KeptAnswer>();
  // The tag is taken here because the bytes are moved out further down.
  answer->plain.tag = entityTagOf(*bytes);
  std::optional<std::string> gzip = gzipOf(*bytes);
  // A copy that is not strictly smaller is dropped: "{}" is two bytes, and gzip's header and
  // trailer alone take more.
  if (gzip && gzip->size() < bytes->size()) {
    std::string tag = entityTagOf(*gzip);
    answer->gzip = Representation{std::make_shared<const std::string>(std::move(*gzip)),
                                  std::move(tag)};
  }
  answer->plain.bytes = std::move(bytes);
  answer->headers = std::move(headers);
  // Every kept answer varies by Accept-Encoding, since responseOf picks the representation from
  // it.
  answer->headers.push_back({"Vary", "Accept-Encoding"});
  answer->epochs = epochs;
  answer->boards = boards;
  answer->until = until;
  // The key's size is not counted here; keep adds it, and dropLocked subtracts the same sum.
  answer->bytes = kAnswerRoom + answer->plain.bytes->size() + answer->plain.tag.size() +
                  (answer->gzip ? answer->gzip->bytes->size() + answer->gzip->tag.size() : 0);
  for (const Field& header : answer->headers) {
    answer->bytes += header.name.size() + header.value.size();
  }
  return answer;
}

bool stands(const KeptAnswer& answer, const Epochs& epochs, std::int64_t now) {
  // Only the boards named in `boards` are compared: an answer drawn from kProved at {3, 7} still
  // stands at {3, 8}.
  if ((answer.boards & drawn::kProved) != 0 && answer.epochs.proved != epochs.proved) return false;
  if ((answer.boards & drawn::kClaims) != 0 && answer.epochs.claims != epochs.claims) return false;
  // With until 200, the answer stands at 199 but not at 200.
  return answer.until == 0 || now < answer.until;
}

Response responseOf(const KeptAnswer& answer, const Request& request) {
  const bool gzip = answer.gzip && takesGzip(request);
  const Representation& sent = gzip ? *answer.gzip : answer.plain;
  Response response;
  response.headers = answer.headers;
  response.headers.push_back({"ETag", sent.tag});
  if (gzip) response.headers.push_back({"Content-Encoding", "gzip"});
  // The request's tag is matched against the representation being sent, so a held plain tag still
  // gets 200 with the gzip bytes.
  if (holdsTag(request, sent.tag)) {
    response.status = 304;
  } else {
    response.status = 200;
    // The body shares the kept bytes' pointer.
    response.kept = sent.bytes;
  }
  return response;
}

KeptAnswers::KeptAnswers(std::size_t budget) : budget_(budget) {}

std::shared_ptr<const KeptAnswer> KeptAnswers::find(const std::string& key, const Epochs& epochs,
                                                    std::int64_t now) {
  std::lock_guard lock(mutex_);
  const auto kept = kept_.find(key);
  if (kept == kept_.end()) {
    ++misses_;
    return nullptr;
  }
  // A stale entry is erased, so a board's epoch coming back to the old value cannot revive it.
  if (!stands(*kept->second.answer, epochs, now)) {
    dropLocked(kept);
    ++misses_;
    return nullptr;
  }
  // splice moves the key to the front without invalidating the list iterator that Kept holds.
  order_.splice(order_.begin(), order_, kept->second.place);
  ++hits_;
  return kept->second.answer;
}

void KeptAnswers::missed() {
  std::lock_guard lock(mutex_);
  ++misses_;
}

void KeptAnswers::keep(const std::string& key, std::shared_ptr<const KeptAnswer> answer) {
  const std::size_t bytes = answer->bytes + key.size();
  std::lock_guard lock(mutex_);
  // The old entry goes first, even when the new answer then turns out too large, which leaves the
  // key with no entry.
  if (const auto before = kept_.find(key); before != kept_.end()) dropLocked(before);
  // An oversized answer is refused before anything is evicted, so the others stay.
  if (bytes > budget_) return;
  while (bytes_ + bytes > budget_ && !order_.empty()) dropLocked(kept_.find(order_.back()));
  order_.push_front(key);
  kept_.emplace(key, Kept{std::move(answer), order_.begin()});
  bytes_ += bytes;
}

void KeptAnswers::dropLocked(std::unordered_map<std::string, Kept>::iterator kept) {
  bytes_ -= kept->second.answer->bytes + kept->first.size();
  order_.erase(kept->second.place);
  kept_.erase(kept);
}

KeptAnswers::Counts KeptAnswers::counts() const {
  std::lock_guard lock(mutex_);
  return {hits_, misses_, bytes_, kept_.size()};
}

}  // namespace pakupaku::ranking
