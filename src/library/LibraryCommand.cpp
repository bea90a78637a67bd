/*
 * Runs the library tool: export prints the library as text, import adds the entries of a text
 * file, and check lists conflicting entries. All arguments are parsed first. An import's file is
 * read and parsed before any library is opened. A check with --library takes its entries from that
 * source without opening a database. Failures print one line prefixed with the tool name and
 * return 2. A check returns 1 when it finds a conflict, 0 otherwise.
 */
#include "library/LibraryCommand.h"

#include <QIODevice>

#include "documents/DocumentFile.h"
#include "library/EntryConflicts.h"
#include "library/LibrarySource.h"
#include "library/LibraryText.h"
#include "library/StarterLibrary.h"
#include "library/WordDatabase.h"
#include "library/WritableLibrary.h"
#include "platform/ToolMain.h"

namespace {

constexpr char kUsage[] =
    "用法：tavrel-library export [--library PATH]\n"
    "      tavrel-library import FILE [--library PATH]\n"
    "      tavrel-library check [--library PATH]\n"
    "export 把词库以UTF-8文本（TAB分隔）写到标准输出；import 加入文本文件中的词汇，\n"
    "首行为 tgrade tclass terror tright tbut，或 export 的首行。\n"
    "check 列出相互冲突的词汇，每处一行：重复（同一误词有两条）、连锁（正词含另一误词，\n"
    "改后再校对又要改）、重叠（误词含另一误词），再是两条的误、正；没有冲突时不输出，退出码 0。\n";

// One UTF-8 line per conflict; the status tells a script whether any conflict was found.
int listConflicts(const std::vector<WordEntry>& entries, QIODevice& out) {
    const std::vector<EntryConflict> conflicts = entryConflicts(entries);
    for (const EntryConflict& c : conflicts) out.write(conflictLine(c).toUtf8() + '\n');
    return conflicts.empty() ? 0 : 1;
}

}  // namespace

int runLibraryCommand(const QStringList& arguments, const QString& defaultLibraryPath,
                      QIODevice& out, QIODevice& err) {
    auto fail = [&](const QString& why) {
        err.write((QStringLiteral("tavrel-library：") + why).toUtf8() + '\n');
        return 2;
    };
    QString command, file, library;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // A common option is answered at once, and later arguments are not looked at.
        if (const std::optional<int> status = answerCommonOption(a, "tavrel-library", kUsage, out))
            return *status;
        if (a == QLatin1String("--library")) {
            // --library as the last argument has no value.
            if (i + 1 == arguments.size()) return fail(QStringLiteral("--library 缺少参数"));
            library = arguments[++i];
        } else if (a.startsWith(QLatin1Char('-'))) {
            return fail(QStringLiteral("未知的选项：") + a);
        } else if (command.isEmpty()) {
            command = a;
        } else if (command == QLatin1String("import") && file.isEmpty()) {
            file = a;
        } else {
            return fail(QStringLiteral("多余的参数：") + a);
        }
    }
    // Check reads the library as export does and differs only in what it prints.
    const bool checking = command == QLatin1String("check");
    const bool exporting = checking || command == QLatin1String("export");
    // No command, an unknown one, or import without a file prints the usage to the error stream.
    if (!exporting && !(command == QLatin1String("import") && !file.isEmpty())) {
        err.write(kUsage);
        return 2;
    }

    // Read the text before the library is touched: a refused file changes nothing.
    std::vector<WordEntry> entries;
    // Only import has a file to read; a read or parse failure returns before the library is
    // opened.
    if (!exporting) {
        QString why;
        const std::optional<QByteArray> bytes = DocumentFile::read(file, &why);
        if (!bytes) return fail(QStringLiteral("无法读取 ") + file + QStringLiteral("：") + why);
        std::optional<std::vector<WordEntry>> read = LibraryText::read(*bytes, &why);
        if (!read)
            return fail(file + QStringLiteral("：") + why + QStringLiteral("；未导入任何词汇"));
        entries = std::move(*read);
    }

    // ignored is filled by the call but not used here; only the entries are checked.
    if (checking && !library.isEmpty()) {
        // A library text is checked as well as a library file, before it is imported.
        QString why;
        std::vector<IgnoredOccurrence> ignored;
        const std::optional<std::vector<WordEntry>> all =
            namedLibraryEntries(library, ProofreadMode::Professional, &why, &ignored);
        if (!all) return fail(why);
        return listConflicts(*all, out);
    }

    WordDatabase db;
    QString why;
    // Without --library the default library is opened, or created if missing.
    const bool open = library.isEmpty() ? StarterLibrary::openOrCreate(db, defaultLibraryPath)
                                        : openNamedLibrary(db, library, &why);
    // A reason from openNamedLibrary is preferred over the database's own open failure.
    if (!open) return fail(why.isEmpty() ? db.openFailure() : why);

    if (exporting) {
        const std::vector<WordEntry> all = db.allEntries();
        // A read error fails the command instead of printing or checking a partial list.
        if (!db.lastError().isEmpty()) return fail(libraryReadFailure(db.lastError()));
        if (!checking) {
            out.write(LibraryText::write(all));
            return 0;
        }
        return listConflicts(all, out);
    }
    // Both refusals come before addEntries, so a refused library is not written.
    if (db.isReadOnly()) return fail(QString::fromUtf8(kReadOnlyLibrary));
    // A page that cannot be read is one the import might write beside.
    if (!db.isIntact())
        return fail(libraryReadFailure(db.lastError()) + QStringLiteral("；未导入任何词汇"));
    if (!db.addEntries(entries)) return fail(db.lastError() + QStringLiteral("；未导入任何词汇"));
    // The count goes to the error stream, leaving standard output empty.
    err.write(QStringLiteral("已导入 %1 组词汇\n").arg(entries.size()).toUtf8());
    return 0;
}
