#include "net/socks5.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/host_connector.h"
#include "net/loopback.h"
#include "net/socket_manager.h"
#include "support/loop_runner.h"

namespace tidewell {
namespace {

using namespace std::string_literals;

// One exchange of the scripted proxy: the bytes it expects, then its answer.
struct Step {
  std::string expect;
  std::string answer;
};

struct Case {
  const char* name;
  std::string user;
  std::string password;
  std::string host;
  std::vector<Step> steps;
  std::string problem;  // empty: the proxy connected
};

const std::string kConnectOk = "\x05\x00\x00\x01\x0A\x00\x00\x01\x00\x77"s;
const std::string kAskName = "\x05\x01\x00\x03\x10news.example.com\x00\x77"s;

TEST(Socks5, ScriptedProxy) {
  const Case cases[] = {
      {"name sent to the proxy",
       "",
       "",
       "news.example.com",
       {{"\x05\x01\x00"s, "\x05\x00"s}, {kAskName, kConnectOk + "200 news ready\r\n"}},
       ""},
      {"login",
       "user",
       "secret",
       "news.example.com",
       {{"\x05\x02\x00\x02"s, "\x05\x02"s}, {"\x01\x04user\x06secret"s, "\x01\x00"s}, {kAskName, kConnectOk}},
       ""},
      {"ipv6 address",
       "",
       "",
       "2001:db8::1",
       {{"\x05\x01\x00"s, "\x05\x00"s},
        {"\x05\x01\x00\x04\x20\x01\x0d\xb8\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x77"s, kConnectOk}},
       ""},
      {"ruleset",
       "",
       "",
       "news.example.com",
       {{"\x05\x01\x00"s, "\x05\x00"s}, {kAskName, "\x05\x02\x00\x01\x00\x00\x00\x00\x00\x00"s}},
       "Proxy refused: connection not allowed by ruleset"},
      {"wrong password",
       "user",
       "bad",
       "news.example.com",
       {{"\x05\x02\x00\x02"s, "\x05\x02"s},
        {"\x01\x04user\x03"
         "bad"s,
         "\x01\x01"s}},
       "Proxy refused: the user name or password is wrong."},
      {"login wanted",
       "",
       "",
       "news.example.com",
       {{"\x05\x01\x00"s, "\x05\xFF"s}},
       "Proxy refused: it asks for a login (socks5://user:password@host:port)."},
      {"not socks",
       "",
       "",
       "news.example.com",
       {{"\x05\x01\x00"s, "HTTP/1.1 400 Bad\r\n"s}},
       "Proxy refused: it does not speak SOCKS5."},
      {"closed",
       "",
       "",
       "news.example.com",
       {{"\x05\x01\x00"s, ""}},
       "Proxy refused: it closed the connection during its handshake."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LoopRunner run;
    SocketManager sockets(run.loop, 1, 1, 1);
    test::LoopbackListener proxy;
    Winsock& winsock = sockets.winsock();
    const SocketHandle client = winsock.socket(kAfInet, kSockStream, 0);
    const sockaddr_in address = proxy.address();
    (void)winsock.connect(client, &address, sizeof address);
    const int server = proxy.accept();
    ASSERT_GE(server, 0);
    std::optional<std::string> problem;
    Socks5Handshake handshake(sockets);
    handshake.Start(client, ProxyAddress{"proxy", 1080, c.user, c.password}, c.host, 119,
                    [&](std::string text) { problem = std::move(text); });
    for (const Step& step : c.steps) {
      int waiting = 0;
      ASSERT_TRUE(run.waitFor([&] {
        ::ioctl(server, FIONREAD, &waiting);
        return waiting >= static_cast<int>(step.expect.size()) || problem.has_value();
      }));
      std::string got(step.expect.size(), '\0');
      ASSERT_EQ(::recv(server, got.data(), got.size(), 0), static_cast<ssize_t>(got.size()));
      EXPECT_EQ(got, step.expect);
      if (step.answer.empty()) {
        ::shutdown(server, SHUT_WR);
      } else {
        ASSERT_TRUE(test::writeAll(server, step.answer));
      }
    }
    ASSERT_TRUE(run.waitFor([&] { return problem.has_value(); }));
    EXPECT_EQ(*problem, c.problem);
    if (c.problem.empty() && c.steps.back().answer.size() > kConnectOk.size()) {
      char greeting[64] = {};
      EXPECT_GT(winsock.recv(client, greeting, sizeof greeting, 0), 0);
      EXPECT_STREQ(greeting, "200 news ready\r\n") << "the server's first words stay for the session";
    }
    ::close(server);
    (void)winsock.closeSocket(client);
  }
}

// The connector reaches the proxy, then asks it for the server by name; a
// refusal comes back as 10061 with the proxy's reason.
TEST(Socks5, ConnectorThroughAProxy) {
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "refused" : "connected");
    test::LoopRunner run;
    SocketManager sockets(run.loop, 1, 1, 1);
    test::LoopbackListener proxy;
    HostConnector connector(sockets);
    std::optional<HostConnector::Outcome> outcome;
    ASSERT_EQ(connector.StartThroughProxy(ProxyAddress{"127.0.0.1", proxy.port(), "", ""}, "news.example.com", 119,
                                          kAfUnspec, [&](HostConnector::Outcome o) { outcome = std::move(o); }),
              0);
    run.settle();  // the connection to the proxy starts from the loop
    const int server = proxy.accept();
    ASSERT_GE(server, 0);
    const std::string replies[] = {"\x05\x00"s, refuse ? "\x05\x02\x00\x01\x00\x00\x00\x00\x00\x00"s : kConnectOk};
    const std::size_t asks[] = {3, kAskName.size()};
    for (int i = 0; i < 2; ++i) {
      int waiting = 0;
      ASSERT_TRUE(run.waitFor([&] {
        ::ioctl(server, FIONREAD, &waiting);
        return waiting >= static_cast<int>(asks[i]);
      }));
      std::string got(asks[i], '\0');
      ASSERT_EQ(::recv(server, got.data(), got.size(), 0), static_cast<ssize_t>(got.size()));
      ASSERT_TRUE(test::writeAll(server, replies[i]));
    }
    ASSERT_TRUE(run.waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->error, refuse ? kWsaEConnRefused : 0);
    EXPECT_EQ(outcome->proxyProblem, refuse ? "Proxy refused: connection not allowed by ruleset" : "");
    if (!refuse) {
      ::close(outcome->handle);
    }
    ::close(server);
  }
}

TEST(Socks5, ProxyAddresses) {
  struct Row {
    const char* text;
    const char* host;  // null: refused
    int port;
    const char* user;
    const char* fault;
  } rows[] = {
      {"socks5://127.0.0.1:1080", "127.0.0.1", 1080, "", ""},
      {"socks5://me:p@ss:w@proxy.example:1080", "proxy.example", 1080, "me", ""},
      {"socks5://[::1]:1080", "::1", 1080, "", ""},
      {"http://proxy:3128", nullptr, 0, nullptr, "must begin with socks5://"},
      {"socks5://proxy", nullptr, 0, nullptr, "needs a port"},
      {"socks5://secretword@proxy:1080", nullptr, 0, nullptr, "user:password"},
      {"socks5://[::1:1080", nullptr, 0, nullptr, "no closing bracket"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const ProxyAddressResult result = parseProxyAddress(row.text);
    if (row.host == nullptr) {
      EXPECT_FALSE(result.value);
      EXPECT_NE(result.problem.find(row.fault), std::string::npos) << result.problem;
      EXPECT_EQ(result.problem.find("secretword"), std::string::npos) << "no secret in the message";
      continue;
    }
    ASSERT_TRUE(result.value) << result.problem;
    EXPECT_EQ(result.value->host, row.host);
    EXPECT_EQ(result.value->port, row.port);
    EXPECT_EQ(result.value->user, row.user);
  }
}

// What --settings lists and the JSON report keeps of a Proxy value.
TEST(Socks5, ProxyTextShownWithoutItsPassword) {
  const std::pair<const char*, const char*> rows[] = {
      {"socks5://me:hush@proxy.example:1080", "socks5://me:********@proxy.example:1080"},
      {"socks5://me:p@ss:w@[::1]:1080", "socks5://me:********@[::1]:1080"},
      {"socks5://me:@proxy:1080", "socks5://me:********@proxy:1080"},
      {"socks5://hushword@proxy:1080", "socks5://********@proxy:1080"},
      {"socks5://proxy.example:1080", "socks5://proxy.example:1080"},
      {"", ""},
  };
  for (const auto& [text, shown] : rows) {
    EXPECT_EQ(maskedProxyText(text), shown) << text;
  }
}

// A panel shows the masked value; what it keeps of the text given back.
TEST(Socks5, ProxyPasswordKeptWhereTheMaskStays) {
  struct Row {
    const char* entered;
    const char* stored;
    const char* kept;
  };
  const Row rows[] = {
      {"socks5://me:********@proxy:1080", "socks5://me:hush@proxy:1080", "socks5://me:hush@proxy:1080"},
      {"socks5://you:********@other:1081", "socks5://me:p@ss@proxy:1080", "socks5://you:p@ss@other:1081"},
      {"socks5://me:new@proxy:1080", "socks5://me:hush@proxy:1080", "socks5://me:new@proxy:1080"},
      {"socks5://proxy:1080", "socks5://me:hush@proxy:1080", "socks5://proxy:1080"},
      {"socks5://me:********@proxy:1080", "socks5://proxy:1080", "socks5://me:********@proxy:1080"},
      {"socks5://********@proxy:1080", "socks5://hushword@proxy:1080", "socks5://hushword@proxy:1080"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(unmaskedProxyText(row.entered, row.stored), row.kept) << row.entered;
  }
}

}  // namespace
}  // namespace tidewell
