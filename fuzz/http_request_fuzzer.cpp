// The exchange server's HTTP layer: any bytes a client sends on a connection
// are answered with whole HTTP responses or the connection is closed, soon,
// and the server goes on answering.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <thread>

#include "FuzzCheck.h"
#include "server/ExchangePages.h"
#include "server/ExchangeServer.h"
#include "server/ExchangeStore.h"

namespace {

// Well inside the server's own times: a connection the server keeps past it is a hang.
constexpr int kAnswerMs = 4000;

struct Running {
    QTemporaryDir dir{QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                          ? QStringLiteral("/dev/shm/tavrel-fuzz-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/tavrel-fuzz-XXXXXX")};
    ExchangeStore store;
    ExchangePages pages{store, [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); }};
    ExchangeServer server{pages, nullptr, 2};
    std::thread thread;

    Running() {
        FUZZ_CHECK(dir.isValid() && store.open(dir.path(), {}));
        FUZZ_CHECK(server.bind("127.0.0.1", 0));
        thread = std::thread([this] { server.run(); });
        while (!server.isRunning()) std::this_thread::yield();
    }
    ~Running() {
        server.stop();
        thread.join();
    }
};

// The bytes sent on a connection of their own, the sending side then closed,
// and everything that came back until the server closed.
QByteArray exchange(int port, const uint8_t* data, size_t size) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    FUZZ_CHECK(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    const QDeadlineTimer deadline(kAnswerMs);
    QByteArray got;
    bool closed = false;
    size_t sent = 0;
    if (size == 0) ::shutdown(fd, SHUT_WR);
    char buffer[16 * 1024];
    while (!closed && !deadline.hasExpired()) {
        pollfd p{fd, short(POLLIN | (sent < size ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0) break;
        if (p.revents & POLLOUT) {
            const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) sent += size_t(n);
            if (n < 0 || sent == size) {
                sent = size;
                ::shutdown(fd, SHUT_WR);
            }
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0)
                got.append(buffer, n);
            else
                closed = true;
        }
    }
    ::close(fd);
    FUZZ_CHECK(closed);
    return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Running running;
    const QByteArray answer = exchange(running.server.port(), data, size);
    // Nothing, or responses: never bytes that are not HTTP.
    FUZZ_CHECK(answer.isEmpty() || answer.startsWith("HTTP/1.1 ") ||
               answer.startsWith("HTTP/1.0 "));
    // And the next client is answered.
    static const char kProbe[] = "GET /index.asp HTTP/1.1\r\nHost: a\r\n\r\n";
    const QByteArray probe = exchange(running.server.port(),
                                      reinterpret_cast<const uint8_t*>(kProbe), sizeof kProbe - 1);
    FUZZ_CHECK(probe.startsWith("HTTP/1.1 200 "));
    return 0;
}
