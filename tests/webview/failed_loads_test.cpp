// The window's own page for failed loads of the service, in a real web view:
// it comes up for a refused connection, the failed deep link is loaded again
// when the network monitor reports a change, the buttons reach the window,
// and a page that only names an address (as a remote page navigating here
// would) gets it shown as text and retried nowhere.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "harness.hpp"

namespace pane::test {
namespace {

constexpr char kPage[] = "pane://localhost/offline.html";

constexpr std::string_view kBackPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 38\r\nConnection: close\r\n\r\n"
    "<title>back</title><p>The service.</p>";

// Answers every request on `port` with `reply` (one small page unless
// told) and records the request targets; served from GIO's worker threads.
class ComebackServer {
 public:
  explicit ComebackServer(int port, std::string_view reply = kBackPage)
      : service_(g_threaded_socket_service_new(4)), reply_(reply) {
    GError* error = nullptr;
    g_socket_listener_add_inet_port(G_SOCKET_LISTENER(service_), static_cast<guint16>(port), nullptr, &error);
    g_assert_no_error(error);
    g_signal_connect(service_, "run", G_CALLBACK(&ComebackServer::serve), this);
    g_socket_service_start(G_SOCKET_SERVICE(service_));
  }
  ~ComebackServer() {
    g_socket_service_stop(G_SOCKET_SERVICE(service_));
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  std::vector<std::string> targets() {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  static gboolean serve(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    auto* self = static_cast<ComebackServer*>(data);
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const gssize n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
      if (n <= 0) return FALSE;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /target HTTP/1.1"
    const auto first = request.find(' ');
    const auto second = request.find(' ', first + 1);
    {
      std::lock_guard lock(self->mutex_);
      self->targets_.push_back(request.substr(first + 1, second - first - 1));
    }
    g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), self->reply_.data(),
                              self->reply_.size(), nullptr, nullptr, nullptr);
    return FALSE;
  }

  GSocketService* service_;
  const std::string_view reply_;
  std::mutex mutex_;
  std::vector<std::string> targets_;
};

// Takes connections on `port` and never answers them, so that a retry stays
// in flight until release() closes them all and stops listening.
class HangingServer {
 public:
  explicit HangingServer(int port) : service_(g_socket_service_new()) {
    GError* error = nullptr;
    g_socket_listener_add_inet_port(G_SOCKET_LISTENER(service_), static_cast<guint16>(port), nullptr, &error);
    g_assert_no_error(error);
    g_signal_connect(service_, "incoming", G_CALLBACK(&HangingServer::incoming), this);
    g_socket_service_start(service_);
  }
  ~HangingServer() {
    release();
    g_object_unref(service_);
  }
  std::size_t connections() const { return held_.size() + released_; }
  void release() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    for (GSocketConnection* c : held_) {
      g_io_stream_close(G_IO_STREAM(c), nullptr, nullptr);
      g_object_unref(c);
    }
    released_ += held_.size();
    held_.clear();
  }

 private:
  static gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    static_cast<HangingServer*>(self)->held_.push_back(G_SOCKET_CONNECTION(g_object_ref(connection)));
    return TRUE;
  }

  GSocketService* service_;
  std::vector<GSocketConnection*> held_;
  std::size_t released_ = 0;
};

// A proxy resolver that answers "direct" only when told, one lookup at a
// time, as a proxy auto-configuration script that takes its time would.
class SlowResolver {
 public:
  SlowResolver() : object_(G_OBJECT(g_object_new(type(), nullptr))) { g_object_set_data(object_, "self", this); }
  ~SlowResolver() {
    for (GTask* task : pending_) g_object_unref(task);
    g_object_unref(object_);
  }
  GProxyResolver* get() const { return G_PROXY_RESOLVER(object_); }
  std::size_t pending() const { return pending_.size(); }
  // Answers the oldest lookup.
  void answer() {
    GTask* task = pending_.front();
    pending_.erase(pending_.begin());
    const char* direct[] = {"direct://", nullptr};
    g_task_return_pointer(task, g_strdupv(const_cast<char**>(direct)), reinterpret_cast<GDestroyNotify>(g_strfreev));
    g_object_unref(task);
  }

