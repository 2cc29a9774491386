// Server authentication end to end (Basic, Digest, NTLM) and the pieces of the schemes.
#include <gtest/gtest.h>

#include "platform/net/HTTPAuthentication.h"
#include "platform/security/Keychain.h"
#include "tests/librarys/http/HTTPTestSupport.h"

using namespace httptest;

namespace {

class Authentication : public LoopbackSuite {
 protected:
  void SetUp() override {
    clearDefaultSession();
  }
};

std::string body(const std::shared_ptr<HTTPRequest>& r) { return r->responseString().value_or(""); }

TEST_F(Authentication, BasicFromTheRequestsUserNameThenFromTheSessionStore) {
  auto first = makeRequest("/auth?user=ann&pass=s3cret");
  first->setUsername("ann");
  first->setPassword("s3cret");
  auto rec = runAsync(first);
  ASSERT_EQ(rec->finished, 1) << (first->error() ? first->error()->description : "");
  EXPECT_EQ(first->responseStatusCode(), 200);
  EXPECT_EQ(body(first), "welcome");
  EXPECT_EQ(first->authenticationScheme(), "Basic");
  EXPECT_EQ(first->authenticationRealm(), "test");
  ASSERT_EQ(HTTPRequestContext::defaultContext()->sessionCredentials().size(), 1u);

  // A second request to the same place sends the stored credentials before any challenge.
  auto second = makeRequest("/auth?user=ann&pass=s3cret");
  auto rec2 = runAsync(second);
  EXPECT_EQ(rec2->finished, 1);
  EXPECT_EQ(body(second), "welcome");
  EXPECT_EQ(second->authenticationRetryCount(), 0);  // answered without a challenge
}

TEST_F(Authentication, BasicFromTheDelegateBlock) {
  auto r = makeRequest("/auth?user=bob&pass=pw");
  int asked = 0;
  std::weak_ptr<HTTPRequest> weak = r;
  r->setAuthenticationNeededBlock([&asked, weak] {
    ++asked;
    EXPECT_TRUE(rl::RunLoop::isMainThread());
    auto req = weak.lock();
    req->setUsername("bob");
    req->setPassword("pw");
    req->retryUsingSuppliedCredentials();
  });
  auto rec = runAsync(r);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(rec->finished, 1);
  EXPECT_EQ(body(r), "welcome");
}

// A delegate that answers with credentials of its own choosing.
struct CredentialDelegate : HTTPRequestDelegate {
  std::string user, password;
  int asked = 0;
  bool respondsToAuthenticationNeededForRequest() const override { return true; }
  void authenticationNeededForRequest(const std::shared_ptr<HTTPRequest>& request) override {
    ++asked;
    request->setUsername(user);
    request->setPassword(password);
    request->retryUsingSuppliedCredentials();
  }
};

TEST_F(Authentication, DelegateAnswersAgainAfterRefusedCredentials) {
  auto delegate = std::make_shared<CredentialDelegate>();
  delegate->user = "zed";
  delegate->password = "right";
  auto r = makeRequest("/auth?user=zed&pass=right");
  r->setDelegate(delegate);
  r->setUsername("zed");
  r->setPassword("wrong");  // refused first: the delegate is asked, and its answer is used
  auto rec = runAsync(r);
  EXPECT_EQ(delegate->asked, 1);
  EXPECT_EQ(rec->finished, 1);
  EXPECT_EQ(body(r), "welcome");
  ASSERT_EQ(HTTPRequestContext::defaultContext()->sessionCredentials().size(), 1u);
  EXPECT_EQ(HTTPRequestContext::defaultContext()->sessionCredentials()[0].credentials["password"].toString(), "right");
}

TEST_F(Authentication, ChallengeWithoutUsableCredentialsFailsWithCode3) {
  // Nobody to ask (asynchronous), a synchronous request, and refused credentials with nobody to ask.
  auto none = makeRequest("/auth?user=u&pass=p");
  auto rec = runAsync(none);
  EXPECT_EQ(rec->failed, 1);
  ASSERT_TRUE(none->error());
  EXPECT_EQ(none->error()->code, AuthenticationErrorType);

  auto sync = makeRequest("/auth?user=u&pass=p");
  int asked = 0;
  sync->setAuthenticationNeededBlock([&asked] { ++asked; });
  sync->startSynchronous();
  ASSERT_TRUE(sync->error());
  EXPECT_EQ(sync->error()->code, AuthenticationErrorType);
  EXPECT_EQ(asked, 0);  // a synchronous request never asks

  auto wrong = makeRequest("/auth?user=u&pass=p");
  wrong->setUsername("u");
  wrong->setPassword("nope");
  wrong->startSynchronous();
  ASSERT_TRUE(wrong->error());
  EXPECT_EQ(wrong->error()->code, AuthenticationErrorType);
  EXPECT_TRUE(HTTPRequestContext::defaultContext()->sessionCredentials().empty());  // refused credentials are not kept
}

TEST_F(Authentication, KeychainPersistenceKeepsTheCredentialsForLaterRequests) {
  auto first = makeRequest("/auth?user=kim&pass=k3y");
  first->setUseKeychainPersistence(true);
  first->setUseSessionPersistence(false);
  first->setUsername("kim");
  first->setPassword("k3y");
  first->startSynchronous();
  ASSERT_FALSE(first->error());
  auto item = sec::Keychain::standard().find({{sec::kSecAttrService, "HTTPRequestCredentials"}});
  ASSERT_TRUE(item);
  EXPECT_EQ(item->attributes[sec::kSecAttrLabel], "kim");
  EXPECT_EQ(std::string(item->data.begin(), item->data.end()), "k3y");
  core::Value saved = HTTPRequestContext::defaultContext()->savedCredentialsForHost("127.0.0.1", server().port(), "http", "test");
  EXPECT_EQ(saved["username"].toString(), "kim");

  // No user name of its own and no session entry: the kept credentials answer the challenge.
  auto later = makeRequest("/auth?user=kim&pass=k3y");
  later->setUseKeychainPersistence(true);
  later->setUseSessionPersistence(false);
  later->startSynchronous();
  EXPECT_FALSE(later->error());
  EXPECT_EQ(body(later), "welcome");

  HTTPRequestContext::defaultContext()->removeCredentialsForHost("127.0.0.1", server().port(), "http", "test");
  EXPECT_FALSE(sec::Keychain::standard().find({{sec::kSecAttrService, "HTTPRequestCredentials"}}));
  auto without = makeRequest("/auth?user=kim&pass=k3y");
  without->setUseKeychainPersistence(true);
  without->setUseSessionPersistence(false);
  without->startSynchronous();
  ASSERT_TRUE(without->error());
  EXPECT_EQ(without->error()->code, AuthenticationErrorType);
}

TEST_F(Authentication, DigestHandshakeIsPreferredOverBasic) {
  auto r = makeRequest("/auth/digest?user=Mufasa&pass=Circle%20Of%20Life&realm=lair");
  r->setUsername("Mufasa");
  r->setPassword("Circle Of Life");
  r->startSynchronous();
  ASSERT_FALSE(r->error()) << r->error()->description;
  EXPECT_EQ(body(r), "welcome digest Mufasa");
  EXPECT_EQ(r->authenticationScheme(), "Digest");
  EXPECT_EQ(r->authenticationRealm(), "lair");
}

// NTLM against the loopback server: version 1, and NTLMv2 where its challenge offers target information
// (the server then takes only an NTLMv2 answer whose proof it recomputes); a wrong password is refused
// either way. The domain comes from a "DOMAIN\\user" name.
TEST_F(Authentication, NTLMVersion1And2AndAWrongPassword) {
  struct Case {
    const char* name;
    const char* query;
    const char* password;
    bool accepted;
  };
  for (const Case& c : {Case{"v1", "", "SecREt01", true}, Case{"v2", "&v2=1", "SecREt01", true},
                        Case{"v1, wrong password", "", "wrong", false},
                        Case{"v2, wrong password", "&v2=1", "wrong", false}}) {
    SCOPED_TRACE(c.name);
    HTTPRequestContext::defaultContext()->clearSession();
    auto r = makeRequest(std::string("/auth/ntlm?user=carol&pass=SecREt01&domain=CORP") + c.query);
    r->setUsername("CORP\\carol");
    r->setPassword(c.password);
    auto rec = runAsync(r);
    EXPECT_EQ(r->authenticationScheme(), "NTLM");
    if (c.accepted) {
      ASSERT_EQ(rec->finished, 1) << (r->error() ? r->error()->description : "");
      EXPECT_EQ(body(r), "welcome ntlm CORP\\carol");
      EXPECT_EQ(r->authenticationRetryCount(), 2);  // negotiate, then authenticate
    } else {
      EXPECT_EQ(rec->failed, 1);
      ASSERT_TRUE(r->error());
      EXPECT_EQ(r->error()->code, AuthenticationErrorType);
      EXPECT_EQ(r->responseStatusCode(), 401);
    }
  }
}

// ---- the schemes themselves ----

TEST(AuthenticationSchemes, ChallengeParsing) {
  auto c = net::parseAuthChallenges(
      {"Digest realm=\"a, b\", nonce=\"n1\", qop=\"auth,auth-int\", Basic realm=\"x\"",
       "NTLM TlRMTVNTUAACAAAA=="});
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].scheme, "Digest");
  EXPECT_EQ(c[0].params["realm"], "a, b");
  EXPECT_EQ(c[0].params["qop"], "auth,auth-int");
  EXPECT_EQ(c[1].scheme, "Basic");
  EXPECT_EQ(c[1].params["realm"], "x");
  EXPECT_EQ(c[2].scheme, "NTLM");
  EXPECT_EQ(c[2].token, "TlRMTVNTUAACAAAA==");
}

