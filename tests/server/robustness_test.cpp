// The listener under hostile or unlucky conditions: shutdown with requests in flight, slow and
// idle clients, oversized heads, too many connections.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "tests/server/http_client.h"
#include "tests/server/running_server.h"
#include "tests/server/test_content.h"
#include "tests/support/temp_folder.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

// A plain socket to the server for byte-level control.
class RawSocket {
 public:
  // `receiveBuffer` > 0 shrinks the socket's receive buffer (a phone that reads slowly).
  explicit RawSocket(int port, int receiveBuffer = 0)
      : fd_(connectToLoopback(port, receiveBuffer)), connected_(fd_ >= 0) {}
  // The descriptor is negative when connecting failed, and then there is nothing to close.
  ~RawSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return connected_; }
  bool send(const std::string& bytes) {
    // One call, and a short write counts as failure. MSG_NOSIGNAL turns writing to a closed
    // connection into a false result; otherwise SIGPIPE would end the whole test program.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Bytes received within `timeout`; stops early at end of stream (then closed() is true).
  std::string receive(std::size_t atMost, std::chrono::milliseconds timeout) {
    std::string out;
    auto until = std::chrono::steady_clock::now() + timeout;
    char buffer[65536];
    while (out.size() < atMost) {
      // The time left is worked out anew in each round, so the limit holds for the whole call. A
      // sender that trickles bytes cannot stretch it.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      until - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      // Nothing came in time: what has arrived is returned and closed_ stays as it was. An empty
      // result alone therefore does not tell a silent server from one that hung up; closed() does.
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, atMost - out.size()), 0);
      // 0 is an orderly end and a negative value an error such as a reset. Both mean that the
      // server is done with this connection.
      if (n <= 0) {
        closed_ = true;
        break;
      }
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  bool closed() const { return closed_; }

 private:
  // Must stay declared before connected_, whose initialiser reads it: members are initialised in
  // the order of their declaration.
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
};

// Gives each test a server of its own over a temporary folder, so one test's limits or leftover
// connections do not reach the next.
class RobustnessTest : public testing::Test {
 protected:
  // Must be called before port() or any use of `server_` and `content_`. `adjust` sees the
  // settings before the server is made, the only time this fixture changes them.
  void start(const std::function<void(fairserver::Settings&)>& adjust = {}) {
    content_ = std::make_unique<TestContent>(temp_.path() / "content");
    auto settings = RunningServer::settings("sqlite:" + (temp_.path() / "fair.db").string(),
                                            content_->folder());
    if (adjust) adjust(settings);
    server_ = std::make_unique<RunningServer>(settings);
  }
  int port() const { return server_->server().port(); }

  // Members are destroyed from the last to the first: the server goes before the content and the
  // folder it reads from.
  testsupport::TempFolder temp_;
  std::unique_ptr<TestContent> content_;
  std::unique_ptr<RunningServer> server_;
};

// Leaves a download half read, stops the server from another thread and checks three things: new
// connections are refused, the download arrives whole, and an idle client does not delay the end.
TEST_F(RobustnessTest, ShutdownFinishesTheDownloadInFlightAndStopsAccepting) {
  start([](fairserver::Settings& s) { s.limits.shutdownGraceMs = 20000; });
  // 8 MiB is meant to exceed what the socket buffers hold, so the reply is still being sent when
  // the stop begins. Random bytes from a fixed seed reveal a lost or shifted block, which a
  // constant filling would hide.
  std::string big(8 * 1024 * 1024, '\0');
  std::mt19937 gen(3);
  for (auto& c : big) c = static_cast<char>(gen());
  TestContent::writeFile(content_->folder() / "videos/big.mp4", big);

  RawSocket download(port());
  ASSERT_TRUE(download.send("GET /files/videos/big.mp4 HTTP/1.1\r\nHost: x\r\n\r\n"));
  // Takes only the first part and leaves the rest waiting on the server's side.
  std::string received = download.receive(64 * 1024, 5s);
  ASSERT_FALSE(received.empty());
  // An idle kept-alive client must not hold the shutdown up.
  HttpClient idle;
  ASSERT_EQ(idle.get(server_->url("/health")).status, 200);

  // stop() waits for the download that this thread still has to read, so it needs a thread of its
  // own; calling it here would block both.
  auto stopped = std::async(std::launch::async, [&] { server_->stop(); });
  // Stopping has begun once new connections are refused.
  bool refused = false;
  // At most 200 tries 10 ms apart, about 2 s.
  for (int i = 0; i < 200 && !refused; ++i) {
    RawSocket probe(port());
    refused = !probe.connected();
    if (!refused) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(refused);
  // The download goes on to its last byte.
  while (!download.closed()) {
    std::string more = download.receive(1 << 20, 5s);
    // Silence for 5 s ends the loop too; the comparison below then fails on the missing bytes.
    if (more.empty()) break;
    received += more;
  }
  auto headEnd = received.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos);
  EXPECT_EQ(received.rfind("HTTP/1.1 200 OK", 0), 0u);
  // EXPECT_TRUE rather than EXPECT_EQ, so that a failure does not print 8 MiB of random bytes.
  EXPECT_TRUE(received.substr(headEnd + 4) == big);
  // 10 s is half the grace period, so a stop that sits the whole period out because of the idle
  // client fails.
  EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready);
}

