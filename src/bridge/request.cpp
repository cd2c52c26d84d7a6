#include "bridge/request.hpp"

#include "support/json_reader.hpp"

namespace pane::bridge {

namespace {

// A request object: the five reserved keys are taken out as they come, the
// rest is the payload, built at once or only checked.
class RequestReader {
 public:
  RequestReader(std::string_view text, PayloadMode mode) : json_(text), mode_(mode) {}

  Result<Request> read() {
    PANE_TRY(open());
    if (json_.peek_is('}')) {
      json_.advance();
    } else {
      PANE_TRY(members());
    }
    // Reading stopped at the closing brace: missing fields are reported there.
    if (!seen_.cmd) return json_.fail("missing field `cmd`");
    if (!seen_.callback) return json_.fail("missing field `callback`");
    if (!seen_.error) return json_.fail("missing field `error`");
    PANE_TRY(json_.end());
    req_.payload = payload_.take();
    return std::move(req_);
  }

 private:
  struct Seen {
    bool cmd = false, module = false, callback = false, error = false, key = false;
  };

  // Up to the opening brace and the white space after it.
  Result<void> open() {
    PANE_TRY(json_.check_utf8());
    json_.skip_ws();
    if (json_.at_end()) return json_.fail("EOF while parsing a value");
    if (json_.peek() != '{') {
      PANE_TRY_VALUE(const std::string kind, json_.value_kind_here());
      return json_.fail("invalid type: " + kind + ", expected a request object");
    }
    json_.advance();
    json_.skip_ws();
    return {};
  }

  // The members up to and with the closing brace.
  Result<void> members() {
    while (true) {
      json_.skip_ws();
      if (json_.at_end()) return json_.fail("EOF while parsing an object");
      if (json_.peek() != '"') return json_.fail("key must be a string");
      PANE_TRY(member());
      json_.skip_ws();
      if (json_.at_end()) return json_.fail("EOF while parsing an object");
      if (json_.peek() == ',') {
        json_.advance();
        json_.skip_ws();
        if (json_.peek_is('}')) return json_.fail("trailing comma");
        continue;
      }
      if (json_.peek() == '}') {
        json_.advance();
        return {};
      }
      return json_.fail("expected `,` or `}`");
    }
  }

  // One member, from its name to the end of its value.
  Result<void> member() {
    const std::size_t key_at = json_.position();
    std::string k;
    PANE_TRY(json_.string(&k));
    if (k == "cmd") {
      PANE_TRY(reserved(k, seen_.cmd));
      PANE_TRY_VALUE(req_.cmd, json_.string_value("a string"));
    } else if (k == kModuleField || k == kInvokeKeyField) {
      const bool module = k == kModuleField;
      PANE_TRY(reserved(k, module ? seen_.module : seen_.key));
      PANE_TRY_VALUE((module ? req_.module : req_.invoke_key), json_.optional_string_value());
    } else if (k == "callback" || k == "error") {
      const bool is_callback = k == "callback";
      PANE_TRY(reserved(k, is_callback ? seen_.callback : seen_.error));
      PANE_TRY_VALUE((is_callback ? req_.callback : req_.error), json_.u64_value());
    } else {
      return payload_member(std::move(k), key_at);
    }
    return {};
  }

  Result<void> reserved(const std::string& k, bool& seen) {
    if (seen) return json_.fail("duplicate field `" + k + "`");
    seen = true;
    return json_.colon();
  }

  Result<void> payload_member(std::string k, std::size_t key_at) {
    PANE_TRY(json_.colon());
    if (mode_ == PayloadMode::Build) {
      Json v;
      PANE_TRY(json_.value(1, &v));
      payload_.set(std::move(k), std::move(v));
      return {};
    }
    // Only checked now; built later from here if the message is kept.
    PANE_TRY(json_.value(1, nullptr));
    req_.payload_members.push_back(key_at);
    return {};
  }

  JsonReader json_;
  PayloadMode mode_;
  Request req_;
  JsonMembers payload_;
  Seen seen_;
};

}  // namespace

Result<Request> parse_request(std::string_view text, PayloadMode mode) { return RequestReader(text, mode).read(); }

// The payload members of a request that was checked before: the text between
// them has been read already, so no fault can occur here.
Result<void> read_payload(std::string_view text, Request& request) {
  if (request.payload_members.empty()) return {};
  JsonReader json(text);
  JsonMembers payload;
  payload.reserve(request.payload_members.size());
  for (const std::size_t at : request.payload_members) {
    json.seek(at);
    std::string k;
    PANE_TRY(json.string(&k));
    PANE_TRY(json.colon());
    Json v;
    PANE_TRY(json.value(1, &v));
    payload.set(std::move(k), std::move(v));
  }
  request.payload = payload.take();
  request.payload_members.clear();
  return {};
}

}  // namespace pane::bridge