TEST(AuthenticationSchemes, KnownAnswers) {
  // The digest example of RFC 2617 and the NTLM version 1 example of the protocol's documentation.
  EXPECT_EQ(net::HTTPAuthentication::digestResponse("Mufasa", "testrealm@host.com", "Circle Of Life", "GET",
                                                    "/dir/index.html", "dcd98b7102dd2f0e8b11d0f600bfb0c093",
                                                    "00000001", "0a4f113b", "auth"),
            "6629fae49393a05397450978507c4ef1");
  std::string challenge("\x01\x23\x45\x67\x89\xab\xcd\xef", 8);
  std::string nt = net::HTTPAuthentication::ntlmResponse("SecREt01", challenge);
  static const char* hex = "0123456789abcdef";
  std::string h;
  for (unsigned char b : nt) {
    h += hex[b >> 4];
    h += hex[b & 15];
  }
  EXPECT_EQ(h, "25a98c1c31e81847466b29b2df4680f39958fb8c213a9cc6");
  // NTLMv2 (the protocol documentation's example: User, Domain, Password, time 0, client challenge aa...,
  // target information of the domain "Domain" and the server "Server").
  auto hexOf = [](const std::string& bytes) {
    std::string out;
    for (unsigned char b : bytes) {
      out += hex[b >> 4];
      out += hex[b & 15];
    }
    return out;
  };
  auto utf16 = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  };
  const std::string info = std::string("\x02\x00\x0c\x00", 4) + utf16("Domain") +
                           std::string("\x01\x00\x0c\x00", 4) + utf16("Server") + std::string(4, '\0');
  const std::string clientChallenge(8, '\xaa');
  EXPECT_EQ(hexOf(net::HTTPAuthentication::ntlmv2Key("Password", "User", "Domain")),
            "0c868a403bfd7a93a3001ef22ef02e3f");
  std::string v2 = net::HTTPAuthentication::ntlmv2Response("Password", "User", "Domain", challenge,
                                                           clientChallenge, 0, info);
  EXPECT_EQ(hexOf(v2.substr(0, 16)), "68cd0ab851e51c96aabc927bebef6a1c");
  EXPECT_EQ(v2.substr(16), std::string("\x01\x01", 2) + std::string(14, '\0') + clientChallenge +
                               std::string(4, '\0') + info + std::string(4, '\0'));
  EXPECT_EQ(
      hexOf(net::HTTPAuthentication::lmv2Response("Password", "User", "Domain", challenge, clientChallenge)),
      "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
  EXPECT_EQ(net::HTTPAuthentication::basicHeader("Aladdin", "open sesame"),
            "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

// A fresh nonce after a "stale" answer comes only from a challenge the client could have started with: one
// without a nonce, or with an algorithm other than MD5 (a quoted value that would be written back bare and
// add a parameter of the server's to the answer), is refused as any repeated challenge is.
TEST(AuthenticationSchemes, AStaleChallengeItCannotAnswerIsNotTaken) {
  auto challenge = [](const std::string& value) {
    auto response = net::HTTPMessage::createResponse(401);
    response->addResponseHeaderLine("WWW-Authenticate", value);
    response->setHeaderComplete();
    return response;
  };
  struct Case {
    const char* stale;
    net::HTTPAuthentication::Validity validity;
    const char* nonceAfter;
  } cases[] = {
      {"Digest realm=\"r\", nonce=\"n2\", stale=true", net::HTTPAuthentication::Validity::Valid, "n2"},
      {"Digest realm=\"r\", stale=true", net::HTTPAuthentication::Validity::BadCredentials, "n1"},
      {"Digest realm=\"r\", nonce=\"n2\", algorithm=\"MD5, opaque=x\", stale=true",
       net::HTTPAuthentication::Validity::BadCredentials, "n1"},
  };
  const core::URL url = *core::URL::parse("http://127.0.0.1/x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stale);
    auto auth = net::HTTPAuthentication::fromResponse(*challenge("Digest realm=\"r\", nonce=\"n1\""));
    ASSERT_NE(auth, nullptr);
    auto first = net::HTTPMessage::createRequest("GET", url);
    ASSERT_TRUE(auth->apply(*first, {"u", "p", ""}));
    EXPECT_EQ(auth->validity(*challenge(c.stale)), c.validity);
    auto second = net::HTTPMessage::createRequest("GET", url);
    ASSERT_TRUE(auth->apply(*second, {"u", "p", ""}));
    auto answer = net::parseAuthChallenges({second->headerFieldValue("Authorization").value_or("")});
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].params["nonce"], c.nonceAfter);
    EXPECT_EQ(answer[0].params.count("opaque"), 0u);
    EXPECT_EQ(answer[0].params.count("algorithm"), 0u);
  }
}