TEST_F(RobustnessTest, SlowAndIdleClientsAreCutOff) {
  start([](fairserver::Settings& s) {
    // A line every 100 ms keeps well below 300 ms of silence, so only the 800 ms limit can end the
    // slow request, after about eight lines.
    s.limits.readTimeoutMs = 300;
    s.limits.requestTimeoutMs = 800;
  });
  // Dribbling a header line every 100 ms stays under the read time-out but not the deadline
  // of the whole request.
  RawSocket slow(port());
  ASSERT_TRUE(slow.send("GET /health HTTP/1.1\r\n"));
  bool cut = false;
  std::string answer;
  for (int i = 0; i < 100 && !cut; ++i) {
    std::this_thread::sleep_for(100ms);
    // Two signs of the cut are accepted: a failed send, or the end of the stream seen by
    // receive(). The first send after a close can still succeed, so neither alone is dependable.
    if (!slow.send("X-Slow: " + std::to_string(i) + "\r\n")) cut = true;
    answer += slow.receive(4096, 1ms);
    cut = cut || slow.closed();
  }
  EXPECT_TRUE(cut) << "a slow client kept its connection for 10 s";
  // The head was never finished, so it must not be answered as a complete request.
  EXPECT_EQ(answer.find("200 OK"), std::string::npos);

  RawSocket idle(port());
  // The bytes do not matter here. The call waits up to 3 s, ten times the read time-out, for the
  // end of the stream.
  idle.receive(1, 3s);
  EXPECT_TRUE(idle.closed()) << "an idle connection was kept past the read time-out";

  HttpClient client;
  EXPECT_EQ(client.get(server_->url("/health")).status, 200);
}

