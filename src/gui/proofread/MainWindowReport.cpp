/*
 * Writes the hit table out as a report file, CSV or HTML, for the user to save. The rows are
 * grouped by document so that each document is read and measured once. Each row's report hit is
 * then stored at that row's own index, so the report keeps table order. Documents that cannot be
 * read are still listed, and their names are added to the closing notice.
 */
#include <QFileInfo>
#include <QTableView>

#include <map>

#include "documents/DocumentFile.h"
#include "gui/MainWindow.h"
#include "gui/documents/FileListItem.h"
#include "gui/proofread/HitTableModel.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "proofread/HitReport.h"
#include "proofread/ProofreadPass.h"
#include "text/FileName.h"
#include "text/GbkCodec.h"

// 导出报告: the hit list written out for an editor, as CSV or as an HTML page.

namespace {

const QString kNotice = QStringLiteral("提示：");

// The row's context as the pass cut it, split where the hit stands.
HitContext contextOf(const HitTableModel::Row& row) {
    // The context holds the text before the hit, one mark, the hit, then one more mark. With
    // contextBefore 3 and contextHit 2, the hit is characters 4..5 and the text after starts at 7.
    const qsizetype hitAt = row.contextBefore + 1;  // after 【
    return {row.context.left(row.contextBefore), row.context.mid(hitAt, row.contextHit),
            row.context.mid(hitAt + row.contextHit + 1)};
}

}  // namespace

void MainWindow::exportReport() {
    // An empty table ends the export before any dialog opens.
    if (hitRows->rowCount() == 0) {
        prompter.notify(Prompter::Icon::Information, kNotice,
                        QStringLiteral("没有可导出的校对结果！"));
        return;
    }
    const QString path = prompter.saveFile(
        {QStringLiteral("导出报告"), currentDirectory(), QStringLiteral("校对报告.csv"),
         QStringLiteral("CSV 表格 (*.csv);;HTML 报告 (*.html)"), QStringLiteral("csv")});
    // An empty path ends the export with nothing written.
    if (path.isEmpty()) return;

    // Each document once: its characters counted and its rows placed in lines.
    std::vector<HitReport::Document> documents;
    // Sized to the table so that row r's hit can be stored at index r while rows are handled
    // grouped by document.
    std::vector<HitReport::Hit> hits(static_cast<size_t>(hitRows->rowCount()));
    std::map<QString, std::vector<int>> rowsOf;
    QStringList order;
    // `order` records each file at its first row, so documents appear in table order rather than
    // the map's sorted order.
    for (int r = 0; r < hitRows->rowCount(); ++r) {
        const QString& file = hitRows->row(r).file;
        if (!rowsOf.count(file)) order << file;
        rowsOf[file].push_back(r);
    }
    QStringList unreadable;
    for (const QString& file : order) {
        const PassDocument document = ProofreadPass::read(documentPath(currentDirectory(), file));
        // An unreadable document is still measured and listed; only its name is kept here for the
        // notice.
        if (document.file.value_or(QByteArray()).isEmpty()) unreadable << displayName(file);
        const TextEncoding encoding = document.text.encoding;
        std::vector<Hit> placed;
        // `placed` follows rowsOf[file], so m.places[i] belongs to row rowsOf[file][i].
        for (int r : rowsOf[file])
            placed.push_back({0, hitRows->row(r).start, hitRows->row(r).length});
        const HitReport::Measure m = ProofreadPass::measure(document, placed);
        documents.push_back({displayName(file), m.characters, qsizetype(placed.size())});
        for (size_t i = 0; i < placed.size(); ++i) {
            const int r = rowsOf[file][i];
            const HitTableModel::Row& row = hitRows->row(r);
            const HitReport::Measure::Place& at = m.places[i];
            // The number is 1-based, and the end is inclusive: start 10 with length 2 gives end
            // 11.
            hits[static_cast<size_t>(r)] = {r + 1,
                                            displayName(file),
                                            {},
                                            row.start,
                                            row.start + row.length - 1,
                                            at.line,
                                            at.column,
                                            at.endLine,
                                            at.endColumn,
                                            fromGbk(row.wrong),
                                            fromGbk(row.right),
                                            contextOf(row),
                                            row.ticked,
                                            encodingName(encoding)};
        }
    }
    // Only the suffix decides the format, in any letter case; every other name gets CSV.
    const bool html = path.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive) ||
                      path.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive);
    const QByteArray report =
        html ? HitReport::html(documents, hits, platform.now()) : HitReport::csv(hits);
    QString why;
    // On failure the user sees the reason, and the success notice is not shown.
    if (!DocumentFile::write(path, report, &why)) {
        prompter.notify(Prompter::Icon::Error, kNotice,
                        QStringLiteral("报告无法写入：") + displayName(path) +
                            QStringLiteral("（") + why + QStringLiteral("）"));
        return;
    }
    QString done = QStringLiteral("报告已导出：") + displayName(path);
    if (!unreadable.isEmpty())
        done += QStringLiteral("\r\n未能读取的文件（字数计为0）：") +
                unreadable.join(QStringLiteral("、"));
    prompter.notify(Prompter::Icon::Information, kNotice, done);
}
