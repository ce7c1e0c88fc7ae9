/*
 * Tests ServerConnection, which scrambles a serialized document, gzips it, caches it as a
 * "<type>-<ms>.vlm" file in an UploadCache and posts it as a multipart form, deleting the file
 * once a reply accepts it. A LocalHttpServer answers each post with a CannedReply and records it,
 * so a test can strip the form's head and tail, gunzip, run EncodeDecode again and compare the
 * document. The platform's manual clock fixes cache names and drives the back-off, and tests that
 * set it call useSystemTime at their end. Further cases cover refusal counting, fallback folders,
 * payloads held in memory, hostile cache entries, concurrent flushes, TLS, settings addresses,
 * closeDrive and the start-up flush.
 */
#include "app/telemetry/server_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/telemetry/constants.h"
#include "app/telemetry/drive_keeper.h"
#include "app/telemetry/upload_cache.h"
#include "app/telemetry/statistics.h"
#include "local_http_server.h"
#include "posted_form.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/settings_store.h"
#include "tests/platform/fifo_guard.h"
#include "tests/platform/temp_folder.h"
#include "upload_test_support.h"

namespace {

// Unwraps each recorded request with documentOf and sorts the results, so comparisons hold
// whatever order the posts went out in, as when two passes run at once.
std::vector<std::string> documentsOf(const std::vector<RecordedRequest>& requests) {
  std::vector<std::string> docs;
  for (const auto& req : requests) docs.push_back(documentOf(req));
  // Sorted copies let expected lists be written in plain order; callers that need the post order
  // walk the requests themselves.
  std::sort(docs.begin(), docs.end());
  return docs;
}

// Scrambling 130 zero bytes shows the key stream itself: each byte equals the one 64 places on.
// Scrambling twice must give the input back, and a length of zero or below must leave the buffer
// alone.
TEST(ServerConnection, ScrambleIsPerByteFromA64EntryTableAndUndoesItself) {
  std::vector<uint8_t> zeros(130, 0);
  ServerConnection::EncodeDecode(zeros.data(), static_cast<int>(zeros.size()));
  EXPECT_EQ(zeros[0], zeros[64]);
  EXPECT_EQ(zeros[1], zeros[65]);
  // 130 - 64 is 66, which is 2 + 64, so this checks the same table entry as the line above but one
  // period later.
  EXPECT_EQ(zeros[2], zeros[130 - 64]);
  // Fewer than 64 zeros in the first period proves the table is not all zero, so the scramble
  // changes at least some bytes.
  EXPECT_NE(std::count(zeros.begin(), zeros.begin() + 64, 0), 64);
  const std::vector<uint8_t> text = bytesOf("<Run>drive data that goes to the server</Run>");
  std::vector<uint8_t> copy = text;
  ServerConnection::EncodeDecode(copy.data(), static_cast<int>(copy.size()));
  EXPECT_NE(copy, text);
  ServerConnection::EncodeDecode(copy.data(), static_cast<int>(copy.size()));
  EXPECT_EQ(copy, text);
  // Zero and a negative length are both no-ops; the check after them finds the text unchanged.
  ServerConnection::EncodeDecode(copy.data(), 0);
  ServerConnection::EncodeDecode(copy.data(), -3);
  EXPECT_EQ(copy, text);
}

// Each input, down to a single byte, must come back as a gzip stream that gunzip turns back into
// the same bytes.
TEST(ServerConnection, CompressionRoundTripsEvenForTinyInputs) {
  LogCapture log;
  // The size before and after is a trace for whoever debugs the upload.
  platform::setDebugLogging(true);
  for (const std::string& s : {std::string("x"), std::string("ab"), std::string(5000, 'q'),
                               std::string("<?xml version=\"1.0\"?><Run></Run>")}) {
    const auto gz = ServerConnection::CompressData(reinterpret_cast<const uint8_t*>(s.data()),
                                                   static_cast<int>(s.size()));
    ASSERT_TRUE(gz) << s.size();
    // A gzip stream has a 10-byte header and an 8-byte trailer, so 18 bytes is the least any valid
    // output can have.
    ASSERT_GE(gz->size(), 18u);
    EXPECT_EQ((*gz)[0], 0x1F);  // gzip wrapper
    EXPECT_EQ((*gz)[1], 0x8B);
    EXPECT_EQ(gunzip(*gz), bytesOf(s));
  }
  platform::setDebugLogging(false);
  // The 5000-byte run of one letter is logged as 4 KB (5000 / 1024 rounds down to 4), and it
  // squeezes to under 1 KB, which shows as 0.
  EXPECT_TRUE(log.has("CompressData: Compressed file from 4 KB to 0 KB"));
  // A null pointer, or a zero length even with a real pointer, gives an empty result and the error
  // line below instead of a stream.
  EXPECT_FALSE(ServerConnection::CompressData(nullptr, 0));
  const uint8_t one = 1;
  EXPECT_FALSE(ServerConnection::CompressData(&one, 0));
  EXPECT_TRUE(log.has("CompressData: Error: Can't compress an empty or null NSData object."));
}

// Two payloads cached within one millisecond must not overwrite each other. The manual time of
// 1700000000 s plus 123456 µs reads as millisecond 1700000000123 in the first name; the second
// payload gets 124.
TEST(ServerConnection, PayloadsCachedInOneMillisecondGetDistinctFiles) {
  TempFolder dir;
  platform::setManualTime(1700000000, 123456);
  ServerConnection conn(ServerAddress{}, dir.path());
  EXPECT_TRUE(conn.CacheData("Statistics", bytesOf("first")));
  const std::string firstName = conn.lastCacheFile();
  EXPECT_TRUE(conn.CacheData("Statistics", bytesOf("second")));
  // The name is "<type>-<milliseconds>.vlm"; the clock never moves here, so the 124 can only come
  // from the clash being detected.
  EXPECT_EQ(firstName, "Statistics-1700000000123.vlm");
  EXPECT_EQ(conn.lastCacheFile(), "Statistics-1700000000124.vlm");
  std::vector<uint8_t> content;
  ASSERT_TRUE(platform::readFile(dir.file(firstName), content));
  EXPECT_EQ(content, bytesOf("first"));
  EXPECT_EQ(vlmFiles(dir).size(), 2u);
  // Later tests expect the real clock; leaving it frozen would fix every later cache name and
  // back-off.
  platform::useSystemTime();
}

// A cache folder under a regular file can never be created, so CacheData must fail and Send must
// pass that failure on instead of reporting success.
TEST(ServerConnection, FailedCacheWriteIsReportedAsFailure) {
  TempFolder dir;
  std::ofstream(dir.file("plainfile")) << "x";
  ServerConnection blocked(ServerAddress{}, dir.file("plainfile") + "/cache");
  EXPECT_FALSE(blocked.CacheData("Statistics", bytesOf("payload")));
  EXPECT_FALSE(blocked.Send("Statistics", "<Run></Run>", true));
  ServerConnection conn(ServerAddress{}, dir.path());
  // A type that would climb out of the cache folder, or an empty type, is turned down before any
  // file is made.
  EXPECT_FALSE(conn.CacheData("../escape", bytesOf("payload")));  // type never names a path
  EXPECT_FALSE(conn.CacheData("", bytesOf("payload")));
  EXPECT_TRUE(vlmFiles(dir).empty());
}

// An empty document fails at compression, before the cache or the network is touched; the log line
// is compression's own error.
TEST(ServerConnection, EmptyDocumentIsNeitherCachedNorSent) {
  TempFolder dir;
  LogCapture log;
  LocalHttpServer server([](const RecordedRequest&) { return CannedReply{200, "ok"}; });
  ServerConnection conn(local(server.port()), dir.path(), 5);
  EXPECT_FALSE(conn.Send("Statistics", "", false));
  EXPECT_TRUE(vlmFiles(dir).empty());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(log.has("Can't compress an empty or null NSData object."));
}

// Sends a real Statistics record through SendToServer and checks the exact request. The file name
// traces the clock: 5000 µs is 5 ms, plus the 2500 ms advanced gives 1700000002505.
TEST(ServerConnection, UploadSendsTheExactMultipartFormAndTheRecordComesBack) {
  TempFolder dir;
  platform::setManualTime(1700000000, 5000);
  std::vector<std::string> cachedAtRequest;
  // The handler lists the cache folder while the request is in flight, which shows the payload was
  // written before the post.
  LocalHttpServer server([&](const RecordedRequest&) {
    cachedAtRequest = vlmFiles(dir);
    return CannedReply{200, "  OK\r\n"};
  });
  ASSERT_GT(server.port(), 0);

  Statistics record;
  record.mUserId = "00:11:22:AA:BB:CC";
  record.mWeather = "Light rain & fog";
  record.StartTimeMeasurements();
  record.StartDriving(false, false, true);
  platform::advanceManualTimeMillis(2500);
  record.SetSpeed(42.0f);
  record.CreateLocation()->mSpeed = 42.0f;
  record.EndTimeMeasurements();
  const std::string document = record.Serialize();

  // SendToServer takes ownership of the connection; on success it records the result and clears
  // the serialized text it kept.
  record.SendToServer(std::make_unique<ServerConnection>(local(server.port()), dir.path(), 10));
  EXPECT_TRUE(record.mLastSendResult);
  EXPECT_TRUE(record.mSerialized.empty());
  EXPECT_TRUE(vlmFiles(dir).empty()) << "an accepted payload is deleted";
  // The payload was on disk before the request went out.
  EXPECT_EQ(cachedAtRequest, std::vector<std::string>{"Statistics-1700000002505.vlm"});

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& req = requests[0];
  EXPECT_EQ(req.requestLine, "POST /VelmoraServer/index.jsp HTTP/1.1");
  EXPECT_EQ(req.header("Content-Type"), "multipart/form-data;boundary=*****");
  EXPECT_EQ(req.header("Connection"), "Keep-Alive");
  // Content-Length must match the body exactly; a mismatch would cut or stall the form on the
  // server side.
  EXPECT_EQ(req.header("Content-Length"), std::to_string(req.body.size()));
  std::vector<std::string> names;
  for (const auto& h : req.headers) names.push_back(h.first);
  std::sort(names.begin(), names.end());
  // Exactly these four header names and no others are allowed.
  EXPECT_EQ(names, (std::vector<std::string>{"Connection", "Content-Length", "Content-Type",
                                             "Host"}));

  // The form has two parts under the boundary "*****": the datatype value, then the uploaded file
  // with the fixed filename "dummy". The payload bytes come right after this head.
  const std::string head =
      "--*****\r\nContent-Disposition: form-data;name=\"datatype\"\r\n\r\nStatistics\r\n"
      "--*****\r\nContent-Disposition: form-data;name=\"uploadedfile\";filename=\"dummy\";"
      "\r\n\r\n";
  const std::string tail = "\r\n--*****--\r\n";
  const std::string body(req.body.begin(), req.body.end());
  ASSERT_GT(body.size(), head.size() + tail.size());
  EXPECT_EQ(body.substr(0, head.size()), head);
  EXPECT_EQ(body.substr(body.size() - tail.size()), tail);
  // Cuts out the bytes between the head and the tail; these are what the client compressed.
  const std::vector<uint8_t> payload(req.body.begin() + static_cast<long>(head.size()),
                                     req.body.end() - static_cast<long>(tail.size()));
  // Undoing gzip first and the scramble second shows the client scrambles the document and then
  // compresses it.
  std::vector<uint8_t> plain = gunzip(payload);
  ServerConnection::EncodeDecode(plain.data(), static_cast<int>(plain.size()));
  EXPECT_EQ(std::string(plain.begin(), plain.end()), document);
  platform::useSystemTime();
}

// Only a 2xx reply deletes the cached file. Only the 400 and 404 cases here write a ".refusals"
// counter beside it; 407, 429, 3xx, 5xx, time-outs and closed ports leave the file uncounted for a
// later pass.
TEST(ServerConnection, OnlyAnAcceptingReplyDeletesTheCachedPayloadAndOnlyA4xxCountsAsRefusal) {
  struct Case {
    const char* name;
    CannedReply reply;
    bool closed;     // nothing listens
    bool delivered;
    bool counted;    // a refusal is counted beside the payload
  };
  const Case cases[] = {
      {"200 with text", {200, "stored"}, false, true, false},
      {"204 empty body", {204, ""}, false, true, false},
      {"500 error page", {500, "<html>Internal error</html>"}, false, false, false},
      {"503 unavailable", {503, "later"}, false, false, false},
      {"302 moved", {302, ""}, false, false, false},
      {"407 proxy wants credentials", {407, ""}, false, false, false},
      {"429 too many requests", {429, ""}, false, false, false},
      // A 2xx status is a delivery whatever follows it.
      {"200 body not UTF-8", {200, std::string("\xff\xfe\x80 bad", 7)}, false, true, false},
      {"200 with a 2 MB body", {200, std::string(2u << 20, 'x')}, false, true, false},
      // Taken even when the body breaks off before its Content-Length, or
      // stalls there until the time-out: posting it again would send the
      // drive twice.
      {"200 cut short of its length", CannedReply::cutShort(200, "sto", 100, false), false, true,
       false},
      {"200 stalled past the time-out", CannedReply::cutShort(200, "sto", 100, true), false, true,
       false},
      {"503 with a 2 MB body", {503, std::string(2u << 20, 'x')}, false, false, false},
      {"404 with a 2 MB body", {404, std::string(2u << 20, 'x')}, false, false, true},
      {"time-out", {200, "", true}, false, false, false},
      {"connection refused", {200, "never"}, true, false, false},
      {"400 bad request", {400, "bad form"}, false, false, true},
      {"404 not found", {404, "missing"}, false, false, true},
  };
  // Each case gets a fresh folder and server, so no file, counter or back-off carries over from
  // the case before.
  for (const Case& c : cases) {
    TempFolder dir;
    LocalHttpServer server([&](const RecordedRequest&) { return c.reply; });
    // closedPort gives a port with no listener, for the refused-connection case; no request can be
    // recorded then, so the request count is checked only for the other cases.
    const int port = c.closed ? LocalHttpServer::closedPort() : server.port();
    ServerConnection conn(local(port), dir.path(), 2);
    EXPECT_EQ(conn.Send("Statistics", "<Run>one drive</Run>", false), c.delivered) << c.name;
    const std::vector<std::string> cached = vlmFiles(dir);
    // Delivered means the cached file is gone; any other outcome leaves exactly one file.
    EXPECT_EQ(cached.size(), c.delivered ? 0u : 1u) << c.name;
    if (!cached.empty()) {
      // The counter sits beside the payload, named after it with ".refusals" added.
      EXPECT_EQ(platform::fileExists(dir.file(cached[0] + ".refusals")), c.counted) << c.name;
    }
    if (!c.closed) {
      EXPECT_EQ(server.requests().size(), 1u) << c.name;
    }
  }
}

// The server answers 500 five times, then 200. Each failed pass doubles the wait before the next
// post: with F as kFirstBackOffMillis, passes 2 to 5 wait F, 2F, 4F and 8F, and after the fifth
// failure one more wait of 16F lets a single pass deliver all three drives.
TEST(ServerConnection, AServerInTroubleGetsEveryDriveOnceItIsBackAndIsLeftAloneMeanwhile) {
  TempFolder dir;
  platform::setManualTime(1700000000, 0);
  int answered = 0;
  LocalHttpServer server([&](const RecordedRequest&) {
    return ++answered <= 5 ? CannedReply{500, "down for maintenance"} : CannedReply{200, "ok"};
  });
  LogCapture log;
  ServerConnection conn(local(server.port()), dir.path(), 5);
  const std::vector<std::string> drives = {"<Run>one</Run>", "<Run>two</Run>", "<Run>three</Run>"};
  // Only the first Send posts; the next two start during the back-off and are just cached.
  for (const std::string& d : drives) {
    EXPECT_FALSE(conn.Send("Statistics", d, false));
    platform::advanceManualTimeMillis(1);
  }
  // One request per failing pass, none while the back-off lasts.
  EXPECT_EQ(server.requests().size(), 1u);
  // The log counts failures in a row; the first failing pass says 1.
  EXPECT_TRUE(log.has("failed (1 in a row)"));
  int64_t wait = ServerConnection::kFirstBackOffMillis;
  for (int pass = 2; pass <= 5; ++pass) {
    SCOPED_TRACE(pass);
    // Ten milliseconds short of the wait no request may go out; after the last ten the pass posts
    // once more.
    platform::advanceManualTimeMillis(wait - 10);
    EXPECT_FALSE(conn.SendCachedData());
    EXPECT_EQ(server.requests().size(), static_cast<size_t>(pass - 1)) << "still backing off";
    platform::advanceManualTimeMillis(10);
    EXPECT_FALSE(conn.SendCachedData());
    EXPECT_EQ(server.requests().size(), static_cast<size_t>(pass));
    wait *= 2;
  }
  platform::advanceManualTimeMillis(wait);
  EXPECT_TRUE(conn.SendCachedData());
  // Five failed posts plus three deliveries make eight requests.
  EXPECT_EQ(documentsOf(server.requests()).size(), 8u);
  std::vector<std::string> delivered;
  for (const auto& req : server.requests()) delivered.push_back(documentOf(req));
  // The first five requests are the failed posts; only the last three are deliveries, in any
  // order.
  delivered.erase(delivered.begin(), delivered.begin() + 5);
  std::sort(delivered.begin(), delivered.end());
  std::vector<std::string> expected = drives;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(delivered, expected);
  EXPECT_TRUE(vlmFiles(dir).empty());
  // 5xx replies are not refusals, so nothing was moved to the refused folder.
  EXPECT_FALSE(platform::fileExists(dir.file(UploadCache::kRefusedFolder)));
  platform::useSystemTime();
}

// The first post gets 503 at the set time; the clock is then put back 86400 s, and the next pass
// must post at once and deliver.
TEST(ServerConnection, ABackOffEndsWhenTheClockIsSetBack) {
  // The server fails once; then the clock is set back a day. The back-off
  // is not stretched by a day: the next pass posts.
  TempFolder dir;
  platform::setManualTime(1700000000, 0);
  int answered = 0;
  LocalHttpServer server([&](const RecordedRequest&) {
    return ++answered == 1 ? CannedReply{503, "busy"} : CannedReply{200, "ok"};
  });
  ServerConnection conn(local(server.port()), dir.path(), 5);
  EXPECT_FALSE(conn.Send("Statistics", "<Run>one</Run>", false));
  platform::setManualTime(1700000000 - 24 * 3600, 0);
  EXPECT_TRUE(conn.SendCachedData());
  EXPECT_TRUE(vlmFiles(dir).empty());
  platform::useSystemTime();
}

// A bare listener on a loopback port chosen by the system records the first bytes the client
// sends. With only a host and port in the settings, the client must open TLS, so those bytes start
// a handshake record instead of a form.
TEST(ServerConnection, WithOnlyAHostAndPortTheUploadIsTls) {
  // Whatever the client sends first is kept; a TLS client starts with a
  // handshake record (type 0x16, version 3.x), never with "POST".
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 in the zeroed address lets the system pick a free port; getsockname then reads it back.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string first;
  // The capture thread waits up to 10 s for the connection and up to 10 s more for data, so a
  // client that never connects cannot hang the test.
  std::thread capture([&] {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return;
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    pollfd q{fd, POLLIN, 0};
    char buf[512];
    if (poll(&q, 1, 10000) > 0) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n > 0) first.assign(buf, static_cast<size_t>(n));
    }
    close(fd);
  });
  TempFolder dir;
  // Points the standard settings store at a temporary file and resets the path right after
  // reading, so other tests see no host.
  platform::SettingsStore::setStandardPath(dir.file("settings.plist"));
  auto& store = platform::SettingsStore::standard();
  store.setString(ServerAddress::kHostKey, "127.0.0.1");
  store.setInteger(ServerAddress::kPortKey, ntohs(addr.sin_port));
  // The scheme is left unset here; fromSettings supplies the default.
  const ServerAddress address = ServerAddress::fromSettings();
  platform::SettingsStore::setStandardPath("");
  ServerConnection conn(address, dir.file("cache"), 3);
  // The listener never answers the handshake, so the send fails and the payload stays cached.
  EXPECT_FALSE(conn.Send("Statistics", "<Run>private drive</Run>", false));
  capture.join();
  close(listener);
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(static_cast<uint8_t>(first[0]), 0x16);
  EXPECT_EQ(static_cast<uint8_t>(first[1]), 0x03);
  EXPECT_EQ(first.find("POST"), std::string::npos);
  // The cache lives in the "cache" subfolder, so the top folder holds no payload, but the
  // subfolder does.
  EXPECT_EQ(vlmFiles(dir).size(), 0u);
  EXPECT_TRUE(platform::fileExists(platform::joinPath(dir.file("cache"), conn.lastCacheFile())));
}