// Opens 370 misbehaving connections in five groups, checks that ordinary clients are served in
// full beside them, and then that each group is cut off. The short limits make the cutting happen
// within the test's run.
TEST_F(RobustnessTest, HundredsOfSlowConnectionsDoNotHoldUpNormalClients) {
  start([this](fairserver::Settings& s) {
    s.limits.readTimeoutMs = 400;
    s.limits.requestTimeoutMs = 1500;
    s.limits.keepAliveTimeoutMs = 400;
    s.limits.writeTimeoutMs = 400;
    s.tlsSelfSignedDir = temp_.path() / "tls";
  });
  TestContent::writeFile(content_->folder() / "videos/clip.mp4", std::string(256 * 1024, 'v'));
  // Far more than the buffers on both sides can take, so the server's writing is bound to stall.
  const std::size_t bigSize = 32 * 1024 * 1024;
  TestContent::writeFile(content_->folder() / "videos/big.mp4", std::string(bigSize, 'b'));
  // Connections that send nothing, ones that dribble a head, ones that stop half-way through a
  // head or a body, and downloads nobody reads.
  std::vector<std::unique_ptr<RawSocket>> idle, dribbling, halfOpen, stalled, noHandshake;
  for (int i = 0; i < 100; ++i) {
    // Every second round, so 50 of these. They connect to the HTTPS port and send no handshake.
    if (i % 2) noHandshake.push_back(std::make_unique<RawSocket>(server_->server().tlsPort()));
    idle.push_back(std::make_unique<RawSocket>(port()));
    dribbling.push_back(std::make_unique<RawSocket>(port()));
    dribbling.back()->send("GET /health HTTP/1.1\r\nHost: x\r\n");
    halfOpen.push_back(std::make_unique<RawSocket>(port()));
    // Odd rounds stop inside the request line; even ones announce 900 bytes of body and send 3.
    halfOpen.back()->send(i % 2 ? "GET /heal"
                                : "POST /target/submit HTTP/1.1\r\nHost: x\r\n"
                                  "Content-Length: 900\r\n\r\nid=");
  }
  for (int i = 0; i < 20; ++i) {
    // The small receive buffer fills soon, which leaves the server with bytes it cannot send.
    stalled.push_back(std::make_unique<RawSocket>(port(), 4096));
    stalled.back()->send("GET /files/videos/big.mp4 HTTP/1.1\r\nHost: x\r\n\r\n");
  }
  // Normal phones are served meanwhile, every one of them.
  std::atomic<bool> dribble{true};
  // Goes on sending while the main thread later receives on the same sockets. That works without a
  // lock because send() only reads the descriptor, while closed_ is touched by the receiving side
  // alone.
  std::thread dribbler([&] {
    for (int round = 0; dribble; ++round) {
      for (auto& s : dribbling) s->send("X-Round: " + std::to_string(round) + "\r\n");
      std::this_thread::sleep_for(100ms);
    }
  });
  std::vector<std::future<int>> phones;
  // Sixteen clients at once, each making 5 rounds of 3 requests and counting one for each right
  // reply, so 15 means that none failed.
  for (int i = 0; i < 16; ++i) {
    phones.push_back(std::async(std::launch::async, [&] {
      HttpClient phone;
      int ok = 0;
      for (int j = 0; j < 5; ++j) {
        ok += phone.get(server_->url("/health")).status == 200;
        ok += phone.get(server_->url("/files/videos/clip.mp4")).body.size() == 256 * 1024;
        ok += phone.postForm(server_->url("/barcode/submit"), {{"barcode", "1"}}).status == 200;
      }
      return ok;
    }));
  }
  for (auto& phone : phones) EXPECT_EQ(phone.get(), 15);

  // Every kind of slow connection is closed by the server within its time limit.
  auto closedByServer = [](std::vector<std::unique_ptr<RawSocket>>& sockets, const char* what) {
    int closed = 0;
    for (auto& s : sockets) {
      while (!s->closed() && !s->receive(1 << 20, 3s).empty()) {
      }
      closed += s->closed();
    }
    EXPECT_EQ(closed, static_cast<int>(sockets.size())) << what;
  };
  closedByServer(idle, "idle");
  closedByServer(halfOpen, "half-open");
  closedByServer(noHandshake, "TLS without a handshake");
  closedByServer(dribbling, "dribbling");
  // Stopped only after the check above, so those connections ended while still sending and not
  // because they had fallen silent.
  dribble = false;
  dribbler.join();
  // A download nobody reads is cut once its bytes stop leaving: what arrives is short of the
  // file, then the connection ends.
  std::this_thread::sleep_for(1s);
  // First read here, long after the request: reading earlier would have let the bytes flow and
  // kept the download alive. The loop collects what the buffers still held.
  for (auto& s : stalled) {
    std::string got;
    while (!s->closed()) {
      std::string more = s->receive(1 << 22, 3s);
      if (more.empty()) break;
      got += more;
    }
    EXPECT_TRUE(s->closed());
    EXPECT_LT(got.size(), bigSize);
  }
}

