/*
 * Carries a byte stream over one non-blocking TCP socket, optionally wrapped in a client-side
 * OpenSSL session that is driven through two memory BIOs. A caller starts with startConnect and
 * repeats finishConnect while it answers WouldBlock. It may then call startTLS and repeat
 * handshake until Done, and after that uses read, write and flush. Each of these returns Done,
 * WouldBlock, Closed or Failed, and pollEvents says which socket readiness to wait for before
 * calling again. TLS ciphertext moves only through pumpTLSOut (engine to socket, keeping what the
 * socket refuses) and pumpTLSIn (socket to engine). failWith keeps the first failure in error_
 * until startConnect clears it.
 */
#include "platform/net/Transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "platform/runloop/NoDestructor.h"

namespace net {

namespace {

// One client context per set of extra trust anchors; contexts are thread-safe once set up.
SSL_CTX* contextFor(const std::string& extraTrustFile, std::string& failure) {
  // One mutex guards the map, and lookup and creation both happen under it, so two threads asking
  // for the same file get the same context.
  static std::mutex mutex;
  // Kept for the life of the process (never destroyed, so still reachable at exit).
  static rl::NoDestructor<std::map<std::string, SSL_CTX*>> contextsKept;
  auto& contexts = *contextsKept;
  std::lock_guard lock(mutex);
  auto it = contexts.find(extraTrustFile);
  // A context that failed to set up is never stored, so a later call for the same file tries
  // again.
  if (it != contexts.end()) return it->second;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) {
    failure = "cannot make a TLS context";
    return nullptr;
  }
  // TLS 1.2 is the lowest version allowed. The system's default CA paths are always loaded, and
  // the extra file adds anchors on top of them.
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_default_verify_paths(ctx);
  // An empty file name means system anchors only. On a load failure the OpenSSL error queue is
  // cleared so it cannot surface in a later protocolError, and the context is freed rather than
  // kept.
  if (!extraTrustFile.empty() && SSL_CTX_load_verify_locations(ctx, extraTrustFile.c_str(), nullptr) != 1) {
    ERR_clear_error();
    SSL_CTX_free(ctx);
    failure = "cannot read trusted certificates from " + extraTrustFile;
    return nullptr;
  }
  contexts[extraTrustFile] = ctx;
  return ctx;
}

// The ex-data slot through which verifyCallback finds a session's SSLSettings. It is made once, on
// first call, as a function-local static.
int settingsIndex() {
  static int idx = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return idx;
}

// Chain errors meaning the issuer or root is missing or not trusted; allowsAnyRoot excuses exactly
// these.
bool isRootProblem(int err) {
  switch (err) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return true;
    default:
      return false;
  }
}

// OpenSSL calls this for each certificate it checks; a check that already passed stays passed. For
// a failure it recovers the SSL from the store context, then the SSLSettings that startTLS
// attached, and excuses only date errors (allowsExpiredCertificates) or root problems
// (allowsAnyRoot). Returning 0 makes the handshake fail.
int verifyCallback(int ok, X509_STORE_CTX* store) {
  if (ok) return 1;
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* settings = ssl ? static_cast<const SSLSettings*>(SSL_get_ex_data(ssl, settingsIndex())) : nullptr;
  // With no settings attached, nothing is excused.
  if (!settings) return 0;
  int err = X509_STORE_CTX_get_error(store);
  if (settings->allowsExpiredCertificates &&
      (err == X509_V_ERR_CERT_HAS_EXPIRED || err == X509_V_ERR_CERT_NOT_YET_VALID)) {
    return 1;
  }
  if (settings->allowsAnyRoot && isRootProblem(err)) return 1;
  return 0;
}

