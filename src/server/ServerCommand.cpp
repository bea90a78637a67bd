/*
 * Parses the server's command line and then either serves the exchange over HTTP or runs one
 * moderation command against the same store. runServerCommand gathers the options, reads the
 * database key from the first line of the key file and opens the ExchangeStore in the data
 * directory. It then passes the store to serve() when no "review" words were given, or to review()
 * otherwise. serve() blocks SIGINT and SIGTERM before the server's threads start, and a thread of
 * its own waits for them and stops the server. Every failure goes through one fail callback that
 * prefixes the program name and returns status 2.
 */
#include "server/ServerCommand.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>

#include <QDateTime>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "documents/DocumentFile.h"
#include "library/LibraryText.h"
#include "online/ServerClient.h"
#include "platform/CurlHttp.h"
#include "platform/ToolMain.h"
#include "server/ExchangePages.h"
#include "server/ExchangeServer.h"
#include "server/ExchangeStore.h"
#include "text/GbkCodec.h"
#include "text/SystemError.h"
#include "text/TerminalText.h"

namespace {

using P = ServerProtocol;

// Passed to answerCommonOption, and written to err whenever the review words do not form a
// command.
constexpr char kUsage[] =
    "用法：tavrel-server [--listen ADDR:PORT] [--data DIR] [--key-file FILE] [--workers N]\n"
    "      tavrel-server review list|approve ID...|reject ID...|publish FILE.tsv\n"
    "                    [--data DIR] [--key-file FILE]\n"
    "默认监听 127.0.0.1:8642，数据目录为当前目录（exchange.db）。--key-file 的首行为数据库密钥。\n"
    "review list 列出待审核的词汇；approve 发布、reject 拒绝所列编号的词汇；\n"
    "publish 发布 tavrel-library export 导出的文本中的词汇。\n";

struct Options {
    QString host = QStringLiteral("127.0.0.1");
    int port = 8642;
    QString data = QStringLiteral(".");
    QString keyFile;
    int workers = ExchangeServer::kDefaultWorkers;
    QStringList review;  // the words after "review"
};

// The clock handed to ExchangePages, and the time stamped on publish, approve and reject.
QDateTime now() { return QDateTime::currentDateTime(); }

// Splits at the last colon so that an IPv6 address keeps its own colons. For "[::1]:8642" the
// colon found is at index 5, the port is 8642 and the host "[::1]" loses its brackets. A missing
// colon, or one at index 0 as in ":8642", leaves ok false and the text is refused. Port 0 passes.
bool parseListen(const QString& text, Options& o) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int port = colon > 0 ? text.mid(colon + 1).toInt(&ok) : -1;
    if (!ok || port < 0 || port > 65535) return false;
    o.host = text.left(colon);
    // "[::1]:8642": the brackets only set the address apart from the port.
    if (o.host.startsWith(QLatin1Char('[')) && o.host.endsWith(QLatin1Char(']')))
        o.host = o.host.mid(1, o.host.size() - 2);
    o.port = port;
    // "[]:80" leaves an empty host and is refused. o.host has already been changed, but the caller
    // fails on false anyway.
    return !o.host.isEmpty();
}

// Submitted texts are anything at all: a moderator sees every byte for what it is.
QByteArray shownField(const QByteArray& gbkField) { return terminalText(fromGbk(gbkField)); }

// Without a key file the result is an empty QByteArray, not nullopt, so the caller still goes on
// to open the store.
std::optional<QByteArray> readKey(const QString& keyFile, QIODevice& err, QString* why) {
    if (keyFile.isEmpty()) return QByteArray();
    // Readable by group or others only earns a warning, printed with four octal digits such as
    // 0644. A failing stat skips the warning, and the read below reports the problem.
    struct stat info {};
    if (::stat(QFile::encodeName(keyFile).constData(), &info) == 0 &&
        (info.st_mode & (S_IRGRP | S_IROTH)) != 0)
        err.write(QStringLiteral("tavrel-server：警告：密钥文件 %1 可被其他用户读取（权限 %2），"
                                 "请执行 chmod 600 %1\n")
                      .arg(keyFile)
                      .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'))
                      .toUtf8());
    const std::optional<QByteArray> bytes = DocumentFile::read(keyFile, why);
    if (!bytes) return std::nullopt;
    // indexOf gives -1 when there is no line break, and left(-1) keeps the whole file, so a
    // one-line key without a newline works. trimmed() also drops a trailing "\r".
    const QByteArray key = bytes->left(bytes->indexOf('\n')).trimmed();
    if (key.isEmpty()) {
        *why = QStringLiteral("密钥文件的首行为空");
        return std::nullopt;
    }
    return key;
}

