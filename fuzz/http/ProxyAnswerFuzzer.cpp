// Proxy answers as the desktop's resolver, the environment and a PAC script give them: the input's lines
// are a resolver's list of proxy URLs; each line is also read alone as a proxy URL (the environment's
// value) and as a PAC script's answer.
//
// Whatever is accepted has a host, a port in 1-65535 and the type its scheme or keyword names; a
// resolver's list comes to no proxy or one; credentials taken from user info are valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Text.h"
#include "platform/net/DesktopProxyResolver.h"
#include "platform/net/ProxyConfig.h"

namespace {

void fail(const char* what, std::string_view value) {
  std::fprintf(stderr, "proxy_answer_fuzzer: %s: %.*s\n", what, static_cast<int>(value.size()),
               value.data());
  std::abort();
}

void checkProxy(const net::ProxySettings& p, std::string_view from) {
  if (p.type == net::ProxySettings::Type::None) fail("a proxy of no type", from);
  if (p.host.empty()) fail("a proxy without a host", from);
  if (p.port <= 0 || p.port > 65535) fail("a port out of range", from);
}

void checkSystemProxy(const net::SystemProxy& p, std::string_view from) {
  checkProxy(p, from);
  if (!core::isValidUtf8(p.username) || !core::isValidUtf8(p.password)) fail("credentials not UTF-8", from);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  while (!input.empty()) {
    auto end = input.find('\n');
    lines.emplace_back(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  if (auto answer = net::proxiesFromResolverAnswer(lines)) {
    if (answer->size() > 1) fail("more than one proxy", lines.front());
    for (const auto& p : *answer) checkSystemProxy(p, lines.front());
  }
  for (const std::string& line : lines) {
    if (auto p = net::proxyFromURLText(line)) checkSystemProxy(*p, line);
    if (auto p = net::proxyFromPACAnswer(line); p && p->type != net::ProxySettings::Type::None)
      checkProxy(*p, line);
  }
  return 0;
}
