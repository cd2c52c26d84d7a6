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
    if (auto r = open(); !r) return std::move(r).error();
    if (json_.peek_is('}')) {
      json_.advance();
    } else if (auto r = members(); !r) {
      return std::move(r).error();
    }
    // Reading stopped at the closing brace: missing fields are reported there.
    if (!seen_.cmd) return json_.fail("missing field `cmd`");
    if (!seen_.callback) return json_.fail("missing field `callback`");
    if (!seen_.error) return json_.fail("missing field `error`");
    if (auto r = json_.end(); !r) return std::move(r).error();
    req_.payload = payload_.take();
    return std::move(req_);
  }

 private:
  struct Seen {
    bool cmd = false, module = false, callback = false, error = false, key = false;
  };

  // Up to the opening brace and the white space after it.
  Result<void> open() {
    if (auto r = json_.check_utf8(); !r) return r;
    json_.skip_ws();
    if (json_.at_end()) return json_.fail("EOF while parsing a value");
    if (json_.peek() != '{') {
      auto kind = json_.value_kind_here();
      if (!kind) return std::move(kind).error();
      return json_.fail("invalid type: " + *kind + ", expected a request object");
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
      if (auto r = member(); !r) return r;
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
    if (auto r = json_.string(&k); !r) return r;
    if (k == "cmd") {
      if (auto r = reserved(k, seen_.cmd); !r) return r;
      auto v = json_.string_value("a string");
      if (!v) return std::move(v).error();
      req_.cmd = std::move(*v);
    } else if (k == kModuleField || k == kInvokeKeyField) {
      const bool module = k == kModuleField;
      if (auto r = reserved(k, module ? seen_.module : seen_.key); !r) return r;
      auto v = json_.optional_string_value();
      if (!v) return std::move(v).error();
      (module ? req_.module : req_.invoke_key) = std::move(*v);
    } else if (k == "callback" || k == "error") {
      const bool is_callback = k == "callback";
      if (auto r = reserved(k, is_callback ? seen_.callback : seen_.error); !r) return r;
      auto v = json_.u64_value();
      if (!v) return std::move(v).error();
      (is_callback ? req_.callback : req_.error) = *v;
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
    if (auto r = json_.colon(); !r) return r;
    if (mode_ == PayloadMode::build) {
      Json v;
      if (auto r = json_.value(1, &v); !r) return r;
      payload_.set(std::move(k), std::move(v));
      return {};
    }
    // Only checked now; built later from here if the message is kept.
    if (auto r = json_.value(1, nullptr); !r) return r;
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
    if (auto r = json.string(&k); !r) return r;
    if (auto r = json.colon(); !r) return r;
    Json v;
    if (auto r = json.value(1, &v); !r) return r;
    payload.set(std::move(k), std::move(v));
  }
  request.payload = payload.take();
  request.payload_members.clear();
  return {};
}

}  // namespace pane::bridge
