// The HTTP layer against real servers on 127.0.0.1: outcomes, limits, TLS, cancellation.
#include "platform/net/Http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ui/UiText.h"
#include "support/EngineFixture.h"
#include "support/LoopbackHttp.h"

using platform::HttpClient;
using platform::HttpLimits;
using platform::HttpOutcome;
using platform::HttpRequest;
using testing_support::LoopbackServer;

namespace {

// Sends and pumps until the request is done (the test's own loop, not a frame).
void Finish(HttpClient& client, HttpRequest& request) {
    request.Send();
    // Bounds a hang: after 20 seconds the loop returns with the request still pending, and the
    // caller's outcome check fails instead of the whole run blocking.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!request.IsDone() && std::chrono::steady_clock::now() < giveUp) {
        client.Pump();
        client.WaitForActivity(10);
    }
}

// 512 KiB that differ from byte to byte, so a piece lost, doubled or swapped shows.
std::string PatternBody() {
    std::string body(512 << 10, '\0');
    // 131 is odd, so each run of 256 bytes holds every byte value once. i / 4096 then shifts the
    // sequence by one per 4 KiB block: byte 0 is 0, while byte 4096 is (4096 * 131 + 1) & 0xff =
    // 1. The 128 blocks of the body therefore all differ from each other.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
    return body;
}

// Limits that end a stalled transfer within about two seconds, far inside the 20 seconds that
// Finish waits. Tests take a copy and change the fields they are about.
HttpLimits FastLimits() {
    HttpLimits limits;
    limits.connectTimeoutSeconds = 2;
    limits.totalTimeoutSeconds = 2;
    limits.lowSpeedSeconds = 1;
    return limits;
}

// Gives each test its own loopback server, with one route per behaviour under test. The handlers
// run on the server's threads, so what they share with the test goes through the atomics below.
class HttpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.Routes().Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            // Echoes the request header, so the body shows that the header really arrived.
            res.set_content("hello " + req.get_header_value("X-Test"), "text/plain");
        });
        server.Routes().Get("/missing",
                            [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server.Routes().Get("/broken",
                            [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        // Redirects n times before it answers: /hop/5 goes through 4, 3, 2, 1 and 0, which is five
        // redirects, and /hop/6 needs one more.
        server.Routes().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            int hop = std::stoi(req.matches[1]);
            if (hop == 0) return res.set_content("arrived", "text/plain");
            res.set_redirect("/hop/" + std::to_string(hop - 1));
        });
        server.Routes().Get(
            "/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        server.Routes().Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        server.Routes().Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(20 << 20, 'x'), "application/octet-stream");
        });
        server.Routes().Get("/pattern", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(PatternBody(), "application/octet-stream");
        });
        server.Routes().Get("/exact", [](const httplib::Request&, httplib::Response& res) {
            // 1000 bytes let the cap rows hit the edge exactly: a cap of 1000 fits and a cap of
            // 999 is one byte short.
            res.set_content(std::string(1000, 'x'), "application/octet-stream");
        });
        server.Routes().Get("/missing-long", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content(std::string(20000, 'x'), "text/html");
        });
        // Answers after 300 ms, noting how many requests it is serving at once.
        server.Routes().Get(R"(/turn/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            int now = ++serving;
            // Raises maxServing to now unless it is already as high. A failed exchange reloads
            // seen, so the loop retries just while now is still larger: with maxServing at 1 and
            // now at 2 it stores 2, and a slower thread with now at 1 then leaves it alone.
            for (int seen = maxServing; now > seen && !maxServing.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Counts down before the answer goes out. The client may start its next transfer as
            // soon as it has this answer, and that one would otherwise be counted on top of this
            // one.
            --serving;
            res.set_content(req.matches[1], "text/plain");
        });
        server.Routes().Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t, httplib::DataSink& sink) {
                                                 std::string chunk(16 << 10, 'x');
                                                 // Returning false ends the body, either because the
                                                 // test is over or because the write failed once the
                                                 // client had gone.
                                                 return !stop && sink.write(chunk.data(), chunk.size());
                                             });
        });
        server.Routes().Get("/slow-start", [this](const httplib::Request&, httplib::Response& res) {
            // Up to 400 * 10 ms = 4 s without a response, well past the 1 s total timeout of the
            // test that uses it. Short sleeps let the handler notice stop quickly.
            for (int i = 0; i < 400 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("late", "text/plain");
        });
        server.Routes().Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
                // The first call sends one byte, so the response has begun. The next call sees
                // offset 1 and stalls for up to 3 s, longer than the low-speed limit of 1 s.
                if (offset == 0) return sink.write("x", 1);
                for (int i = 0; i < 300 && !stop; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return false;
            });
        });
        // Starts last, so that the routes are complete before the first request can come in.
        server.Start();
    }
    // Runs before the members are destroyed, so handlers still sending or sleeping see the flag
    // and return early.
    void TearDown() override { stop = true; }

    std::atomic<bool> stop = false;
    std::atomic<int> serving = 0;
    std::atomic<int> maxServing = 0;
    // Declared after the atomics, so it is destroyed before them: the handlers use those through
    // this.
    LoopbackServer server;
};

