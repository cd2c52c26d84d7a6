#include "program/document_uri.hpp"

#include "config/url.hpp"

namespace pane::program {

std::string document_uri(std::string_view view_uri, std::string_view committed_uri) {
  if (committed_uri.empty() || view_uri == committed_uri) return std::string(view_uri);
  const auto now = Url::parse(view_uri), committed = Url::parse(committed_uri);
  if (now && committed && now->same_origin(*committed)) return std::string(view_uri);
  return std::string(committed_uri);
}

}  // namespace pane::program