// Goes over the head limit in three ways: by the number of lines, by one line and by the request
// line itself.
TEST_F(RobustnessTest, OversizedHeadsAreRefused) {
  start([](fairserver::Settings& s) { s.limits.maxHeaderBytes = 4096; });
  struct Case {
    const char* what;
    std::string request;
  } cases[] = {
      {"many headers", "GET /health HTTP/1.1\r\n" +
                           [] {
                             // No line is longer than 24 bytes, yet 400 of them make about 9,500,
                             // more than twice the limit. This catches a check that looks at
                             // single lines only.
                             std::string h;
                             for (int i = 0; i < 400; ++i)
                               h += "X-Filler-" + std::to_string(i) + ": abcdefgh\r\n";
                             return h;
                           }() +
                           "\r\n"},
      {"one huge header", "GET /health HTTP/1.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n"},
      {"huge request line", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawSocket s(port());
    // The result is ignored on purpose: the server may hang up before it has taken everything.
    s.send(c.request);
    std::string answer = s.receive(4096, 3s);
    EXPECT_EQ(answer.find("200 OK"), std::string::npos);
    // No answer at all is accepted too. Closing a connection with unread bytes can make TCP reset
    // it, and the reply is then lost on its way.
    EXPECT_TRUE(answer.rfind("HTTP/1.1 4", 0) == 0 || answer.empty()) << answer.substr(0, 60);
  }
  // A head just under the limit is fine.
  HttpClient client;
  // 3000 bytes plus the request's other lines stay below 4096, so the limit does not hit ordinary
  // large heads.
  EXPECT_EQ(client.get(server_->url("/health"), {"X-Fits: " + std::string(3000, 'b')}).status, 200);
}

TEST_F(RobustnessTest, ConnectionsBeyondTheLimitGetServiceUnavailable) {
  start([](fairserver::Settings& s) { s.limits.maxConnections = 2; });
  // Two open connections fill the listener; the third is turned away at once, not queued.
  RawSocket first(port()), second(port());
  ASSERT_TRUE(first.connected() && second.connected());
  // Gives the listener time to accept and count both before the third one arrives.
  std::this_thread::sleep_for(100ms);
  RawSocket third(port());
  // The third client sends nothing and still gets its reply, so the refusal cannot depend on
  // reading a request.
  std::string answer = third.receive(4096, 3s);
  EXPECT_EQ(answer.rfind("HTTP/1.1 503 Service Unavailable", 0), 0u) << answer;
  EXPECT_TRUE(third.closed());

  // Once the holders go, the server serves again.
  first.send("GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // Both holders are still served after the refusal, and by asking for close they give their
  // places back for the client below.
  EXPECT_NE(first.receive(4096, 3s).find("200 OK"), std::string::npos);
  second.send("GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(second.receive(4096, 3s).find("200 OK"), std::string::npos);
  HttpClient client;
  EXPECT_EQ(client.get(server_->url("/health")).status, 200);
}

// The refusal has to be readable for an HTTPS client too, which means that the server completes a
// TLS handshake even for a connection it turns away.
TEST_F(RobustnessTest, HttpsConnectionsBeyondTheLimitHearServiceUnavailableToo) {
  start([this](fairserver::Settings& s) {
    s.limits.maxConnections = 2;
    s.tlsSelfSignedDir = temp_.path() / "tls";
  });
  const int tlsPort = server_->server().tlsPort();
  {
    // Two connections that never start their handshake fill the HTTPS listener.
    RawSocket first(tlsPort), second(tlsPort);
    ASSERT_TRUE(first.connected() && second.connected());
    std::this_thread::sleep_for(100ms);
    // This exchange does its handshake, unlike the two holders, and finds the 503 inside the
    // encrypted stream.
    std::string answer = rawTlsExchange(tlsPort, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n", 3000);
    EXPECT_EQ(answer.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
  }
  // Once the holders go, a verified client is served again.
  HttpClient client((temp_.path() / "tls/cert.pem").string());
  // The holders were closed when their block ended, but the server may notice a little later. Up
  // to 40 tries 50 ms apart allow it about 2 s.
  long status = 0;
  for (int i = 0; i < 40 && status != 200; ++i) {
    status = client.get(server_->tlsUrl("/health")).status;
    if (status != 200) std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(status, 200);
}

// A second server must fail at its start and leave the first one working. On a shared port the
// system could hand requests to either.
TEST_F(RobustnessTest, APortInUseIsAnErrorNotASharedPort) {
  start();
  auto settings =
      RunningServer::settings("sqlite:" + (temp_.path() / "other.db").string(), content_->folder());
  // The second server has a database of its own, so the port is the only thing they can clash
  // over.
  settings.port = port();
  try {
    RunningServer second(settings);
    FAIL() << "a second server started on a port in use";
  } catch (const std::runtime_error& e) {
    // The message must name address and port, so that whoever starts the server sees what is
    // taken.
    EXPECT_NE(std::string(e.what()).find("cannot listen on 127.0.0.1:" + std::to_string(port())),
              std::string::npos)
        << e.what();
  }
  HttpClient client;
  EXPECT_EQ(client.get(server_->url("/health")).status, 200);
}

TEST_F(RobustnessTest, KeepAliveServesManyRequestsOnOneConnection) {
  start([](fairserver::Settings& s) { s.limits.keepAliveMaxRequests = 3; });
  RawSocket s(port());
  std::string three;
  // All three requests go out in one piece, so the server must find where each one ends and answer
  // them in turn.
  for (int i = 0; i < 3; ++i) three += "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
  s.send(three);
  std::string answers = s.receive(1 << 16, 3s);
  std::size_t count = 0;
  // Counts status lines by searching on from just behind the last hit.
  for (std::size_t at = answers.find("200 OK"); at != std::string::npos;
       at = answers.find("200 OK", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 3u);
  EXPECT_NE(answers.find("Connection: close"), std::string::npos);  // the third ends it
  // The limit of 3 requests ends the connection although the client did not ask for it.
  EXPECT_TRUE(s.closed());
}

// Splits a byte stream of replies into (head, body) pairs by their Content-Length.
std::vector<std::pair<std::string, std::string>> replies(const std::string& stream) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = 0;
  while (at < stream.size()) {
    // A head without its closing blank line ends the split, so a reply cut short there is not
    // counted.
    std::size_t end = stream.find("\r\n\r\n", at);
    if (end == std::string::npos) break;
    std::string head = stream.substr(at, end + 4 - at);
    // Stays 0 when the head names no length, and the body is then empty.
    std::size_t length = 0;
    if (auto l = head.find("Content-Length: "); l != std::string::npos)
      length = std::stoul(head.substr(l + 16));
    // 16 in the line above is the length of "Content-Length: ". With a head of 80 bytes and a
    // length of 22 the body starts at 80 and the next reply at 102. A body cut short is returned
    // as far as it goes.
    out.emplace_back(head, stream.substr(end + 4, length));
    at = end + 4 + length;
  }
  return out;
}

// Sends requests whose shape is unusual but legal or once was, and checks that file replies still
// come with a whole head and the exact body.
TEST_F(RobustnessTest, FileRepliesKeepHeadAndBodyWhateverTheRequestsShape) {
  start();
  const std::string body = "plain bytes of a file\n";
  TestContent::writeFile(content_->folder() / "raw.txt", body);
  struct Case {
    const char* what;
    std::string request;
    std::size_t replies;
  };
  // The replies end with the connection: HTTP/1.0 closes by default and the others ask for it in
  // their last request. The read below therefore stops at the end of the stream and need not wait
  // out its 3 s.
  const Case cases[] = {
      {"HTTP/1.0", "GET /files/raw.txt HTTP/1.0\r\n\r\n", 1},
      {"folded header line",
       "GET /files/raw.txt HTTP/1.1\r\nHost: x\r\nX-Note: a\r\n b\r\nConnection: close\r\n\r\n", 1},
      {"pipelined",
       std::string("GET /files/raw.txt HTTP/1.1\r\nHost: x\r\n\r\n") +
           "GET /files/raw.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawSocket s(port());
    ASSERT_TRUE(s.send(c.request));
    auto got = replies(s.receive(1 << 16, 3s));
    // Checked first, as the loop below would pass without looking at anything if no reply had
    // come.
    ASSERT_EQ(got.size(), c.replies);
    for (const auto& [head, replyBody] : got) {
      if (head.find(" 400 ") != std::string::npos) continue;  // a refused fold is fine too
      EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
      EXPECT_EQ(replyBody, body);
    }
  }
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
// here. A server that opened it like a plain file would hang, and the 3 s limit below would show
// it as an empty answer.
TEST_F(RobustnessTest, AFifoInTheContentFolderIsNotFoundAndHangsNothing) {
  start();
  const auto fifo = content_->folder() / "pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  RawSocket s(port());
  ASSERT_TRUE(s.send("GET /files/pipe.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  std::string answer = s.receive(1 << 16, 3s);
  EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer;
}

}  // namespace
}  // namespace servertest
