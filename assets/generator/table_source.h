#pragma once

#include "assets/generator/asset_build.h"
#include "lib/result/result.h"

#include <string>

namespace velka::assets::generator {

// The C++ source that defines builtin_asset_table(): every asset compressed with Brotli, the
// script hash list and the documents' inline-script hash lists.
Result<std::string> table_source(BuiltAssets const& assets);

// A C++ string literal for arbitrary bytes.
std::string cpp_string_literal(std::string_view text);

}
