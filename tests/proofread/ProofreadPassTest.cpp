/*
 * Tests ProofreadPass end to end over real files in a temporary directory. read picks an encoding
 * from the file's name and bytes, and check finds hits of a single wrong/right form. contextsOf
 * and correct turn those hits into surrounding text and rewritten bytes, and write stores the
 * result only while the file still holds what was read. The fixture writes and reads raw bytes and
 * builds a pass whose form carries tid 7. encoded prefixes a byte-order mark for UTF-8 and UTF-16,
 * so read can tell those encodings from the bytes alone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "documents/DocumentFile.h"
#include "proofread/ProofreadPass.h"
#include "text/GbkCodec.h"
#include "text/TextCodec.h"

namespace {

class ProofreadPassTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;

    // Parent directories are made first so that names such as "sub/a.txt" can be written. A failed
    // open is recorded as a test failure, but the path is still returned.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The fallback bytes make a failed read show up as a mismatch in the comparison rather than as
    // an empty optional.
    static QByteArray read(const QString& path) {
        return DocumentFile::read(path).value_or(QByteArray("(unreadable)"));
    }
    // The one form holds its wrong and right text as GBK bytes, an empty third field and tid 7.
    // The ignored occurrences are handed to the pass as given.
    static ProofreadPass pass(std::vector<IgnoredOccurrence> ignored = {}) {
        return ProofreadPass({{gbk(QStringLiteral("按装")), gbk(QStringLiteral("安装")), {}, 7}},
                             std::move(ignored));
    }
};

// With its byte-order mark, so that the encoding is told from the bytes.
QByteArray encoded(const QString& text, TextEncoding encoding) {
    // Characters the encoding cannot carry would be collected here. The texts below are chosen to
    // fit, so this is not checked.
    QString unencodable;
    const QByteArray bytes =
        TextCodec::encode(text, encoding, TextCodec::LineEnding::None, &unencodable);
    // GBK and GB18030 get no mark and fall to the default, so read must tell them apart by their
    // content.
    switch (encoding) {
        case TextEncoding::Utf8:
            return "\xEF\xBB\xBF" + bytes;
        case TextEncoding::Utf16Le:
            return "\xFF\xFE" + bytes;
        case TextEncoding::Utf16Be:
            return "\xFE\xFF" + bytes;
        default:
            return bytes;
    }
}

TEST_F(ProofreadPassTest, ReadsEachDocumentThroughTheFormatItsNameTells) {
    // Valid UTF-8 whose page names GBK: only a web page's markup is heeded.
    const QByteArray page = QStringLiteral("<meta charset=\"gbk\">按装").toUtf8();
    struct Row {
        const char* name;
        QByteArray bytes;  // none: no such file
        std::optional<TextEncoding> given;
        TextEncoding read;
        bool readable;
        QString problem;
    };
    // .htm and .HTML (the case does not matter) take the GBK named in the markup. .txt and
    // unclaimed names read the same bytes as UTF-8. .fbd with a given encoding uses that encoding.
    // A NUL byte gives Binary with the bytes kept and a problem. A missing file has no bytes,
    // reads as GBK and has some problem.
    const std::vector<Row> rows = {
        {"page.htm", page, {}, TextEncoding::Gbk, true, {}},
        {"page.HTML", page, {}, TextEncoding::Gbk, true, {}},
        {"page.txt", page, {}, TextEncoding::Utf8, true, {}},
        {"page.fbd", page, TextEncoding::Gb18030, TextEncoding::Gb18030, true, {}},
        // A name no format claims is plain text, as on the command line.
        {"notes.doc", page, {}, TextEncoding::Utf8, true, {}},
        {"nul.txt",
         QByteArray("a\0b", 3),
         {},
         TextEncoding::Binary,
         true,
         QStringLiteral("不是文本")},
        {"missing.txt", {}, {}, TextEncoding::Gbk, false, QStringLiteral("?")},
    };
    for (const Row& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        // Null bytes mean nothing is written, so the path names a file that does not exist.
        const QString path = row.bytes.isNull() ? dir.filePath(name) : write(name, row.bytes);
        // Each row is read twice, with the second option false and then true, and both reads must
        // give the same result.
        for (const bool mapped : {false, true}) {
            const PassDocument d = ProofreadPass::read(path, {row.given, mapped});
            EXPECT_EQ(d.text.encoding, row.read) << row.name;
            EXPECT_EQ(d.file.has_value(), row.readable) << row.name;
            if (row.readable) {
                EXPECT_EQ(*d.file, row.bytes) << row.name;
            }
            // A problem of "?" asks only that some problem is reported, because the exact text for
            // a missing file is not pinned.
            if (row.problem == QLatin1String("?"))
                EXPECT_FALSE(d.problem.isEmpty()) << row.name;
            else
                EXPECT_EQ(d.problem, row.problem) << row.name;
        }
    }
}

TEST_F(ProofreadPassTest, CorrectsWhatItFoundInTheFilesOwnEncoding) {
    const ProofreadPass p = pass();
    const CorrectionJournal journal(dir.filePath(QStringLiteral("journal")));
    for (const TextEncoding encoding :
         {TextEncoding::Gbk, TextEncoding::Gb18030, TextEncoding::Utf8, TextEncoding::Utf16Le,
          TextEncoding::Utf16Be}) {
        const QString what = encodingName(encoding);
        // GB18030 is told by a character GBK lacks.
        const QString first =
            encoding == TextEncoding::Gbk ? QStringLiteral("〇") : QStringLiteral("𠀀");
        // Columns are 1-based characters. With first at column 1, 一 through 八 fill columns 2–9,
        // the first hit sits at 10–11, 二 at 12, and the second hit starts at 13. This holds even
        // though 𠀀 takes two UTF-16 units.
        const QString before = first + QStringLiteral("一二三四五六七八按装二按装\n");
        const QString path = write(what + QStringLiteral(".txt"), encoded(before, encoding));
        const PassDocument d = ProofreadPass::read(path);
        ASSERT_EQ(d.text.encoding, encoding) << what.toStdString();
        // Measure also fills found.measure.places, parallel to found.hits.
        const ProofreadPass::Found found = p.check(d, nullptr, ProofreadPass::Detail::Measure);
        ASSERT_EQ(found.hits.size(), 2u) << what.toStdString();
        // Taken a hit at a time, in any order.
        HitContextReader contexts = ProofreadPass::contextsOf(d);
        // A context keeps at most eight characters before the hit, so the first character is cut
        // from hit 0's context. A line end after a hit is shown as ⏎.
        EXPECT_EQ(contexts.at(found.hits[1]).before, QStringLiteral("四五六七八按装二"));
        EXPECT_EQ(contexts.at(found.hits[0]).hit, QStringLiteral("按装"));
        EXPECT_EQ(contexts.at(found.hits[0]).before, QStringLiteral("一二三四五六七八"));
        EXPECT_EQ(contexts.at(found.hits[1]).after, QStringLiteral("⏎"));
        EXPECT_EQ(found.measure.places[1].column, 13);
        std::vector<CorrectionRow> rows;
        for (const Hit& hit : found.hits) {
            EXPECT_EQ(p.form(hit.entry).tid, 7);
            // Each correction row is the hit's start with the wrong and right text of the form
            // that matched.
            rows.push_back({hit.start, p.form(hit.entry).wrong, p.form(hit.entry).right});
        }
        // The corrected bytes stay in the file's own encoding, with its byte-order mark, as after
        // shows.
        const ProofreadPass::Correction c = ProofreadPass::correct(d, rows);
        const QByteArray after =
            encoded(first + QStringLiteral("一二三四五六七八安装二安装\n"), encoding);
        EXPECT_EQ(c.file.result.text, after) << what.toStdString();
        EXPECT_EQ(ProofreadPass::textAfter(d, c).bytes, after);
        const QByteArray diff = ProofreadPass::diff(what, d, c);
        // The removed line ends and the added line begins right after it. The diff ends with the
        // new line.
        EXPECT_TRUE(diff.contains("七八按装二按装\n+")) << diff.toStdString();
        EXPECT_TRUE(diff.endsWith("七八安装二安装\n")) << diff.toStdString();

        CorrectionJournal::Run run = journal.startRun("test");
        QString why;
        ASSERT_EQ(ProofreadPass::write(d, c, run, &why), ProofreadPass::Written::Yes)
            << why.toStdString();
        EXPECT_EQ(read(path), after);
        EXPECT_TRUE(p.check(ProofreadPass::read(path)).hits.empty());
        // The file has changed since `d` was read: it is left alone.
        EXPECT_EQ(ProofreadPass::write(d, c, run, &why), ProofreadPass::Written::NotWritten);
        EXPECT_EQ(read(path), after);
    }
}

TEST_F(ProofreadPassTest, LeavesOutWhatWasIgnoredInADocumentOfThatName) {
    // Starts are 1-based byte offsets into the GBK bytes. 一 takes bytes 1–2, so the first hit
    // starts at 3. 一按装二，三 take 12 bytes, so the second hit starts at 13.
    const QByteArray text = gbk(QStringLiteral("一按装二，三按装四"));
    // The ignored occurrence is for document a.txt, with the same wrong and right forms and the
    // context 三按装四 around the second hit.
    const ProofreadPass p = pass({{1,
                                   "a.txt",
                                   gbk(QStringLiteral("按装")),
                                   gbk(QStringLiteral("安装")),
                                   gbk(QStringLiteral("三按装四")),
                                   {}}});
    struct Row {
        const char* name;
        std::vector<qsizetype> starts;
        qsizetype ignored;
    };
    // sub/a.txt matches a.txt as well, so the match is on the file name alone, not on its
    // directory. In b.txt both hits are found and none are ignored.
    for (const Row& row :
         {Row{"a.txt", {3}, 1}, Row{"b.txt", {3, 13}, 0}, Row{"sub/a.txt", {3}, 1}}) {
        const ProofreadPass::Found found =
            p.check(ProofreadPass::read(write(QString::fromLatin1(row.name), text)));
        std::vector<qsizetype> starts;
        for (const Hit& hit : found.hits) starts.push_back(hit.start);
        EXPECT_EQ(starts, row.starts) << row.name;
        EXPECT_EQ(found.ignored, row.ignored) << row.name;
    }
}

}  // namespace
