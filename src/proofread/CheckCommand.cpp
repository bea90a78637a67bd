/*
 * Runs the tavrel-check command line. It parses the options, completes any interrupted rewrites,
 * then either undoes the last correction run or proofreads a list of documents. The library is
 * prepared on its own thread while paths are gathered. Documents are read and checked on worker
 * threads through runInOrder, then consumed one by one in document order on the calling thread.
 * That thread numbers hits, prints text lines or feeds a report writer, and with --fix or --diff
 * corrects each document, writing it through the correction journal or printing a diff. The exit
 * status is 2 for usage, read or write problems, otherwise 1 when something is left to report.
 */
#include "proofread/CheckCommand.h"

#include <QDateTime>
#include <QFile>
#include <QIODevice>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "documents/DocumentFile.h"
#include "library/LibrarySource.h"
#include "library/StarterLibrary.h"
#include "library/WordDatabase.h"
#include "proofread/CorrectionJournal.h"
#include "proofread/HitPosition.h"
#include "proofread/HitReport.h"
#include "proofread/OrderedJobs.h"
#include "proofread/ProofreadPass.h"
#include "text/FileName.h"
#include "text/GbkCodec.h"
#include "text/TerminalText.h"

namespace {

// Printed to standard output for --help, and to the error stream after a parse error.
constexpr char kUsage[] =
    "用法：tavrel-check [--library PATH] [--mode quick|fine|professional]\n"
    "                   [--encoding auto|gbk|gb18030|utf-8|utf-16le|utf-16be] [--no-ignored]\n"
    "                   [--format text|jsonl|csv|sarif|html] [--stats] [--jobs N]\n"
    "                   [--fix|--diff] [--files-from FILE] PATH...\n"
    "      tavrel-check --undo\n"
    "校对文档（*.fbd、*.txt、*.htm、*.html）；目录取其中的文档。\n"
    "每处错误在标准输出占一行：序号、文件名、位置、误、正，以TAB分隔。\n"
    "  --library PATH  词库文件，或首行为 tgrade tclass terror tright tbut 的UTF-8文本\n"
    "  --mode MODE     quick（默认，基本）、fine（基本、高级）、professional（全部）\n"
    "  --encoding ENC  文档的编码，auto（默认）按内容识别：字节顺序标记、HTML的charset、\n"
    "                  UTF-8、GB18030，否则GBK\n"
    "  --format FMT    输出格式：text（默认，见上）、jsonl（每处一个JSON对象）、\n"
    "                  csv（带BOM的UTF-8，可用电子表格打开）、sarif（SARIF 2.1.0）、\n"
    "                  html（一页报告：每个文档的字数、差错率和带上下文的错误）\n"
    "  --stats         在标准错误输出每个文档的字数和差错率（每万字）；jsonl 末尾另加汇总对象\n"
    "  --files-from F  从文件 F 读取要校对的路径，每行一个（F 为 - 时读标准输入）\n"
    "  --jobs N        用 N 个线程校对（默认为处理器核数），输出与单线程完全相同\n"
    "  --no-ignored    也列出在窗口中“忽略此处”的错误（默认不列出，只在标准错误输出计数）\n"
    "  --fix           改正每一处错误并保存文档（可以 --undo 撤销）\n"
    "  --diff          以统一差异格式（unified diff）显示 --fix 将作的修改，不写文件\n"
    "  --undo          撤销最近一次修改（本程序或窗口的“修改”），只恢复此后未被改动的文档\n"
    "退出码：0 无错误，1 有错误（--fix：有未改正的；--diff：有要修改的；--undo：有未能撤销的），\n"
    "2 用法错误或文件无法读取（--undo：没有可撤销的修改）。\n";

// The order matches the names list in parse, which sets the format by index; the two must change
// together.
enum class Format { Text, Jsonl, Csv, Sarif, Html };

struct Options {
    QString library;
    Format format = Format::Text;
    bool stats = false;
    int jobs = 0;  // 0: one per processor
    QString filesFrom;
    ProofreadMode mode = ProofreadMode::Quick;
    bool fix = false;
    bool diff = false;
    bool undo = false;
    // Set by --no-ignored; the library thread then clears its ignored list, so those hits are
    // reported like any other.
    bool showIgnored = false;
    std::optional<TextEncoding> encoding;  // none: told per document
    QStringList paths;
};

enum class Parsed { Run, Help, Version, Error };

// Reads the arguments in one pass, taking a value after each option that needs one. The checks on
// option combinations run only after the whole list is read.
Parsed parse(const QStringList& args, Options& options, QString& error) {
    bool onlyPaths = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // After "--", every argument is a path; a lone "-" is a path as well.
        if (onlyPaths || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            options.paths << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            onlyPaths = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            return Parsed::Help;
        } else if (a == QLatin1String("--version")) {
            return Parsed::Version;
        } else if (a == QLatin1String("--fix")) {
            options.fix = true;
        } else if (a == QLatin1String("--diff")) {
            options.diff = true;
        } else if (a == QLatin1String("--stats")) {
            options.stats = true;
        } else if (a == QLatin1String("--no-ignored")) {
            options.showIgnored = true;
        } else if (a == QLatin1String("--undo")) {
            options.undo = true;
        } else if (a == QLatin1String("--library") || a == QLatin1String("--mode") ||
                   a == QLatin1String("--encoding") || a == QLatin1String("--format") ||
                   a == QLatin1String("--files-from") || a == QLatin1String("--jobs")) {
            // An option that takes a value is refused when it comes last.
            if (i + 1 == args.size()) {
                error = a + QStringLiteral(" 缺少参数");
                return Parsed::Error;
            }
            const QString value = args[++i];
            if (a == QLatin1String("--library")) {
                options.library = value;
            } else if (a == QLatin1String("--files-from")) {
                options.filesFrom = value;
            } else if (a == QLatin1String("--jobs")) {
                bool number = false;
                options.jobs = value.toInt(&number);
                // Values outside 1..1024 are refused, as is non-numeric text such as "abc" or "0".
                if (!number || options.jobs < 1 || options.jobs > 1024) {
                    error = QStringLiteral("--jobs 须为 1 到 1024 的整数：") + value;
                    return Parsed::Error;
                }
            } else if (a == QLatin1String("--format")) {
                const QStringList names = {QStringLiteral("text"), QStringLiteral("jsonl"),
                                           QStringLiteral("csv"), QStringLiteral("sarif"),
                                           QStringLiteral("html")};
                if (!names.contains(value)) {
                    error = QStringLiteral("未知的输出格式：") + value;
                    return Parsed::Error;
                }
                // Valid only because names lists the formats in the enum's order.
                options.format = static_cast<Format>(names.indexOf(value));
            } else if (a == QLatin1String("--encoding")) {
                if (value == QLatin1String("auto")) {
                    // "auto" clears the encoding, so each document's encoding is detected; a later
                    // --encoding overrides an earlier one.
                    options.encoding.reset();
                } else if (const auto named = encodingFromName(value)) {
                    options.encoding = named;
                } else {
                    error = QStringLiteral("未知的编码：") + value;
                    return Parsed::Error;
                }
            } else if (value == QLatin1String("quick")) {
                options.mode = ProofreadMode::Quick;
            } else if (value == QLatin1String("fine")) {
                options.mode = ProofreadMode::Fine;
            } else if (value == QLatin1String("professional")) {
                options.mode = ProofreadMode::Professional;
            } else {
                error = QStringLiteral("未知的校对方式：") + value;
                return Parsed::Error;
            }
        } else {
            error = QStringLiteral("未知的选项：") + a;
            return Parsed::Error;
        }
    }
    // At most one of the three may be given.
    if (int(options.fix) + int(options.diff) + int(options.undo) > 1) {
        error = QStringLiteral("--fix、--diff、--undo 只能用一个");
        return Parsed::Error;
    }
    // The diff is written to standard output, where a report would also go.
    if (options.diff && options.format != Format::Text) {
        error = QStringLiteral("--diff 不与 --format 同用");
        return Parsed::Error;
    }
    // --undo takes no paths, and a check needs at least one source. A --files-from list counts as
    // a source even if it turns out empty.
    if (options.undo != (options.paths.isEmpty() && options.filesFrom.isEmpty())) {
        error =
            options.undo ? QStringLiteral("--undo 不带文件") : QStringLiteral("没有要校对的文件");
        return Parsed::Error;
    }
    return Parsed::Run;
}