TEST_F(HttpTest, OutcomesBodiesAndErrorTexts) {
    HttpClient client;
    struct Row {
        const char* name;
        std::string url;
        HttpOutcome outcome;
        // Compared with the start of the error text, since the transport may add details of its
        // own after it.
        std::string errorStart;
        std::string body;
    };
    const Row rows[] = {
        {"success with a header", server.Url("/hello"), HttpOutcome::Success, "", "hello 42"},
        {"404 gives the status line", server.Url("/missing"), HttpOutcome::HttpStatusError,
         "HTTP/1.1 404 Not Found", ""},
        {"500 gives the status line", server.Url("/broken"), HttpOutcome::HttpStatusError,
         "HTTP/1.1 500 Internal Server Error", ""},
        {"nothing listening", "http://127.0.0.1:1/", HttpOutcome::ConnectionFailed, "Failed to connect", ""},
        {"five redirects are followed", server.Url("/hop/5"), HttpOutcome::Success, "", "arrived"},
        {"a sixth is refused", server.Url("/hop/6"), HttpOutcome::ConnectionFailed, "Maximum (5) redirects",
         ""},
        {"redirect loop", server.Url("/loop"), HttpOutcome::ConnectionFailed, "Maximum (5) redirects", ""},
        {"redirect to a file", server.Url("/to-file"), HttpOutcome::ConnectionFailed, "Protocol \"file\"",
         ""},
        {"file address", "file:///etc/passwd", HttpOutcome::ConnectionFailed, "Protocol \"file\"", ""},
        {"ftp address", "ftp://127.0.0.1/", HttpOutcome::ConnectionFailed, "Protocol \"ftp\"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one client, so a transfer that fails must leave it usable for the next
        // row.
        HttpRequest request(&client, row.url);
        request.AddHeader("X-Test", "42");
        Finish(client, request);
        EXPECT_EQ(request.Outcome(), row.outcome);
        EXPECT_TRUE(request.ErrorText().starts_with(row.errorStart)) << "got: " << request.ErrorText();
        if (row.outcome == HttpOutcome::Success) {
            EXPECT_EQ(request.BodyText(), row.body);
        }
    }
    EXPECT_EQ(client.ActiveTransfers(), 0);
}

TEST_F(HttpTest, BodiesAreCappedInOurOwnCallbackChunkedOrNot) {
    // The total timeout of 2 s is the backstop: an endless body that got past its cap would end
    // with a timeout text, not the cap message the rows expect.
    HttpClient client(FastLimits());
    struct Row {
        const char* name;
        std::string path;
        std::size_t cap;
        bool cut;  // the caller drops the body: a longer one is cut at the cap
        HttpOutcome outcome;
        std::string error;
    };
    const std::string overCap = "Response larger than ";
    // Without the cut, a body over the cap fails the request. With it, the first bytes up to the
    // cap are kept and the outcome follows the HTTP status, so a cut 200 succeeds and a cut 404 is
    // still an error. The caps 1 << 20 and 512 << 10 are the 1048576 and 524288 of the messages.
    const Row rows[] = {
        {"20 MiB with a length, 1 MiB cap", "/big", 1 << 20, false, HttpOutcome::ConnectionFailed,
         overCap + "1048576 bytes"},
        {"endless chunked body, 512 KiB cap", "/endless", 512 << 10, false, HttpOutcome::ConnectionFailed,
         overCap + "524288 bytes"},
        {"a body exactly at the cap", "/exact", 1000, false, HttpOutcome::Success, ""},
        {"one byte over the cap", "/exact", 999, false, HttpOutcome::ConnectionFailed, overCap + "999 bytes"},
        {"cut: one byte over the cap", "/exact", 999, true, HttpOutcome::Success, ""},
        {"cut: 20 MiB with a length", "/big", 1 << 20, true, HttpOutcome::Success, ""},
        {"cut: endless chunked body", "/endless", 512 << 10, true, HttpOutcome::Success, ""},
        {"cut: a long 404 stays an HTTP error", "/missing-long", 100, true, HttpOutcome::HttpStatusError,
         "HTTP/1.1 404 Not Found"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HttpRequest request(&client, server.Url(row.path));
        request.SetMaxBodyBytes(row.cap);
        if (row.cut) request.CutBodyAtCap();
        Finish(client, request);
        EXPECT_EQ(request.Outcome(), row.outcome) << request.ErrorText();
        EXPECT_EQ(request.ErrorText(), row.error);
        if (row.outcome == HttpOutcome::Success) {
            // /exact has 1000 bytes, so caps of 1000 and 999 give 1000 and 999. The other bodies
            // that succeed are longer than their cap and must be cut to exactly that size.
            EXPECT_EQ(request.BodyBytes().size(),
                      row.path == "/exact" ? std::min<std::size_t>(row.cap, 1000) : row.cap);
        }
    }
    EXPECT_EQ(client.ActiveTransfers(), 0);
}

TEST_F(HttpTest, TransfersBeyondTheLimitWaitTheirTurnAndTheirTimeoutStartsWithIt) {
    // Eight answers of 300 ms, two at a time, take four turns: 1.2 s, beyond the 1 s that each may take.
    HttpLimits limits = FastLimits();
    // The last pair starts after three turns, at about 0.9 s, and ends at about 1.2 s. A timeout
    // counted from Send would fail it at 1 s; counted from the start of the transfer, it uses
    // about 0.3 s.
    limits.totalTimeoutSeconds = 1;
    limits.maxTransfersInFlight = 2;
    HttpClient client(limits);
    std::vector<std::unique_ptr<HttpRequest>> requests;
    for (int i = 0; i < 8; ++i) {
        // Held by pointer, so a request that is already sent keeps its address when the vector
        // grows.
        requests.push_back(std::make_unique<HttpRequest>(&client, server.Url("/turn/" + std::to_string(i))));
        requests.back()->Send();
    }
    // One that never gets its turn: cancelled while it waits, it never reaches the server.
    HttpRequest dropped(&client, server.Url("/turn/dropped"));
    dropped.Send();
    dropped.Cancel();
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (client.ActiveTransfers() > 0 && std::chrono::steady_clock::now() < giveUp) {
        client.Pump();
        client.WaitForActivity(10);
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(requests[i]->Outcome(), HttpOutcome::Success) << i << ": " << requests[i]->ErrorText();
        EXPECT_EQ(requests[i]->BodyText(), std::to_string(i));
    }
    // Exactly two: 3 would mean that the limit was broken, 1 that the transfers ran one after
    // another.
    EXPECT_EQ(maxServing, 2);
    EXPECT_EQ(server.Hits("/turn/dropped"), 0);
    EXPECT_EQ(dropped.ErrorText(), "Request cancelled");
}

TEST_F(HttpTest, HeadersWithControlCharactersOrMalformedNamesAreNotSent) {
    // Keeps the request as it was received, so the checks below see what really went over the
    // wire.
    testing_support::RawHttpServer raw;
    // Created before the headers are added, so that it is in place when the warnings are logged.
    platform::RecordingLogSink log;
    HttpClient client;
    HttpRequest request(&client, raw.Url("/h"));
    struct Row {
        std::string name, value;
        bool sent;
    };
    // Of the control characters tried here, just the tab may stand in a value. The NUL row passes
    // its length, 3, because a string built from the bare literal would stop at the NUL and become
    // a harmless "a".
    const Row rows[] = {
        {"X-Plain", "Cat Stage Android", true},
        {"X-Tab", "a\tb", true},
        {"X-Crlf", "Cat\r\nX-Injected: 1", false},
        {"X-Lf", "a\nX-Injected: 2", false},
        {"X-Nul", std::string("a\0b", 3), false},
        {"X-Escape", "a\x1b[2J", false},
        {"X-Del", "a\x7f", false},
        {"Bad Name", "v", false},
        {"Bad:Name", "v", false},
        {"", "v", false},
    };
    // A refused header returns false but does not spoil the request, which is still sent below
    // with the two accepted ones.
    for (const auto& row : rows) EXPECT_EQ(request.AddHeader(row.name, row.value), row.sent) << row.name;
    Finish(client, request);
    ASSERT_EQ(request.Outcome(), HttpOutcome::Success) << request.ErrorText();
    std::string head = raw.Requests().at(0);
    EXPECT_NE(head.find("\r\nX-Plain: Cat Stage Android\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nX-Tab: a\tb"), std::string::npos) << head;
    // X-Injected would show up if a line break in a value had started a header line of its own.
    // "Bad" covers both malformed names that begin with it.
    for (const char* absent : {"X-Injected", "X-Crlf", "X-Lf", "X-Nul", "X-Escape", "X-Del", "Bad"})
        EXPECT_EQ(head.find(absent), std::string::npos) << absent << " in " << head;
    EXPECT_TRUE(log.Contains(platform::LogLevel::Warning, "Header \"X-Crlf\" not sent to " + raw.Url("/h") +
                                                              ": its value holds a control character"));
    // The warning names the header and the address but not the value. For a malformed name, not
    // even the name is logged, so the three such rows give the same text and are counted together.
    EXPECT_EQ(log.Count(platform::LogLevel::Warning,
                        "A request header with a malformed name was not sent to " + raw.Url("/h")),
              3);
}

TEST_F(HttpTest, ConcurrentBodiesArriveWholeAndRequestsChangeOnlyInAPump) {
    HttpClient client;
    std::vector<std::unique_ptr<HttpRequest>> requests;
    for (int i = 0; i < 6; ++i) {
        requests.push_back(std::make_unique<HttpRequest>(&client, server.Url("/pattern")));
        requests.back()->Send();
    }
    // The transfers run between pumps, but what a request shows stays put until the next pump.
    client.WaitForActivity(5000);
    for (auto& request : requests) {
        // Holds even for a transfer that has already finished, because its result is handed over
        // in Pump. Code that reads a request between pumps can rely on it not changing.
        EXPECT_FALSE(request->IsDone());
        EXPECT_EQ(request->Outcome(), HttpOutcome::Pending);
        EXPECT_TRUE(request->BodyBytes().empty());
    }
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto allDone = [&] {
        return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->IsDone(); });
    };
    while (!allDone() && std::chrono::steady_clock::now() < giveUp) {
        client.Pump();
        client.WaitForActivity(10);
    }
    for (auto& request : requests) {
        EXPECT_EQ(request->Outcome(), HttpOutcome::Success) << request->ErrorText();
        // Compared inside EXPECT_TRUE, as EXPECT_EQ would put both 512 KiB bodies into the failure
        // message.
        EXPECT_TRUE(request->BodyText() == PatternBody()) << "body of " << request->BodyBytes().size();
    }
    EXPECT_EQ(client.ActiveTransfers(), 0);
}