// One tab-separated line per submission, in the column order of the header that review list
// writes. Every submitted field is decoded from GBK and made printable by terminalText.
QByteArray submissionLine(const Submission& s) {
    const WordEntry& e = s.entry;
    return QByteArray::number(s.id) + '\t' + s.received.toString(Qt::ISODate).toLatin1() + '\t' +
           shownField(s.usid) + '\t' + shownField(s.usnm) + '\t' + shownField(s.usemail) + '\t' +
           shownField(e.tgrade) + '\t' + shownField(e.tclass) + '\t' + shownField(e.terror) + '\t' +
           shownField(e.tright) + '\t' + shownField(e.tbut) + '\n';
}

// The whole download, as a program that has never downloaded gets it, against
// what the programs can take: a set that grows past it fails every start of theirs.
void warnOfLargeDownload(ExchangeStore& store, QIODevice& err) {
    ExchangePages pages(store, now);
    // The request a client with nothing downloaded would send, split at '?' into path and query,
    // so the look-up is answered in-process.
    const QByteArray request = ServerClient::updatesRequest("0", QDateTime());
    const qsizetype query = request.indexOf('?');
    const qint64 bytes = pages.look(request.left(query), request.mid(query + 1)).body.size();
    const qint64 mb = 1024 * 1024;
    auto warn = [&](const QString& who, qint64 limit) {
        err.write(QStringLiteral("警告：已发布的词汇下载一次共 %1 MB，超过%2能接收的 %3 MB，"
                                 "它们将无法更新词库\n")
                      .arg(double(bytes) / double(mb), 0, 'f', 1)
                      .arg(who)
                      .arg(limit / mb)
                      .toUtf8());
    };
    // At most one warning is written. The current program's limit is checked first, and the
    // earlier programs' limit only when the first is not passed. Limits are printed in whole MB by
    // integer division.
    if (bytes > HttpLimits{}.maxBodyBytes)
        warn(QStringLiteral("本版程序"), HttpLimits{}.maxBodyBytes);
    else if (bytes > P::kEarlierAnswerBytes)
        warn(QStringLiteral("旧版程序"), P::kEarlierAnswerBytes);
}

// words are those after "review" and are never empty here: the caller refuses "review" alone.
// "list" needs exactly one word, "publish" two, and "approve" or "reject" at least two. Anything
// else prints the usage and returns 2.
int review(const QStringList& words, ExchangeStore& store, QIODevice& out, QIODevice& err,
           const std::function<int(const QString&)>& fail) {
    const QString& command = words.front();
    if (command == QLatin1String("list") && words.size() == 1) {
        const std::vector<Submission> pending = store.pending();
        // pending() reports failure only through lastError, so a non-empty error means the list
        // cannot be trusted.
        if (!store.lastError().isEmpty()) return fail(store.lastError());
        out.write("id\treceived\tusid\tusnm\tusemail\ttgrade\ttclass\tterror\ttright\ttbut\n");
        for (const Submission& s : pending) out.write(submissionLine(s));
        return 0;
    }
    if (command == QLatin1String("publish") && words.size() == 2) {
        QString why;
        const std::optional<QByteArray> bytes = DocumentFile::read(words[1], &why);
        std::optional<std::vector<WordEntry>> entries =
            bytes ? LibraryText::read(*bytes, &why) : std::nullopt;
        if (!entries || !store.publish(*entries, now(), &why))
            return fail(words[1] + QStringLiteral("：") + why + QStringLiteral("；未发布任何词汇"));
        err.write(QStringLiteral("已发布 %1 组词汇\n").arg(entries->size()).toUtf8());
        warnOfLargeDownload(store, err);
        return 0;
    }
    const bool approving = command == QLatin1String("approve");
    if ((!approving && command != QLatin1String("reject")) || words.size() < 2) {
        err.write(kUsage);
        return 2;
    }
    std::vector<qint64> ids;
    // Every word is checked before the store is touched. In "approve 3 x" the "x" fails, and
    // nothing is approved.
    for (const QString& word : words.mid(1)) {
        bool ok = false;
        ids.push_back(word.toLongLong(&ok));
        if (!ok || ids.back() <= 0) return fail(QStringLiteral("不是编号：") + word);
    }
    QString why;
    // The count reported afterwards is the number of ids given, not one the store returns.
    const bool done = approving ? store.approve(ids, now(), &why) : store.reject(ids, now(), &why);
    if (!done) return fail(why + QStringLiteral("；未作任何改动"));
    err.write(
        (approving ? QStringLiteral("已发布 %1 组词汇\n") : QStringLiteral("已拒绝 %1 组词汇\n"))
            .arg(ids.size())
            .toUtf8());
    // Only approving adds published words, so only approving can grow the download.
    if (approving) warnOfLargeDownload(store, err);
    return 0;
}

