/*
 * Runs a HandOverServer on a real Unix socket in a temporary directory and talks to it through the
 * client functions or with raw bytes. Handlers run on the main queue, which the test thread itself
 * has to drive, so a client call that needs a handler runs on a second thread while this one stays
 * in RunLoop::runUntil. The fixture records what reached the handler; the derived fixture keeps
 * the reply callbacks, so a test can choose when an intent ends.
 */
#include <cstring>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "app/HandOverClient.h"
#include "app/HandOverMessage.h"
#include "app/HandOverServer.h"
#include "app/IntentJSON.h"
#include "app/SingleInstance.h"
#include "platform/DispatchQueue.h"
#include "Wait.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the client on its own thread while this thread drives the main queue, as the window's
// event loop would.
HandOverResult handOverWhileRunningMainQueue(const fs::path& socket, const std::vector<fs::path>& files) {
    // Called directly, handOverFiles would block the very thread that has to run the handler. The
    // client's 5 s limit lies below the loop's 10 s, so a stuck hand-over comes back as a result
    // instead of ending the loop first. The final get() waits for the thread, which keeps the
    // captured references valid.
    auto future = std::async(std::launch::async, [&] { return handOverFiles(socket, files, 5s); });
    RunLoop::runUntil([&] { return future.wait_for(0s) == std::future_status::ready; }, 10s);
    return future.get();
}

// Sends raw bytes and returns the reply line.
std::string sendRaw(const fs::path& socket, const std::string& bytes, bool closeWrite) {
    // Blocks until the server closes the connection and does not drive the main queue, so it suits
    // only messages that are answered without the handler.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "connect failed";
    }
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Closing just the write side tells the server that no more input follows, while the reply can
    // still be read.
    if (closeWrite) ::shutdown(fd, SHUT_WR);
    std::string reply;
    char buffer[512];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return reply;
}

// Keeps one entry for each handler call, so a test can tell no call at all from a call with an
// empty list.
struct Received {
    std::vector<std::vector<fs::path>> calls;
};

class HandOverServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testing::makeTempDir("sock");
        socket = dir / "instance.sock";
        std::ofstream(dir / "a.db") << "x";
    }
    // The handler captures the fixture, so a server using it must not outlive the test; the tests
    // hold their servers as locals. A reason is written only when the handler refuses.
    HandOverServer::Handler recorder(bool accept = true) {
        return [this, accept](const std::vector<fs::path>& files, std::string& error) {
            EXPECT_TRUE(DispatchQueue::main().isCurrent());
            received.calls.push_back(files);
            if (!accept) error = "a document is being edited";
            return accept;
        };
    }
    fs::path dir, socket;
    // Written by the handler on the main queue, which the test thread drives itself, so reading it
    // there needs no lock.
    Received received;
};