// Maps a verify result to an SSL error code and keeps OpenSSL's text as the detail. For example,
// X509_V_ERR_CERT_UNTRUSTED gives kSSLUnknownRootCert, and any result not listed gives
// kSSLXCertChainInvalid.
StreamError verifyError(long result) {
  std::string detail = X509_verify_cert_error_string(result);
  switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return StreamError::ssl(kSSLCertExpired, detail);
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return StreamError::ssl(kSSLCertNotYetValid, detail);
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return StreamError::ssl(kSSLNoRootCert, detail);
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
      return StreamError::ssl(kSSLUnknownRootCert, detail);
    default:
      return StreamError::ssl(kSSLXCertChainInvalid, detail);
  }
}

// Builds an error from the newest entry on this thread's OpenSSL error queue, then clears the
// queue. Reasons at or above SSL_AD_REASON_OFFSET come from an alert the peer sent, and version or
// cipher mismatches count as negotiation failures. An empty queue gives reason 0, so kSSLProtocol
// with an empty detail.
StreamError protocolError() {
  unsigned long e = ERR_peek_last_error();
  std::string detail;
  if (e) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    detail = buf;
  }
  int reason = e ? ERR_GET_REASON(e) : 0;
  ERR_clear_error();
  if (reason >= SSL_AD_REASON_OFFSET) return StreamError::ssl(kSSLFatalAlert, detail);
  switch (reason) {
    case SSL_R_NO_SHARED_CIPHER:
    case SSL_R_UNSUPPORTED_PROTOCOL:
    case SSL_R_NO_PROTOCOLS_AVAILABLE:
    case SSL_R_VERSION_TOO_LOW:
    case SSL_R_VERSION_TOO_HIGH:
      return StreamError::ssl(kSSLNegotiation, detail);
    default:
      return StreamError::ssl(kSSLProtocol, detail);
  }
}

// True for a textual IPv4 or IPv6 address. SNI is skipped for these, and certificate matching
// checks them as IPs rather than host names.
bool isIPLiteral(const std::string& host) {
  in6_addr a6;
  in_addr a4;
  return ::inet_pton(AF_INET, host.c_str(), &a4) == 1 || ::inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

}  // namespace

// Call once before any Transport is used.
void Transport::initializeLibrary() { OPENSSL_init_ssl(0, nullptr); }

// Per-connection TLS state. After SSL_set_bio the session owns both BIOs, so the destructor frees
// only ssl.
struct Transport::TLS {
  SSL* ssl = nullptr;
  BIO* rbio = nullptr;  // ciphertext from the socket (owned by ssl)
  BIO* wbio = nullptr;  // ciphertext for the socket (owned by ssl)
  std::string out;      // ciphertext taken from wbio, not yet sent
  SSLSettings settings;
  // Once set, handshake does no more than flush.
  bool handshakeDone = false;
  // Set when recv returns 0. From then on read answers Closed once the engine asks for more input.
  bool peerClosed = false;

  ~TLS() {
    if (ssl) SSL_free(ssl);
  }
};

Transport::Transport() = default;

Transport::~Transport() { close(); }

// Frees the TLS session before closing the socket and clears connecting_, so another startConnect
// can reuse the object; error_ is kept.
void Transport::close() {
  tls_.reset();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  connecting_ = false;
}

bool Transport::isTLS() const { return tls_ != nullptr; }

// Only the first error is kept. For example, a send failure after a verify failure still reports
// the verify failure.
Transport::Result Transport::failWith(StreamError e) {
  if (!error_) error_ = std::move(e);
  return Result::Failed;
}

// Drops any previous connection and error. The socket is non-blocking from the start and has Nagle
// turned off; a failure of that setsockopt is ignored.
Transport::Result Transport::startConnect(const ResolvedAddress& addr) {
  close();
  error_.reset();
  fd_ = ::socket(addr.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return failWith(StreamError::fromErrno(errno));
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  int rc;
  do {
    rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr.addr), addr.length);
  } while (rc < 0 && errno == EINTR);
  // The connect may finish at once. Otherwise EINPROGRESS means the caller waits for POLLOUT
  // (pollEvents asks for it while connecting_) and then calls finishConnect.
  if (rc == 0) return Result::Done;
  if (errno == EINPROGRESS) {
    connecting_ = true;
    return Result::WouldBlock;
  }
  int err = errno;
  close();
  return failWith(StreamError::fromErrno(err));
}