// Text lines are collected until they reach this size, then written out.
constexpr qsizetype kOutputPiece = 64 * 1024;

QByteArray utf8(const QByteArray& gbkText) { return GbkCodec::decode(gbkText).toUtf8(); }

// Applied to anything that names a document on the error stream.
QString onTerminal(const QString& text) { return QString::fromUtf8(terminalText(text)); }

// Undoes the most recent correction run: 0 all restored, 1 some left alone
// (each named) or a record that may not name every document, 2 nothing to
// undo, no journal to read, or one that cannot be marked.
int undoLastRun(const QString& journalDirectory, const std::function<void(const QString&)>& say) {
    const CorrectionJournal journal(journalDirectory);
    QString error;
    const std::optional<CorrectionJournal::RunRecord> run = journal.lastRun(&error);
    // A journal read error and an empty journal both return 2, with the error shown when there is
    // one.
    if (!run) {
        say(QStringLiteral("tavrel-check：") +
            (error.isEmpty() ? QStringLiteral("没有可撤销的修改") : error));
        return 2;
    }
    const CorrectionJournal::UndoResult result = journal.undo(*run);
    // leftAlone holds documents changed after the correction; failed holds documents that could
    // not be read or written, which a later --undo can retry.
    for (const QString& path : result.leftAlone)
        say(QStringLiteral("未能撤销 ") + onTerminal(displayName(path)) +
            QStringLiteral("：文档在修改后已被改动"));
    for (const QString& path : result.failed)
        say(QStringLiteral("未能撤销 ") + onTerminal(displayName(path)) +
            QStringLiteral("：文档无法读写，可以再次撤销"));
    // Damage means the record may not name every document, so the run reports status 1 even when
    // everything listed was restored.
    if (!run->damage.isEmpty()) say(QStringLiteral("tavrel-check：") + run->damage);
    say(QStringLiteral("撤销完毕：恢复 %1 个文件，未能撤销 %2 个")
            .arg(result.restored.size())
            .arg(result.leftAlone.size() + result.failed.size()));
    // A marking error returns 2 even after a full restore.
    if (!result.markError.isEmpty()) {
        say(QStringLiteral("tavrel-check：") + result.markError);
        return 2;
    }
    return result.leftAlone.isEmpty() && result.failed.isEmpty() && run->damage.isEmpty() ? 0 : 1;
}

}  // namespace