// Until SIGINT or SIGTERM: the signals are taken by a thread of our own, so
// the server stops between requests and the database is closed cleanly.
int serve(const Options& o, ExchangeStore& store, QIODevice& err,
          const std::function<int(const QString&)>& fail) {
    ExchangePages pages(store, now);
    // Log lines come from the server's threads; the mutex keeps lines from interleaving on err.
    std::mutex logMutex;
    ExchangeServer server(
        pages,
        [&](const QByteArray& line) {
            std::lock_guard lock(logMutex);
            err.write(line);
        },
        o.workers);
    // EADDRINUSE gets a message of its own; any other errno is shown as system error text.
    if (!server.bind(o.host.toStdString(), o.port)) {
        if (server.bindError() == EADDRINUSE)
            return fail(QStringLiteral("端口已被占用：%1:%2").arg(o.host).arg(o.port));
        return fail(QStringLiteral("无法监听 %1:%2（%3）")
                        .arg(o.host)
                        .arg(o.port)
                        .arg(systemErrorText(server.bindError())));
    }
    // Every open connection is a descriptor; the usual soft limit of 1,024
    // would refuse clients long before the server is busy.
    if (rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        // Raises the soft limit to the hard limit, at most 65536. A failing setrlimit is ignored,
        // and the server runs with the old limit.
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // Prints server.port(), the port as bound rather than as requested.
    err.write(QStringLiteral("tavrel-server：监听 http://%1:%2，数据目录 %3\n")
                  .arg(o.host)
                  .arg(server.port())
                  .arg(o.data)
                  .toUtf8());

    sigset_t stopSignals, previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Before the workers start, so that they inherit the mask.
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
    // The waiter sleeps in sigwait until SIGINT or SIGTERM arrives; which signal it was is not
    // used.
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    const bool served = server.run();
    // When run() returns on its own, the waiter is still in sigwait. Sending it the blocked
    // SIGTERM wakes it, and it calls stop() once more, which stop() allows from any thread.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    // Restores the caller's mask so that signals behave after serving as they did before.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return served ? 0 : fail(QStringLiteral("服务中断"));
}

}  // namespace

int runServerCommand(const QStringList& arguments, QIODevice& out, QIODevice& err) {
    auto fail = [&](const QString& why) {
        err.write((QStringLiteral("tavrel-server：") + why).toUtf8() + '\n');
        return 2;
    };
    Options o;
    // Options may come before or after the review words.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (const std::optional<int> status = answerCommonOption(a, "tavrel-server", kUsage, out))
            return *status;
        const bool takesValue = a == QLatin1String("--listen") || a == QLatin1String("--data") ||
                                a == QLatin1String("--key-file") || a == QLatin1String("--workers");
        if (takesValue) {
            if (i + 1 == arguments.size()) return fail(a + QStringLiteral(" 缺少参数"));
            const QString& value = arguments[++i];
            // ok starts true because --data and --key-file cannot fail. The workers check below
            // runs after every option and passes while workers keeps its default.
            bool ok = true;
            if (a == QLatin1String("--listen"))
                ok = parseListen(value, o);
            else if (a == QLatin1String("--data"))
                o.data = value;
            else if (a == QLatin1String("--key-file"))
                o.keyFile = value;
            else
                o.workers = value.toInt(&ok);
            // Each worker is a thread; beyond the bound they only cost memory.
            if (!ok || o.workers < 1 || o.workers > ExchangeServer::kMaxWorkers)
                return fail(
                    QStringLiteral("无效的参数：") + a + ' ' + value +
                    (a == QLatin1String("--workers")
                         ? QStringLiteral("（应为 1 到 %1）").arg(ExchangeServer::kMaxWorkers)
                         : QString()));
        } else if (a.startsWith(QLatin1Char('-'))) {
            // Any word starting with '-', a negative id like "-1" included, counts as an option.
            return fail(QStringLiteral("未知的选项：") + a);
        } else if (o.review.isEmpty() && a != QLatin1String("review")) {
            return fail(QStringLiteral("多余的参数：") + a);
        } else {
            o.review.append(a);
        }
    }
    if (o.review.size() == 1) {
        err.write(kUsage);
        return 2;
    }

    QString why;
    // The key is read first, because opening the store needs it.
    const std::optional<QByteArray> key = readKey(o.keyFile, err, &why);
    if (!key) return fail(o.keyFile + QStringLiteral("：") + why);
    ExchangeStore store;
    if (!store.open(o.data, *key))
        return fail(QStringLiteral("数据库无法打开：") + store.lastError());
    if (o.review.isEmpty()) return serve(o, store, err, fail);
    return review(o.review.mid(1), store, out, err, fail);
}