// With no connect pending, it answers Done only if a socket is open. Otherwise SO_ERROR gives the
// deferred connect result, and a failure closes the socket.
Transport::Result Transport::finishConnect() {
  if (!connecting_) return fd_ >= 0 ? Result::Done : Result::Failed;
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
  if (err == EINPROGRESS || err == EALREADY) return Result::WouldBlock;
  connecting_ = false;
  if (err != 0) {
    close();
    return failWith(StreamError::fromErrno(err));
  }
  return Result::Done;
}

// Sets up a client TLS session on the connected socket but sends nothing; handshake drives it. A
// false return means error_ has been set.
bool Transport::startTLS(const SSLSettings& settings, const std::string& hostName) {
  std::string failure;
  SSL_CTX* ctx = contextFor(settings.additionalTrustedCertificatesFile, failure);
  if (!ctx) {
    failWith(StreamError::ssl(kSSLInternal, failure));
    return false;
  }
  auto tls = std::make_unique<TLS>();
  tls->settings = settings;
  tls->ssl = SSL_new(ctx);
  tls->rbio = BIO_new(BIO_s_mem());
  tls->wbio = BIO_new(BIO_s_mem());
  if (!tls->ssl || !tls->rbio || !tls->wbio) {
    // ~TLS frees ssl when tls goes out of scope. The BIOs are not yet attached to it, so they are
    // freed here.
    if (tls->rbio) BIO_free(tls->rbio);
    if (tls->wbio) BIO_free(tls->wbio);
    failWith(StreamError::ssl(kSSLInternal, "cannot make a TLS session"));
    return false;
  }
  // Makes an empty memory BIO signal "retry" instead of end of file, so the engine answers
  // WANT_READ while more ciphertext may still arrive.
  BIO_set_mem_eof_return(tls->rbio, -1);
  BIO_set_mem_eof_return(tls->wbio, -1);
  SSL_set_bio(tls->ssl, tls->rbio, tls->wbio);
  SSL_set_connect_state(tls->ssl);
  // Points at the settings copy inside TLS, which lives exactly as long as ssl.
  SSL_set_ex_data(tls->ssl, settingsIndex(), &tls->settings);
  // SNI carries only host names, never IP literals.
  if (!hostName.empty() && !isIPLiteral(hostName)) SSL_set_tlsext_host_name(tls->ssl, hostName.c_str());
  if (settings.validatesCertificateChain) {
    // peerName, when set, is the name the certificate must match instead of the connection host.
    std::string name = settings.peerName ? *settings.peerName : hostName;
    if (!name.empty()) {
      X509_VERIFY_PARAM* param = SSL_get0_param(tls->ssl);
      if (isIPLiteral(name)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
      } else {
        // A wildcard must cover a whole label.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size());
      }
    }
    SSL_set_verify(tls->ssl, SSL_VERIFY_PEER, verifyCallback);
  } else {
    // No certificate checks at all.
    SSL_set_verify(tls->ssl, SSL_VERIFY_NONE, nullptr);
  }
  tls_ = std::move(tls);
  return true;
}

// Moves ciphertext from the TLS engine to the socket.
Transport::Result Transport::pumpTLSOut() {
  char buf[16384];
  int n;
  while ((n = BIO_read(tls_->wbio, buf, sizeof buf)) > 0) tls_->out.append(buf, static_cast<std::size_t>(n));
  // Whatever the socket refuses stays in out, so pollEvents keeps asking for POLLOUT until a later
  // call sends it.
  while (!tls_->out.empty()) {
    ssize_t w = ::send(fd_, tls_->out.data(), tls_->out.size(), MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return Result::WouldBlock;
      return failWith(StreamError::fromErrno(errno));
    }
    tls_->out.erase(0, static_cast<std::size_t>(w));
  }
  return Result::Done;
}