TEST_F(HttpTest, CancelsAtAnyMomentAndAShutdownInFlightLeaveNothingBehind) {
    HttpClient client;
    // Cancelled before the network thread has seen it, while it runs, and after it finished but before
    // its pump: the request shows a cancel, never a late outcome.
    for (int i = 0; i < 40; ++i) {
        // Odd rounds fetch the 512 KiB body and even rounds the short one. Rounds 0 and 1 of every
        // four cancel right after Send, rounds 2 and 3 wait first, so both bodies meet both
        // timings.
        HttpRequest request(&client, server.Url(i % 2 ? "/pattern" : "/hello"));
        request.Send();
        if (i % 4 >= 2) client.WaitForActivity(i);
        request.Cancel();
        // Gives a result that was already on its way the chance to arrive; it must not replace the
        // cancel.
        client.Pump();
        EXPECT_TRUE(request.IsDone());
        EXPECT_EQ(request.Outcome(), HttpOutcome::ConnectionFailed);
        EXPECT_EQ(request.ErrorText(), "Request cancelled");
        EXPECT_TRUE(request.BodyBytes().empty());
    }
    EXPECT_EQ(client.ActiveTransfers(), 0);
    // The same client must still complete a normal request after 40 cancelled ones.
    HttpRequest after(&client, server.Url("/hello"));
    after.AddHeader("X-Test", "7");
    Finish(client, after);
    EXPECT_EQ(after.BodyText(), "hello 7");

    // The client goes first, with transfers in flight; the requests it leaves behind show a cancel.
    auto shortLived = std::make_unique<HttpClient>();
    HttpRequest endless(shortLived.get(), server.Url("/endless"));
    HttpRequest pattern(shortLived.get(), server.Url("/pattern"));
    endless.Send();
    pattern.Send();
    shortLived->WaitForActivity(20);
    // Destroys the client while both requests still exist. They must be done without another pump,
    // and their destructors later run with the client gone.
    shortLived.reset();
    for (HttpRequest* request : {&endless, &pattern}) {
        EXPECT_TRUE(request->IsDone());
        EXPECT_EQ(request->ErrorText(), "Request cancelled");
    }
    // After reset, get() returns null, so this request has no client at all. Send must then end it
    // at once with an error, since nothing could pump it.
    HttpRequest orphan(shortLived.get(), server.Url("/hello"));
    orphan.Send();
    EXPECT_EQ(orphan.ErrorText(), "No network service");
}

