#include "server/HttpServer.h"

#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "online/ServerProtocol.h"

namespace {

// The body of every refusal: whatever HTTP refuses is answered in the exchange's terms.
constexpr char kRefusedBody[] = "error!";
// How often connections are looked at for their time.
constexpr auto kWatchEvery = std::chrono::milliseconds(100);

QByteArray pathOf(const QByteArray& target) {
    const qsizetype mark = target.indexOf('?');
    return ServerProtocol::percentDecode(mark < 0 ? target : target.first(mark));
}

}  // namespace

struct HttpServer::Connection {
    int fd = -1;
    std::atomic<Clock::rep> deadline{0};
    std::atomic<bool> timedOut{false};
};

// One request, from its request line on.
struct HttpServer::Exchange {
    QByteArray target;  // as sent: path, and query after "?"
    bool headSeen = false;
    bool settled = false;  // answered by the handler, or refused and logged
    bool answering = false;
};

struct HttpServer::Glue {
    static Connection* connectionOf(MHD_Connection* connection) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<Connection*>(info->socket_context) : nullptr;
    }

    static void notifyConnection(void* cls, MHD_Connection* connection, void** context,
                                 MHD_ConnectionNotificationCode code) {
        auto& server = *static_cast<HttpServer*>(cls);
        std::lock_guard lock(server.mutex_);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto c = std::make_unique<Connection>();
            if (const MHD_ConnectionInfo* info =
                    MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
                c->fd = info->connect_fd;
            server.setDeadline(*c, server.limits_.requestMs);
            server.open_.insert(c.get());
            *context = c.release();
        } else {
            // The library closes the socket only after this, so the watcher
            // never shuts down a descriptor that has been reused.
            auto* c = static_cast<Connection*>(*context);
            server.open_.erase(c);
            delete c;
            *context = nullptr;
        }
    }

    static void* requestLine(void* /*cls*/, const char* uri, MHD_Connection* /*connection*/) {
        auto* x = new Exchange;
        x->target = uri;
        return x;
    }

    static void completed(void* cls, MHD_Connection* connection, void** context,
                          MHD_RequestTerminationCode code) {
        auto& server = *static_cast<HttpServer*>(cls);
        std::unique_ptr<Exchange> x(static_cast<Exchange*>(*context));
        *context = nullptr;
        if (!x) return;
        Connection* c = connectionOf(connection);
        if (!x->settled && server.refusal_) {
            // Refused by the library itself, or out of time.
            const MHD_ConnectionInfo* status =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_HTTP_STATUS);
            if (status)
                server.refusal_(pathOf(x->target), int(status->http_status));
            else if (code == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED || (c && c->timedOut))
                server.refusal_(pathOf(x->target), 408);
        }
        if (c) server.setDeadline(*c, server.limits_.requestMs);
        if (x->answering) {
            std::lock_guard lock(server.mutex_);
            --server.answering_;
            server.changed_.notify_all();
        }
    }

    static MHD_Result queue(HttpServer& server, MHD_Connection* connection, Exchange& x, int status,
                            const QByteArray& body) {
        MHD_Response* response = MHD_create_response_from_buffer(
            std::size_t(body.size()), const_cast<char*>(body.constData()), MHD_RESPMEM_MUST_COPY);
        if (!response) return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                server.contentType_.constData());
        if (status == MHD_HTTP_METHOD_NOT_ALLOWED)
            MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
        const MHD_Result queued = MHD_queue_response(connection, unsigned(status), response);
        MHD_destroy_response(response);
        x.settled = true;
        if (queued == MHD_YES) {
            if (Connection* c = connectionOf(connection))
                server.setDeadline(*c, server.limits_.answerMs);
            std::lock_guard lock(server.mutex_);
            ++server.answering_;
            x.answering = true;
        }
        return queued;
    }

    // What the exchange refuses once the head is in, before any body is read;
    // 0 for a request to answer.
    static int refusal(HttpServer& server, MHD_Connection* connection, const Exchange& x,
                       const char* method) {
        if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
            std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
            return MHD_HTTP_METHOD_NOT_ALLOWED;
        if (!x.target.startsWith('/')) return MHD_HTTP_BAD_REQUEST;
        if (const MHD_ConnectionInfo* size =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
            size && qsizetype(size->header_size) > server.limits_.headBytes)
            return qsizetype(std::strlen(method)) + x.target.size() + 10 > server.limits_.headBytes
                       ? MHD_HTTP_URI_TOO_LONG
                       : MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE;
        struct Seen {
            bool unsafe = false;
            int lengths = 0;
            QByteArray length;
            bool ambiguous = false;
        } seen;
        MHD_get_connection_values_n(
            connection, MHD_HEADER_KIND,
            [](void* cls, MHD_ValueKind, const char* key, std::size_t keySize, const char* value,
               std::size_t valueSize) {
                auto& s = *static_cast<Seen*>(cls);
                const QByteArrayView k(key, qsizetype(keySize)), v(value, qsizetype(valueSize));
                // A lone CR ends a line for some servers on the way and not
                // for others: a request that two of them would read apart.
                s.unsafe |= k.contains('\r') || v.contains('\r') || k.contains('\0') ||
                            v.contains('\0') || k.contains(' ') || k.contains('\t');
                if (k.compare(MHD_HTTP_HEADER_CONTENT_LENGTH, Qt::CaseInsensitive) == 0) {
                    s.ambiguous |= ++s.lengths > 1 && s.length != v;
                    s.length = v.toByteArray();
                }
                return MHD_YES;
            },
            &seen);
        if (seen.unsafe || seen.ambiguous) return MHD_HTTP_BAD_REQUEST;
        // A body whose length is not said up front could not be bounded before it is read.
        if (MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                        MHD_HTTP_HEADER_TRANSFER_ENCODING))
            return MHD_HTTP_LENGTH_REQUIRED;
        if (seen.lengths > 0 && seen.length.trimmed().toLongLong() > server.limits_.bodyBytes)
            return MHD_HTTP_CONTENT_TOO_LARGE;
        return 0;
    }

    static MHD_Result access(void* cls, MHD_Connection* connection, const char* /*url*/,
                             const char* method, const char* /*version*/,
                             const char* /*uploadData*/, std::size_t* uploadSize, void** context) {
        auto& server = *static_cast<HttpServer*>(cls);
        auto* x = static_cast<Exchange*>(*context);
        // Requests not yet answered when the server stops are dropped unanswered.
        if (!x || server.stopping_) return MHD_NO;
        if (!x->headSeen) {
            x->headSeen = true;
            if (const int status = refusal(server, connection, *x, method)) {
                if (server.refusal_) server.refusal_(pathOf(x->target), status);
                return queue(server, connection, *x, status, kRefusedBody);
            }
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            *uploadSize = 0;  // no page takes a body
            return MHD_YES;
        }
        const qsizetype mark = x->target.indexOf('?');
        Request request;
        request.method = method;
        request.path = pathOf(x->target);
        if (mark >= 0) request.query = x->target.sliced(mark + 1);
        Response response;
        try {
            response = server.handler_(request);
        } catch (...) {
            response = {MHD_HTTP_INTERNAL_SERVER_ERROR, kRefusedBody};
        }
        return queue(server, connection, *x, response.status, response.body);
    }
};

