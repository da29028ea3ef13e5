// The ranking's JSON API held to its own description: the real server, over
// a socket, is asked for every route and made to give every status that
// /~hakoniwa/openapi.json describes, and each answer's status, media type,
// headers and body are checked against what the description says of them.
// The checker knows the few schema keywords the description uses, and fails
// on any other, so nothing the description says goes unchecked.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "game/replay.h"
#include "game/verify.h"
#include "platform/testing/test_directory.h"
#include "ranking/base64.h"
#include "ranking/connection_limits.h"
#include "ranking_server.h"
#include "support.h"

namespace pakupaku::support {
namespace {

using nlohmann::json;

// A JSON value against a schema of the description, errors said in words.
class SchemaCheck {
 public:
  // Keeps a reference to the description, not a copy, because every "$ref" is looked up in it; the
  // document must therefore outlive the checker.
  explicit SchemaCheck(const json& document) : document_(document) {}

  // Starts from an empty list and walks the value from the root, named "$". Every broken rule is
  // collected rather than stopping at the first, with places written as "$.name" or "$[2]".
  std::vector<std::string> errors(const json& value, const json& schema) {
    errors_.clear();
    check(value, schema, "$");
    return errors_;
  }

 private:
  // "integer" accepts only integral numbers, while "number" also takes integers, so 3 passes both.
  // A type name not listed here never matches.
  static bool hasType(const json& value, const std::string& type) {
    if (type == "object") return value.is_object();
    if (type == "array") return value.is_array();
    if (type == "string") return value.is_string();
    if (type == "integer") return value.is_number_integer();
    if (type == "number") return value.is_number();
    if (type == "boolean") return value.is_boolean();
    if (type == "null") return value.is_null();
    return false;
  }

  void fail(const std::string& where, const std::string& words) {
    errors_.push_back(where + ": " + words);
  }

  // Whether `value` passes `schema`, without saying why not.
  bool passes(const json& value, const json& schema) {
    // The real error list is swapped aside while the choice is checked and put back afterwards.
    // This lets oneOf try each choice without the failures of the losing choices being reported.
    std::vector<std::string> kept;
    kept.swap(errors_);
    check(value, schema, "");
    const bool passed = errors_.empty();
    errors_.swap(kept);
    return passed;
  }

  // Applies each keyword of the schema in turn to the same value, recursing for references,
  // members and array items. Failures add to errors_ instead of returning early.
  void check(const json& value, const json& schema, const std::string& where) {
    // These keywords only annotate the schema and never make a value invalid.
    static const std::set<std::string> kNotes = {"description", "summary", "contentMediaType"};
    for (const auto& [keyword, rule] : schema.items()) {
      if (kNotes.count(keyword) > 0) continue;
      if (keyword == "$ref") {
        const std::string pointer = rule.get<std::string>();
        // Only pointers into this document, such as "#/components/...", can be followed; substr(1)
        // drops the "#" to form a JSON pointer.
        if (!pointer.starts_with("#")) {
          fail(where, "a reference outside the description: " + pointer);
          continue;
        }
        check(value, document_.at(json::json_pointer(pointer.substr(1))), where);
      } else if (keyword == "type") {
        bool any = false;
        // "type" may be one name or an array of names, and a value passes if any of them fits. For
        // example, ["string", "null"] accepts null.
        for (const json& type : rule.is_array() ? rule : json::array({rule})) {
          any = any || hasType(value, type.get<std::string>());
        }
        if (!any) fail(where, value.dump() + " is not of type " + rule.dump());
      } else if (keyword == "enum") {
        if (std::find(rule.begin(), rule.end(), value) == rule.end()) {
          fail(where, value.dump() + " is not one of " + rule.dump());
        }
      } else if (keyword == "pattern") {
        // Applies to strings only, since other kinds are left to "type". regex_search is
        // unanchored, so the pattern must carry its own ^ and $ to match whole strings.
        if (value.is_string() &&
            !std::regex_search(value.get<std::string>(), std::regex(rule.get<std::string>()))) {
          fail(where, value.dump() + " does not match " + rule.dump());
        }
      } else if (keyword == "minimum") {
        // The bound is inclusive: a value equal to the minimum passes.
        if (value.is_number() && value.get<double>() < rule.get<double>()) {
          fail(where, value.dump() + " is below " + rule.dump());
        }
      } else if (keyword == "required") {
        for (const json& name : rule) {
          // Only an object can lack a member. Other kinds are left for "type" to refuse.
          if (value.is_object() && !value.contains(name.get<std::string>())) {
            fail(where, "lacks " + name.dump());
          }
        }
      } else if (keyword == "properties") {
        if (!value.is_object()) continue;
        for (const auto& [name, property] : rule.items()) {
          // Only members that are present are checked here; whether a member must be there is the
          // job of "required".
          if (value.contains(name)) check(value[name], property, where + "." + name);
        }
      } else if (keyword == "additionalProperties") {
        if (!value.is_object()) continue;
        for (const auto& [name, member] : value.items()) {
          // A member described by a sibling "properties" is not additional. Any other member fails
          // when the rule is false, and otherwise is checked against the rule as a schema.
          if (schema.contains("properties") && schema["properties"].contains(name)) continue;
          if (rule == false) {
            fail(where, "has " + name + ", which is not described");
          } else {
            check(member, rule, where + "." + name);
          }
        }
      } else if (keyword == "items") {
        if (!value.is_array()) continue;
        for (std::size_t at = 0; at < value.size(); ++at) {
          check(value[at], rule, where + "[" + std::to_string(at) + "]");
        }
      } else if (keyword == "oneOf") {
        int passed = 0;
        // Exactly one choice must pass. A value matching two choices fails with "passes 2 of
        // oneOf, not one".
        for (const json& choice : rule) passed += passes(value, choice) ? 1 : 0;
        if (passed != 1) fail(where, "passes " + std::to_string(passed) + " of oneOf, not one");
      } else {
        // A keyword the checker cannot judge counts as a failure, so the description can never
        // rely on a rule that goes silently unchecked.
        fail(where, "the checker does not know the keyword " + keyword);
      }
    }
  }