TEST_F(HttpTest, TimeoutsEndStalledTransfers) {
    HttpLimits limits = FastLimits();
    // /slow-start stays silent for up to 4 s, so a limit of 1 s has to end it.
    limits.totalTimeoutSeconds = 1;
    limits.lowSpeedSeconds = 1;
    HttpClient totalClient(limits);
    HttpRequest late(&totalClient, server.Url("/slow-start"));
    Finish(totalClient, late);
    EXPECT_EQ(late.Outcome(), HttpOutcome::ConnectionFailed);
    EXPECT_NE(late.ErrorText().find("timed out"), std::string::npos) << late.ErrorText();

    // With the total limit raised to 10 s, beyond the 3 s stall of /trickle, the low-speed limit
    // is what has to end this transfer. A client takes its limits when it is constructed, hence
    // the second one.
    limits.totalTimeoutSeconds = 10;
    HttpClient slowClient(limits);
    HttpRequest trickle(&slowClient, server.Url("/trickle"));
    Finish(slowClient, trickle);
    EXPECT_EQ(trickle.Outcome(), HttpOutcome::ConnectionFailed);
    EXPECT_NE(trickle.ErrorText().find("Less than 1 bytes/sec"), std::string::npos) << trickle.ErrorText();
}

TEST(HttpConnect, ConnectTimeoutWhenTheServerNeverAccepts) {
    // A listener whose queue is full drops further connection attempts, so connecting hangs.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one. getsockname reads it back below
    // for the fillers and the request.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The smallest backlog, so that a few connections are enough to fill the queue.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a filler that finds the queue full would otherwise hang in connect
        // and the test with it.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    // Lets the fillers' handshakes take up the queue before the client tries to connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // The total timeout lies beyond the test's own patience, so a timeout here can only be the connect one.
    HttpLimits limits = FastLimits();
    limits.connectTimeoutSeconds = 0.5;
    limits.totalTimeoutSeconds = 120;
    limits.lowSpeedSeconds = 120;
    HttpClient client(limits);
    HttpRequest request(&client, "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    Finish(client, request);
    // Fails here if Finish ran out of patience, since a pending request has no timeout to check.
    ASSERT_TRUE(request.IsDone());
    EXPECT_EQ(request.Outcome(), HttpOutcome::ConnectionFailed);
    EXPECT_EQ(request.StatusCode(), 0) << "no response";
    // The transport words it by where the timeout is noticed: in the connect step ("... after 500 ms: Timeout
    // was reached") or in its timer check ("Connection timeout after 500 ms"), which wins on a busy machine.
    const std::string& text = request.ErrorText();
    EXPECT_TRUE(text.find("Timeout was reached") != std::string::npos ||
                text.find("Connection timeout after") != std::string::npos)
        << text;
    // The fillers stay open until now, so that they hold their places in the queue during the
    // request.
    for (int fd : fillers) ::close(fd);
    ::close(listener);
}

TEST(HttpTls, PeersAreVerifiedAgainstTheTrustedAuthorities) {
    testing_support::TempDir certs;
    // Needs a working openssl; a machine without one skips the test instead of failing it.
    if (!testing_support::MakeTestCertificates(certs.Path().string()))
        GTEST_SKIP() << "openssl could not make test certificates";
    LoopbackServer server(certs.File("server.pem"), certs.File("server.key"));
    server.Routes().Get("/secret", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("over tls", "text/plain");
    });
    server.Start();

    // Default limits name no authority file, so the server's certificate is checked against
    // authorities that do not include the test's own.
    HttpClient systemTrust;
    HttpRequest refused(&systemTrust, server.Url("/secret"));
    Finish(systemTrust, refused);
    EXPECT_EQ(refused.Outcome(), HttpOutcome::ConnectionFailed);
    EXPECT_NE(refused.ErrorText().find("certificate"), std::string::npos) << refused.ErrorText();

    HttpLimits limits;
    // The same server and address now succeed with the test authority named, which shows that the
    // refusal above was about trust and not about a broken server.
    limits.caFile = certs.File("ca.pem");
    HttpClient ownTrust(limits);
    HttpRequest accepted(&ownTrust, server.Url("/secret"));
    Finish(ownTrust, accepted);
    EXPECT_EQ(accepted.Outcome(), HttpOutcome::Success) << accepted.ErrorText();
    EXPECT_EQ(accepted.BodyText(), "over tls");
}

