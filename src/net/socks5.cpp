#include "net/socks5.h"

#include <arpa/inet.h>

#include <cstring>
#include <utility>

#include "net/socket_manager.h"
#include "platform/host_address.h"
#include "platform/winsock.h"

namespace tidewell {

namespace {

constexpr std::uint32_t kProxyEventMessage = 1333;
constexpr std::uint32_t kProxyFailMessage = 1334;  // a failure found within Start, told from the loop

constexpr char kVersion = 5;
constexpr char kNoLogin = 0;
constexpr char kUserPassword = 2;

// The proxy's reply codes to CONNECT.
std::string replyText(int code) {
  static const char* const kTexts[] = {"",
                                       "general SOCKS server failure",
                                       "connection not allowed by ruleset",
                                       "network unreachable",
                                       "host unreachable",
                                       "connection refused",
                                       "TTL expired",
                                       "command not supported",
                                       "address type not supported"};
  if (code > 0 && code < static_cast<int>(std::size(kTexts))) {
    return kTexts[code];
  }
  return "unknown reply " + std::to_string(code);
}

}  // namespace

Socks5Handshake::Socks5Handshake(SocketManager& manager) : manager_(manager), loop_(manager.loop()) {
  target_ = loop_.createTarget([this](const Message& message) {
    if (message.id == kProxyEventMessage) {
      handle(message.wParam, message.lParam);
    } else if (message.id == kProxyFailMessage && done_ != nullptr) {
      finish("Proxy refused: the request could not be sent.");
    }
  });
}

Socks5Handshake::~Socks5Handshake() {
  Cancel();
  loop_.destroyTarget(target_);
}

void Socks5Handshake::Start(SocketHandle proxy, const ProxyAddress& login, std::string_view host, std::uint16_t port,
                            Done done) {
  Cancel();
  socket_ = proxy;
  login_ = login;
  host_ = std::string(host);
  port_ = port;
  done_ = std::move(done);
  stage_ = Stage::Method;
  (void)manager_.winsock().asyncSelect(socket_, target_, kProxyEventMessage, kFdRead | kFdClose);
  std::string greeting{kVersion};
  if (login_.user.empty()) {
    greeting += '\x01';
    greeting += kNoLogin;
  } else {
    greeting += '\x02';
    greeting += kNoLogin;
    greeting += kUserPassword;
  }
  if (!sendAll(greeting)) {
    loop_.post(target_, kProxyFailMessage);
  }
}

void Socks5Handshake::Cancel() {
  if (socket_ != kInvalidSocket) {
    (void)manager_.winsock().asyncSelect(socket_, target_, kProxyEventMessage, 0);
  }
  socket_ = kInvalidSocket;
  stage_ = Stage::Idle;
  input_.clear();
  done_ = nullptr;
}

bool Socks5Handshake::sendAll(const std::string& bytes) {
  const int sent = manager_.winsock().send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0);
  return sent == static_cast<int>(bytes.size());
}

void Socks5Handshake::handle(std::uintptr_t wParam, std::intptr_t lParam) {
  if (done_ == nullptr || static_cast<SocketHandle>(wParam) != socket_) {
    return;
  }
  if (selectEventOf(lParam) == kFdRead) {
    // Only the bytes the stage still needs: what follows the proxy's last
    // reply is the server's, and stays in the socket for its reader.
    char buffer[262];
    const int got = manager_.winsock().recv(socket_, buffer, static_cast<int>(needed()), 0);
    if (got > 0) {
      input_.append(buffer, static_cast<std::size_t>(got));
      received();
      return;
    }
    if (got < 0 && manager_.winsock().lastError() == kWsaEWouldBlock) {
      return;
    }
  }
  finish("Proxy refused: it closed the connection during its handshake.");
}

void Socks5Handshake::received() {
  const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(input_[i]); };
  switch (stage_) {
    case Stage::Method: {
      if (input_.size() < 2) {
        return;
      }
      if (byte(0) != 5) {
        finish("Proxy refused: it does not speak SOCKS5.");
        return;
      }
      const int method = byte(1);
      input_.erase(0, 2);
      if (method == kNoLogin) {
        sendConnect();
      } else if (method == kUserPassword && !login_.user.empty()) {
        std::string request{'\x01'};
        request += static_cast<char>(login_.user.size());
        request += login_.user;
        request += static_cast<char>(login_.password.size());
        request += login_.password;
        stage_ = Stage::Login;
        if (!sendAll(request)) {
          finish("Proxy refused: the login could not be sent.");
        }
      } else {
        finish(login_.user.empty() ? "Proxy refused: it asks for a login (socks5://user:password@host:port)."
                                   : "Proxy refused: no acceptable login method.");
      }
      return;
    }
    case Stage::Login:
      if (input_.size() < 2) {
        return;
      }
      if (byte(1) != 0) {
        finish("Proxy refused: the user name or password is wrong.");
        return;
      }
      input_.erase(0, 2);
      sendConnect();
      return;
    case Stage::Connect: {
      if (input_.size() < 5) {
        return;
      }
      if (byte(1) != 0) {
        finish("Proxy refused: " + replyText(byte(1)));
        return;
      }
      std::size_t length = 0;
      switch (byte(3)) {
        case 1:
          length = 4 + 4 + 2;
          break;
        case 3:
          length = 4 + 1 + byte(4) + 2;
          break;
        case 4:
          length = 4 + 16 + 2;
          break;
        default:
          finish("Proxy refused: its reply is not SOCKS5.");
          return;
      }
      if (input_.size() < length) {
        return;
      }
      finish("");
      return;
    }
    case Stage::Idle:
      return;
  }
}

std::size_t Socks5Handshake::needed() const {
  std::size_t whole = 2;  // the method choice, the login's status
  if (stage_ == Stage::Connect) {
    whole = 5;  // up to the address's first byte
    if (input_.size() >= 5) {
      const auto type = static_cast<unsigned char>(input_[3]);
      whole = 4 + (type == 1 ? 4 : type == 4 ? 16 : 1 + static_cast<unsigned char>(input_[4])) + 2;
    }
  }
  return whole > input_.size() ? whole - input_.size() : 1;
}

void Socks5Handshake::sendConnect() {
  std::string request{kVersion, '\x01', '\x00'};
  const HostAddressResult address = parseHostAddress(host_);
  if (address.value && address.value->family == kAfInet) {
    request += '\x01';
    request.append(reinterpret_cast<const char*>(address.value->address.data()) + 12, 4);
  } else if (address.value && address.value->family == kAfInet6) {
    request += '\x04';
    request.append(reinterpret_cast<const char*>(address.value->address.data()), 16);
  } else {
    if (host_.empty() || host_.size() > 255) {
      finish("Proxy refused: the server's name is too long for SOCKS5.");
      return;
    }
    request += '\x03';
    request += static_cast<char>(host_.size());
    request += host_;  // the proxy resolves the name
  }
  request += static_cast<char>(port_ >> 8);
  request += static_cast<char>(port_ & 0xFF);
  stage_ = Stage::Connect;
  if (!sendAll(request)) {
    finish("Proxy refused: the request could not be sent.");
  }
}

void Socks5Handshake::finish(std::string problem) {
  Done done = std::move(done_);
  Cancel();
  if (done != nullptr) {
    done(std::move(problem));
  }
}

}  // namespace tidewell