 private:
  static GType type() {
    static const GType registered = [] {
      const GType t = g_type_register_static_simple(G_TYPE_OBJECT, "PaneTestSlowResolver", sizeof(GObjectClass),
                                                    nullptr, sizeof(GObject), nullptr, GTypeFlags(0));
      static const GInterfaceInfo info{+[](gpointer iface, gpointer) {
                                         auto* i = static_cast<GProxyResolverInterface*>(iface);
                                         i->is_supported = +[](GProxyResolver*) -> gboolean { return TRUE; };
                                         i->lookup_async = &lookup_async;
                                         i->lookup_finish = +[](GProxyResolver*, GAsyncResult* result, GError** error) {
                                           return static_cast<gchar**>(g_task_propagate_pointer(G_TASK(result), error));
                                         };
                                       },
                                       nullptr, nullptr};
      g_type_add_interface_static(t, G_TYPE_PROXY_RESOLVER, &info);
      return t;
    }();
    return registered;
  }
  static void lookup_async(GProxyResolver* resolver, const gchar*, GCancellable* cancellable,
                           GAsyncReadyCallback callback, gpointer data) {
    auto* self = static_cast<SlowResolver*>(g_object_get_data(G_OBJECT(resolver), "self"));
    self->pending_.push_back(g_task_new(resolver, cancellable, callback, data));
  }

  GObject* object_;
  std::vector<GTask*> pending_;
};

class OfflineTest : public WebViewTest {
 protected:
  // Opens a window whose retries wait an hour and then two, so that only the
  // network monitor or a button brings a retry in the time of a test.
  window::MainWindow& open_patient_window() {
    window::MainWindow& w = open_window();
    w.failed_loads().set_backoff({3600, 7200});
    return w;
  }

  // Puts the page up as for a failure of `url` that names `host`, counting
  // down from `retry` seconds, and waits for it.
  void put_up(window::MainWindow& w, const std::string& url, const std::string& host, std::optional<unsigned> retry) {
    failed_load::PageValues values;
    values.url = url;
    values.host = host;
    values.retry_seconds = retry;
    const std::string previous = w.uri();
    w.failed_loads().put_up(values);
    ASSERT_TRUE(wait_for_page(w, previous)) << w.uri();
  }

  // Waits for a (new) failed-load page with its bridge and its text filled in.
  bool wait_for_page(window::MainWindow& w, const std::string& previous = {}) {
    // A script sent while the engine replaces the page may never answer, so
    // the page is asked only once its load has finished, and briefly.
    return run_until(
        [&] {
          return w.uri().starts_with(kPage) && w.uri() != previous && !webkit_web_view_is_loading(w.web_view()) &&
                 js("return typeof window.__PANE_INVOKE__ === 'function' && "
                    "document.getElementById('reason').textContent !== ''",
                    &w, 2000) == "true";
        },
        20000);
  }
};

TEST_F(OfflineTest, NetworkChangeLoadsTheFailedDeepLinkAgainAtOnce) {
  window::MainWindow& w = open_patient_window();
  const int port = free_port();
  const std::string deep = "http://127.0.0.1:" + std::to_string(port) + "/deep/link?x=1";
  webkit_web_view_load_uri(w.web_view(), deep.c_str());
  ASSERT_TRUE(wait_for_page(w)) << w.uri();
  EXPECT_EQ(js("return document.getElementById('url').textContent", &w), "\"" + deep + "\"");
  EXPECT_EQ(js("return document.getElementById('reason').textContent", &w),
            "\"The service did not accept the connection.\"");
  EXPECT_EQ(js("return document.getElementById('status').textContent", &w), "\"Trying again in 3600 s.\"");
  EXPECT_EQ(gtk_window_get_title(w.gtk_window()), std::string("ZudedidOvavaz"));

  // "Try again" while the service is still down: the page comes back, with
  // the next step of the backoff.
  const std::string first_page = w.uri();
  EXPECT_EQ(settle("window.__PANE_INVOKE__('offlineRetry')", &w), R"({"ok":null})");
  ASSERT_TRUE(wait_for_page(w, first_page)) << w.uri();
  EXPECT_EQ(w.failed_loads().page_values()["retry"], 7200) << w.uri();

  // The service is back; the monitor says so and the deep link loads.
  ComebackServer server(port);
  g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
  ASSERT_TRUE(run_until([&] {
    const char* title = webkit_web_view_get_title(w.web_view());
    return title && std::string_view(title) == "back";
  })) << w.uri();
  EXPECT_EQ(w.uri(), deep);
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/deep/link?x=1"});
  EXPECT_EQ(w.failed_loads().failed_url(), "");
  EXPECT_EQ(gtk_window_get_title(w.gtk_window()), std::string("ZudedidOvavaz"));
}