class HttpRoutineTest : public testing_support::EngineFixture {};

// Makes one request in a routine and copies the result into its fields, because the request itself
// is gone when the routine ends.
class Fetcher : public platform::Component {
  public:
    std::string url;
    bool finished = false;
    HttpOutcome outcome = HttpOutcome::Pending;
    platform::Routine Fetch() {
        // Lives in the coroutine's frame across the co_await. Destroying a suspended routine
        // therefore destroys the request too, which is how stopping it reaches the transfer.
        HttpRequest request(GetEngine(), url);
        co_await request.Send();
        outcome = request.Outcome();
        // Set after outcome, so whoever sees finished can read the final outcome.
        finished = true;
    }
};

TEST_F(HttpRoutineTest, RoutineAwaitsTheRequestAndStoppingItCancelsTheTransfer) {
    testing_support::RawHttpServer server;
    // Installed before any Fetcher runs, as the requests find their client through the engine.
    auto& client = testing_support::InstallLoopbackHttp(*engine);

    auto& quick = Make("quick").AddComponent<Fetcher>([&](Fetcher& f) { f.url = server.Url("/a"); });
    quick.StartRoutine(quick.Fetch());
    ASSERT_TRUE(StepUntil([&] { return quick.finished; }, 2000));
    EXPECT_EQ(quick.outcome, HttpOutcome::Success);

    // From here the server withholds its answers, so the next transfer stays in flight until it is
    // cancelled.
    server.Hold();
    auto& held = Make("held");
    auto& waiting = held.AddComponent<Fetcher>([&](Fetcher& f) { f.url = server.Url("/b"); });
    waiting.StartRoutine(waiting.Fetch());
    // The count includes the earlier /a, so 2 means that /b has reached the server and the cancel
    // below hits a running transfer.
    ASSERT_TRUE(StepUntil([&] { return server.RequestCount() == 2; }, 5000));
    EXPECT_EQ(client.ActiveTransfers(), 1);
    engine->Destroy(held);
    StepFrames(1);
    // The server is still holding its answer, so the count can have dropped to 0 just through the
    // cancel.
    EXPECT_EQ(client.ActiveTransfers(), 0);
    server.Release();
}

}  // namespace