HttpServer::HttpServer(Handler handler, Refusal refusal, QByteArray contentType, int threads,
                       const Limits& limits)
    : handler_(std::move(handler)),
      refusal_(std::move(refusal)),
      contentType_(std::move(contentType)),
      threads_(std::max(1, threads)),
      limits_(limits) {}

HttpServer::~HttpServer() {
    stop();
    if (listener_ >= 0) ::close(listener_);
}

bool HttpServer::bind(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); r != 0) {
        bindError_ = r == EAI_SYSTEM ? errno : EADDRNOTAVAIL;
        return false;
    }
    bindError_ = EADDRNOTAVAIL;
    for (addrinfo* a = found; a && listener_ < 0; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            bindError_ = errno;
            continue;
        }
        // A restart binds beside the last run's closing connections; SO_REUSEPORT
        // is left out, so a second server on the port fails instead of sharing it.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            listener_ = fd;
        } else {
            bindError_ = errno;
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (listener_ < 0) return false;
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.ss_family == AF_INET6
                      ? reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port
                      : reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    bindError_ = 0;
    return true;
}

bool HttpServer::run() {
    if (listener_ < 0) return false;
    // Room for the head at its limit and the library's own records of it, so
    // that a head over the limit is refused here, in the exchange's terms.
    const auto memory = std::size_t(limits_.headBytes + limits_.headBytes / 4 + 32 * 1024);
    const auto idleSeconds = unsigned((std::max(1, limits_.idleMs) + 999) / 1000);
    // poll(), not epoll: the library's edge-triggered epoll misses the end of
    // a connection that came with its last request, and would keep it open
    // until the idle time. Each thread polls only its share of the connections.
    daemon_ = MHD_start_daemon(
        MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_ITC, 0, nullptr, nullptr, &Glue::access, this,
        MHD_OPTION_LISTEN_SOCKET, listener_, MHD_OPTION_THREAD_POOL_SIZE, unsigned(threads_),
        MHD_OPTION_CONNECTION_LIMIT, unsigned(limits_.maxConnections),
        MHD_OPTION_CONNECTION_TIMEOUT, idleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, memory,
        MHD_OPTION_NOTIFY_CONNECTION, &Glue::notifyConnection, this, MHD_OPTION_URI_LOG_CALLBACK,
        &Glue::requestLine, this, MHD_OPTION_NOTIFY_COMPLETED, &Glue::completed, this,
        MHD_OPTION_END);
    if (!daemon_) return false;
    running_ = true;
    watch();
    // No new connection; answers under way get their time, then the rest is closed.
    MHD_quiesce_daemon(daemon_);
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(limits_.stopMs),
                          [this] { return answering_ == 0; });
    }
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    ::close(listener_);
    listener_ = -1;
    running_ = false;
    return true;
}

void HttpServer::stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

void HttpServer::setDeadline(Connection& c, int ms) {
    c.deadline = (Clock::now() + std::chrono::milliseconds(ms)).time_since_epoch().count();
}

// The library's own timeout is for a connection where nothing moves; a client
// that sends a byte now and then would reset it for ever. Such a connection
// is shut down here once its request, or its answer, is past its time.
void HttpServer::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        changed_.wait_for(lock, kWatchEvery, [this] { return bool(stopping_); });
        const Clock::rep now = Clock::now().time_since_epoch().count();
        for (Connection* c : open_) {
            if (c->fd < 0 || c->timedOut || now < c->deadline) continue;
            c->timedOut = true;
            ::shutdown(c->fd, SHUT_RDWR);
        }
    }
}