// A plain http server is used, and the note saying so appears once even though two sends go
// through the same connection.
TEST(ServerConnection, PlainHttpIsUsedOnlyWhenAskedForAndSaidInTheLog) {
  TempFolder dir;
  LocalHttpServer server([](const RecordedRequest&) { return CannedReply{200, "ok"}; });
  LogCapture log;
  ServerConnection conn(local(server.port()), dir.path(), 5);
  EXPECT_TRUE(conn.Send("Statistics", "<Run>one</Run>", false));
  EXPECT_TRUE(conn.Send("Statistics", "<Run>two</Run>", false));
  EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                          [](const std::string& l) {
                            return l.find("goes over plain http") != std::string::npos;
                          }),
            1);
}

// 109 sparse files of 1200 * 1024 = 1228800 bytes each add up to 133939200 bytes by file_size. One
// more Send must trim the oldest until the total is within kMaxCacheBytes, while the drive just
// cached stays.
TEST(ServerConnection, TheCacheCapHoldsWithNoServerSet) {
  // 109 earlier drives of 1.2 MB each (sparse: nothing is written), then one
  // more, with no server address (the default).
  TempFolder dir;
  const off_t each = 1200 * 1024;
  for (int i = 0; i < 109; ++i) {
    // Names step by 1000 ms from 1700000000000, so index 0 is the oldest and is the first one
    // expected to go.
    const std::string name = "Statistics-" + std::to_string(1700000000000LL + i * 1000) + ".vlm";
    sparsePayload(dir.file(name), each);
  }
  ServerConnection conn(ServerAddress{}, dir.path());
  EXPECT_FALSE(conn.Send("Statistics", "<Run>drive 110</Run>", false));
  uint64_t total = 0;
  for (const std::string& name : vlmFiles(dir))
    total += std::filesystem::file_size(dir.file(name));
  EXPECT_LE(total, UploadCache::kMaxCacheBytes);
  EXPECT_TRUE(platform::fileExists(dir.file(conn.lastCacheFile()))) << "the newest drive stays";
  EXPECT_FALSE(platform::fileExists(dir.file("Statistics-1700000000000.vlm")));
}