TEST_F(HandOverServerTest, FilesReachTheHandlerOnTheMainQueueBeforeTheSenderHearsAccepted) {
    HandOverServer server(socket, recorder());
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(socket.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask 077 picks the permission bits of group and others: mode 0600 gives 0, while 0755
    // would give 055 and fail.
    EXPECT_EQ(info.st_mode & 077, 0u) << "socket must be private to the user";

    auto result = handOverWhileRunningMainQueue(socket, {dir / "a.db"});
    EXPECT_EQ(result.status, HandOverResult::Status::accepted) << result.error;
    ASSERT_EQ(received.calls.size(), 1u);
    EXPECT_EQ(received.calls[0], std::vector<fs::path>{fs::canonical(dir / "a.db")});
}

// Covers two origins of a refusal: the handler says no and gives its own reason, or the file is
// missing and the handler is not asked. That is why two hand-overs leave a single recorded call.
TEST_F(HandOverServerTest, RefusalsReachTheSender) {
    HandOverServer server(socket, recorder(false));
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    auto refused = handOverWhileRunningMainQueue(socket, {dir / "a.db"});
    EXPECT_EQ(refused.status, HandOverResult::Status::refused);
    EXPECT_EQ(refused.error, "a document is being edited");

    auto missing = handOverWhileRunningMainQueue(socket, {dir / "missing.db"});
    EXPECT_EQ(missing.status, HandOverResult::Status::refused);
    EXPECT_NE(missing.error.find("no such file"), std::string::npos) << missing.error;
    EXPECT_EQ(received.calls.size(), 1u) << "a missing file never reaches the handler";
}

TEST_F(HandOverServerTest, MalformedMessagesAreRefusedAndTheServerKeepsServing) {
    HandOverServer server(socket, recorder());
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    // The flag says whether the write side is closed after sending. The third message needs it,
    // since without a newline only the end of input shows that it is over. The last one has
    // neither, so the server must refuse it for its size instead of waiting for a newline.
    for (const auto& [bytes, closeWrite] : std::vector<std::pair<std::string, bool>>{
             {"{\"open\": [\"/etc/passwd\"], \"exec\": 1}\n", false},
             {"garbage\n", false},
             {"{\"open\": []", true},  // no newline before the end
             {std::string(HandOverMessage::maximumBytes + 10, 'x'), false},
         }) {
        std::string reply = sendRaw(socket, bytes, closeWrite);
        EXPECT_NE(reply.find("\"accepted\":false"), std::string::npos) << reply;
    }
    EXPECT_TRUE(received.calls.empty());

    // A valid hand-over on the same server shows that the refused connections did not end its
    // accept loop.
    auto result = handOverWhileRunningMainQueue(socket, {dir / "a.db"});
    EXPECT_EQ(result.status, HandOverResult::Status::accepted) << result.error;
}

TEST_F(HandOverServerTest, StopRemovesTheSocketAndLaterSendersFindNobody) {
    {
        // The inner scope ends the server through its destructor, without a call to stop(), and
        // the socket file must be gone afterwards.
        HandOverServer server(socket, recorder());
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
    }
    EXPECT_FALSE(fs::exists(socket));
    // No handler can run here, so the client may be called on this thread. The status is
    // noInstance and not refused, which lets a sender tell an absent instance from one that said
    // no.
    EXPECT_EQ(handOverFiles(socket, {dir / "a.db"}, 1s).status, HandOverResult::Status::noInstance);
}

TEST_F(HandOverServerTest, StartReplacesAStaleSocketButNeverAnotherFile) {
    {
        // A socket left behind by a crashed instance: bound, never unlinked.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        // bind creates the socket file and closing the descriptor leaves it in place, so the path
        // exists but nobody listens on it.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    HandOverServer server(socket, recorder());
    std::string error;
    EXPECT_TRUE(server.start(error)) << error;
    // Stopping frees the path, so the stream below creates an ordinary file there.
    server.stop();

    std::ofstream(socket) << "precious";
    HandOverServer other(socket, recorder());
    EXPECT_FALSE(other.start(error));
    std::ifstream in(socket);
    std::string content;
    in >> content;
    // start() must fail without removing or emptying the file. The text has no spaces, so one read
    // with >> fetches it whole.
    EXPECT_EQ(content, "precious");
}

// Walks one lock through three situations in order: the holder is listening, it holds the lock but
// no longer listens, and it has let the lock go. Each step depends on the state left by the one
// before.
TEST_F(HandOverServerTest, SecondClaimHandsOverToTheHolderOrTakesOverWhenItIsGone) {
    const fs::path lock = dir / "instance.lock";
    auto first = SingleInstance::claim(lock, socket, {}, 1s);
    ASSERT_EQ(first.role, SingleInstance::Role::primary) << first.error;
    HandOverServer server(socket, recorder());
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    // The second claim hands its file to the server of the first, whose handler needs the main
    // queue, so it waits on its own thread while this one drives the queue.
    auto future =
        std::async(std::launch::async, [&] { return SingleInstance::claim(lock, socket, {dir / "a.db"}, 2s); });
    RunLoop::runUntil([&] { return future.wait_for(0s) == std::future_status::ready; }, 10s);
    auto second = future.get();
    EXPECT_EQ(second.role, SingleInstance::Role::handedOver) << second.error;
    // A claim that handed its files over owns no lock; the caller is expected to have nothing to
    // hold on to.
    EXPECT_EQ(second.lock, nullptr);
    ASSERT_EQ(received.calls.size(), 1u);

    // The holder is alive but not listening: the claim gives up with an error after its patience.
    server.stop();
    // With the server stopped no handler is needed, so the claim can block this thread. Its
    // patience is cut to 200 ms to keep the test short.
    auto stuck = SingleInstance::claim(lock, socket, {dir / "a.db"}, 200ms);
    EXPECT_EQ(stuck.role, SingleInstance::Role::failed);
    EXPECT_FALSE(stuck.error.empty());

    // The holder is gone: the next start becomes the instance itself.
    first.lock.reset();
    auto third = SingleInstance::claim(lock, socket, {dir / "a.db"}, 1s);
    EXPECT_EQ(third.role, SingleInstance::Role::primary) << third.error;
}

// A server whose intents are answered when the test says so, as a long run would be.
class IntentHandOverServerTest : public HandOverServerTest {
protected:
    // Stores the reply callback instead of calling it, so the request stays open until the test
    // answers it. Both vectors grow together: requests[i] belongs to held[i].
    HandOverServer::RequestHandler holdingHandler() {
        return [this](HandOverRequest request, std::function<void(HandOverReply)> reply) {
            requests.push_back(request.kind);
            held.push_back(std::move(reply));
        };
    }
    // Takes the bare number, so codes of either intent type can be passed, though the JSON is
    // built as a run-query response.
    static HandOverReply answered(std::int64_t code) {
        HandOverReply reply;
        reply.accepted = true;
        reply.response = IntentJSON::toJSON(RunQueryIntentResponse(code));
        return reply;
    }
    std::vector<HandOverRequest::Kind> requests;
    std::vector<std::function<void(HandOverReply)>> held;
};

TEST_F(IntentHandOverServerTest, AnIntentIsAnsweredWhenItEndsHoweverLongItTakes) {
    HandOverServer server(socket, holdingHandler());
    // The limit for file requests is set far below the 600 ms waited later, so an intent wrongly
    // held to it would be answered too early and fail the test.
    server.setFileHandlerTimeout(200ms);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    RunQueryIntent intent;
    intent.query = "SELECT 1";
    auto future = std::async(std::launch::async, [&] {
        // The 0 ms given here must not cut the wait short either, as the future is expected to be
        // still open after those 600 ms.
        return handOverRequest(socket, HandOverMessage::encodeRunQueryRequest(intent), 0ms);
    });
    ASSERT_TRUE(RunLoop::runUntil([&] { return !held.empty(); }, cobblemere::testing::personWaitBound));
    // Longer than a file request may take.
    RunLoop::runUntil([] { return false; }, 600ms);
    EXPECT_NE(future.wait_for(0s), std::future_status::ready);
    held[0](answered(RunQueryIntentResponseCode::success));
    HandOverResult result = future.get();
    ASSERT_EQ(result.status, HandOverResult::Status::accepted) << result.error;
    ASSERT_TRUE(result.reply.response);
    // The code comes back as the number of RunQueryIntentResponseCode::success, which is 4.
    EXPECT_EQ((*result.reply.response)["code"], 4);
}

TEST_F(IntentHandOverServerTest, ASenderThatLeavesMidRunDoesNotStopTheServer) {
    HandOverServer server(socket, holdingHandler());
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string line = HandOverMessage::encodeRunQueryRequest(RunQueryIntent{});
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the test process.
        ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
        // Waits until the handler holds the request before the descriptor is closed; otherwise the
        // sender might leave before the run has begun.
        ASSERT_TRUE(RunLoop::runUntil([&] { return held.size() == 1; }, cobblemere::testing::personWaitBound));
        ::close(fd);  // the command was killed
    }
    held[0](answered(RunQueryIntentResponseCode::success));  // the run finishes; its reply is dropped
    // A second intent from a new sender shows that writing to the vanished one did not bring the
    // server down.
    auto future = std::async(std::launch::async, [&] {
        return handOverRequest(socket, HandOverMessage::encodeImportCSVRequest(ImportCSVIntent{}), 0ms);
    });
    ASSERT_TRUE(RunLoop::runUntil([&] { return held.size() == 2; }, cobblemere::testing::personWaitBound));
    held[1](answered(ImportCSVIntentResponseCode::success));
    EXPECT_EQ(future.get().status, HandOverResult::Status::accepted);
    EXPECT_EQ(requests,
              (std::vector<HandOverRequest::Kind>{HandOverRequest::Kind::runQuery, HandOverRequest::Kind::importCSV}));
}

TEST_F(IntentHandOverServerTest, APeerOfAnotherUserAndMalformedIntentsAreRefused) {
    HandOverServer server(socket, holdingHandler());
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    // Reports the peer as a user other than the one running the test, which a single process could
    // not otherwise arrange; returning true says that the lookup worked.
    HandOverServer::setPeerUidForTesting([](int, uid_t& uid) {
        uid = ::geteuid() + 1;
        return true;
    });
    std::string reply = sendRaw(socket, HandOverMessage::encodeRunQueryRequest(RunQueryIntent{}), false);
    // The override is static and so outlasts this server. It has to be cleared before the next
    // message, or that one would be refused for its user and not for its content.
    HandOverServer::setPeerUidForTesting({});
    EXPECT_NE(reply.find("not allowed"), std::string::npos) << reply;
    reply = sendRaw(socket, "{\"runQuery\": {\"query\": 7}}\n", false);
    EXPECT_NE(reply.find("\"accepted\":false"), std::string::npos) << reply;
    // Drives the queue for a moment, so that a request passed on by mistake would get to the
    // handler before the check.
    RunLoop::runUntil([] { return false; }, 100ms);
    EXPECT_TRUE(requests.empty()) << "nothing refused reaches the application";
}

}  // namespace
}  // namespace cobblemere