// An answer that cannot be written (a user name with a line break) is not sent, so the exchange has not
// moved on: the server's next challenge is not taken as a refusal of credentials it never saw, and good
// credentials are answered afterwards.
TEST(AuthenticationSchemes, AnAnswerThatCannotBeSetLeavesTheExchangeWhereItWas) {
  auto response = net::HTTPMessage::createResponse(401);
  response->addResponseHeaderLine("WWW-Authenticate", "Digest realm=\"r\", nonce=\"n1\"");
  response->setHeaderComplete();
  auto auth = net::HTTPAuthentication::fromResponse(*response);
  ASSERT_NE(auth, nullptr);
  const core::URL url = *core::URL::parse("http://127.0.0.1/x");
  auto refused = net::HTTPMessage::createRequest("GET", url);
  EXPECT_FALSE(auth->apply(*refused, {"u\r\nX-Injected: 1", "p", ""}));
  EXPECT_FALSE(refused->headerFieldValue("Authorization").has_value());
  EXPECT_EQ(auth->validity(*response), net::HTTPAuthentication::Validity::Valid);
  auto good = net::HTTPMessage::createRequest("GET", url);
  ASSERT_TRUE(auth->apply(*good, {"u", "p", ""}));
  EXPECT_EQ(auth->validity(*response), net::HTTPAuthentication::Validity::BadCredentials);
}