// Moves ciphertext from the socket into the TLS engine. gotAny: some bytes came.
Transport::Result Transport::pumpTLSIn(bool& gotAny) {
  gotAny = false;
  char buf[16384];
  while (true) {
    ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
    if (r > 0) {
      BIO_write(tls_->rbio, buf, static_cast<int>(r));
      gotAny = true;
      // A short read means the socket had no more, which saves a recv that would only return
      // EAGAIN.
      if (static_cast<std::size_t>(r) < sizeof buf) return Result::Done;
      continue;
    }
    // Closed is reported even if bytes arrived earlier in this call; those bytes are already in
    // rbio for the engine.
    if (r == 0) {
      tls_->peerClosed = true;
      return Result::Closed;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return gotAny ? Result::Done : Result::WouldBlock;
    return failWith(StreamError::fromErrno(errno));
  }
}

// Without TLS there is nothing to do. The loop retries as long as new ciphertext arrives, so a
// peer that answers quickly lets the handshake finish in one call. After success the final flight
// is pushed out, and a WouldBlock there still answers Done because later flush or write calls send
// the rest.
Transport::Result Transport::handshake() {
  if (!tls_) return Result::Done;
  if (tls_->handshakeDone) return flush();
  while (true) {
    ERR_clear_error();
    int r = SSL_do_handshake(tls_->ssl);
    if (r == 1) {
      tls_->handshakeDone = true;
      Result out = pumpTLSOut();
      return out == Result::Failed ? out : Result::Done;
    }
    int e = SSL_get_error(tls_->ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      Result out = pumpTLSOut();
      if (out == Result::Failed) return out;
      bool got = false;
      Result in = pumpTLSIn(got);
      if (in == Result::Failed) return in;
      // New input arrived, so the engine tries again before the caller has to wait.
      if (got) continue;
      if (in == Result::Closed) {
        return failWith(
            StreamError::ssl(kSSLClosedAbort, "the server closed the connection during the handshake"));
      }
      return Result::WouldBlock;
    }
    if (e == SSL_ERROR_SSL) {
      // A failed certificate check is reported as such, not as a generic protocol error.
      long verify = SSL_get_verify_result(tls_->ssl);
      if (verify != X509_V_OK) {
        ERR_clear_error();
        pumpTLSOut();  // the alert, when the socket takes it
        return failWith(verifyError(verify));
      }
      return failWith(protocolError());
    }
    if (e == SSL_ERROR_SYSCALL)
      return failWith(StreamError::ssl(kSSLClosedAbort, "I/O error during the handshake"));
    return failWith(StreamError::ssl(kSSLInternal, "handshake failed"));
  }
}

// Answers Failed without setting an error when there is no socket.
Transport::Result Transport::flush() {
  if (fd_ < 0) return Result::Failed;
  if (!tls_) return Result::Done;
  return pumpTLSOut();
}

// written counts the plaintext bytes accepted; after WouldBlock the caller retries later with the
// rest.
Transport::Result Transport::write(std::string_view data, std::size_t& written) {
  written = 0;
  if (fd_ < 0)
    return error_ ? Result::Failed : failWith(StreamError::posix(kPOSIXNotConnected, "not connected"));
  if (!tls_) {
    while (written < data.size()) {
      ssize_t w = ::send(fd_, data.data() + written, data.size() - written, MSG_NOSIGNAL);
      if (w < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Result::WouldBlock;
        return failWith(StreamError::fromErrno(errno));
      }
      written += static_cast<std::size_t>(w);
    }
    return Result::Done;
  }
  while (written < data.size()) {
    // Pending ciphertext goes out first, and no more plaintext is taken while the socket still
    // holds some back, so out stays bounded.
    Result out = pumpTLSOut();
    if (out != Result::Done) return out;
    // At most 16384 bytes go to each SSL_write, which also keeps the int cast in range.
    std::size_t chunk = std::min<std::size_t>(data.size() - written, 16384);
    ERR_clear_error();
    int w = SSL_write(tls_->ssl, data.data() + written, static_cast<int>(chunk));
    if (w <= 0) {
      int e = SSL_get_error(tls_->ssl, w);
      // Nothing of this chunk was taken; written covers only the earlier chunks.
      if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) return Result::WouldBlock;
      return failWith(protocolError());
    }
    written += static_cast<std::size_t>(w);
  }
  // Pushes out the last records. WouldBlock leaves them in out and still answers Done, since all
  // the plaintext was accepted.
  Result out = pumpTLSOut();
  return out == Result::Failed ? out : Result::Done;
}