// withoutRoot keeps the read-only folders binding. Delivered payloads stay in a read-only
// documents folder; a note of them in the state folder stops a second run from posting them again,
// while a record kept only in memory ends with its run.
TEST(ServerConnection, DeliveredPayloadsThatCannotBeRemovedAreEachSentOnce) {
  withoutRoot([] {
    enum class State { Writable, NotThereYet, ReadOnly };
    struct Case {
      const char* name;
      State state;  // the state folder, where the note goes first
    };
    for (const Case c : {Case{"noted in the state folder", State::Writable},
                         Case{"the state folder made for the note", State::NotThereYet},
                         Case{"no folder takes the note", State::ReadOnly}}) {
      SCOPED_TRACE(c.name);
      TempFolder dir;
      const std::string documents = dir.file("documents"), state = dir.file("state");
      ASSERT_TRUE(platform::makeFolders(documents));
      // In the NotThereYet case the state folder is left for the cache to create when the note is
      // written.
      if (c.state != State::NotThereYet) {
        ASSERT_TRUE(platform::makeFolders(state));
      }
      const std::vector<std::string> drives = {"<Run>taken 1</Run>", "<Run>taken 2</Run>"};
      for (const std::string& drive : drives) {
        ASSERT_TRUE(ServerConnection(ServerAddress{}, documents).Send("Statistics", drive, true));
      }
      // From here the delivered files cannot be deleted, so only the delivered note can stop them
      // from going again.
      ASSERT_EQ(chmod(documents.c_str(), 0555), 0);  // read-only
      if (c.state == State::ReadOnly) {
        ASSERT_EQ(chmod(state.c_str(), 0555), 0);
      }
      LocalHttpServer server([](const RecordedRequest&) { return CannedReply{200, "ok"}; });
      LogCapture log;
      // One run of the app: three passes over its one cache.
      const auto run = [&] {
        // One UploadCache per run, shared by three passes: within a run each payload is posted
        // once, as the first check below requires.
        auto cache = std::make_shared<UploadCache>(documents, std::vector<std::string>{state});
        for (int pass = 0; pass < 3; ++pass)
          ServerConnection(local(server.port()), cache, 5).SendCachedData();
      };
      run();
      EXPECT_EQ(documentsOf(server.requests()), drives);
      EXPECT_EQ(log.count("was delivered but cannot be removed"), 2);
      // The next start: a note on disk keeps both from going again; one
      // kept in memory only is gone with the run, and each goes once more.
      run();
      // With a note on disk the second run posts nothing new (2 in all); with only a memory record
      // it posts both again (4).
      EXPECT_EQ(server.requests().size(), c.state == State::ReadOnly ? 4u : 2u);
      const std::string note = fileText(platform::joinPath(state, UploadCache::kDeliveredNote));
      // The note holds one line per delivered payload.
      EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), c.state == State::ReadOnly ? 0 : 2)
          << note;
      // Both undeletable payloads are still in the documents folder after both runs.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(documents),
                              std::filesystem::directory_iterator()),
                2);
      // Write rights are given back so TempFolder can remove the folders.
      chmod(documents.c_str(), 0700);
      chmod(state.c_str(), 0700);
    }
  });
}