// While a retry is in flight the page is still the failed-load page: its
// button and the reload keys try again, and a retry that another load
// cancelled leaves the page counting down again, never waiting for nothing.
TEST_F(OfflineTest, ARetryInFlightCanBeRepeatedAndACancelledOneIsArmedAgain) {
  const struct {
    const char* name;
    std::function<void(window::MainWindow&)> act;
    std::size_t connections;  // made for the retry in flight and after it
  } rows[] = {
      {"Try again",
       [this](window::MainWindow& w) {
         EXPECT_EQ(settle("window.__PANE_INVOKE__('offlineRetry')", &w), R"({"ok":null})");
       },
       2},
      {"F5", [](window::MainWindow& w) { press_key(w.gtk_window(), GDK_KEY_F5); }, 2},
      {"Ctrl+R", [](window::MainWindow& w) { press_key(w.gtk_window(), GDK_KEY_r, GDK_CONTROL_MASK); }, 2},
      {"a load that cancels it", [](window::MainWindow& w) { webkit_web_view_stop_loading(w.web_view()); }, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    window::MainWindow& w = open_patient_window();
    const int port = free_port();
    webkit_web_view_load_uri(w.web_view(), ("http://127.0.0.1:" + std::to_string(port) + "/deep").c_str());
    ASSERT_TRUE(wait_for_page(w)) << w.uri();
    ASSERT_EQ(js("window.__mark = 'kept'; return 0", &w), "0");

    HangingServer server(port);
    ASSERT_EQ(settle("window.__PANE_INVOKE__('offlineRetry')", &w), R"({"ok":null})");
    ASSERT_TRUE(run_until([&] { return server.connections() == 1; })) << "the retry never left";
    row.act(w);
    run_until([&] { return server.connections() >= row.connections; }, 5000);
    run_for(300);
    EXPECT_EQ(server.connections(), row.connections);
    server.release();
    // The page is put up again, counting down to the next retry.
    ASSERT_TRUE(run_until(
        [&] {
          return w.uri().starts_with(kPage) && !webkit_web_view_is_loading(w.web_view()) &&
                 js("return window.__mark === undefined && "
                    "document.getElementById('status').textContent.startsWith('Trying again in')",
                    &w, 2000) == "true";
        },
        20000))
        << w.uri();
    windows_.clear();
  }
}

// A form that posted is never sent again, and never as a GET with its data
// dropped: the retry goes back to the page the user was on.
TEST_F(OfflineTest, AFailedFormSubmissionRetriesThePageTheUserWasOn) {
  window::MainWindow& w = open_patient_window();
  const std::string action = "http://127.0.0.1:" + std::to_string(free_port()) + "/submit";
  LoopbackServer::instance().set_page("/offline_form.html",
                                      "<!DOCTYPE html><title>form</title><form method=post action='" + action +
                                          "'><input name=note value=kept><button>Send</button></form>");
  const std::string form = LoopbackServer::instance().url("/offline_form.html");
  load(form, &w);
  js("document.querySelector('form').submit(); return 0", &w);
  ASSERT_TRUE(wait_for_page(w)) << w.uri();
  EXPECT_EQ(js("return document.getElementById('url').textContent", &w), Json(action).dump());
  EXPECT_EQ(w.failed_loads().failed_url(), form);
  EXPECT_EQ(settle("window.__PANE_INVOKE__('offlineRetry')", &w), R"({"ok":null})");
  ASSERT_TRUE(run_until([&] {
    const char* title = webkit_web_view_get_title(w.web_view());
    return title && std::string_view(title) == "form";
  })) << w.uri();
  EXPECT_EQ(w.uri(), form);
}

// Another site than the service is named, so that the user does not look for
// a fault of the service.
TEST_F(OfflineTest, AnErrorAnswerWithNothingToShowBringsUpThePageAndNoDownload) {
  // An error that the web view can show is the service's own page; one it
  // cannot show was a failed download and a window left as it was.
  const struct {
    std::string_view reply;
    bool our_page;
  } cases[] = {
      {"HTTP/1.1 403 Forbidden\r\nContent-Type: application/octet-stream\r\nContent-Length: 4\r\n"
       "Connection: close\r\n\r\nnope",
       true},
      {"HTTP/1.1 502 Bad Gateway\r\nContent-Type: application/zip\r\nContent-Length: 2\r\n"
       "Connection: close\r\n\r\nPK",
       true},
      {"HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: 31\r\n"
       "Connection: close\r\n\r\n<title>own</title><p>Broken.</p>",
       false},
  };
  window::MainWindow& w = open_patient_window();
  int downloads = 0;
  const gulong id = g_signal_connect_swapped(webkit_web_view_get_context(w.web_view()), "download-started",
                                             G_CALLBACK(+[](int* n) { ++*n; }), &downloads);
  for (const auto& c : cases) {
    const int port = free_port();
    ComebackServer server(port, c.reply);
    const std::string previous = w.uri();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/app/";
    webkit_web_view_load_uri(w.web_view(), url.c_str());
    if (c.our_page) {
      ASSERT_TRUE(wait_for_page(w, previous)) << c.reply << " " << w.uri();
      EXPECT_EQ(js("return document.getElementById('reason').textContent", &w),
                "\"The service answered with an error.\"");
      EXPECT_EQ(js("return document.getElementById('url').textContent", &w), "\"" + url + "\"");
      EXPECT_EQ(w.failed_loads().failed_url(), url);
    } else {
      ASSERT_TRUE(run_until([&] {
        const char* title = webkit_web_view_get_title(w.web_view());
        return title && std::string_view(title) == "own";
      })) << w.uri();
    }
    EXPECT_EQ(downloads, 0) << c.reply;
  }
  g_signal_handler_disconnect(webkit_web_view_get_context(w.web_view()), id);
}

TEST_F(OfflineTest, AFailedLoadOfAnotherSiteNamesItsHost) {
  window::MainWindow& w = open_patient_window();
  webkit_web_view_load_uri(w.web_view(), ("http://localhost:" + std::to_string(free_port()) + "/").c_str());
  ASSERT_TRUE(wait_for_page(w)) << w.uri();
  EXPECT_EQ(js("return [document.querySelector('h1').textContent, document.getElementById('reason').textContent]", &w),
            R"(["ZudedidOvavaz can't reach localhost","localhost did not accept the connection."])");
}

TEST_F(OfflineTest, QuitClosesTheWindowFromTheFailedLoadPageOnly) {
  window::MainWindow& w = open_patient_window();
  // Not from another local page.
  EXPECT_EQ(settle("window.__PANE_INVOKE__('offlineQuit')", &w), R"({"err":"not the failed-load page"})");
  webkit_web_view_load_uri(w.web_view(), ("http://127.0.0.1:" + std::to_string(free_port()) + "/").c_str());
  ASSERT_TRUE(wait_for_page(w)) << w.uri();
  js("document.getElementById('quit').click(); return true", &w);
  EXPECT_TRUE(run_until([&] { return !w.handle()->alive(); }));
}

// What the window saw is shown as text, whatever it holds, and only an
// address the window itself failed to load is tried again.
TEST_F(OfflineTest, TheWindowsValuesAreShownAsTextAndNeverRetriedUnlessItsOwn) {
  window::MainWindow& w = open_patient_window();
  const std::string awkward[] = {
      "javascript:location='http://127.0.0.1:9/stolen'",
      "file:///etc/passwd",
      "data:text/html,<script>alert(1)</script>",
      "\"><img src=x onerror=\"document.title='owned'\"><script>document.title='owned'</script>",
      "http://127.0.0.1:9/</dd><script>document.title='owned'</script>",
  };
  for (const std::string& url : awkward) {
    failed_load::PageValues values;
    values.url = url;
    values.reason = "<b>bold</b>";
    values.retry_seconds = 1;
    const std::string previous = w.uri();
    w.failed_loads().put_up(values);
    ASSERT_TRUE(wait_for_page(w, previous)) << url;
    // The address and the reason are text, with no element made from them.
    EXPECT_EQ(js("return document.getElementById('url').textContent", &w), Json(url).dump()) << url;
    EXPECT_EQ(js("return document.getElementById('reason').textContent", &w), "\"<b>bold</b>\"") << url;
    // (The page's own: its icon, and its texts, shared and own scripts.)
    EXPECT_EQ(js("return [document.querySelectorAll('script, img, b').length, document.title]", &w),
              R"([4,"ZudedidOvavaz"])")
        << url;
    const bool web = url.starts_with("http://");
    EXPECT_EQ(js("return document.getElementById('retry').disabled", &w), web ? "false" : "true") << url;
    // No address of the window's own is waiting: nothing to retry.
    EXPECT_EQ(settle("window.__PANE_INVOKE__('offlineRetry')", &w), R"({"err":"nothing to retry"})") << url;
    EXPECT_EQ(js("document.getElementById('retry').click(); return true", &w), "true");
    EXPECT_TRUE(w.failed_loads().failed_url().empty());
  }
  // Still on the last page: neither a button nor the countdown went anywhere.
  run_until([&] { return !w.uri().starts_with(kPage); }, 1500);
  EXPECT_TRUE(w.uri().starts_with(kPage)) << w.uri();
}

// The failed-load and crash pages show what the window saw, so only the
// window puts them up: a page or a server that sends the view there is not
// followed, whatever the address's spelling, and words in its query are
// never shown. The start page stays open to all.
TEST_F(OfflineTest, OnlyTheWindowPutsUpItsRecoveryPages) {
  constexpr char kEvil[] =
      "reason=EVILREASON%20call%20555-0100&detail=EVILDETAIL&host=EVILHOST.example&retry=1"
      "&url=http%3A%2F%2F127.0.0.1%3A9%2Fevil";
  const int redirecting = free_port();
  const std::string redirect_reply = std::string("HTTP/1.1 302 Found\r\nLocation: pane://localhost/offline.html?") +
                                     kEvil + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  ComebackServer redirector(redirecting, redirect_reply);
  const std::string remote = LoopbackServer::instance().url("/remote.html");
  const struct {
    const char* name;
    std::function<void(window::MainWindow&)> act;
    bool followed;  // an own page commits
  } rows[] = {
      {"a remote page's location, with words in the query",
       [&](window::MainWindow& w) {
         js(std::string("location.href = 'pane://localhost/offline.html?") + kEvil + "'; return 0", &w);
       },
       false},
      {"another spelling of the page",
       [&](window::MainWindow& w) {
         js(std::string("location.href = 'pane://localhost//offline?") + kEvil + "'; return 0", &w);
       },
       false},
      {"the crash page",
       [&](window::MainWindow& w) {
         js("location.href = 'pane://localhost/crashed.html?url=http%3A%2F%2FEVILHOST.example%2F'; return 0", &w);
       },
       false},
      {"a link the user follows",
       [&](window::MainWindow& w) {
         js(std::string("const a = document.createElement('a'); a.href = 'pane://localhost/offline.html?") + kEvil +
                "'; document.body.append(a); a.click(); return 0",
            &w);
       },
       false},
      {"a remote server's redirect",
       [&](window::MainWindow& w) {
         js("location.href = 'http://127.0.0.1:" + std::to_string(redirecting) + "/go'; return 0", &w);
       },
       false},
      {"a load of the view that is not the window's",
       [&](window::MainWindow& w) {
         webkit_web_view_load_uri(w.web_view(), (std::string("pane://localhost/offline.html?") + kEvil).c_str());
       },
       false},
      {"the start page", [&](window::MainWindow& w) { js("location.href = 'pane://localhost/'; return 0", &w); }, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    window::MainWindow& w = open_patient_window();
    load(remote, &w);
    std::vector<window::OwnPage> committed;
    // Undone before the window goes, with the shown page it watches.
    std::optional<window::ShownPage::Watch> watch = w.shown_page().watch([&](WebKitLoadEvent event) {
      if (event == WEBKIT_LOAD_COMMITTED) committed.push_back(w.shown_page().own_page());
    });
    row.act(w);
    run_until([&] { return !committed.empty(); }, 3000);
    run_for(300);
    const bool own_page = std::any_of(committed.begin(), committed.end(),
                                      [](window::OwnPage page) { return page != window::OwnPage::None; });
    EXPECT_EQ(own_page, row.followed) << w.uri();
    if (!row.followed) {
      EXPECT_EQ(w.shown_page().own_page(), window::OwnPage::None) << w.uri();
      EXPECT_TRUE(w.failed_loads().failed_url().empty());
    }
    watch.reset();
    windows_.clear();
  }
}

// The window's own page shows the failure the window saw, and never the
// words of the address it stands at.
TEST_F(OfflineTest, ThePageShowsTheWindowsFailureAndNothingOfItsAddress) {
  window::MainWindow& w = open_patient_window();
  const std::string failed = "http://127.0.0.1:" + std::to_string(free_port()) + "/deep";
  webkit_web_view_load_uri(w.web_view(), failed.c_str());
  ASSERT_TRUE(wait_for_page(w)) << w.uri();
  const std::string shown = w.uri();
  // The same page again at an address with words of a page's choosing, as
  // the window's own load (say, through the history): the window's words.
  load_own_page(shown + "&reason=EVILREASON&host=EVILHOST.example&url=http%3A%2F%2Fevil%2F&retry=1", &w);
  ASSERT_TRUE(wait_for_page(w)) << w.uri();
  EXPECT_EQ(js("return [document.getElementById('url').textContent, document.getElementById('reason').textContent, "
               "document.getElementById('heading').textContent, document.getElementById('status').textContent]",
               &w),
            Json::array({failed, "The service did not accept the connection.", "ZudedidOvavaz can't reach its service",
                         "Trying again in 3600 s."})
                .dump());
  EXPECT_EQ(js("return document.body.textContent.includes('EVIL')", &w), "false");
  EXPECT_EQ(w.failed_loads().failed_url(), failed);
}

// A proxy lookup that answers after a newer retry has begun does not put the
// page up over that retry.
TEST_F(OfflineTest, ALateProxyAnswerLeavesTheRetryUnderWayAlone) {
  window::MainWindow& w = open_patient_window();
  SlowResolver resolver;
  w.failed_loads().set_proxy_resolver(resolver.get());
  const int port = free_port();
  webkit_web_view_load_uri(w.web_view(), ("http://127.0.0.1:" + std::to_string(port) + "/deep").c_str());
  ASSERT_TRUE(run_until([&] { return resolver.pending() == 1; })) << "no proxy lookup";
  resolver.answer();
  ASSERT_TRUE(wait_for_page(w)) << w.uri();

  // A retry that fails again asks the resolver, which takes its time.
  ASSERT_EQ(settle("window.__PANE_INVOKE__('offlineRetry')", &w), R"({"ok":null})");
  ASSERT_TRUE(run_until([&] { return resolver.pending() == 1; })) << "no proxy lookup";
  // Meanwhile the user tries again, and this retry stays in flight.
  HangingServer server(port);
  ASSERT_EQ(settle("window.__PANE_INVOKE__('offlineRetry')", &w), R"({"ok":null})");
  ASSERT_TRUE(run_until([&] { return server.connections() == 1; })) << "the retry never left";
  LoadCounter loads(w.web_view());
  resolver.answer();
  run_for(1000);
  // (The engine may report the retry's own load again; what matters is
  // that the page is not put up over it.)
  for (const std::string& uri : loads.uris()) {
    EXPECT_FALSE(uri.starts_with(kPage)) << "the late answer put the page up again: " << uri;
  }
  EXPECT_TRUE(webkit_web_view_is_loading(w.web_view())) << "the retry under way was cancelled";
}

// The program's own pages never hold the close, and a listener goes with
// the document that registered it.
TEST_F(OfflineTest, NoListenerHoldsTheCloseOfTheOwnPagesOrOfALaterDocument) {
  const struct {
    const char* name;
    bool own_page;
  } rows[] = {{"a listener on the failed-load page", true}, {"a listener of a replaced document", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    window::MainWindow& w = open_patient_window();
    constexpr char kListen[] = "window.__PANE__.event.listen('pane://close-requested', () => {}); return 0";
    if (row.own_page) {
      webkit_web_view_load_uri(w.web_view(), ("http://127.0.0.1:" + std::to_string(free_port()) + "/").c_str());
      ASSERT_TRUE(wait_for_page(w)) << w.uri();
      ASSERT_EQ(js(kListen, &w), "0");
    } else {
      ASSERT_EQ(js(kListen, &w), "0");
      load("pane://localhost/second.html", &w);
    }
    run_for(300);  // the listen request reaches the window
    gtk_window_close(w.gtk_window());
    EXPECT_TRUE(run_until([&] { return !w.handle()->alive(); }, 5000));
    windows_.clear();
  }
}

}  // namespace
}  // namespace pane::test

namespace pane::test {
namespace {

// What the page shows, for a look at its language: its texts and how it
// lays them out.
constexpr char kPageTexts[] = R"(
  const text = (selector) => document.querySelector(selector).textContent;
  const left = (selector) => document.querySelector(selector).getBoundingClientRect().left;
  return {
    lang: document.documentElement.lang,
    dir: document.documentElement.dir,
    direction: getComputedStyle(document.body).direction,
    heading: text('#heading'),
    reason: text('#reason'),
    status: text('#status'),
    buttons: [text('#retry'), text('#quit')],
    labels: [...document.querySelectorAll('dt')].map((e) => e.textContent),
    // Right to left, the first button and each label stand on the right.
    retryRightOfQuit: left('#retry') > left('#quit'),
    labelRightOfValue: left('dt') > left('dd'),
  };)";

class OfflineLanguageTest : public OfflineTest {
 protected:
  // The page that a refused connection brings up, as it shows itself.
  Json failed_page() {
    window::MainWindow& w = open_patient_window();
    webkit_web_view_load_uri(w.web_view(), ("http://127.0.0.1:" + std::to_string(free_port()) + "/x").c_str());
    if (!wait_for_page(w)) return Json("no page: " + w.uri());
    return Json::parse(js(kPageTexts, &w));
  }
};

// The failed-load page in a language, as it shows itself; none: English.
struct ShownLanguage {
  const char* language;
  Json page;
};

class OfflinePageLanguageTest : public OfflineLanguageTest, public ::testing::WithParamInterface<ShownLanguage> {};

TEST_P(OfflinePageLanguageTest, ThePageSpeaksItAndRunsInItsDirection) {
  std::optional<ScopedLanguage> language;
  if (GetParam().language) language.emplace(GetParam().language);
  EXPECT_EQ(failed_page(), GetParam().page);
}

INSTANTIATE_TEST_SUITE_P(Languages, OfflinePageLanguageTest,
                         ::testing::Values(ShownLanguage{"de",
                                                         {{"lang", "de"},
                                                          {"dir", "ltr"},
                                                          {"direction", "ltr"},
                                                          {"heading",
                                                           "ZudedidOvavaz kann seinen Dienst nicht erreichen"},
                                                          {"reason", "Der Dienst hat die Verbindung nicht angenommen."},
                                                          {"status", "Neuer Versuch in 3600 Sekunden."},
                                                          {"buttons", {"Erneut versuchen", "Beenden"}},
                                                          {"labels", {"Adresse", "Meldung"}},
                                                          {"retryRightOfQuit", false},
                                                          {"labelRightOfValue", false}}},
                                           ShownLanguage{"ar",
                                                         {{"lang", "ar"},
                                                          {"dir", "rtl"},
                                                          {"direction", "rtl"},
                                                          {"heading", "لا يستطيع ZudedidOvavaz الوصول إلى خدمته"},
                                                          {"reason", "لم تقبل الخدمة الاتصال."},
                                                          {"status", "ستُعاد المحاولة بعد 3600 ثانية."},
                                                          {"buttons", {"أعد المحاولة", "أنهِ"}},
                                                          {"labels", {"العنوان", "الرسالة"}},
                                                          {"retryRightOfQuit", true},
                                                          {"labelRightOfValue", true}}},
                                           // In the tests' own language, the page is in English.
                                           ShownLanguage{nullptr,
                                                         {{"lang", "en"},
                                                          {"dir", "ltr"},
                                                          {"direction", "ltr"},
                                                          {"heading", "ZudedidOvavaz can't reach its service"},
                                                          {"reason", "The service did not accept the connection."},
                                                          {"status", "Trying again in 3600 s."},
                                                          {"buttons", {"Try again", "Quit"}},
                                                          {"labels", {"Address", "Message"}},
                                                          {"retryRightOfQuit", false},
                                                          {"labelRightOfValue", false}}}),
                         [](const ::testing::TestParamInfo<ShownLanguage>& param_info) {
                           return std::string(param_info.param.language ? param_info.param.language : "en");
                         });

TEST_F(OfflineLanguageTest, AHostInTheArabicHeadingKeepsItsOrder) {
  ScopedLanguage language("ar");
  window::MainWindow& w = open_patient_window();
  // 250 s is beyond the numbers the program gives a form for: the page
  // takes that of a number its language counts alike (199).
  put_up(w, "http://docs.example.org/", "docs.example.org", 250);
  EXPECT_EQ(js("return document.getElementById('heading').textContent", &w),
            Json("لا يستطيع ZudedidOvavaz الوصول إلى \u2068docs.example.org\u2069").dump());
  EXPECT_EQ(js("return document.getElementById('status').textContent", &w),
            Json("ستُعاد المحاولة بعد 250 ثانيةً.").dump());
}

TEST_F(OfflineLanguageTest, AHostInTheEnglishHeadingIsAsItWas) {
  window::MainWindow& w = open_patient_window();
  put_up(w, "http://docs.example.org/", "docs.example.org", 1);
  EXPECT_EQ(js("return [document.documentElement.lang, document.documentElement.dir, "
               "document.getElementById('heading').textContent, document.getElementById('status').textContent, "
               "document.getElementById('retry').textContent]",
               &w),
            R"(["en","ltr","ZudedidOvavaz can't reach docs.example.org","Trying again in 1 s.","Try again"])");
}

// Every text of the own pages comes from the catalog: in the build's
// pseudo-translation each one is [[wrapped]], and one that is not was
// written into a page or a script by hand.
constexpr char kBareTexts[] = R"(
  const bare = [];
  let wrapped = 0;
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent.trim();
    // The product's name, and the values the page is given, are no texts.
    if (text === '' || node.parentElement.closest('.product, #url, #detail, script')) continue;
    if (text.startsWith('[[') && text.endsWith(']]')) wrapped += 1; else bare.push(text);
  }
  for (const button of document.querySelectorAll('button')) if (!button.textContent) bare.push(button.id);
  return {bare, wrapped};)";

TEST_F(OfflineTest, NoTextOfTheOwnPagesIsLeftOutOfTheCatalog) {
  ScopedLanguage language("en@pseudo");
  window::MainWindow& w = open_patient_window();
  // With another site's host, and once the countdown has run out (with
  // nothing of the window's waiting, which it would retry at once).
  put_up(w, "http://docs.example.org/", "docs.example.org", 0);
  EXPECT_EQ(js(kBareTexts, &w), R"({"bare":[],"wrapped":7})");
  EXPECT_EQ(js("return document.getElementById('heading').textContent", &w),
            R"("[[ZudedidOvavaz can't reach docs.example.org]]")");
  // Nothing to retry.
  put_up(w, "file:///x", "", std::nullopt);
  EXPECT_EQ(js(kBareTexts, &w), R"({"bare":[],"wrapped":7})");

  const std::string previous = w.uri();
  webkit_web_view_load_uri(w.web_view(), ("http://127.0.0.1:" + std::to_string(free_port()) + "/x").c_str());
  ASSERT_TRUE(wait_for_page(w, previous)) << w.uri();
  // Heading, reason, countdown, two buttons, two labels.
  EXPECT_EQ(js(kBareTexts, &w), R"({"bare":[],"wrapped":7})");

  // And the crash page.
  load_own_page("pane://localhost/crashed.html", &w);
  // Heading, reason, two buttons, one label.
  EXPECT_EQ(js(kBareTexts, &w), R"({"bare":[],"wrapped":5})");
  EXPECT_EQ(js("document.getElementById('reload').click(); return document.getElementById('status').textContent", &w),
            R"("[[Reloading…]]")");
}

}  // namespace
}  // namespace pane::test
