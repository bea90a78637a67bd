#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>

struct MHD_Daemon;

// HTTP/1.1 as the exchange needs it and no more: GET and HEAD, answers of
// known length, connections kept open between requests.
//
// libmicrohttpd reads and writes every connection as its bytes come, so a
// client that sends or reads slowly holds no thread; each of its threads
// answers, one at a time, the requests that have arrived whole on its share of
// the connections. Every request must arrive within a time and a size, every
// answer leave within a time, and stop() ends everything within a bounded time
// whatever the clients do.
class HttpServer {
  public:
    struct Request {
        QByteArray method;  // "GET" or "HEAD"
        QByteArray path;    // percent-decoded
        QByteArray query;   // the text after "?", as sent
    };
    struct Response {
        int status = 200;
        QByteArray body;
    };
    // Runs on one of the server's threads; HEAD gets the same call, only the
    // body is not sent.
    using Handler = std::function<Response(const Request&)>;
    // A request refused before it reached the handler: the path as far as it
    // was read, and the status it was answered with.
    using Refusal = std::function<void(const QByteArray& path, int status)>;

    struct Limits {
        qsizetype headBytes = 64 * 1024;  // request line and header lines
        qsizetype bodyBytes = 4 * 1024;   // read and dropped: no page takes a body
        // From the moment a connection is ready for a request, the time spent
        // waiting for it included, to the request's last byte.
        int requestMs = 10000;
        int idleMs = 5000;     // a connection that neither sends nor takes a byte
        int answerMs = 60000;  // to write one answer: the program's whole download
        int stopMs = 1000;     // for answers under way once stop() is called
        int maxConnections = 2048;
    };

    HttpServer(Handler handler, Refusal refusal, QByteArray contentType, int threads,
               const Limits& limits);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Port 0 takes a free port. On failure bindError() is the errno, EADDRINUSE
    // when another program listens there.
    bool bind(const std::string& host, int port);
    int port() const { return port_; }
    int bindError() const { return bindError_; }
    // Serves until stop(); false when nothing was bound or the server could not start.
    bool run();
    // From any thread, before or during run().
    void stop();
    bool isRunning() const { return running_; }

  private:
    using Clock = std::chrono::steady_clock;
    struct Connection;
    struct Exchange;
    struct Glue;  // the library's callbacks

    // Closes the connections that are past their time, until the server stops.
    void watch();
    void setDeadline(Connection& c, int ms);

    Handler handler_;
    Refusal refusal_;
    QByteArray contentType_;
    int threads_;
    Limits limits_;

    int listener_ = -1;
    int port_ = -1;
    int bindError_ = 0;
    MHD_Daemon* daemon_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> running_{false};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::unordered_set<Connection*> open_;
    int answering_ = 0;  // answers queued and not yet written
};
