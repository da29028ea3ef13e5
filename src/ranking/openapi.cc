#include "ranking/openapi.h"

#include <nlohmann/json.hpp>
#include <string>

#include "ranking/openapi_bytes.h"
#include "ranking/paths.h"

namespace pakupaku::ranking {

std::string_view openApiDescription() {
  static const std::string served = [] {
    nlohmann::json description =
        nlohmann::json::parse(std::begin(kOpenApiBytes), std::end(kOpenApiBytes));
    // Its paths are under the root, the root without its final slash.
    description["servers"] = {{{"url", kRankingRoot.substr(0, kRankingRoot.size() - 1)}}};
    return description.dump(2) + "\n";
  }();
  return served;
}

}  // namespace pakupaku::ranking