// Twelve cached payloads are flushed by two forked processes at once. The 30 ms delay per reply
// keeps both passes under way together, and each payload must still be posted exactly once and
// removed.
TEST(ServerConnection, TwoProcessesFlushingOneCacheDeliverEachPayloadOnce) {
  TempFolder dir;
  LocalHttpServer server([](const RecordedRequest&) {
    // Slow enough that both passes are under way at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return CannedReply{200, "ok"};
  });
  std::vector<std::string> drives;
  {
    ServerConnection offline(ServerAddress{}, dir.path());
    for (int i = 0; i < 12; ++i) {
      drives.push_back("<Run>drive " + std::to_string(i) + "</Run>");
      // With no server set, the third argument true lets Send report success for a payload that is
      // only cached.
      ASSERT_TRUE(offline.Send("Statistics", drives.back(), true));
    }
  }
  std::vector<pid_t> children;
  for (int k = 0; k < 2; ++k) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ServerConnection(local(server.port()), dir.path(), 20).SendCachedData();
      // _exit ends the child without running destructors or exit handlers, so its copy of
      // TempFolder and the test framework state are not torn down twice.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::sort(drives.begin(), drives.end());
  // Sorted on both sides, the posted documents must equal the twelve drives with no repeats and
  // none missing.
  EXPECT_EQ(documentsOf(server.requests()), drives);
  EXPECT_TRUE(vlmFiles(dir).empty());
}

// documents and state are plain files, so the payload lands in tmp, which is created for it. A
// later cache with nothing in memory must find it there and send it.
TEST(ServerConnection, ADriveTheCacheCannotTakeGoesToTheNextPlaceAndIsSentFromThere) {
  TempFolder dir;
  dir.writeText("documents", "a file, not a folder");
  dir.writeText("state", "not a folder either");
  const std::vector<std::string> fallbacks = {dir.file("state"), dir.file("tmp")};
  LogCapture log;
  {
    ServerConnection offline(local(LocalHttpServer::closedPort()),
                             std::make_shared<UploadCache>(dir.file("documents"), fallbacks), 2);
    EXPECT_FALSE(offline.Send("Statistics", "<Run>kept on disk</Run>", false));
    // lastCacheFolder reports where the payload was actually written.
    EXPECT_EQ(offline.lastCacheFolder(), dir.file("tmp"));
  }
  EXPECT_TRUE(log.has("could not be cached in " + dir.file("documents") + "; cached in " +
                      dir.file("tmp") + " instead"));
  // The payload reached disk, so no line may claim it is held in memory.
  EXPECT_FALSE(log.has("kept in memory"));
  ASSERT_EQ(std::filesystem::exists(dir.file("tmp")), true);

  // A later process (nothing held in memory) finds it there and sends it.
  LocalHttpServer server([](const RecordedRequest&) { return CannedReply{200, "ok"}; });
  ServerConnection conn(local(server.port()),
                        std::make_shared<UploadCache>(dir.file("documents"), fallbacks), 5);
  EXPECT_TRUE(conn.SendCachedData());
  EXPECT_EQ(documentsOf(server.requests()), std::vector<std::string>{"<Run>kept on disk</Run>"});
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
}

// Each 400 adds one to the payload's ".refusals" counter; the refusal that brings it to
// kMaxRefusals moves the payload, whole, into a "refused" subfolder, drops the counter and stops
// any further post of it.
TEST(ServerConnection, APayloadRefusedTooOftenIsKeptAsideAndNoLongerSent) {
  TempFolder dir;
  LocalHttpServer server([](const RecordedRequest&) { return CannedReply{400, "no"}; });
  // No server set: the payload is only cached, ready for the passes below.
  ServerConnection(ServerAddress{}, dir.path()).Send("Statistics", "<Run>refused</Run>", true);
  const std::vector<std::string> cached = vlmFiles(dir);
  ASSERT_EQ(cached.size(), 1u);
  const std::string counter = dir.file(cached[0] + ".refusals");

  // A server that cannot be reached refuses nothing: no count.
  ServerConnection(local(LocalHttpServer::closedPort()), dir.path(), 2).SendCachedData();
  EXPECT_FALSE(platform::fileExists(counter));

  LogCapture log;
  ServerConnection conn(local(server.port()), dir.path(), 5);
  // Passes 1 to kMaxRefusals - 1 leave the payload in place with the counter equal to the pass
  // number.
  for (int pass = 1; pass < UploadCache::kMaxRefusals; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_FALSE(conn.SendCachedData());
    EXPECT_EQ(vlmFiles(dir), cached);
    EXPECT_EQ(fileText(counter), std::to_string(pass));
  }
  // The refusal that reaches the limit moves the payload aside instead of counting again.
  EXPECT_FALSE(conn.SendCachedData());
  EXPECT_TRUE(vlmFiles(dir).empty());
  EXPECT_FALSE(platform::fileExists(counter));
  // Kept whole, where no pass looks.
  const std::string aside = dir.file(std::string("refused/") + cached[0]);
  ASSERT_TRUE(platform::fileExists(aside));
  EXPECT_TRUE(log.has("refused 5 times"));
  const size_t posted = server.requests().size();
  EXPECT_EQ(posted, static_cast<size_t>(UploadCache::kMaxRefusals));
  // A further pass must not post the moved payload.
  conn.SendCachedData();
  EXPECT_EQ(server.requests().size(), posted);

  // Accepted at last (a payload refused fewer times): its count goes with it.
  ServerConnection(ServerAddress{}, dir.path()).Send("Statistics", "<Run>later</Run>", true);
  conn.SendCachedData();
  ASSERT_EQ(vlmFiles(dir).size(), 1u);
  const std::string laterCounter = dir.file(vlmFiles(dir)[0] + ".refusals");
  EXPECT_EQ(fileText(laterCounter), "1");
  LocalHttpServer accepting([](const RecordedRequest&) { return CannedReply{200, "ok"}; });
  EXPECT_TRUE(ServerConnection(local(accepting.port()), dir.path(), 5).SendCachedData());
  EXPECT_TRUE(vlmFiles(dir).empty());
  EXPECT_FALSE(platform::fileExists(laterCounter));
}

