/*
 * Tests the export, import and check commands of tavrel-library through runLibraryCommand, and the
 * library StarterLibrary creates. The fixture runs each command against a library path in a
 * temporary directory, captures status, out and err in buffers, and writes input files as UTF-8.
 * Libraries are set up directly with WordDatabase. The assertions compare what a command printed,
 * or what the library holds afterwards.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "library/LibraryCommand.h"
#include "library/LibraryText.h"
#include "library/StarterLibrary.h"
#include "library/WordDatabase.h"
#include "support/AsNobody.h"
#include "text/GbkCodec.h"

namespace {

class LibraryCommandTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    // The default library handed to runLibraryCommand; commands without --library act on it.
    QString libraryPath() const { return dir.filePath(QStringLiteral("jdck.mdb")); }

    struct Result {
        int status;
        QByteArray out, err;
    };
    Result run(const QStringList& args) {
        QBuffer out, err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        const int status = runLibraryCommand(args, libraryPath(), out, err);
        return {status, out.data(), err.data()};
    }
    // Writing to a name already used replaces the file, so the cases below can reuse "bad.tsv".
    QString writeText(const QString& name, const QString& text) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    }
    // An empty library of our own, without the starter entries.
    void emptyLibrary(const QString& path) {
        WordDatabase db;
        ASSERT_EQ(db.open(path), WordDatabase::OpenResult::Created);
    }
};

// One entry holds a tab, a backslash, CR LF, a quote and semicolons; the other has no exceptions
// and no date. Exported, imported into an empty library and exported again, they must come out
// byte for byte the same.
TEST_F(LibraryCommandTest, ExportImportRoundTripKeepsEveryField) {
    const QString first = dir.filePath(QStringLiteral("first.mdb"));
    {
        WordDatabase db;
        ASSERT_EQ(db.open(first), WordDatabase::OpenResult::Created);
        WordEntry odd;
        odd.tgrade = gbk(QStringLiteral("基本"));
        odd.tclass = gbk(QStringLiteral("通用"));
        odd.terror = gbk(QStringLiteral("a\tb\\c"));
        odd.tright = gbk(QStringLiteral("it's;[x]"));
        odd.tbut = gbk(QStringLiteral("两行\r\n第二;"));
        odd.tdate = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        ASSERT_GT(db.addEntry(odd), 0);
        WordEntry plain = odd;
        plain.terror = gbk(QStringLiteral("按装"));
        plain.tbut.clear();
        plain.tdate = QDateTime();
        ASSERT_GT(db.addEntry(plain), 0);
    }
    const Result exported = run({QStringLiteral("export"), QStringLiteral("--library"), first});
    ASSERT_EQ(exported.status, 0) << exported.err.constData();
    const QList<QByteArray> lines = exported.out.split('\n');
    // split on '\n' leaves an empty last element after the final line break, hence four.
    ASSERT_EQ(lines.size(), 4);  // header, two entries, the last line break
    EXPECT_EQ(lines[0], "tid\ttgrade\ttclass\tterror\ttright\ttbut\ttdate");
    EXPECT_EQ(
        lines[1],
        QStringLiteral("1\t基本\t通用\ta\\tb\\\\c\tit's;[x]\t两行\\r\\n第二;\t2026-01-02 03:04:05")
            .toUtf8());

    const QString second = dir.filePath(QStringLiteral("second.mdb"));
    // A library without starter entries, so the imported entries get the same tids and the second
    // export matches the first.
    emptyLibrary(second);
    const QString text = writeText(QStringLiteral("export.tsv"), QString::fromUtf8(exported.out));
    const Result imported =
        run({QStringLiteral("import"), text, QStringLiteral("--library"), second});
    ASSERT_EQ(imported.status, 0) << imported.err.constData();
    EXPECT_EQ(imported.err, QStringLiteral("已导入 2 组词汇\n").toUtf8());
    EXPECT_EQ(run({QStringLiteral("export"), QStringLiteral("--library"), second}).out,
              exported.out);
}

TEST_F(LibraryCommandTest, AnyBadLineRefusesTheWholeFile) {
    const QString target = dir.filePath(QStringLiteral("target.mdb"));
    emptyLibrary(target);
    const struct {
        const char* text;
        const char* said;
    } cases[] = {
        {"tgrade\ttclass\tterror\ttright\ttbut\n基本\t通用\t甲\t乙\t\n基本\t通用\t丙\t丁\n",
         "第3行"},
        {"tgrade\ttclass\tterror\ttright\ttbut\r\n基本\t通用\t한\t乙\t\r\n", "第2行"},
        {"tgrade\ttclass\tterror\ttright\ttbut\n基本\t通用\t甲\\q\t乙\t\n", "第2行"},
        {"tid\ttgrade\ttclass\tterror\ttright\ttbut\ttdate\n1\t基本\t通用\t甲\t乙\t\tsoon\n",
         "第2行"},
        {"grade\tclass\twrong\tright\texceptions\n", "第1行"},
        // A stray byte the export kept (U+F7B0 is the byte B0): half of a character.
        {"tid\ttgrade\ttclass\tterror\ttright\ttbut\ttdate\n1\t基本\t通用\t甲\t乙\t\t\n"
         "2\t基本\t通用\t\uF7B0\t乙\t\t\n",
         "第3行"},
    };
    for (const auto& c : cases) {
        const QString file = writeText(QStringLiteral("bad.tsv"), QString::fromUtf8(c.text));
        const Result r = run({QStringLiteral("import"), file, QStringLiteral("--library"), target});
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8(c.said)))
            << r.err.constData();
        WordDatabase db;
        // Opened rather than Created shows that a refused import leaves the library in place.
        ASSERT_EQ(db.open(target), WordDatabase::OpenResult::Opened);
        EXPECT_TRUE(db.allEntries().empty()) << c.text;
    }
    // A library that does not exist is not made by a typing error.
    const QString good = writeText(QStringLiteral("good.tsv"),
                                   QStringLiteral("tgrade\ttclass\tterror\ttright\ttbut\n"));
    // A header-only file is good, yet importing into a path that holds no library returns 2, and
    // no file is made there.
    EXPECT_EQ(run({QStringLiteral("import"), good, QStringLiteral("--library"),
                   dir.filePath(QStringLiteral("typo.mdb"))})
                  .status,
              2);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("typo.mdb"))));
    // Import without a file argument is refused.
    EXPECT_EQ(run({QStringLiteral("import")}).status, 2);
}

TEST_F(LibraryCommandTest, AReadOnlyLibraryIsExportedButNotImportedInto) {
    const QString text =
        writeText(QStringLiteral("new.tsv"), QStringLiteral("tgrade\ttclass\tterror\ttright\ttbut\n"
                                                            "基本\t通用\t帐号\t账号\t\n"));
    emptyLibrary(libraryPath());
    // The directory is opened to every user so that nobody can reach the library inside it; the
    // refusal must then come from the file's 0444 mode.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    ASSERT_TRUE(giveToNobody(libraryPath(), 0444));
    const auto said = runAsNobody([&] {
        const Result exported = run({QStringLiteral("export")});
        const Result imported = run({QStringLiteral("import"), text});
        return QByteArray::number(exported.status) + ' ' + QByteArray::number(imported.status) +
               ' ' + imported.err;
    });
    // runAsNobody returns nothing when the process cannot switch users.
    if (!said) GTEST_SKIP() << "needs root to act as another user";
    // As nobody, export succeeds with 0 and import fails with 2 and the read-only message.
    EXPECT_EQ(*said, QStringLiteral("0 2 tavrel-library：词库为只读，无法保存！\n").toUtf8());
    WordDatabase db;
    ASSERT_EQ(db.open(libraryPath()), WordDatabase::OpenResult::Opened);
    EXPECT_TRUE(db.allEntries().empty());
}

TEST_F(LibraryCommandTest, FiveColumnImportsHaveNoDate) {
    // A byte-order mark precedes the five-column header that has no tid or tdate; the import must
    // skip the mark.
    const QString file =
        writeText(QStringLiteral("mine.tsv"),
                  QChar(0xFEFF) + QStringLiteral("tgrade\ttclass\tterror\ttright\ttbut\n"
                                                 "高级\t法律\t帐号\t账号\t帐号本\n"));
    emptyLibrary(libraryPath());
    ASSERT_EQ(run({QStringLiteral("import"), file}).status, 0);
    WordDatabase db;
    ASSERT_EQ(db.open(libraryPath()), WordDatabase::OpenResult::Opened);
    const std::vector<WordEntry> entries = db.allEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].tclass, gbk(QStringLiteral("法律")));
    EXPECT_EQ(entries[0].tbut, gbk(QStringLiteral("帐号本")));
    EXPECT_FALSE(entries[0].tdate.isValid());
    // An entry without a date is not returned by entriesLaterThan for an invalid date.
    EXPECT_TRUE(db.entriesLaterThan(QDateTime()).empty());
}

// Entries that work against each other are named; an exception phrase that
// excuses the occurrence makes it none. The starter library has none.
TEST_F(LibraryCommandTest, CheckNamesDuplicatesChainsAndOverlaps) {
    struct Case {
        const char* entries;  // wrong, right, phrases; one entry a line
        const char* out;
    };
    // Each output line names the kind and both entries' wrong and right words. In the second case
    // one entry's right is the other's wrong, a chain. "的" to "的的" chains with itself. "按装机"
    // excuses "按装" inside "按装机器". "气嘘嘘" does not occur in "气喘嘘嘘", so the overlap stays.
    const Case cases[] = {
        {"按装\t安装\t\n按装\t按照\t", "重复\t按装\t安装\t按装\t按照\n"},
        {"继往不究\t既往不究\t\n既往不究\t既往不咎\t",
         "连锁\t继往不究\t既往不究\t既往不究\t既往不咎\n"},
        {"的\t的的\t", "连锁\t的\t的的\t的\t的的\n"},
        {"按装机器\t安装机器\t\n按装\t安装\t", "重叠\t按装机器\t安装机器\t按装\t安装\n"},
        {"按装机器\t安装机器\t\n按装\t安装\t按装机", ""},
        {"毕路蓝缕\t筚路蓝缕\t\n蓝缕\t褴褛\t筚路蓝缕;毕路蓝缕", ""},
        {"气喘嘘嘘\t气喘吁吁\t\n嘘嘘\t吁吁\t气嘘嘘", "重叠\t气喘嘘嘘\t气喘吁吁\t嘘嘘\t吁吁\n"},
    };
    for (const Case& c : cases) {
        QString text = QStringLiteral("tgrade\ttclass\tterror\ttright\ttbut\n");
        // Each entry line gets a grade and class, making five columns.
        for (const QString& line : QString::fromUtf8(c.entries).split(QLatin1Char('\n')))
            text += QStringLiteral("基本\t通用\t") + line + QLatin1Char('\n');
        const Result r = run({QStringLiteral("check"), QStringLiteral("--library"),
                              writeText(QStringLiteral("lib.tsv"), text)});
        EXPECT_EQ(r.out, QByteArray(c.out)) << c.entries;
        // Status 1 when anything is reported, 0 when nothing is.
        EXPECT_EQ(r.status, *c.out ? 1 : 0) << r.err.constData();
    }
    // Without --library the check runs against the fixture's path, where this test made no
    // library.
    const Result starter = run({QStringLiteral("check")});
    EXPECT_EQ(starter.out, QByteArray());
    EXPECT_EQ(starter.status, 0) << starter.err.constData();
}

// openOrCreate fills a new path from StarterLibrary::text. The entry count must match what that
// text parses to and exceed 1700, and 1259 of the entries belong to Quick mode.
TEST(StarterLibrary, ANewLibraryHoldsTheStarterEntriesWithoutDates) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("jdck.mdb"));
    WordDatabase db;
    ASSERT_TRUE(StarterLibrary::openOrCreate(db, path));
    const std::vector<WordEntry> entries = db.allEntries();
    const auto expected = LibraryText::read(StarterLibrary::text(), nullptr);
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(entries.size(), expected->size());
    EXPECT_GT(entries.size(), 1700u);
    for (const WordEntry& e : entries) {
        ASSERT_FALSE(e.tdate.isValid());
        ASSERT_FALSE(e.terror.isEmpty());
    }
    EXPECT_EQ(db.entriesForMode(ProofreadMode::Quick).size(), 1259u);
    EXPECT_TRUE(db.entriesLaterThan(QDateTime()).empty());

    // An existing library is opened as it is: nothing is added twice.
    db.close();
    WordDatabase again;
    ASSERT_TRUE(StarterLibrary::openOrCreate(again, path));
    EXPECT_EQ(again.allEntries().size(), entries.size());

    // A file that is not a library stays as it was.
    const QString foreign = dir.filePath(QStringLiteral("foreign.mdb"));
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a library at all");
    f.close();
    WordDatabase other;
    // A file that is not a library is refused, and its bytes are left as they were.
    EXPECT_FALSE(StarterLibrary::openOrCreate(other, foreign));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "not a library at all");
}

}  // namespace
