#include "ranking/json.h"

#include <unistr.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <nlohmann/json.hpp>

#include "ranking/base64.h"
#include "ranking/calendar.h"
#include "ranking/entry_text.h"

namespace pakupaku::ranking {
namespace {

using nlohmann::json;

// The JSON is written straight into its text, each object's members in the
// order of their names, as nlohmann-json writes an object; nlohmann-json
// escapes every text that needs it.

// `value` as a JSON string. UTF-8 without a control character, a quote or
// a backslash is written as it is, which is what escaping would make of it;
// any other text is escaped by nlohmann-json, and text that is not UTF-8 (a
// refusal that quotes what was sent) is written with replacement characters
// rather than refused.
void appendText(std::string& out, std::string_view value) {
  const bool plain = std::all_of(value.begin(), value.end(),
                                 [](char c) {
                                   return static_cast<unsigned char>(c) >= 0x20 && c != '"' &&
                                          c != '\\';
                                 }) &&
                     u8_check(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()) ==
                         nullptr;
  if (plain) {
    out += '"';
    out += value;
    out += '"';
    return;
  }
  out += json(std::string(value)).dump(-1, ' ', false, json::error_handler_t::replace);
}

void appendNumber(std::string& out, std::int64_t value) {
  char digits[24];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
  out.append(digits, written.ptr);
}

template <typename Text>
void appendTextOrNull(std::string& out, const std::optional<Text>& value) {
  if (value) {
    appendText(out, *value);
  } else {
    out += "null";
  }
}

// An entry's object; with `record`, its record's bytes in base64 too.
void appendEntry(std::string& out, const Entry& entry, bool record = false) {
  out += "{\"board\":";
  appendTextOrNull(out, boardName(entry));
  out += ",\"date\":";
  appendTextOrNull(out, gameDate(entry));
  out += ",\"entered\":";
  appendText(out, timestampOf(entry.entered));
  out += ",\"id\":";
  appendNumber(out, entry.id);
  out += ",\"name\":";
  appendText(out, entry.name);
  out += ",\"password\":";
  appendText(out, entry.password);
  out += ",\"proof\":";
  appendText(out, proofName(entry.proof));
  out += ",\"rank\":";
  appendNumber(out, entry.rank);
  if (record) {
    out += ",\"record\":";
    appendText(out, toBase64(entry.record));
  }
  out += ",\"score\":";
  appendNumber(out, entry.score);
  out += '}';
}

// Room for an entry's object, so that a list is written into one string
// grown once.
constexpr std::size_t kEntryRoom = 256;

void appendEntries(std::string& out, const std::vector<Entry>& entries) {
  out += '[';
  for (const Entry& entry : entries) {
    if (&entry != &entries.front()) out += ',';
    appendEntry(out, entry);
  }
  out += ']';
}

JsonSubmission fault(std::string words) { return {std::nullopt, std::move(words)}; }

}  // namespace

std::string entryJson(const Entry& entry) {
  std::string out;
  appendEntry(out, entry);
  return out;
}

std::string foundEntryJson(const Entry& entry) {
  std::string out;
  appendEntry(out, entry, entry.proof == Proof::replayed);
  return out;
}

std::string listingJson(const std::vector<Entry>& entries, const std::optional<Cursor>& previous,
                        const std::optional<Cursor>& next) {
  std::string out;
  out.reserve(kEntryRoom * (entries.size() + 1));
  out += "{\"entries\":";
  appendEntries(out, entries);
  out += ",\"next\":";
  appendTextOrNull(out, next ? std::optional(cursorText(*next)) : std::nullopt);
  out += ",\"previous\":";
  appendTextOrNull(out, previous ? std::optional(cursorText(*previous)) : std::nullopt);
  out += '}';
  return out;
}

std::string aroundJson(const std::string& name, const std::vector<Entry>& entries) {
  std::string out;
  out.reserve(kEntryRoom * (entries.size() + 1));
  // The best entry of the name is the first of that name in rank order.
  out += "{\"best\":";
  const auto best = std::find_if(entries.begin(), entries.end(),
                                 [&](const Entry& entry) { return entry.name == name; });
  if (best == entries.end()) {
    out += "null";
  } else {
    appendNumber(out, best->id);
  }
  out += ",\"entries\":";
  appendEntries(out, entries);
  out += ",\"name\":";
  appendText(out, name);
  out += '}';
  return out;
}

std::string errorJson(const std::string& words, const Entry* entry) {
  std::string out = "{";
  if (entry) {
    out += "\"entry\":";
    appendEntry(out, *entry);
    out += ',';
  }
  out += "\"error\":";
  appendText(out, words);
  out += '}';
  return out;
}

JsonSubmission submissionOfJson(const std::string& body) {
  const json value = json::parse(body, nullptr, false);
  if (value.is_discarded()) return fault("the body is not JSON");
  if (!value.is_object()) return fault("the body is not a JSON object");
  Submission submission;
  const auto name = value.find("name");
  if (name == value.end() || !name->is_string()) return fault("a \"name\" text is missing");
  submission.name = name->get<std::string>();
  const bool hasRecord = value.contains("record");
  const bool hasPage = value.contains("page");
  const bool hasScore = value.contains("score") || value.contains("password");
  if (hasRecord + hasPage + hasScore != 1) {
    return fault("give one of \"record\", \"page\", or \"score\" with \"password\"");
  }
  if (hasScore) {
    const auto score = value.find("score");
    const auto password = value.find("password");
    if (score == value.end() || !score->is_number_integer()) {
      return fault("\"score\" is not a whole number");
    }
    if (password == value.end() || !password->is_string()) {
      return fault("\"password\" is not a text");
    }
    submission.kind = Submission::Kind::scoreAndPassword;
    submission.score = score->dump();
    submission.password = password->get<std::string>();
    return {std::move(submission), {}};
  }
  const char* field = hasRecord ? "record" : "page";
  const json& encoded = value[field];
  if (!encoded.is_string()) return fault(std::string("\"") + field + "\" is not a base64 text");
  std::optional<std::string> bytes = fromBase64(encoded.get_ref<const std::string&>());
  if (!bytes) return fault(std::string("\"") + field + "\" is not base64");
  submission.kind = hasRecord ? Submission::Kind::record : Submission::Kind::page;
  submission.bytes = std::move(*bytes);
  return {std::move(submission), {}};
}

}  // namespace pakupaku::ranking