TEST(ServerConnection, AServerThatCannotBeReachedIsSaidOnceWithTheReason) {
  TempFolder dir;
  // An address of its own: what is said once is said once per server.
  const int port = LocalHttpServer::closedPort();
  ServerAddress nobody = local(port);
  nobody.host = "127.0.0.2";
  ServerConnection conn(nobody, dir.path(), 5);
  LogCapture log;
  EXPECT_FALSE(conn.Send("Statistics", "<Run>one</Run>", false));
  EXPECT_FALSE(conn.Send("Statistics", "<Run>two</Run>", false));
  EXPECT_EQ(vlmFiles(dir).size(), 2u);
  const auto said = std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& l) {
    return l.find("gave no reply") != std::string::npos;
  });
  EXPECT_EQ(said, 1);
  EXPECT_TRUE(log.has("127.0.0.2:" + std::to_string(port) + " gave no reply ("))
      << (log.lines.empty() ? "" : log.lines.back());
}

// Back-off and the once-only messages live in the UploadCache. A fresh cache per run posts to the
// failing server at once and says each thing again, so the counts grow by one per run.
TEST(ServerConnection, WhatIsLearnedOfAServerLastsWithItsCacheAndGoesWithIt) {
  // Two runs of the app over one documents folder, each with its cache: the
  // first learns that one server fails and another cannot be reached; every
  // connection it makes keeps to that. The second starts afresh.
  TempFolder dir;
  platform::setManualTime(1700000000, 0);
  LocalHttpServer failing([](const RecordedRequest&) { return CannedReply{503, "busy"}; });
  LocalHttpServer taking([](const RecordedRequest&) { return CannedReply{200, "ok"}; });
  const ServerAddress unreachable = local(LocalHttpServer::closedPort());
  LogCapture log;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const auto cache = std::make_shared<UploadCache>(dir.path());
    const size_t before = failing.requests().size();
    EXPECT_FALSE(ServerConnection(local(failing.port()), cache, 5)
                     .Send("Statistics", "<Run>drive " + std::to_string(run) + "</Run>", false));
    EXPECT_EQ(failing.requests().size(), before + 1) << "a fresh cache posts at once";
    EXPECT_EQ(log.count("failed (1 in a row)"), run);
    // A new connection over the same cache already sees the back-off and does not post.
    EXPECT_FALSE(ServerConnection(local(failing.port()), cache, 5).SendCachedData());
    EXPECT_EQ(failing.requests().size(), before + 1) << "its next connection backs off";

    for (int pass = 0; pass < 2; ++pass)
      EXPECT_FALSE(ServerConnection(unreachable, cache, 5).SendCachedData());
    // Two passes at the unreachable server in one run still log "gave no reply" only once.
    EXPECT_EQ(log.count("gave no reply"), run) << "said once by each cache";

    // Another server's answer ends that server's back-off, not this one's.
    EXPECT_TRUE(ServerConnection(local(taking.port()), cache, 5).SendCachedData());
    EXPECT_FALSE(ServerConnection(local(failing.port()), cache, 5)
                     .Send("Statistics", "<Run>after " + std::to_string(run) + "</Run>", false));
    // The Send after that is cached without a post, so the failing server's count stays where it
    // was.
    EXPECT_EQ(failing.requests().size(), before + 1) << "still backing off";
  }
  platform::useSystemTime();
}

// Connect returns the reply body with surrounding whitespace and line ends cut off; the space
// inside stays.
TEST(ServerConnection, ConnectReturnsTheTrimmedReply) {
  TempFolder dir;
  LocalHttpServer server([](const RecordedRequest&) { return CannedReply{200, "\r\n  saved 1 \n"}; });
  ServerConnection conn(local(server.port()), dir.path(), 5);
  const auto reply = conn.Connect({{"datatype", "Statistics"}, {"uploadedfile", ""}}, bytesOf("p"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, "saved 1");
}

// Flushing sends only files named as payloads: "nodash.vlm" has no dash, "parking.dat" has another
// extension, and two gzip-looking files have names that do not fit "<type>-<ms>.vlm". Those are
// left untouched.
TEST(ServerConnection, FlushSendsEveryCachedPayloadAndLeavesOtherFiles) {
  TempFolder dir;
  LocalHttpServer server([](const RecordedRequest&) { return CannedReply{200, "ok"}; });
  platform::setManualTime(1700000000, 0);
  ServerConnection offline(ServerAddress{}, dir.path());
  LogCapture log;
  for (const char* doc : {"<Run>a</Run>", "<Run>b</Run>", "<Run>c</Run>"}) {
    // The one-second steps give each payload its own name.
    EXPECT_FALSE(offline.Send("Statistics", doc, false));  // no server set: stays cached
    platform::advanceManualTimeMillis(1000);
  }
  EXPECT_TRUE(log.has("payloads stay cached"));
  std::ofstream(dir.file("nodash.vlm")) << "never sent";
  std::ofstream(dir.file("parking.dat")) << "1.0,2.0";
  // The user's own gzip files, named almost as payloads are.
  const std::string notes = "\x1f\x8b the user's own notes";
  for (const char* name : {"my-notes.vlm", "Statistics-abc.vlm"}) dir.writeText(name, notes);
  // Three payloads and three look-alikes make six .vlm files before the flush.
  ASSERT_EQ(vlmFiles(dir).size(), 6u);

  ServerConnection conn(local(server.port()), dir.path(), 5);
  EXPECT_TRUE(conn.SendCachedData());
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"Statistics-abc.vlm", "my-notes.vlm",
                                                   "nodash.vlm", "parking.dat"}));
  EXPECT_EQ(fileText(dir.file("my-notes.vlm")), notes);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& req : requests) {
    const std::string body(req.body.begin(), req.body.end());
    EXPECT_NE(body.find("name=\"datatype\"\r\n\r\nStatistics\r\n"), std::string::npos);
  }
  EXPECT_EQ(documentsOf(requests),
            (std::vector<std::string>{"<Run>a</Run>", "<Run>b</Run>", "<Run>c</Run>"}));
  // With nothing deliverable left, a pass reports false.
  EXPECT_FALSE(conn.SendCachedData()) << "nothing left that could be delivered";
  platform::useSystemTime();
}

TEST(ServerConnection, CachedPayloadTravelsUnderTheTypeItWasCachedAs) {
  // The cache file name is "<type>-<ms>.vlm": a type that holds a dash of
  // its own must come back whole from the name, not cut at its first dash.
  TempFolder dir;
  std::vector<std::string> types;
  LocalHttpServer server([](const RecordedRequest&) { return CannedReply{200, "ok"}; });
  // The third argument lists the known types, "Drive-Summary" among them, so a name can be split
  // after the whole type rather than at its first dash.
  auto cache = std::make_shared<UploadCache>(
      dir.path(), std::vector<std::string>{}, std::vector<std::string>{"Drive-Summary", "Statistics"});
  ServerConnection offline(ServerAddress{}, cache);
  for (const char* type : {"Drive-Summary", "Statistics"})
    ASSERT_TRUE(offline.CacheData(type, bytesOf("\x1f\x8bpayload")));
  ServerConnection conn(local(server.port()), cache, 5);
  EXPECT_TRUE(conn.SendCachedData());
  for (const auto& req : server.requests()) {
    const std::string body(req.body.begin(), req.body.end());
    const std::string field = "name=\"datatype\"\r\n\r\n";
    const size_t at = body.find(field);
    ASSERT_NE(at, std::string::npos) << body;
    // Takes the datatype value: the text from after the field header up to the next CRLF.
    types.push_back(body.substr(at + field.size(), body.find("\r\n", at + field.size()) -
                                                       (at + field.size())));
  }
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<std::string>{"Drive-Summary", "Statistics"}));
  EXPECT_TRUE(vlmFiles(dir).empty());
}