// The server's challenge message decides the answer: no target information gives version 1 (24-byte NT
// and LM responses), a well-formed block NTLMv2 (the blob carries it); a block that does not fit the
// message or whose pairs run past it or never end is refused, and nothing is answered.
TEST(AuthenticationSchemes, NTLMChallengeMessagesAndTheAnswerTheyGet) {
  auto le16 = [](std::size_t v) {
    return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
  };
  auto le32 = [&](std::size_t v) { return le16(v & 0xffff) + le16(v >> 16); };
  const std::string goodInfo =
      std::string("\x02\x00\x02\x00", 4) + "D" + std::string(1, '\0') + std::string(4, '\0');
  // A type-2 message: flags, then the target information block (length, offset) and its bytes.
  auto type2 = [&](std::uint32_t flags, const std::string& info, std::size_t declaredLength,
                   std::size_t offset) {
    std::string m = std::string("NTLMSSP\0", 8) + le32(2) + le16(0) + le16(0) + le32(48) + le32(flags) +
                    "\x01\x23\x45\x67\x89\xab\xcd\xef" + std::string(8, '\0') + le16(declaredLength) +
                    le16(declaredLength) + le32(offset);
    return m + info;
  };
  struct Case {
    const char* name;
    std::string message;
    int ntLength;  // 0: refused
  } cases[] = {
      {"no target information", type2(0x00008201, "", 0, 48), 24},
      {"target information without its flag", type2(0x00008201, goodInfo, goodInfo.size(), 48), 24},
      {"target information", type2(0x00808201, goodInfo, goodInfo.size(), 48),
       static_cast<int>(16 + 28 + goodInfo.size() + 4)},
      {"block past the message", type2(0x00808201, goodInfo, goodInfo.size() + 1, 48), 0},
      {"offset past the message", type2(0x00808201, goodInfo, goodInfo.size(), 4000), 0},
      {"a pair running past the block", type2(0x00808201, std::string("\x02\x00\x09\x00", 4) + "DD", 6, 48),
       0},
      {"no end of the list",
       type2(0x00808201, std::string("\x02\x00\x02\x00", 4) + "D" + std::string(1, '\0'), 6, 48), 0},
  };
  const core::URL url = *core::URL::parse("http://127.0.0.1/x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = net::HTTPMessage::createResponse(401);
    first->addResponseHeaderLine("WWW-Authenticate", "NTLM");
    first->setHeaderComplete();
    auto auth = net::HTTPAuthentication::fromResponse(*first);
    ASSERT_NE(auth, nullptr);
    auto negotiate = net::HTTPMessage::createRequest("GET", url);
    ASSERT_TRUE(auth->apply(*negotiate, {"u", "p", "D"}));
    auto challenge = net::HTTPMessage::createResponse(401);
    challenge->addResponseHeaderLine("WWW-Authenticate",
                                     "NTLM " + net::HTTPAuthentication::base64Encode(c.message));
    challenge->setHeaderComplete();
    auto validity = auth->validity(*challenge);
    if (c.ntLength == 0) {
      EXPECT_EQ(validity, net::HTTPAuthentication::Validity::Other);
      continue;
    }
    ASSERT_EQ(validity, net::HTTPAuthentication::Validity::Valid);
    auto answer = net::HTTPMessage::createRequest("GET", url);
    ASSERT_TRUE(auth->apply(*answer, {"u", "p", "D"}));
    auto msg = net::HTTPAuthentication::base64Decode(
        answer->headerFieldValue("Authorization").value_or("").substr(5));
    ASSERT_TRUE(msg && msg->size() >= 64);
    auto length = [&](std::size_t at) {
      return static_cast<unsigned char>((*msg)[at]) | static_cast<unsigned char>((*msg)[at + 1]) << 8;
    };
    EXPECT_EQ(length(12), 24);  // LM (or LMv2)
    EXPECT_EQ(length(20), c.ntLength);
    if (c.ntLength > 24) {
      EXPECT_NE(msg->find(goodInfo), std::string::npos);
    }
  }
}

TEST(AuthenticationSchemes, UnknownSchemesGiveNoAuthenticationObject) {
  auto response = net::HTTPMessage::createResponse(401);
  response->setHeaderFieldValue("WWW-Authenticate", "Negotiate");
  EXPECT_EQ(net::HTTPAuthentication::fromResponse(*response), nullptr);
  auto ok = net::HTTPMessage::createResponse(401);
  ok->setHeaderFieldValue("WWW-Authenticate", "Basic realm=\"r\"");
  auto auth = net::HTTPAuthentication::fromResponse(*ok);
  ASSERT_NE(auth, nullptr);
  EXPECT_EQ(auth->realm(), "r");
}

}  // namespace
