// The description of the ranking's JSON API in OpenAPI 3, served beside it:
// src/ranking/openapi.json, taken into the program when it is built, with
// the address it is served under.
#pragma once

#include <string_view>

namespace pakupaku::ranking {

// The description as served, its server being the ranking's root.
std::string_view openApiDescription();

}  // namespace pakupaku::ranking