// Every folder is blocked, so the payload is held in memory. The next Send that reaches a server
// posts the new drive and the held one, after which nothing is held.
TEST(ServerConnection, APayloadThatCannotBeCachedIsPostedAndHeldUntilDelivered) {
  // A plain file where the cache folder should be: nothing can be written
  // there, whatever the account's rights; the same for the state and
  // temporary folders.
  TempFolder dir;
  dir.writeText("documents", "a file, not a folder");
  const std::string blockedFolder = dir.file("documents");
  for (const char* fallback : {"state", "tmp"}) dir.writeText(fallback, "not a folder either");
  auto cache = std::make_shared<UploadCache>(
      blockedFolder, std::vector<std::string>{dir.file("state"), dir.file("tmp")});
  LogCapture log;
  {
    ServerConnection offline(local(LocalHttpServer::closedPort()), cache, 2);
    EXPECT_FALSE(offline.Send("Statistics", "<Run>drive one</Run>", false));
  }
  // Said plainly, with each folder's reason; the loss itself is said as
  // the app quits.
  EXPECT_TRUE(log.has("could not be kept on disk"));
  EXPECT_TRUE(log.has("not delivered"));
  // The held count shows the payload was kept somewhere even though no file exists.
  EXPECT_EQ(cache->payloadsOnlyInMemory(), 1u);

  LocalHttpServer server([](const RecordedRequest&) { return CannedReply{200, "ok"}; });
  ServerConnection conn(local(server.port()), cache, 5);
  EXPECT_TRUE(conn.Send("Statistics", "<Run>drive two</Run>", false));
  // The new drive went out at once, the one held from before with it.
  EXPECT_EQ(documentsOf(server.requests()),
            (std::vector<std::string>{"<Run>drive one</Run>", "<Run>drive two</Run>"}));
  EXPECT_FALSE(conn.SendCachedData()) << "nothing is held any more";
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(cache->payloadsOnlyInMemory(), 0u);
  // The blocking file is left as it was.
  EXPECT_EQ(fileText(blockedFolder), "a file, not a folder");
}