  const json& document_;
  std::vector<std::string> errors_;
};

// status stays -1 when no response came. type is the whole Content-Type header, parameters
// included.
struct Answer {
  int status = -1;
  std::string type;
  std::string body;
  httplib::Headers headers;
};

Answer answerOf(const httplib::Result& result) {
  // On a transport failure, the error's text goes into the body. The trace in expectDescribed then
  // shows it when its status assertion fails.
  if (!result) return {-1, {}, "no answer: " + httplib::to_string(result.error()), {}};
  return {result->status, result->get_header_value("Content-Type"), result->body, result->headers};
}

// A score claimed with a password, with no game record attached.
std::string claim(const std::string& name, std::int32_t score, const std::string& password) {
  return json{{"name", name}, {"score", score}, {"password", password}}.dump();
}

class RankingApiTest : public testing::Test {
 protected:
  // Checks `answer` to `method` `path` against the description, and counts
  // the route and status as exercised.
  void expectDescribed(const std::string& method, const std::string& path, const Answer& answer) {
    // The body is part of the trace, so any failure below shows what the server actually said.
    SCOPED_TRACE(method + " " + path + " " + std::to_string(answer.status) + " " + answer.body);
    ASSERT_GT(answer.status, 0);
    const json* operation = nullptr;
    std::string route;
    // The loop does not stop at the first match: if several described paths fit, the last one
    // wins.
    for (const auto& [pattern, item] : description_["paths"].items()) {
      const json& servers = item.contains("servers") ? item["servers"] : description_["servers"];
      std::string base = servers[0]["url"].get<std::string>();
      if (base.ends_with("/")) base.pop_back();
      // Regex-special characters of the path template are escaped first, then each "{name}"
      // becomes [^/]+. With base "/~hakoniwa", "/entries/{id}.json" gives a pattern that matches
      // "/~hakoniwa/entries/7.json".
      const std::regex shape(std::regex_replace(
          base + std::regex_replace(pattern, std::regex(R"([.?+*^$()\[\]|\\])"), R"(\$&)"),
          std::regex(R"(\\?\{[a-z]+\\?\})"), "[^/]+"));
      // The query string is not part of the route.
      const std::string bare = path.substr(0, path.find('?'));
      if (std::regex_match(bare, shape) && item.contains(method)) {
        operation = &item[method];
        route = pattern;
      }
    }
    ASSERT_NE(operation, nullptr) << "no route is described";
    const std::string status = std::to_string(answer.status);
    ASSERT_TRUE((*operation)["responses"].contains(status)) << "the status is not described";
    // Recorded as, for example, "get /entries/{id}.json 404" for the coverage check at the end of
    // the test.
    exercised_.insert(method + " " + route + " " + status);
    json response = (*operation)["responses"][status];
    // A response can be a reference to a shared component. It is resolved one level deep.
    if (response.contains("$ref")) {
      response = description_.at(json::json_pointer(response["$ref"].get<std::string>().substr(1)));
    }
    // Parameters such as "; charset=utf-8" are dropped before looking up the media type.
    const std::string media = answer.type.substr(0, answer.type.find(';'));
    ASSERT_TRUE(response["content"].contains(media)) << "the type " << media << " is not described";
    const json& schema = response["content"][media]["schema"];
    SchemaCheck check(description_);
    // JSON bodies are parsed, and parse throws if the body is not valid JSON. Any other media type
    // is checked as one JSON string holding the body.
    const json value = media == "application/json" ? json::parse(answer.body) : json(answer.body);
    for (const std::string& error : check.errors(value, schema)) ADD_FAILURE() << error;
    if (response.contains("headers")) {
      for (const auto& [name, header] : response["headers"].items()) {
        // A header the description requires is sent; one it allows is
        // checked when it is.
        const auto sent = answer.headers.find(name);
        if (sent == answer.headers.end() && !header.value("required", false)) continue;
        ASSERT_NE(sent, answer.headers.end()) << "the header " << name << " is missing";
        // A header value is read as JSON when it parses, so "60" is checked as a number; otherwise
        // it is checked as a plain string.
        json read = json::parse(sent->second, nullptr, false);
        if (read.is_discarded()) read = sent->second;
        for (const std::string& error : check.errors(read, header["schema"])) {
          ADD_FAILURE() << name << ": " << error;
        }
      }
    }
  }