int runCheckCommand(const QStringList& arguments, const QString& defaultLibraryPath,
                    const QString& journalDirectory, QIODevice& out, QIODevice& err) {
    // Every message becomes one UTF-8 line on the error stream.
    auto say = [&](const QString& line) { err.write(line.toUtf8() + '\n'); };
    Options options;
    QString error;
    switch (parse(arguments, options, error)) {
        case Parsed::Help:
            out.write(kUsage);
            return 0;
        case Parsed::Version:
            out.write("tavrel-check " TAVREL_VERSION "\n");
            return 0;
        case Parsed::Error:
            say(QStringLiteral("tavrel-check：") + error);
            err.write(kUsage);
            return 2;
        case Parsed::Run:
            break;
    }
    // A rewrite in place that a kill interrupted is finished before anything is read.
    DocumentFile::keepRewritesIn(journalDirectory);
    // Each rewrite completed here is named before anything else is printed.
    for (const QString& path : DocumentFile::finishInterruptedRewrites())
        say(QStringLiteral("tavrel-check：已完成中断的改写：") + onTerminal(displayName(path)));
    // Undo runs after interrupted rewrites are completed but before any library is loaded.
    if (options.undo) return undoLastRun(journalDirectory, say);

    // Holds either a ready pass or the reason there is none.
    struct Library {
        std::optional<ProofreadPass> pass;
        QString error;
    };
    // Prepared on a thread of its own while the documents are listed and the
    // first of them read: on a large library it is the longest step that no
    // number of threads shortens.
    std::shared_future<Library> library =
        std::async(std::launch::async, [&] {
            Library l;
            std::optional<std::vector<WordEntry>> entries;
            std::vector<IgnoredOccurrence> ignored;
            if (options.library.isEmpty()) {
                // The program's own library is found, and on a new installation
                // made, as the window does it.
                WordDatabase db;
                if (StarterLibrary::openOrCreate(db, defaultLibraryPath)) {
                    entries = entriesToCheck(db, options.mode, &l.error, &ignored);
                } else {
                    l.error = db.openFailure();
                }
            } else {
                entries = namedLibraryEntries(options.library, options.mode, &l.error, &ignored);
            }
            // With --no-ignored the ignored list is dropped, so the pass does not hold back those
            // hits.
            if (options.showIgnored) ignored.clear();
            // No entries leaves pass empty and error set, which libraryFailed reports.
            if (!entries) return l;
            std::vector<EntryLine> lines;
            lines.reserve(entries->size());
            for (const WordEntry& entry : *entries) lines.push_back(EntryLine::fromEntry(entry));
            // The entries are released before the pass is built, so they and the pass do not take
            // memory at the same time.
            entries.reset();
            l.pass.emplace(std::move(lines), std::move(ignored));
            return l;
        }).share();
    // Waits for the library; on failure it prints the error and returns true. It is called both
    // when the path list cannot be opened and after all documents are done.
    auto libraryFailed = [&] {
        if (library.get().pass) return false;
        say(QStringLiteral("tavrel-check：") + library.get().error);
        return true;
    };

    bool problem = false;
    QStringList paths = options.paths;
    if (!options.filesFrom.isEmpty()) {
        // One path per line, as find(1) or a task runner writes them.
        QFile list;
        const bool opened =
            options.filesFrom == QLatin1String("-")
                ? list.open(stdin, QIODevice::ReadOnly)
                : (list.setFileName(options.filesFrom), list.open(QIODevice::ReadOnly));
        if (!opened) {
            // A library failure is reported in place of the list's own failure.
            if (!libraryFailed())
                say(QStringLiteral("tavrel-check：无法读取 ") + options.filesFrom);
            return 2;
        }
        // Splits on newlines, drops one trailing carriage return, and skips empty lines:
        // "a.txt\r\n\r\nb.txt" gives two paths.
        for (QByteArray line : list.readAll().split('\n')) {
            if (line.endsWith('\r')) line.chop(1);
            if (!line.isEmpty()) paths << pathFromBytes(line);
        }
    }
    QStringList documents;
    for (const QString& path : paths) {
        struct stat info {};
        // A directory becomes its documents with document suffixes. Any other path, including one
        // that does not exist, is kept as given, and the read reports the problem later.
        if (::stat(pathBytes(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            for (const QString& name : documentNames(path, documentSuffixes()))
                documents << documentPath(path, name);
        } else {
            documents << path;
        }
    }

    const bool correcting = options.fix || options.diff;
    // Reports and --stats need line and column places and character counts, so the pass measures
    // as well as finds hits.
    const bool reporting = options.format != Format::Text || options.stats;
    // Read, scanned and measured on the worker threads; everything that
    // counts, prints or writes happens in order on this one.
    struct Checked {
        PassDocument document;
        ProofreadPass::Found found;
    };
    // Runs on worker threads. A document that fails to read is returned without waiting for the
    // library. Without a pass, only the read document comes back.
    auto check = [&](std::size_t i) {
        Checked c;
        c.document = ProofreadPass::read(documents[static_cast<qsizetype>(i)],
                                         {options.encoding, /*mapped=*/true});
        if (!c.document.problem.isEmpty()) return c;
        const Library& l = library.get();
        if (!l.pass) return c;
        c.found =
            l.pass->check(c.document, nullptr,
                          reporting ? ProofreadPass::Detail::Measure : ProofreadPass::Detail::Hits);
        return c;
    };

    // number continues across documents: after three hits in the first document, the second
    // document's first hit is 4.
    qsizetype number = 0;
    qsizetype ignoredHits = 0;
    qsizetype left = 0;    // --fix: hits the corrected documents still have
    bool changes = false;  // --diff: something to change
    const CorrectionJournal journal(journalDirectory);
    // The run records what ProofreadPass::write changes, so that --undo can restore it.
    CorrectionJournal::Run run = journal.startRun("tavrel-check");
    // Each entry's forms in UTF-8 and its rows' common tail, made when first needed.
    std::vector<QByteArray> rowTails;
    std::vector<QString> wrongText, rightText;  // the same, for the reports
    // An empty cached text means the form has not been converted yet.
    auto formText = [&](std::vector<QString>& texts, qsizetype entry, const QByteArray& form) {
        QString& text = texts[static_cast<size_t>(entry)];
        if (text.isEmpty()) text = fromGbk(form);
        return text;
    };
    // Each report is written as the documents come, so that it holds no more
    // than one document's hits.
    std::unique_ptr<HitReport::Writer> report;
    // The writer is created before any document, so its header comes first.
    switch (options.format) {
        case Format::Text:
            break;
        case Format::Jsonl:
            report = HitReport::jsonlWriter(out);
            break;
        case Format::Csv:
            report = HitReport::csvWriter(out);
            break;
        case Format::Sarif:
            report = HitReport::sarifWriter(out, TAVREL_VERSION);
            break;
        case Format::Html:
            report = HitReport::htmlWriter(out, QDateTime::currentDateTime());
            break;
    }
    std::vector<HitReport::Document> measured;  // for --stats
    // Called once per document in document order, on this thread only; this is why it can update
    // the counters and the output without locks.
    auto consume = [&](std::size_t i, Checked c) {
        // With no pass, every document is skipped, and the error is printed once after runInOrder.
        if (!library.get().pass) return;  // said once, at the end
        const ProofreadPass& pass = *library.get().pass;
        // Sized to the pass's form count on first use, so hit.entry can index all three lists.
        if (rowTails.empty()) {
            rowTails.resize(static_cast<size_t>(pass.formCount()));
            wrongText.resize(rowTails.size());
            rightText.resize(rowTails.size());
        }
        const QString& path = documents[static_cast<qsizetype>(i)];
        const QString shown = displayName(path);
        const QString said = onTerminal(shown);  // in what goes to a terminal
        // A read problem sets the exit status to 2, and the remaining documents are still checked.
        if (!c.document.problem.isEmpty()) {
            say(QStringLiteral("tavrel-check：无法读取 ") + said + QStringLiteral("：") +
                c.document.problem);
            problem = true;
            return;
        }
        const ProofreadPass::Found& found = c.found;
        ignoredHits += found.ignored;
        // Text lines carry only the last path component; reports get the full display name.
        const QByteArray name =
            terminalText(displayName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)));
        const QByteArray nameBytes = pathBytes(path);
        if (report)
            report->beginDocument({shown, found.measure.characters, qsizetype(found.hits.size())});
        HitContextReader contexts = ProofreadPass::contextsOf(c.document);
        std::vector<CorrectionRow> rows;
        // Written a piece at a time through one reused buffer.
        QByteArray lines;
        lines.reserve(kOutputPiece + 256);
        for (size_t h = 0; h < found.hits.size(); ++h) {
            const Hit& hit = found.hits[h];
            const EntryLine& entry = pass.form(hit.entry);
            ++number;
            if (options.format == Format::Text) {
                // Each entry's tail is built once and reused for all of its hits.
                QByteArray& tail = rowTails[static_cast<size_t>(hit.entry)];
                if (tail.isEmpty())
                    tail = '\t' + utf8(entry.wrong) + '\t' + utf8(entry.right) + '\n';
                appendDecimal(lines, number);
                lines += '\t';
                lines += name;
                lines += '\t';
                // The position runs from start to start + length - 1, inclusive.
                HitPosition{hit.start, hit.start + hit.length - 1}.appendTo(lines);
                lines += tail;
            } else {
                const HitReport::Measure::Place& at = found.measure.places[h];
                report->add({number, shown, nameBytes, hit.start, hit.start + hit.length - 1,
                             at.line, at.column, at.endLine, at.endColumn,
                             formText(wrongText, hit.entry, entry.wrong),
                             formText(rightText, hit.entry, entry.right), contexts.at(hit), true,
                             encodingName(c.document.text.encoding)});
            }
            // Under --diff, text lines are built but never written, so the diff is the only
            // output.
            if (lines.size() >= kOutputPiece) {
                if (!options.diff) out.write(lines);
                lines.resize(0);  // keeps its room
            }
            // Rows are collected only when correcting, in hit order.
            if (correcting) rows.push_back({hit.start, entry.wrong, entry.right});
        }
        if (!options.diff) out.write(lines);
        if (options.stats)
            measured.push_back({shown, found.measure.characters, qsizetype(found.hits.size())});
        if (options.stats) {
            say(QStringLiteral("%1：字数 %2，错误 %3 处，差错率 %4（每万字）")
                    .arg(said)
                    .arg(found.measure.characters)
                    .arg(found.hits.size())
                    .arg(HitReport::errorRate(qsizetype(found.hits.size()),
                                              found.measure.characters),
                         0, 'f', 2));
        }
        // No rows means there is nothing to correct, either because there were no hits or because
        // this is not a --fix or --diff run.
        if (rows.empty()) return;
        // The hits are written: their room goes to the correction's.
        const qsizetype hitCount = qsizetype(found.hits.size());
        c.found = {};
        // As the window's correction with every row ticked.
        const ProofreadPass::Correction correction =
            ProofreadPass::correct(c.document, std::move(rows));
        const CorrectionResult& result = correction.file.result;
        QString why;
        if (options.diff) {
            out.write(ProofreadPass::diff(said, c.document, correction));
            changes = changes || !correction.applied.empty();
        } else if (result.applied.empty()) {
            left += hitCount;
            say(QStringLiteral("未修改 %1：跳过 %2 处").arg(said).arg(result.skipped.size()));
        } else if (ProofreadPass::write(c.document, correction, run, &why) !=
                   ProofreadPass::Written::Yes) {
            say(QStringLiteral("tavrel-check：无法写入 ") + said + QStringLiteral("：") + why);
            problem = true;
        } else {
            // A row skipped for overlapping one corrected before it may have
            // gone with it, and a right form may be another entry's wrong one:
            // only the corrected text tells what is left.
            left += qsizetype(pass.check(ProofreadPass::after(c.document, correction)).hits.size());
            say(QStringLiteral("已修改 %1：改正 %2 处，跳过 %3 处")
                    .arg(said)
                    .arg(result.applied.size())
                    .arg(result.skipped.size()));
        }
    };
    // When the processor count is unknown, hardware_concurrency returns 0 and one thread is used.
    const int jobs =
        options.jobs > 0 ? options.jobs : std::max(1, int(std::thread::hardware_concurrency()));
    runInOrder<Checked>(static_cast<std::size_t>(documents.size()), jobs, check, consume);
    // A library failure returns 2 before the report is finished or any totals are printed.
    if (libraryFailed()) return 2;

    // A report whose writer could not finish sets the exit status to 2.
    if (report && !report->finish()) {
        say(QStringLiteral("tavrel-check：报告未能写完"));
        problem = true;
    }
    if (options.stats) {
        qsizetype characters = 0;
        for (const HitReport::Document& d : measured) characters += d.characters;
        say(QStringLiteral("合计：字数 %1，错误 %2 处，差错率 %3（每万字）")
                .arg(characters)
                .arg(number)
                .arg(HitReport::errorRate(number, characters), 0, 'f', 2));
        // The JSONL summary is added after the writer has finished, as the last output.
        if (options.format == Format::Jsonl) out.write(HitReport::jsonSummary(measured));
    }
    say(QStringLiteral("%1 处, %2 个文件").arg(number).arg(documents.size()));
    if (ignoredHits > 0) say(QStringLiteral("已忽略 %1 处（--no-ignored 列出）").arg(ignoredHits));
    // Problems come first; after that, --fix counts the hits left, --diff counts pending changes,
    // and a plain check counts hits.
    if (problem) return 2;
    if (options.fix) return left > 0 ? 1 : 0;
    if (options.diff) return changes ? 1 : 0;
    return number > 0 ? 1 : 0;
}
