/*
 * Drives the exchange server through ExchangeFixture, where submissions posted to /tjjdch.asp land
 * in store_'s pending queue, the review command lists, approves, rejects or publishes them, and
 * /gxjdch.asp downloads what was decided. The helpers build GBK entries and queries so each test
 * can compare exact bytes on both ends. The command runs check exit status 0 for success and 2 for
 * refused or malformed input, and that a refusal leaves the store and the download untouched. The
 * last tests start the tavrel-server binary from TAVREL_BIN_DIR to check its stderr, its shutdown
 * on SIGTERM and its refusal of a port already held by an in-process ExchangeServer.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUtf8StringView>

#include "library/LibraryText.h"
#include "library/WordDatabase.h"
#include "online/ServerClient.h"
#include "online/UpdateMerger.h"
#include "server/ExchangeFixture.h"
#include "support/FakePlatform.h"
#include "text/GbkCodec.h"

using P = ServerProtocol;

namespace {

// Grade and class are fixed so that tests vary only the wrong, right and exception fields. The
// exception field may hold several forms joined by ';', and each of them becomes its own
// downloaded record.
WordEntry entry(const QByteArray& wrong, const QByteArray& right, const QByteArray& exceptions) {
    WordEntry e;
    e.tgrade = gbk("基本");
    e.tclass = gbk("通用");
    e.terror = wrong;
    e.tright = right;
    e.tbut = exceptions;
    return e;
}

// Submission query under user id 5, the same id the downloads below ask with. No usnm is sent, so
// the listing's name column comes only from a separate registration.
P::Query submission(const QByteArray& wrong, const QByteArray& right, const QByteArray& but) {
    return {{"usid", "5"},      {"jb", gbk("基本")},  {"lb", gbk("通用")},
            {"errword", wrong}, {"rightword", right}, {"butword", but}};
}

// Turns store ids into the decimal strings that review approve and reject take as arguments.
QStringList ids(const std::vector<Submission>& subs) {
    QStringList list;
    for (const Submission& s : subs) list << QString::number(s.id);
    return list;
}

}  // namespace

using Moderation = ExchangeFixture;

TEST_F(Moderation, ListApproveRejectAndTheDownloadFollows) {
    // Registers user 5's e-mail. The expected listing row shows this address with an empty name
    // column, because the submissions carry no name.
    ASSERT_EQ(body("/tjyhxx.asp", {{"usnm", gbk("张三")}, {"usid", "5"}, {"usemail", "z@a.cn"}}),
              "ok!");
    // Each exception field contains a raw tab, which the listing must escape so that a row still
    // splits into exactly ten columns.
    for (const auto& [wrong, right] : {std::pair{"a", "b"}, {"c", "d"}, {"e", "f"}})
        ASSERT_EQ(body("/tjjdch.asp", submission(wrong, right, QByteArray(wrong) + "x\ty")), "ok!");
    const std::vector<Submission> pending = store_.pending();
    ASSERT_EQ(pending.size(), 3u);

    const CommandRun list = command({"review", "list"});
    EXPECT_EQ(list.status, 0) << list.err.toStdString();
    const QByteArrayList lines = list.out.split('\n');
    ASSERT_EQ(lines.size(), 5);  // header, three rows, the closing line break
    EXPECT_TRUE(lines[0].startsWith("id\t"));
    // Columns are id, submission time (the fixture's clock_), user id, name, e-mail, grade, class,
    // wrong, right and exceptions. Grade and class arrive as GBK and print as UTF-8, and the raw
    // tab shows as backslash-t.
    EXPECT_EQ(lines[1], QByteArray::number(pending[0].id) + '\t' +
                            clock_.toString(Qt::ISODate).toLatin1() +
                            "\t5\t\tz@a.cn\t基本\t通用\ta\tb\tax\\ty");

    // An unknown number spoils the whole decision.
    const CommandRun bad = command({"review", "approve", QString::number(pending[0].id), "999"});
    // Status 2 together with an unchanged pending count and a "none" download shows that one bad
    // id refuses the whole batch, including the valid id in front of it.
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.contains("999"));
    EXPECT_EQ(store_.pending().size(), 3u);
    // "none" is the download's answer when nothing has been published since the given date.
    EXPECT_EQ(body("/gxjdch.asp", {{"usid", "5"}, {"gxrq", "2010-10-01"}}), "none");

    const CommandRun approve = command(
        {"review", "approve", QString::number(pending[0].id), QString::number(pending[2].id)});
    EXPECT_EQ(approve.status, 0) << approve.err.toStdString();
    const CommandRun reject = command({"review", "reject", QString::number(pending[1].id)});
    EXPECT_EQ(reject.status, 0) << reject.err.toStdString();
    EXPECT_TRUE(store_.pending().empty());
    // Decided is decided.
    EXPECT_EQ(command({"review", "reject", QString::number(pending[0].id)}).status, 2);

    // Only the approved a/b and e/f come back, in that order. Fields 0 to 4 are grade, class,
    // wrong, right and exceptions with the real tab restored, and field 5 is the approval time.
    const P::UpdateAnswer answer =
        P::classifyUpdateAnswer(body("/gxjdch.asp", {{"usid", "5"}, {"gxrq", "2010-10-01"}}));
    ASSERT_EQ(answer.kind, P::UpdateKind::Records);
    ASSERT_EQ(answer.records.size(), 2);
    EXPECT_EQ(answer.records[0].mid(0, 5),
              QByteArrayList({gbk("基本"), gbk("通用"), "a", "b", "ax\ty"}));
    EXPECT_EQ(P::parseDateText(answer.records[0][5]).date(), QDate::currentDate());
    // Record 1 is e/f, so the rejected c/d is absent from the download.
    EXPECT_EQ(answer.records[1][2], "e");

    // The approved entry sent back by a program queues nothing.
    ASSERT_EQ(body("/tjjdch.asp", submission("a", "b", "ax\ty")), "ok!");
    EXPECT_TRUE(store_.pending().empty());

    // Each of these exits 2: review with missing or extra arguments, an unknown word, --listen
    // with no host, an empty host or a port above 65535, and --workers of 0 or above 1024.
    for (const QStringList& usage :
         {QStringList{"review"}, QStringList{"review", "approve"},
          QStringList{"review", "approve", "x"}, QStringList{"review", "list", "more"},
          QStringList{"other"}, QStringList{"--listen", "8642"}, QStringList{"--listen", ":8642"},
          QStringList{"--listen", "[]:8642"}, QStringList{"--listen", "127.0.0.1:65536"},
          QStringList{"--workers", "0", "review", "list"},
          QStringList{"--workers", "1025", "review", "list"},
          QStringList{"--workers", "100000", "review", "list"}})
        EXPECT_EQ(command(usage).status, 2) << usage.join(' ').toStdString();
    // 1024 workers is the largest count accepted.
    EXPECT_EQ(command({"--workers", "1024", "review", "list"}).status, 0);
}

// A submission is anything at all; on the moderator's terminal every byte
// shows for what it is, and no line can pass for another.
TEST_F(Moderation, ReviewListShowsControlBytesAndBrokenCharactersEscaped) {
    // Each row pairs the sent bytes with how the listing must show them. Valid GBK becomes UTF-8,
    // control bytes and DEL become \xNN or \r, \t, \n, and bytes that are not valid GBK become
    // \xNN. A literal backslash is doubled, so text in the data can never look like an escape the
    // lister made.
    const struct {
        QByteArray sent;
        QByteArray shown;
    } rows[] = {
        {gbk("按装"), "按装"},
        {"\x1b[1A\x1b[2K\r", "\\x1B[1A\\x1B[2K\\r"},
        {"a\bb\x7F", "a\\x08b\\x7F"},
        {"\xB0", "\\xB0"},
        {"\xFF\x80" + gbk("的"), "\\xFF\\x80的"},
        {"\\x1B\t\n", "\\\\x1B\\t\\n"},
    };
    // The user id carries control bytes too, and the listing shows it escaped byte for byte rather
    // than as a number.
    const QByteArray usid = "-1234567890123456789\x1b]0;x\x07";
    for (const auto& row : rows)
        ASSERT_EQ(body("/tjjdch.asp", {{"usid", usid},
                                       {"usnm", row.sent},
                                       {"errword", row.sent},
                                       {"rightword", row.sent + " r"}}),
                  "ok!");
    const CommandRun list = command({"review", "list"});
    ASSERT_EQ(list.status, 0) << list.err.toStdString();
    // Apart from the column tab and the row break, no byte below 0x20 reaches the terminal.
    for (const char c : list.out)
        EXPECT_TRUE(c == '\t' || c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
    EXPECT_FALSE(list.out.contains('\x7F'));
    EXPECT_TRUE(QUtf8StringView(list.out).isValidUtf8());
    const QByteArrayList lines = list.out.split('\n');
    // One header line, one line per row, and the empty piece after the final newline.
    ASSERT_EQ(lines.size(), qsizetype(std::size(rows)) + 2);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const QByteArrayList fields = lines[qsizetype(i) + 1].split('\t');
        // Ten fields means no embedded tab or newline split the row.
        ASSERT_EQ(fields.size(), 10) << lines[qsizetype(i) + 1].toStdString();
        EXPECT_EQ(fields[2], "-1234567890123456789\\x1B]0;x\\x07");
        // Fields 3, 7 and 8 are name, wrong and right.
        EXPECT_EQ(fields[3], rows[i].shown);
        EXPECT_EQ(fields[7], rows[i].shown);
        EXPECT_EQ(fields[8], rows[i].shown + " r");
    }
}

// What the server makes is its owner's alone; what it finds it leaves as it
// is, and a key that others can read is named.
TEST_F(Moderation, DataIsPrivateAndAKeyOthersCanReadIsNamed) {
    QTemporaryDir root;
    // Under umask 022 a plain mkpath would give 0755, so a 0700 result shows the command sets the
    // modes itself. The old mask is put back after the loop.
    const mode_t umask = ::umask(022);
    const QString data = root.filePath("made/by/server");
    const QString existing = root.filePath("existing");
    ASSERT_TRUE(QDir().mkpath(existing));
    // A directory that already exists at 0755 must keep that mode after the server has used it as
    // its data directory.
    QFile::setPermissions(existing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::ExeOther);
    const QString key = root.filePath("key");
    QFile keyFile(key);
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
    keyFile.write("k\n");
    keyFile.close();
    auto modeOf = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };

    // Keys readable by group or others (0644, 0640) produce the warning naming the key path, while
    // 0600 does not. The last row reuses the existing directory.
    const struct {
        mode_t keyMode;
        QString data;
        bool warned;
    } rows[] = {
        {0644, data, true}, {0640, data, true}, {0600, data, false}, {0600, existing, false}};
    for (const auto& row : rows) {
        ASSERT_EQ(::chmod(QFile::encodeName(key).constData(), row.keyMode), 0);
        QBuffer out, err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        // Status 0 even when warned: the warning does not refuse the key.
        EXPECT_EQ(
            runServerCommand({"review", "list", "--data", row.data, "--key-file", key}, out, err),
            0)
            << err.data().toStdString();
        const QString said = QString::fromUtf8(err.data());
        EXPECT_EQ(said.contains(QStringLiteral("警告：密钥文件 ") + key), row.warned)
            << std::oct << row.keyMode << ' ' << said.toStdString();
    }
    ::umask(umask);
    // Every directory level the command created is 0700, not only the last one.
    for (const QString& dir : {root.filePath("made"), root.filePath("made/by"), data})
        EXPECT_EQ(modeOf(dir), 0700u) << dir.toStdString();
    EXPECT_EQ(modeOf(existing), 0755u);

    // The log and its index, made beside the database while it is written.
    ExchangeStore store;
    ASSERT_TRUE(store.open(data, "k"));
    QString why;
    // Publishing writes to the database, so the SQLite write-ahead log and shared-memory files
    // exist and their modes can be checked.
    ASSERT_TRUE(store.publish({entry("a", "b", "")}, clock_, &why)) << why.toStdString();
    for (const char* file : {"exchange.db", "exchange.db-wal", "exchange.db-shm"})
        EXPECT_EQ(modeOf(QDir(data).filePath(file)), 0600u) << file;
}

TEST_F(Moderation, PublishTakesTheExportTextAllOrNone) {
    QTemporaryDir files;
    const QString good = files.filePath("good.tsv");
    const QString bad = files.filePath("bad.tsv");
    auto write = [](const QString& path, const std::vector<WordEntry>& entries) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(LibraryText::write(entries));
    };
    // The first entry has two exceptions and the second has none, so publishing yields three
    // records.
    write(good, {entry(gbk("在坐"), gbk("在座"), gbk("在坐下;坐在坐标")), entry("a", "b", "")});
    // The second entry's wrong form contains ';', the exception separator. The refusal names the
    // second group and publishes neither entry.
    write(bad, {entry("c", "d", ""), entry("a;x", "b", "")});

    const CommandRun refused = command({"review", "publish", bad});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(QString::fromUtf8(refused.err).contains(QStringLiteral("第 2 组")))
        << refused.err.toStdString();
    // A "<br>" in the right form or in the exceptions also refuses the whole file.
    for (const WordEntry& e : {entry("a", "b<br>", ""), entry("a", "b", "ab<br>")}) {
        write(bad, {e});
        EXPECT_EQ(command({"review", "publish", bad}).status, 2);
    }
    EXPECT_EQ(command({"review", "publish", files.filePath("missing.tsv")}).status, 2);
    // After the refused and failed runs, nothing has been published.
    EXPECT_EQ(body("/gxjdch.asp", {{"usid", "5"}, {"gxrq", "2010-10-01"}}), "none");

    const CommandRun published = command({"review", "publish", good});
    EXPECT_EQ(published.status, 0) << published.err.toStdString();
    const P::UpdateAnswer answer =
        P::classifyUpdateAnswer(body("/gxjdch.asp", {{"usid", "5"}, {"gxrq", "2010-10-01"}}));
    // One record per exception of 在坐 in file order, then a/b with an empty exception field.
    ASSERT_EQ(answer.records.size(), 3);
    EXPECT_EQ(answer.records[0][4], gbk("在坐下"));
    EXPECT_EQ(answer.records[1][4], gbk("坐在坐标"));
    EXPECT_EQ(answer.records[2][4], "");
}

TEST_F(Moderation, KeyedDatabaseOpensOnlyWithItsKey) {
    QTemporaryDir other;
    const QString keyFile = other.filePath("key");
    QFile f(keyFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("s3cret key\n");
    f.close();
    const QString data = other.filePath("data");
    {
        ExchangeStore keyed;
        ASSERT_TRUE(keyed.open(data, "s3cret key"));
        QString why;
        ASSERT_TRUE(keyed.publish({entry("a", "b", "")}, clock_, &why));
    }
    QFile db(QDir(data).filePath("exchange.db"));
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    const QByteArray before = db.readAll();
    // The keyed file does not begin with the plain SQLite header.
    EXPECT_FALSE(before.startsWith("SQLite format 3"));
    db.close();

    ExchangeStore plain, wrong;
    EXPECT_FALSE(plain.open(data, {}));
    EXPECT_FALSE(wrong.open(data, "other"));
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    // Failed opens with no key or a wrong key leave the file's bytes unchanged.
    EXPECT_EQ(db.readAll(), before);

    QBuffer out, err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    // The key file holds "s3cret key\n" while the store was made with "s3cret key", so the
    // trailing newline is not part of the key.
    EXPECT_EQ(runServerCommand({"review", "list", "--data", data, "--key-file", keyFile}, out, err),
              0)
        << err.data().toStdString();
    // Without --key-file the keyed database does not open, and the command exits 2.
    EXPECT_EQ(runServerCommand({"review", "list", "--data", data}, out, err), 2);
}

// The program's own code on both ends: its client submits, a moderator
// approves, and its download merges the entry into another library whole.
TEST_F(Moderation, SubmittedApprovedAndDownloadedIntoAnotherLibrary) {
    FakePlatform platform;
    // Points the client's platform at the fixture's live server so the real request-building code
    // is exercised.
    platform.serverUrl = baseUrl();
    ServerClient client(platform);
    ASSERT_TRUE(client.checkServer());
    const WordEntry sent = entry(gbk("在坐"), gbk("在座"), gbk("在坐下;坐在坐标;在坐落处"));
    // The template is built once from name and user id, then filled with the entry's fields. The
    // same request is sent again at the end.
    const QByteArray request = ServerClient::fillSubmitTemplate(
        ServerClient::buildSubmitTemplate(gbk("张三"), "-12345"), sent.tgrade, sent.tclass,
        sent.terror, sent.tright, sent.tbut);
    ASSERT_TRUE(client.submitEntry(request));
    ASSERT_TRUE(client.submitUserInfo(gbk("张三"), "-12345", "z@a.cn"));

    const std::vector<Submission> pending = store_.pending();
    ASSERT_EQ(pending.size(), 1u);
    // The name reaches the store through the submit template, not through a registration.
    EXPECT_EQ(pending[0].usnm, gbk("张三"));
    const CommandRun approve = command({"review", "approve", ids(pending).front()});
    ASSERT_EQ(approve.status, 0) << approve.err.toStdString();

    QTemporaryDir libraryDir;
    WordDatabase library;
    ASSERT_EQ(library.open(libraryDir.filePath("jdck.mdb")), WordDatabase::OpenResult::Created);
    // A different user id (-99) and an empty QDateTime still receive the approved entry.
    const P::UpdateAnswer answer = client.requestUpdates("-99", QDateTime());
    ASSERT_EQ(answer.kind, P::UpdateKind::Records);
    const UpdateMerger::Result merged = UpdateMerger::merge(library, answer.records);
    EXPECT_FALSE(merged.malformed);
    EXPECT_EQ(merged.changed, 3);  // added, then extended twice

    const std::vector<WordEntry> held = library.allEntries();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].tgrade, sent.tgrade);
    EXPECT_EQ(held[0].tclass, sent.tclass);
    EXPECT_EQ(held[0].terror, sent.terror);
    EXPECT_EQ(held[0].tright, sent.tright);
    EXPECT_EQ(held[0].tbut, sent.tbut);
    // The merged entry's date is the approval day carried in the download.
    EXPECT_EQ(held[0].tdate.date(), QDate::currentDate());

    // The next download changes nothing, and sending the entry back queues nothing.
    EXPECT_EQ(
        UpdateMerger::merge(library, client.requestUpdates("-99", QDateTime()).records).changed, 0);
    // Resubmitting the already-approved entry is accepted but queues nothing.
    ASSERT_TRUE(client.submitEntry(request));
    EXPECT_TRUE(store_.pending().empty());
}

// A set larger than older programs took is downloaded whole, and publishing
// it says which programs can no longer take it.
TEST_F(Moderation, ALargePublishedSetIsDownloadedWholeAndItsPublisherWarned) {
    // The two CJK characters come from i % 2000 and i / 2000 (0 to 99), so all 200000 stems
    // differ. Each entry has two exceptions, which gives 400000 records.
    constexpr int kEntries = 200000;
    std::vector<WordEntry> entries;
    entries.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        const QString stem = QString(QChar(0x4E00 + i % 2000)) + QChar(0x5600 + i / 2000);
        const QByteArray wrong = gbk(stem + QStringLiteral("错"));
        entries.push_back(entry(wrong, gbk(stem + QStringLiteral("对")),
                                gbk(QStringLiteral("甲")) + wrong + ';' + wrong + gbk("乙")));
    }
    QTemporaryDir files;
    QFile text(files.filePath("large.tsv"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(LibraryText::write(entries));
    text.close();
    const CommandRun published = command({"review", "publish", text.fileName()});
    ASSERT_EQ(published.status, 0) << published.err.toStdString();
    // The publish still succeeds and only warns about the 16 MB that older programs accept.
    EXPECT_TRUE(
        QString::fromUtf8(published.err).contains(QStringLiteral("超过旧版程序能接收的 16 MB")))
        << published.err.toStdString();

    FakePlatform platform;
    platform.serverUrl = baseUrl();
    // The server gathers a new set before its first byte goes out.
    platform.httpLimits = HttpLimits{};
    ServerClient client(platform);
    const P::UpdateAnswer answer = client.requestUpdates("-99", QDateTime());
    ASSERT_EQ(answer.kind, P::UpdateKind::Records);
    // Two records per entry arrive, none lost to any size limit.
    EXPECT_EQ(answer.records.size(), 2 * kEntries);
    QTemporaryDir libraryDir;
    WordDatabase library;
    ASSERT_EQ(library.open(libraryDir.filePath("jdck.mdb")), WordDatabase::OpenResult::Created);
    EXPECT_FALSE(UpdateMerger::merge(library, answer.records).malformed);
    const std::vector<WordEntry> held = library.allEntries();
    ASSERT_EQ(held.size(), size_t(kEntries));
    // The last entry's exceptions arrive intact, so the tail of the download is not cut.
    EXPECT_EQ(held.back().tbut, entries.back().tbut);
}

// The program itself: it says where it listens, logs each request, and ends
// cleanly on SIGTERM with its database closed.
TEST(ServerProgram, ServesUntilTerminated) {
    QTemporaryDir data;
    QProcess server;
    // The server prints its address and its request log on stderr.
    server.setReadChannel(QProcess::StandardError);
    // Port 0 lets the system pick, and the chosen port is read back from the announced address.
    server.start(qEnvironmentVariable("TAVREL_BIN_DIR") + QStringLiteral("/tavrel-server"),
                 {"--listen", "127.0.0.1:0", "--data", data.path()});
    ASSERT_TRUE(server.waitForStarted(5000));
    QByteArray said;
    // Reads until the first full line, the one that carries the address.
    while (!said.contains('\n') && server.waitForReadyRead(5000))
        said += server.readAllStandardError();
    const qsizetype at = said.indexOf("http://127.0.0.1:");
    ASSERT_GE(at, 0) << said.toStdString();
    qsizetype end = at + 17;
    while (end < said.size() && said[end] >= '0' && said[end] <= '9') ++end;
    const int port = said.mid(at + 17, end - at - 17).toInt();
    ASSERT_GT(port, 0) << said.toStdString();

    httplib::Client client("127.0.0.1", port);
    const auto res = client.Get("/tjjdch.asp?usid=3&errword=a&rightword=b");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "ok!");

    // QProcess::terminate sends SIGTERM, and the exit must be normal with code 0.
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(5000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    said += server.readAllStandardError();
    // The log line shows the path, the query and the answer.
    EXPECT_TRUE(said.contains(" /tjjdch.asp usid=3 ok!")) << said.toStdString();

    ExchangeStore store;
    // The database opens after shutdown and holds the one submission answered "ok!".
    ASSERT_TRUE(store.open(data.path(), {}));
    EXPECT_EQ(store.pending().size(), 1u);
}

// Two servers on one port would each take some of the connections, and
// neither would see all of the team's submissions.
TEST(ServerProgram, APortInUseIsRefusedAndItsServerKeepsIt) {
    QTemporaryDir data;
    ExchangeStore store;
    ASSERT_TRUE(store.open(data.path(), {}));
    // An in-process server on the same data directory holds the port the binary will be asked to
    // use.
    ExchangePages pages(store, [] { return QDateTime::currentDateTime(); });
    ExchangeServer first(pages, nullptr);
    ASSERT_TRUE(first.bind("127.0.0.1", 0));
    // run() blocks serving requests until stop(), so it gets its own thread, joined after stop().
    std::thread serving([&] { first.run(); });

    QProcess second;
    second.start(qEnvironmentVariable("TAVREL_BIN_DIR") + QStringLiteral("/tavrel-server"),
                 {"--listen", QStringLiteral("127.0.0.1:%1").arg(first.port()), "--data",
                  data.filePath("second")});
    // A second run that hangs is killed so the test cannot block, and the second wait reaps it.
    const bool ended = second.waitForFinished(5000);
    EXPECT_TRUE(ended);
    if (!ended) second.kill();
    second.waitForFinished(5000);
    // The second program exits 2 and names the occupied address.
    EXPECT_EQ(second.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError())
                    .contains(QStringLiteral("端口已被占用：127.0.0.1:%1").arg(first.port())));

    // Distinct wrong forms keep each request a separate submission. All 20 reaching the first
    // server shows it kept the port.
    for (int i = 0; i < 20; ++i) {
        httplib::Client client("127.0.0.1", first.port());
        const auto res =
            client.Get("/tjjdch.asp?usid=3&errword=a" + std::to_string(i) + "&rightword=b");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->body, "ok!");
    }
    EXPECT_EQ(store.pending().size(), 20u);
    first.stop();
    serving.join();
}
