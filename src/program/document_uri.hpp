// Which address a page's messages are judged by while the view moves from
// one document to the next.
#pragma once

#include <string>
#include <string_view>

namespace pane::program {

// The address of the document that runs the page's scripts, from the one
// the view names (`view_uri`) and the one it last committed. While a load
// of another origin is under way the view already names the requested
// address, but the committed document still runs: its messages are judged
// by its own address, so a local page keeps its rights while it waits, and
// a remote page leaving for the app's scheme gets none of them early. (The
// engine delivers a document's messages before the commit of the next
// one.) A load within the origin, or a view that has committed nothing,
// names the document already.
std::string document_uri(std::string_view view_uri, std::string_view committed_uri);

}  // namespace pane::program