// A max of 0 answers WouldBlock rather than Done, so an empty read is never taken for data or for
// the end of the stream.
Transport::Result Transport::read(std::uint8_t* buf, std::size_t max, std::size_t& got) {
  got = 0;
  if (fd_ < 0)
    return error_ ? Result::Failed : failWith(StreamError::posix(kPOSIXNotConnected, "not connected"));
  if (max == 0) return Result::WouldBlock;
  if (!tls_) {
    while (true) {
      ssize_t r = ::recv(fd_, buf, max, 0);
      if (r > 0) {
        got = static_cast<std::size_t>(r);
        return Result::Done;
      }
      if (r == 0) return Result::Closed;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return Result::WouldBlock;
      return failWith(StreamError::fromErrno(errno));
    }
  }
  while (true) {
    ERR_clear_error();
    // Capped at 2^30 so the size fits SSL_read's int parameter.
    int r = SSL_read(tls_->ssl, buf, static_cast<int>(std::min<std::size_t>(max, 1 << 30)));
    if (r > 0) {
      got = static_cast<std::size_t>(r);
      // Reading may produce records the engine must send; they are pushed out here.
      if (pumpTLSOut() == Result::Failed) return Result::Failed;
      return Result::Done;
    }
    int e = SSL_get_error(tls_->ssl, r);
    // The peer sent close_notify, which is an orderly end of TLS.
    if (e == SSL_ERROR_ZERO_RETURN) return Result::Closed;
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      if (pumpTLSOut() == Result::Failed) return Result::Failed;
      // The socket has already reached end of file and the engine has no buffered data left to
      // give.
      if (tls_->peerClosed) return Result::Closed;
      bool any = false;
      Result in = pumpTLSIn(any);
      if (in == Result::Failed) return in;
      if (any) continue;
      if (in == Result::Closed) return Result::Closed;
      return Result::WouldBlock;
    }
    if (e == SSL_ERROR_SSL) return failWith(protocolError());
    // Any other failure counts as a TLS close without notification.
    return failWith(StreamError::ssl(kSSLClosedNoNotify, "TLS read failed"));
  }
}

// Asks for POLLIN whenever the socket is open, and for POLLOUT while connecting or while
// ciphertext waits in out.
short Transport::pollEvents() const {
  if (fd_ < 0) return 0;
  short ev = POLLIN;
  if (connecting_ || (tls_ && !tls_->out.empty())) ev |= POLLOUT;
  return ev;
}

// Checks without blocking whether an idle connection can be reused. It answers false when the
// socket is closed, has failed, has unsent data or is at end of file, and also when unread bytes
// wait on a plain socket.
bool Transport::isIdleAlive() {
  if (fd_ < 0 || error_) return false;
  if (tls_ && !tls_->out.empty()) return false;
  char c;
  ssize_t r = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  if (r == 0) return false;
  if (r < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
  if (!tls_) return false;  // bytes nobody asked for
  // Over TLS the bytes may be protocol records (a late session ticket): let the engine take them and see
  // whether any application data comes out.
  std::uint8_t b;
  std::size_t got = 0;
  Result res = read(&b, 1, got);
  // Only "nothing to read" means alive. Done means application data arrived that nobody asked for,
  // and Closed or Failed mean the connection has ended.
  return res == Result::WouldBlock && got == 0;
}

}  // namespace net
