/*
 * Declares the two HTML pages that the baseline program serves.
 */
#pragma once
#include <string_view>
namespace bench {
extern const std::string_view index_html, bench_html;
}
