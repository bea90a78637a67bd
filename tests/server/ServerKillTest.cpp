/*
 * Runs the tavrel-server binary as a child and checks that acknowledged submissions survive
 * SIGKILL, that publishing is all-or-nothing, and that slow or non-reading clients are dropped
 * while others are still answered. The kill tests give killWhen a predicate to time the kill, then
 * reopen the data directory with ExchangeStore and count pending or published rows. RunningServer
 * spawns the server on a free loopback port with its stderr in a log file and waits until it
 * answers. HostileClients drives many raw sockets from one thread while the test thread times
 * ordinary requests against the same server.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "online/ServerProtocol.h"
#include "server/ExchangeStore.h"
#include "support/KillDuringRun.h"
#include "support/LibraryTextFile.h"
#include "text/GbkCodec.h"

// tavrel-server killed with SIGKILL: its database opens afterwards, holds
// every submission it answered "ok!" to, and a moderation that publishes many
// entries is in it whole or not at all. Held up by slow clients and stopped
// with SIGTERM, it answers others at once and ends in time.

namespace {

using P = ServerProtocol;

// TAVREL_BIN_DIR names the directory holding the built binary.
QString serverProgram() {
    return qEnvironmentVariable("TAVREL_BIN_DIR") + QStringLiteral("/tavrel-server");
}

// A loopback port nobody listens on at this moment.
quint16 freePort() {
    // Binding to port 0 makes the kernel choose, and getsockname reads the choice back. The socket
    // is closed so the server can bind that port, and 0 means bind or getsockname failed.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A distinct wrong form per index, so stored submissions can be matched to their order of
// acceptance.
QByteArray wrongForm(int i) { return gbk(QStringLiteral("按装")) + QByteArray::number(i); }

TEST(ServerKillTest, EverySubmissionAnsweredOkSurvivesAKill) {
    QTemporaryDir dir;
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    // Shared between the predicate and the submitter thread, hence atomic.
    std::atomic<int> accepted = 0;
    std::atomic<bool> stop = false;
    std::thread submitter;

    // Submissions go in one after another; the kill meets one of them halfway.
    const bool killed = killWhen(
        serverProgram(),
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
         QStringLiteral("--data"), dir.path()},
        [&] {
            // The predicate is polled repeatedly. The submitter is started on the first call only,
            // and joinable() keeps it from starting twice.
            if (!submitter.joinable()) {
                submitter = std::thread([&] {
                    httplib::Client client("127.0.0.1", port);
                    client.set_url_encode(false);
                    // A 200 ms connect timeout keeps retries quick while the server is not yet
                    // listening.
                    client.set_connection_timeout(0, 200000);
                    for (int i = 0; !stop; ++i) {
                        const auto target = P::request(
                            P::kSubmitEntryPage, {{P::kMachineKey, "pc"},
                                                  {P::kGradeKey, gbk(QStringLiteral("基本"))},
                                                  {P::kWrongKey, wrongForm(accepted)},
                                                  {P::kRightKey, gbk(QStringLiteral("安装"))}});
                        const auto res = client.Get(target.toStdString());
                        // A failure before anything was accepted means the server is not up yet. A
                        // failure after that means it was killed, and the thread ends.
                        if (res && res->body == P::kAccepted)
                            ++accepted;
                        else if (accepted > 0)
                            return;  // the server is gone
                    }
                });
            }
            // The kill comes once 200 submissions have been acknowledged.
            return accepted >= 200;
        },
        std::chrono::microseconds(0));
    stop = true;
    submitter.join();
    ASSERT_TRUE(killed);

    ExchangeStore store;
    ASSERT_TRUE(store.open(dir.path(), {})) << store.lastError().toStdString();
    const std::vector<Submission> pending = store.pending();
    // The one whose answer the kill cut off may or may not be stored.
    ASSERT_GE(pending.size(), size_t(accepted));
    ASSERT_LE(pending.size(), size_t(accepted) + 1);
    for (int i = 0; i < accepted; ++i) EXPECT_EQ(pending[size_t(i)].entry.terror, wrongForm(i));
}

TEST(ServerKillTest, APublicationKilledMidwayIsWholeOrAbsent) {
    constexpr int kEntries = 20000;
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("team.tsv"));
    ASSERT_TRUE(writeLibraryText(text, kEntries));
    const QString data = dir.filePath(QStringLiteral("data"));
    const QStringList args = {QStringLiteral("review"), QStringLiteral("publish"), text,
                              QStringLiteral("--data"), data};
    // Returns -1 when published() yields no value, which fails the 0 and kEntries checks.
    auto publishedCount = [&]() -> qint64 {
        ExchangeStore store;
        EXPECT_TRUE(store.open(data, {})) << store.lastError().toStdString();
        const auto published = store.published();
        EXPECT_TRUE(published.has_value());
        return published ? qint64(published->size()) : -1;
    };
    auto freshData = [&] {
        QDir(data).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_EQ(publishedCount(), 0);
    };

    freshData();
    QElapsedTimer timer;
    timer.start();
    // An uninterrupted publish sets the time against which the kill points are scaled.
    ASSERT_EQ(runToEnd(serverProgram(), args), 0);
    const qint64 whole = timer.elapsed();
    ASSERT_EQ(publishedCount(), kEntries);

    int killed = 0;
    // Kills at 20, 50, 80 and 95 percent of that time. After each, the store must hold either
    // nothing or all 20000 entries.
    for (const int percent : {20, 50, 80, 95}) {
        freshData();
        QElapsedTimer since;
        since.start();
        killed += killWhen(
            serverProgram(), args, [&] { return since.elapsed() >= whole * percent / 100; },
            std::chrono::microseconds(0));
        const qint64 count = publishedCount();
        EXPECT_TRUE(count == 0 || count == kEntries)
            << count << " entries published after a kill at " << percent << "%";
    }
    // killed counts runs where killWhen returned true. At least two kills must have come before
    // the publish finished on its own.
    EXPECT_GE(killed, 2);
}

// tavrel-server on a free loopback port, its log in a file, ended with SIGTERM.
class RunningServer {
  public:
    explicit RunningServer(const QString& data)
        : port_(freePort()), log_(QDir(data).filePath(QStringLiteral("server.log"))) {
        // A spawn failure leaves pid_ at 0, which skips the wait and reports the failure.
        pid_ = startLogged({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port_),
                            QStringLiteral("--data"), data});
        // Ready once it answers.
        QElapsedTimer waited;
        waited.start();
        // Polls /index.asp every 20 ms for up to 5 s and returns on the first answer.
        while (pid_ > 0 && waited.elapsed() < 5000) {
            httplib::Client client("127.0.0.1", port_);
            if (client.Get("/index.asp")) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "tavrel-server did not start";
    }
    ~RunningServer() {
        // terminate() clears pid_ once it has reaped the child, so only a server still running is
        // killed here.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    quint16 port() const { return port_; }
    // Its exit status after SIGTERM, or -1 when it had not ended within `ms`.
    int terminate(int ms) {
        ::kill(pid_, SIGTERM);
        QElapsedTimer waited;
        waited.start();
        int status = 0;
        while (waited.elapsed() < ms) {
            // WNOHANG lets the loop check every 10 ms without blocking. A death by signal returns
            // -2.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // pid_ stays set on timeout so the destructor kills the child.
        return -1;
    }

  private:
    pid_t startLogged(const QStringList& arguments) {
        // The QByteArrays in args own the strings that argv points into and outlive posix_spawn.
        std::vector<QByteArray> args{QFile::encodeName(serverProgram())};
        for (const QString& a : arguments) args.push_back(QFile::encodeName(a));
        std::vector<char*> argv;
        for (QByteArray& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const QByteArray log = QFile::encodeName(log_);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // Stdout is discarded and stderr goes to server.log, created owner-only.
        posix_spawn_file_actions_addopen(&actions, 2, log.constData(), O_WRONLY | O_CREAT, 0600);
        pid_t pid = 0;
        // Any spawn error leaves pid 0, which the constructor treats as not started.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    quint16 port_;
    QString log_;
    pid_t pid_ = 0;
};

// Clients that each open a connection, send `opening`, then `repeat` every
// `every`, one packet each time; each one the server drops is opened again.
// One that never reads takes answers through a small window and leaves them
// unread. Runs on a thread of its own.
class HostileClients {
  public:
    // count connections each send opening once, then repeat every `every`. With neverRead set,
    // answers are never read.
    struct Behaviour {
        int count;
        QByteArray opening;
        QByteArray repeat;
        std::chrono::milliseconds every;
        bool neverRead = false;
    };
    // The thread starts at construction, and sockets_ holds one slot per connection.
    HostileClients(quint16 port, const Behaviour& how)
        : port_(port), how_(how), sockets_(std::size_t(how.count)) {
        thread_ = std::thread([this] { run(); });
    }
    ~HostileClients() { stop(); }
    // Joining only when joinable lets stop() run both explicitly and from the destructor.
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // How many connections the server has dropped, and the longest time it let one stay.
    int dropped() const { return dropped_; }
    qint64 longestMs() const { return longestMs_; }

  private:
    // opened measures how long the server has let this connection live, and sent times the repeat
    // interval.
    struct Socket {
        int fd = -1;
        QElapsedTimer opened;
        QElapsedTimer sent;
    };
    void send(const Socket& s, const QByteArray& bytes) {
        ::send(s.fd, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    void open(Socket& s) {
        s.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1, window = 4096;
        ::setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The 4096-byte receive buffer is set before connect so the advertised window stays small
        // and the server's large answers back up.
        if (how_.neverRead) ::setsockopt(s.fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port_);
        ::connect(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        send(s, how_.opening);
        s.opened.start();
        s.sent.start();
    }
    void run() {
        for (Socket& s : sockets_) open(s);
        // Non-reading clients watch only POLLRDHUP, so unread answers raise no events. The others
        // also watch POLLIN to detect end of stream.
        const short watch = how_.neverRead ? POLLRDHUP : POLLIN | POLLRDHUP;
        while (!stop_) {
            std::vector<pollfd> fds;
            for (const Socket& s : sockets_) fds.push_back({s.fd, watch, 0});
            ::poll(fds.data(), fds.size(), 50);
            for (std::size_t i = 0; i < sockets_.size(); ++i) {
                Socket& s = sockets_[i];
                // Updated for every socket each round, so a connection the server never drops
                // still raises the maximum.
                longestMs_ = std::max(longestMs_.load(), s.opened.elapsed());
                const short events = fds[i].revents;
                char buffer[512];
                // A hangup, an error, or a recv of zero or less counts as dropped. Data that is
                // received is discarded.
                bool gone = events & (POLLRDHUP | POLLHUP | POLLERR);
                if (!gone && (events & POLLIN))
                    gone = ::recv(s.fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0;
                if (gone) {
                    ::close(s.fd);
                    ++dropped_;
                    // Reopening at once keeps the number of connections constant for the whole
                    // run.
                    open(s);
                } else if (s.sent.elapsed() >= how_.every.count()) {
                    send(s, how_.repeat);
                    s.sent.start();
                }
            }
        }
        for (Socket& s : sockets_) ::close(s.fd);
    }

    quint16 port_;
    Behaviour how_;
    std::vector<Socket> sockets_;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
    std::atomic<int> dropped_ = 0;
    std::atomic<qint64> longestMs_ = 0;
};

// Clients that send slowly, or never read, hold neither a worker nor a
// connection for long: the slow ones are dropped once their request has taken
// ten seconds, and everyone else is answered at once all the while.
TEST(ServerUnderAttack, HostileClientsAreDroppedAndOthersAnsweredWithinASecond) {
    // A connection is a descriptor on each side.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // A download a megabyte long, asked for again and again and never read.
    const QByteArray download =
        "GET /gxjdch.asp?usid=1&gxrq=2010-10-01 HTTP/1.1\r\nHost: a\r\n\r\n";
    // published > 0 publishes that many entries before the server starts, so the downloads have
    // content.
    const struct {
        const char* name;
        HostileClients::Behaviour how;
        int runMs;
        bool dropped;  // each one within the request's time
        int published = 0;
    } rows[] = {
        {"a header line every 2 s",
         {200, "GET /index.asp HTTP/1.1\r\n", "X-Slow: 1\r\n", std::chrono::milliseconds(2000)},
         12000,
         true},
        {"a blank line every 4 s",
         {2000, "\r\n", "\r\n", std::chrono::milliseconds(4000)},
         12000,
         true},
        {"a byte of the body at a time",
         {150, "GET /index.asp HTTP/1.1\r\nContent-Length: 4096\r\n\r\n", "b",
          std::chrono::milliseconds(50)},
         12000,
         true},
        {"pipelined downloads, never read",
         {100, download.repeated(8), download, std::chrono::milliseconds(1000), true},
         6000,
         false,
         20000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        if (row.published > 0) {
            const QString text = dir.filePath(QStringLiteral("team.tsv"));
            ASSERT_TRUE(writeLibraryText(text, row.published));
            ASSERT_EQ(
                runToEnd(serverProgram(), {QStringLiteral("review"), QStringLiteral("publish"),
                                           text, QStringLiteral("--data"), dir.path()}),
                0);
        }
        RunningServer server(dir.path());
        HostileClients hostile(server.port(), row.how);

        QElapsedTimer running;
        running.start();
        qint64 slowest = 0;
        int asked = 0, answered = 0;
        // One ordinary request about every 200 ms. The 5 s read timeout turns a stalled answer
        // into a failed one instead of a hang.
        while (running.elapsed() < row.runMs) {
            httplib::Client client("127.0.0.1", server.port());
            client.set_read_timeout(5, 0);
            QElapsedTimer waited;
            waited.start();
            const auto res = client.Get("/index.asp");
            slowest = std::max(slowest, waited.elapsed());
            ++asked;
            answered += res && res->status == 200;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        hostile.stop();
        // Every ordinary request was answered, and each within a second.
        EXPECT_LT(slowest, 1000);
        EXPECT_EQ(answered, asked);
        if (row.dropped) {
            // At least as many drops as connections. No connection lived past 11.5 s, which is the
            // ten-second limit plus slack for polling.
            EXPECT_GE(hostile.dropped(), row.how.count);
            EXPECT_LT(hostile.longestMs(), 11500);
        }
        // SIGTERM ends the server with status 0 within 5 s, even with these clients still
        // attached.
        EXPECT_EQ(server.terminate(5000), 0);
    }
}

// SIGTERM ends the server soon whatever its clients are doing, and every
// submission it answered "ok!" to is in its database.
TEST(ServerUnderAttack, SigtermStopsItWithinFiveSecondsKeepingWhatItAcknowledged) {
    QTemporaryDir dir;
    RunningServer server(dir.path());
    // A single client reuses one connection for all 20 submissions.
    httplib::Client client("127.0.0.1", server.port());
    client.set_url_encode(false);
    constexpr int kSubmitted = 20;
    for (int i = 0; i < kSubmitted; ++i) {
        const auto res = client.Get(
            P::request(P::kSubmitEntryPage,
                       {{P::kMachineKey, "pc"}, {P::kWrongKey, wrongForm(i)}, {P::kRightKey, "r"}})
                .toStdString());
        // Each must be acknowledged, since every acknowledged submission is later required in the
        // store.
        ASSERT_TRUE(res && res->body == P::kAccepted);
    }
    // Slow requests still arriving, and connections open and waiting.
    HostileClients slow(server.port(), {5, "GET /index.asp HTTP/1.1\r\n", "X-Slow: 1\r\n",
                                        std::chrono::milliseconds(100)});
    httplib::Client idle("127.0.0.1", server.port());
    ASSERT_TRUE(idle.Get("/index.asp"));
    // Gives the slow and idle connections time to be in place before SIGTERM.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    QElapsedTimer stopping;
    stopping.start();
    EXPECT_EQ(server.terminate(5000), 0);
    EXPECT_LT(stopping.elapsed(), 5000);
    // Stopped only after the server has gone, so slow requests are arriving during shutdown.
    slow.stop();

    ExchangeStore store;
    ASSERT_TRUE(store.open(dir.path(), {})) << store.lastError().toStdString();
    const std::vector<Submission> pending = store.pending();
    // All 20 acknowledged submissions are stored, in the order they were sent.
    ASSERT_EQ(pending.size(), std::size_t(kSubmitted));
    for (int i = 0; i < kSubmitted; ++i) EXPECT_EQ(pending[size_t(i)].entry.terror, wrongForm(i));
}

}  // namespace