// A drive no folder takes is one piece of news: said once, where the keep
// fails, with each folder's reason and what happens next; a post that
// fails adds what it learned. No line repeats it.
TEST(ServerConnection, ADriveNoFolderTakesIsSaidOnceWithTheReasonsAndWhatComesNext) {
  // Each folder's reason in the expected lines is the system text for "not a directory".
  const std::string notDir = std::strerror(ENOTDIR);
  const std::string held = "held in memory for a later send or start-up flush of this run";
  struct Case {
    const char* what;
    bool serverSet;
    bool keptAsItWent;      // the drive has a keeper
    bool runningStateSaid;  // a state of the running drive was not kept
    std::vector<std::string> lines;  // "<folders>" stands for each folder's reason
  };
  // Each case fixes the exact lines mentioning "Statistics payload", in order: no server, an
  // unreachable server, a keeper that never saved, and a keeper whose own failure was already
  // logged.
  const std::vector<Case> cases = {
      {"no server: held for this run", false, false, false,
       {"Statistics payload of the drive could not be kept on disk (<folders>); " + held}},
      {"a server that does not answer: posted, then held", true, false, false,
       {"Statistics payload of the drive could not be kept on disk (<folders>); posting it "
        "without a copy on disk",
        "Statistics payload not delivered; " + held}},
      {"a drive kept as it went, closed before its first interval", false, true, false,
       {"Statistics payload of the drive could not be kept on disk (<folders>); " + held}},
      {"a drive whose run of failures was said as it went", false, true, true,
       {"Statistics payload of the running drive could not be kept on disk (<folders>); tried "
        "again every 30 s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    // All three folders are plain files, so no write can succeed.
    for (const char* folder : {"documents", "state", "tmp"}) dir.writeText(folder, "not a folder");
    // "<folders>" becomes "path: reason" for each folder, joined by "; ", in the order the cache
    // tries them.
    const std::string folders = dir.file("documents") + ": " + notDir + "; " +
                                dir.file("state") + ": " + notDir + "; " + dir.file("tmp") +
                                ": " + notDir;
    auto cache = std::make_shared<UploadCache>(
        dir.file("documents"), std::vector<std::string>{dir.file("state"), dir.file("tmp")});
    LogCapture log;
    // The keeper's clock reads through a shared pointer, so moving *now later is seen by the
    // lambda.
    auto now = std::make_shared<int64_t>(0);
    auto keeper = std::make_shared<DriveKeeper>(cache, "Statistics", DriveKeeper::kKeepEvery,
                                                [now] { return *now; });
    if (c.runningStateSaid) {
      *now += DriveKeeper::kKeepEvery.count();
      ASSERT_FALSE(keeper->keepIfDue([] { return bytesOf("\x1f\x8brunning"); }));
    }
    {
      ServerConnection conn(c.serverSet ? local(LocalHttpServer::closedPort()) : ServerAddress{},
                            cache, 2);
      // replaceKept hands the connection the keeper of the drive being closed.
      if (c.keptAsItWent) conn.replaceKept(keeper);
      EXPECT_FALSE(conn.Send("Statistics", "<Run>closing</Run>", false));
    }
    std::vector<std::string> said;
    for (const std::string& line : log.lines)
      if (line.find("Statistics payload") != std::string::npos) said.push_back(line);
    std::vector<std::string> expected;
    for (std::string line : c.lines) {
      const size_t at = line.find("<folders>");
      // 9 is the length of "<folders>", so only the placeholder is replaced.
      if (at != std::string::npos) line.replace(at, 9, folders);
      expected.push_back(line);
    }
    EXPECT_EQ(said, expected);
    EXPECT_EQ(cache->payloadsOnlyInMemory(), 1u);
  }
}

// With a plain file where the cache folder should be and no server, the payload is held in memory.
// Once the file is gone, a pass writes the held payload into the newly made folder, and it unwraps
// to the same document.
TEST(ServerConnection, AHeldPayloadGoesToTheCacheOnceTheFolderTakesIt) {
  TempFolder dir;
  const std::string folder = dir.file("documents");
  dir.writeText("documents", "in the way");
  ServerConnection offline(ServerAddress{}, folder);  // no server either
  EXPECT_FALSE(offline.Send("Statistics", "<Run>kept</Run>", false));
  std::filesystem::remove(folder);
  EXPECT_FALSE(offline.SendCachedData());
  EXPECT_EQ(offline.cache().payloadsOnlyInMemory(), 0u);
  std::vector<std::string> names;
  ASSERT_TRUE(platform::listFolder(folder, names));
  ASSERT_EQ(names.size(), 1u);
  std::vector<uint8_t> cached;
  ASSERT_TRUE(platform::readFile(platform::joinPath(folder, names[0]), cached));
  std::vector<uint8_t> plain = gunzip(cached);
  ServerConnection::EncodeDecode(plain.data(), static_cast<int>(plain.size()));
  EXPECT_EQ(std::string(plain.begin(), plain.end()), "<Run>kept</Run>");
}

// Entries with a payload's name that sort before the real payload are moved aside, unread, as
// "<name>.rejected-..." with their kind and size kept. The real payload is still delivered, and
// reading never blocks on a FIFO.
TEST(ServerConnection, OnlyRegularCacheFilesAreReadAndAnythingElseIsMovedAside) {
  const std::string hostile = "Statistics-1000000000000.vlm";  // sorts before the real payload
  struct Case {
    const char* name;
    std::function<void(const TempFolder&)> make;
    mode_t kind;
    off_t size;  // of a regular file, kept whole
  };
  const Case cases[] = {
      {"FIFO", [&](const TempFolder& d) { ASSERT_EQ(mkfifo(d.file(hostile).c_str(), 0600), 0); },
       S_IFIFO, 0},
      {"link to a private file",
       [&](const TempFolder& d) {
         d.writeText("private.txt", "not for the server");
         ASSERT_EQ(symlink(d.file("private.txt").c_str(), d.file(hostile).c_str()), 0);
       },
       S_IFLNK, 0},
      {"folder", [&](const TempFolder& d) { ASSERT_EQ(mkdir(d.file(hostile).c_str(), 0700), 0); },
       S_IFDIR, 0},
      {"300 MB of junk (sparse)",
       [&](const TempFolder& d) {
         const int fd = open(d.file(hostile).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(ftruncate(fd, 300LL << 20), 0);
         close(fd);
       },
       S_IFREG, 300LL << 20},
      {"the user's own file, not gzip",
       [&](const TempFolder& d) { d.writeText(hostile, "notes: buy milk\x8b\x1f"); },
       S_IFREG, 17},
      {"only the first byte of the gzip magic",
       [&](const TempFolder& d) { d.writeText(hostile, std::string("\x1f\x00 not gzip", 11)); },
       S_IFREG, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    LocalHttpServer server([](const RecordedRequest&) { return CannedReply{200, "ok"}; });
    ServerConnection(ServerAddress{}, dir.path()).Send("Statistics", "<Run>real</Run>", true);
    c.make(dir);
    LogCapture log;
    bool delivered = false;
    // Fails if the pass waits on the hostile entry, as opening a FIFO with no writer would.
    EXPECT_TRUE(finishesWithoutBlockingOn(dir.file(hostile), [&] {
      delivered = ServerConnection(local(server.port()), dir.path(), 5).SendCachedData();
    }));
    EXPECT_TRUE(delivered);
    EXPECT_EQ(documentsOf(server.requests()), std::vector<std::string>{"<Run>real</Run>"});
    EXPECT_TRUE(vlmFiles(dir).empty());
    EXPECT_TRUE(log.has("moved to"));
    // Moved aside as it was, under a name the cache no longer reads.
    std::string aside;
    for (const auto& n : dir.names())
      if (n.rfind(hostile + ".rejected-", 0) == 0) aside = dir.file(n);
    ASSERT_FALSE(aside.empty());
    struct stat st {};
    // lstat looks at the moved entry itself, so a link is seen as a link, not as its target.
    ASSERT_EQ(lstat(aside.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
    if (c.kind == S_IFREG) {
      EXPECT_EQ(st.st_size, c.size);
    }
    if (c.kind == S_IFLNK) {
      // The link's target is unchanged after the move.
      EXPECT_EQ(fileText(dir.file("private.txt")), "not for the server");
    }
  }
}

// The reply never ends, so the client stops reading at kMaxReplyBytes and keeps the 200 status:
// the payload counts as delivered.
TEST(ServerConnection, AReplyThatNeverEndsIsCutAtTheLimitAndItsStatusCounts) {
  TempFolder dir;
  LocalHttpServer server([](const RecordedRequest&) { return CannedReply::neverEnding(); });
  ServerConnection conn(local(server.port()), dir.path(), 20);
  EXPECT_TRUE(conn.Send("Statistics", "<Run>drive</Run>", false));
  EXPECT_TRUE(vlmFiles(dir).empty()) << "the server answered 200: delivered";
  EXPECT_TRUE(server.endlessCutByClient()) << server.endlessBytesSent() << " bytes sent";
  // The client hung up soon after the limit, socket buffers aside.
  EXPECT_LT(server.endlessBytesSent(), 16 * ServerConnection::kMaxReplyBytes);
}

// A start-up flush hangs on its first post while a drive's send runs beside it. Each pass posts
// once and gives up after its time-out, and the two posts are different payloads.
TEST(ServerConnection, ADriveSendDoesNotWaitBehindAHungServer) {
  TempFolder dir;
  platform::setManualTime(1700000000, 0);
  LocalHttpServer server([](const RecordedRequest&) { return CannedReply::hung(); });
  // The app's one cache, which every connection it makes shares.
  const auto cache = std::make_shared<UploadCache>(dir.path());
  ServerConnection offline(ServerAddress{}, cache);
  for (const char* doc : {"<Run>old 1</Run>", "<Run>old 2</Run>", "<Run>old 3</Run>"}) {
    ASSERT_TRUE(offline.Send("Statistics", doc, true));
    platform::advanceManualTimeMillis(1);
  }

  // The start-up flush hangs on its first request ...
  std::thread flush = startCachedUploadFlush(
      std::chrono::milliseconds(0),
      std::make_unique<ServerConnection>(local(server.port()), cache, 1));
  // Waits until the flush's request has reached the hung server before the drive send starts.
  ASSERT_TRUE(server.waitForRequests(1));
  // ... while the app goes to the background and sends the drive.
  ServerConnection drive(local(server.port()), cache, 1);
  EXPECT_FALSE(drive.Send("Statistics", "<Run>new drive</Run>", false));
  flush.join();

  // The drive's pass went on beside the hung request instead of waiting for
  // the flush, past the payload the flush holds; each gave up after its one
  // time-out instead of trying the rest; nothing was posted twice, and every
  // payload is still cached.
  const auto docs = documentsOf(server.requests());
  EXPECT_EQ(docs, (std::vector<std::string>{"<Run>old 1</Run>", "<Run>old 2</Run>"}));
  // Three old payloads plus the new drive stay cached.
  EXPECT_EQ(vlmFiles(dir).size(), 4u);

  // The server is left alone for the back-off (doubled: two passes timed
  // out); then a send is one time-out too: one request, and the pass ends.
  EXPECT_FALSE(ServerConnection(local(server.port()), cache, 1).SendCachedData());
  EXPECT_EQ(server.requests().size(), 2u);
  // After two times kFirstBackOffMillis one post goes out and times out, and that pass ends too.
  platform::advanceManualTimeMillis(2 * ServerConnection::kFirstBackOffMillis);
  EXPECT_FALSE(ServerConnection(local(server.port()), cache, 1).SendCachedData());
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(vlmFiles(dir).size(), 4u);
  platform::useSystemTime();
}

// uploadUrl builds the upload URL, or returns empty for an address it does not take: an empty
// host, a host holding a path, user part or port, a scheme other than http or https, or a port
// above 65535. Port 0 leaves the port out.
TEST(ServerConnection, ServerAddressComesFromSettingsAndIsChecked) {
  struct Case { const char* scheme; const char* host; int port; const char* url; };
  const Case cases[] = {
      {"http", "stats.example.org", 0, "http://stats.example.org/VelmoraServer/index.jsp"},
      {"https", "stats.example.org", 8443, "https://stats.example.org:8443/VelmoraServer/index.jsp"},
      {"http", "127.0.0.1", 8080, "http://127.0.0.1:8080/VelmoraServer/index.jsp"},
      {"http", "[::1]", 0, "http://[::1]/VelmoraServer/index.jsp"},
      {"http", "", 0, ""},
      {"http", "evil.org/other?x=", 0, ""},
      {"http", "user@evil.org", 0, ""},
      {"http", "host:99", 0, ""},
      {"ftp", "stats.example.org", 0, ""},
      {"file", "localhost", 0, ""},
      {"http", "stats.example.org", 70000, ""},
  };
  for (const Case& c : cases) {
    ServerAddress a;
    a.scheme = c.scheme;
    a.host = c.host;
    a.port = c.port;
    EXPECT_EQ(a.uploadUrl(), c.url) << c.scheme << " " << c.host << " " << c.port;
  }
  TempFolder dir;
  platform::SettingsStore::setStandardPath(dir.file("settings.plist"));
  // An empty settings file gives no URL.
  EXPECT_EQ(ServerAddress::fromSettings().uploadUrl(), "");  // no built-in host
  auto& store = platform::SettingsStore::standard();
  store.setString(ServerAddress::kSchemeKey, "https");
  store.setString(ServerAddress::kHostKey, "stats.example.org");
  store.setInteger(ServerAddress::kPortKey, 444);
  EXPECT_EQ(ServerAddress::fromSettings().uploadUrl(),
            "https://stats.example.org:444/VelmoraServer/index.jsp");
  platform::SettingsStore::setStandardPath("");
}

// A host holding a port is reported as unusable, quoting the settings key names, instead of being
// treated as no address.
TEST(ServerConnection, AnUnusableServerAddressIsSaidSoNotTakenForNone) {
  // A port written into the host: set, but not an address the client takes.
  TempFolder dir;
  ServerAddress a;
  a.host = "stats.example.org:8080";
  LogCapture log;
  EXPECT_FALSE(ServerConnection(a, dir.path()).Send("Statistics", "<Run>one</Run>", false));
  EXPECT_TRUE(log.has("address in the settings is not usable (StatisticsServerScheme"));
  EXPECT_FALSE(log.has("address not set"));
}

// Each case pairs bytes with whether isValidUtf8 must accept them; the empty input counts as
// valid.
TEST(ServerConnection, Utf8Check) {
  struct Case { std::string bytes; bool valid; };
  const Case cases[] = {
      {"", true}, {"plain", true}, {"caf\xc3\xa9", true}, {"\xe2\x82\xac", true},
      {"\xf0\x9f\x9a\x97", true}, {"\xc3", false}, {"\xc0\xaf", false},
      {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false}, {"\xff", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isValidUtf8(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
              c.valid)
        << c.bytes;
}

}  // namespace

namespace {

// closeDrive finishes the current record, posts it and clears the shared instance before posting,
// so a record created during the post is a new one. The first argument becomes the closed record's
// mAverageFrameRate.
TEST(DriveUpload, ClosingADriveSendsItAndAQuickReturnStartsAFreshRecord) {
  TempFolder dir;
  bool freshRecordDuringSend = false;
  LocalHttpServer server([&](const RecordedRequest&) {
    // The app becomes active again while the closed drive is still in flight.
    bool created = false;
    Statistics::NewInstanceIfNone(&created);
    freshRecordDuringSend = created;
    return CannedReply{200, "ok"};
  });
  auto closing = Statistics::NewInstance();
  closing->mUserVideos = 1;
  EXPECT_TRUE(closeDrive(9.5f, 30.0f, true,
                         std::make_unique<ServerConnection>(local(server.port()), dir.path(), 5)));
  EXPECT_TRUE(freshRecordDuringSend);
  auto next = Statistics::GetInstance();
  ASSERT_TRUE(next);
  EXPECT_NE(next, closing);
  EXPECT_EQ(next->mUserVideos, 0);
  EXPECT_EQ(closing->mAverageFrameRate, 9.5f);
  EXPECT_GT(closing->mEndTime, 0);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(vlmFiles(dir).empty());
  // Removes the record the handler made, so the checks below start with none.
  Statistics::DumpInstance();

  // Without a record nothing happens; with sending off nothing is cached.
  EXPECT_FALSE(closeDrive(1, 1, true, std::make_unique<ServerConnection>(local(server.port()),
                                                                         dir.path(), 5)));
  Statistics::NewInstance();
  // With the third argument false, the record is dropped and nothing is cached or posted.
  EXPECT_TRUE(closeDrive(1, 1, false, std::make_unique<ServerConnection>(local(server.port()),
                                                                         dir.path(), 5)));
  EXPECT_EQ(Statistics::GetInstance(), nullptr);
  EXPECT_TRUE(vlmFiles(dir).empty());
  EXPECT_EQ(server.requests().size(), 1u);
}

// The start-up flush runs on its own thread after a 50 ms delay; join waits for the pass to
// finish.
TEST(DriveUpload, StartUpFlushSendsWhatEarlierDrivesLeft) {
  TempFolder dir;
  LocalHttpServer server([](const RecordedRequest&) { return CannedReply{200, "ok"}; });
  ServerConnection offline(ServerAddress{}, dir.path());
  ASSERT_FALSE(offline.Send("Statistics", "<Run>left over</Run>", false));
  ASSERT_EQ(vlmFiles(dir).size(), 1u);
  std::thread flush = startCachedUploadFlush(
      std::chrono::milliseconds(50),
      std::make_unique<ServerConnection>(local(server.port()), dir.path(), 5));
  flush.join();
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(vlmFiles(dir).empty());
}

}  // namespace

namespace {

// `openssl s_server` on 127.0.0.1 with a self-signed certificate: whatever
// a client sends after the handshake lands in `received`.
class SelfSignedTlsServer {
 public:
  explicit SelfSignedTlsServer(const TempFolder& dir) : mReceived(dir.file("received")) {
    const std::string gen =
        "cd '" + dir.path() + "' && openssl req -x509 -newkey ec -pkeyopt "
        "ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost -addext "
        "subjectAltName=IP:127.0.0.1 -keyout key.pem -out cert.pem -days 2 >/dev/null 2>&1";
    if (std::system(gen.c_str()) != 0) return;
    mPort = LocalHttpServer::closedPort();
    int input[2];
    if (pipe(input) != 0) return;
    mPid = fork();
    if (mPid == 0) {
      // The child reads its stdin from the pipe and writes both output streams to the file, so
      // whatever a client sends can be read back.
      dup2(input[0], 0);
      const int out = open(mReceived.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(out, 2);
      const std::string accept = "127.0.0.1:" + std::to_string(mPort);
      const std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
      execlp("openssl", "openssl", "s_server", "-quiet", "-accept", accept.c_str(), "-cert",
             cert.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
      // Reached only if execlp fails; 127 is the usual exit code for a command that could not be
      // run.
      _exit(127);
    }
    close(input[0]);
    mInput = input[1];  // kept open so the server never sees the end of its input
    for (int i = 0; i < 100 && !listening(); ++i) usleep(50000);
  }
  // Stops and reaps the server, then closes the pipe's write end.
  ~SelfSignedTlsServer() {
    if (mPid > 0) {
      kill(mPid, SIGTERM);
      waitpid(mPid, nullptr, 0);
    }
    if (mInput >= 0) close(mInput);
  }
  bool ready() const { return mPid > 0 && listening(); }
  int port() const { return mPort; }
  std::string received() const {
    std::ifstream in(mReceived, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  // A TCP connect to the port tells whether s_server has started listening.
  bool listening() const {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(mPort));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
  }
  std::string mReceived;
  int mPort = 0;
  pid_t mPid = -1;
  int mInput = -1;
};

// Without a trusted certificate the TLS check must fail before the form is sent. The payload stays
// cached, the server receives no POST, and two failing sends log "secure connection failed" only
// once, with the library's reason naming the certificate.
TEST(ServerConnection, HttpsRefusesAnUntrustedCertificateAndKeepsThePayload) {
  // Skips rather than fails where openssl is not installed.
  if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl missing";
  TempFolder dir;
  SelfSignedTlsServer server(dir);
  ASSERT_TRUE(server.ready());
  ServerAddress address;
  address.scheme = "https";
  address.host = "127.0.0.1";
  address.port = server.port();
  // The cache is a subfolder, so the payload's file is checked there.
  ServerConnection conn(address, dir.path() + "/cache", 3);
  LogCapture log;
  EXPECT_FALSE(conn.Send("Statistics", "<Run>private drive</Run>", false));
  EXPECT_TRUE(platform::fileExists(dir.path() + "/cache/" + conn.lastCacheFile()));
  // The form never left the client: the handshake stopped at the check.
  EXPECT_EQ(server.received().find("POST"), std::string::npos) << server.received();
  // Said once for the server, with the library's reason.
  EXPECT_FALSE(conn.Send("Statistics", "<Run>next drive</Run>", false));
  const auto said = std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& l) {
    return l.find("secure connection failed") != std::string::npos;
  });
  EXPECT_EQ(said, 1);
  EXPECT_TRUE(log.has("certificate")) << (log.lines.empty() ? "" : log.lines.back());
}

}  // namespace
