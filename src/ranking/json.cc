#include "ranking/json.h"

#include <nlohmann/json.hpp>

#include "ranking/base64.h"
#include "ranking/calendar.h"
#include "ranking/entry_text.h"

namespace pakupaku::ranking {
namespace {

using nlohmann::json;

json entryObject(const Entry& entry) {
  const std::optional<std::string> date = gameDate(entry);
  const std::optional<std::string_view> board = boardName(entry);
  return {{"id", entry.id},
          {"rank", entry.rank},
          {"name", entry.name},
          {"score", entry.score},
          {"date", date ? json(*date) : json(nullptr)},
          {"password", entry.password},
          {"proof", proofName(entry.proof)},
          {"board", board ? json(std::string(*board)) : json(nullptr)},
          {"entered", timestampOf(entry.entered)}};
}

json entryList(const std::vector<Entry>& entries) {
  json list = json::array();
  for (const Entry& entry : entries) list.push_back(entryObject(entry));
  return list;
}

// Text that is not UTF-8 (a refusal that quotes what was sent) is written
// with replacement characters rather than refused.
std::string text(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

JsonSubmission fault(std::string words) { return {std::nullopt, std::move(words)}; }

}  // namespace

std::string entryJson(const Entry& entry) { return text(entryObject(entry)); }

std::string foundEntryJson(const Entry& entry) {
  json object = entryObject(entry);
  if (entry.proof == Proof::replayed) object["record"] = toBase64(entry.record);
  return text(object);
}

std::string listingJson(const std::vector<Entry>& entries, const std::optional<Cursor>& previous,
                        const std::optional<Cursor>& next) {
  return text({{"entries", entryList(entries)},
               {"previous", previous ? json(cursorText(*previous)) : json(nullptr)},
               {"next", next ? json(cursorText(*next)) : json(nullptr)}});
}

std::string aroundJson(const std::string& name, const std::vector<Entry>& entries) {
  // The best entry of the name is the first of that name in rank order.
  json best = nullptr;
  for (const Entry& entry : entries) {
    if (entry.name == name) {
      best = entry.id;
      break;
    }
  }
  return text({{"name", name}, {"entries", entryList(entries)}, {"best", std::move(best)}});
}

std::string errorJson(const std::string& words, const Entry* entry) {
  json answer = {{"error", words}};
  if (entry) answer["entry"] = entryObject(*entry);
  return text(answer);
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