  Answer get(const RankingServer& server, const std::string& path) {
    const Answer answer = answerOf(server.client().Get(path));
    expectDescribed("get", path, answer);
    return answer;
  }

  Answer post(const RankingServer& server, const std::string& body,
              const std::string& type = "application/json", const httplib::Headers& headers = {}) {
    const Answer answer = answerOf(server.client().Post(kEntries, headers, body, type));
    expectDescribed("post", kEntries, answer);
    return answer;
  }

  static constexpr const char* kEntries = "/~hakoniwa/entries";
  TestDirectory directory_;
  json description_;
  std::set<std::string> exercised_;
};

TEST_F(RankingApiTest, EveryRouteAndStatusAnswersAsDescribed) {
  // The limit is raised so that the many requests below never get 429 from this server.
  RankingServer server((directory_.path() / "ranking.db").string(), {"--per-minute", "1000"});
  const httplib::Result served = server.client().Get("/~hakoniwa/openapi.json");
  ASSERT_TRUE(served);
  description_ = json::parse(served->body);
  EXPECT_TRUE(description_["openapi"].get<std::string>().starts_with("3."));
  // The description must serve exactly one base, /~hakoniwa. expectDescribed prefixes it to every
  // path that has no servers of its own.
  EXPECT_EQ(description_["servers"], json::parse(R"([{"url": "/~hakoniwa"}])"));
  get(server, "/~hakoniwa/openapi.json");
  get(server, "/healthz");

  // Entries: a replayed game, a claim through the form, and what is refused.
  const std::string record = recordOf(winningWeeks() + "5\n", false);
  const Answer entered =
      post(server, json{{"name", "one"}, {"record", ranking::toBase64(record)}}.dump());
  ASSERT_EQ(entered.status, 201);
  // Kept so the same entry can be fetched later and its record compared.
  const std::string id = std::to_string(json::parse(entered.body)["id"].get<std::int64_t>());
  {
    // Sent outside post() because the body is a multipart form, not a string, and then checked
    // explicitly.
    const Answer form = answerOf(server.client().Post(
        kEntries, httplib::MultipartFormDataItems{{"name", "two", "", ""},
                                                  {"score", "13", "", ""},
                                                  {"password", passwordOf(13), "", ""}}));
    EXPECT_EQ(form.status, 201);
    expectDescribed("post", kEntries, form);
  }
  // The same record a second time must be refused as a conflict.
  EXPECT_EQ(
      post(server, json{{"name", "again"}, {"record", ranking::toBase64(record)}}.dump()).status,
      409);
  EXPECT_EQ(post(server, "{").status, 400);
  // The password for 13 does not prove a score of 14.
  EXPECT_EQ(post(server, claim("forged", 14, passwordOf(13))).status, 422);
  EXPECT_EQ(post(server, claim("far", 13, passwordOf(13)), "application/json",
                 {{"Origin", "http://elsewhere.example"}})
                .status,
            403);
  EXPECT_EQ(post(server, "name=x", "text/plain").status, 415);
  // One byte over the largest accepted body.
  EXPECT_EQ(post(server, std::string(ranking::kLargestBody + 1, ' ')).status, 413);
  // Sixty more entries, with scores 13 to 72, so that the password board runs past one page; the
  // next cursor asserted below depends on this.
  for (int more = 0; more < 60; ++more)
    post(server, claim("c" + std::to_string(more), 13 + more, passwordOf(13 + more)));

  // Reads: a page each way, the neighbours of a name, one entry, and what is
  // not there or not asked rightly.
  const json top = json::parse(get(server, "/~hakoniwa/entries.json?board=password").body);
  ASSERT_FALSE(top["next"].is_null());
  const json below = json::parse(
      get(server, "/~hakoniwa/entries.json?board=password&after=" + top["next"].get<std::string>())
          .body);
  ASSERT_FALSE(below["previous"].is_null());
  get(server,
      "/~hakoniwa/entries.json?board=password&before=" + below["previous"].get<std::string>());
  get(server, "/~hakoniwa/entries.json?board=month&month=1970-01");
  get(server, "/~hakoniwa/entries.json?around=one");
  get(server, "/~hakoniwa/entries.json?around=nobody");
  // An unknown board name and an out-of-range month are both refused as bad requests.
  EXPECT_EQ(get(server, "/~hakoniwa/entries.json?board=year").status, 400);
  EXPECT_EQ(get(server, "/~hakoniwa/entries.json?board=month&month=9999-12").status, 400);
  const json entry = json::parse(get(server, "/~hakoniwa/entries/" + id + ".json").body);
  // The stored record must come back byte for byte after the base64 round trip.
  EXPECT_EQ(ranking::fromBase64(entry["record"].get<std::string>()), record);
  EXPECT_EQ(get(server, "/~hakoniwa/entries/999999.json").status, 404);

  // A full minute from one address.
  {
    // With one request allowed per minute, the second post from the same address must get 429.
    RankingServer limited((directory_.path() / "limited.db").string(), {"--per-minute", "1"});
    EXPECT_EQ(post(limited, claim("first", 13, passwordOf(13))).status, 201);
    EXPECT_EQ(post(limited, claim("second", 14, passwordOf(14))).status, 429);
  }
  // A store that can take no more entries: its file deleted while served.
  {
    const std::filesystem::path lost = directory_.path() / "lost.db";
    RankingServer failing(lost.string());
    // Deleting the file while it is being served leaves a store that can take no more entries.
    std::filesystem::remove(lost);
    EXPECT_EQ(post(failing, claim("lost", 13, passwordOf(13))).status, 503);
    // /healthz says so once its probe of the store has found it.
    int health = 0;
    // Polled up to 100 times, 100 ms apart (about ten seconds), because the health probe notices
    // the lost store in its own time.
    for (int asked = 0; asked < 100 && health != 503; ++asked) {
      if (asked > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      health = get(failing, "/healthz").status;
    }
    EXPECT_EQ(health, 503);
  }

  // Reads fail with 503 only when a database server is gone, which the
  // health tests bring about; every other status described was given here.
  const std::set<std::string> elsewhere = {"get /entries.json 503", "get /entries/{id}.json 503"};
  for (const auto& [route, item] : description_["paths"].items()) {
    for (const auto& [method, operation] : item.items()) {
      // A path item's "servers" key sits beside the methods but is not one of them.
      if (method == "servers") continue;
      for (const auto& [status, response] : operation["responses"].items()) {
        const std::string said = method + " " + route + " " + status;
        if (elsewhere.count(said) == 0) {
          EXPECT_EQ(exercised_.count(said), 1u) << said;
        }
      }
    }
  }
}

}  // namespace
}  // namespace pakupaku::support
