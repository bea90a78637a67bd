/*
 * Replaces wrong byte runs in a text with their right forms, row by row, and reports each row's
 * index as applied or skipped. A row is applied only if its wrong bytes sit at its 1-based start,
 * start on a character boundary of the encoding, and do not overlap a row accepted before it, so
 * the first of two overlapping rows wins. Rows already sorted by start are checked against the end
 * of the last applied row alone; unsorted rows go through a map of taken ranges. The output is
 * then built in one left-to-right pass, and appliedRows gives back the applied rows ordered by
 * start.
 */
#include "proofread/Corrector.h"

#include <algorithm>
#include <map>

#include "text/GbkCodec.h"
#include "text/TextCodec.h"

namespace {

// Whether each row starts on a character boundary, in one walk over the text.
std::vector<bool> rowsOnBoundaries(const QByteArray& text, const std::vector<CorrectionRow>& rows,
                                   bool ascending) {
    // Only unsorted rows need an index order, so that the walk below can still move forward
    // through the text only once.
    std::vector<size_t> order;
    if (!ascending) {
        order.resize(rows.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return rows[a].start < rows[b].start; });
    }
    std::vector<bool> onBoundary(rows.size(), false);
    qsizetype at = 0;
    for (size_t n = 0; n < rows.size(); ++n) {
        const size_t i = ascending ? n : order[n];
        const qsizetype begin = rows[i].start - 1;
        // A row outside the text keeps false and does not move the walk.
        if (begin < 0 || begin >= text.size()) continue;
        while (at < begin) at += GbkCodec::characterLength(text.constData(), text.size(), at);
        // The walk can step past a row that begins inside a character: at 4 with a two-byte
        // character, at becomes 6, and a row beginning at 5 gets false.
        onBoundary[i] = at == begin;
    }
    return onBoundary;
}

// Whether each row's bytes are whole characters of an encoding other than GBK.
std::vector<bool> rowsOfWholeCharacters(const QByteArray& text,
                                        const std::vector<CorrectionRow>& rows,
                                        TextEncoding encoding) {
    // std::binary_search below relies on these starts being ascending.
    const std::vector<quint32> starts = TextCodec::characterStarts(text, encoding);
    auto isStart = [&](qsizetype at) {
        // Negative or past-end positions never count as starts.
        return at >= 0 && at <= text.size() &&
               std::binary_search(starts.begin(), starts.end(), static_cast<quint32>(at));
    };
    std::vector<bool> whole(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        whole[i] = isStart(rows[i].start - 1) && isStart(rows[i].start - 1 + rows[i].wrong.size());
    return whole;
}

}  // namespace

CorrectionResult applyCorrections(const QByteArray& text, const std::vector<CorrectionRow>& rows,
                                  TextEncoding encoding) {
    CorrectionResult result;
    // Rows as a scan gives them, by position, need neither a sort nor a map:
    // a dense document has millions.
    const bool ascending = std::is_sorted(
        rows.begin(), rows.end(),
        [](const CorrectionRow& a, const CorrectionRow& b) { return a.start < b.start; });
    // Binary text is checked with the GBK rules.
    const bool gbk = encoding == TextEncoding::Gbk || encoding == TextEncoding::Binary;
    const std::vector<bool> onBoundary =
        gbk ? rowsOnBoundaries(text, rows, ascending) : rowsOfWholeCharacters(text, rows, encoding);
    qsizetype lastEnd = 0;  // of the rows applied, when ascending
    // The ranges taken so far, [begin, end) in bytes of `text`, keyed by begin.
    // They never overlap, so only the neighbours of a new range can touch it.
    struct Taken {
        qsizetype end;
        size_t row;
    };
    // Used only when the rows are not sorted by start.
    std::map<qsizetype, Taken> taken;
    for (size_t i = 0; i < rows.size(); ++i) {
        const CorrectionRow& row = rows[i];
        const qsizetype begin = row.start - 1;
        const qsizetype end = begin + row.wrong.size();
        // Writing the bound as begin <= size - length keeps begin + length from overflowing. For
        // GBK, a match is also refused when endsInLead holds for the wrong form and startsPair
        // holds at its last byte in the text.
        const bool holds = !row.wrong.isEmpty() && begin >= 0 &&
                           begin <= text.size() - row.wrong.size() && onBoundary[i] &&
                           QByteArrayView(text).sliced(begin, row.wrong.size()) == row.wrong &&
                           !(gbk && GbkCodec::endsInLead(row.wrong.constData(), row.wrong.size()) &&
                             GbkCodec::startsPair(text.constData(), text.size(), end - 1));
        bool overlaps = false;
        // With begins in ascending order, only the last applied row can reach past this begin:
        // [0,4) then [2,5) gives 2 < 4, so the second is skipped.
        if (holds && ascending) {
            overlaps = begin < lastEnd;
        } else if (holds) {
            // The first taken range beginning at or after begin overlaps if it starts before end;
            // the one before it overlaps if it ends after begin.
            const auto next = taken.lower_bound(begin);
            overlaps = (next != taken.end() && next->first < end) ||
                       (next != taken.begin() && std::prev(next)->second.end > begin);
        }
        if (!holds || overlaps) {
            // Indices into rows, in row order.
            result.skipped.push_back(i);
            continue;
        }
        if (ascending)
            lastEnd = end;
        else
            taken.emplace(begin, Taken{end, i});
        result.applied.push_back(i);
    }

    // Built from left to right, so every position refers to the original text.
    result.text.reserve(text.size() + text.size() / 8);
    qsizetype from = 0;
    // Copies the untouched bytes from the previous range's end up to begin, then the replacement.
    // This needs ranges fed in increasing begin order with no overlap, which both branches below
    // give.
    auto replace = [&](qsizetype begin, qsizetype end, const QByteArray& right) {
        result.text += QByteArrayView(text).sliced(from, begin - from);
        result.text += right;
        from = end;
    };
    if (ascending) {
        // In the sorted case, applied is already in position order. In the other case, the map's
        // key order gives that order.
        for (const size_t i : result.applied)
            replace(rows[i].start - 1, rows[i].start - 1 + rows[i].wrong.size(), rows[i].right);
    } else {
        for (const auto& [begin, t] : taken) replace(begin, t.end, rows[t.row].right);
    }
    // The bytes after the last replaced range.
    result.text += QByteArrayView(text).sliced(from);
    return result;
}

// Copies of the applied rows, ordered by start. Only the unsorted case needs the sort.
std::vector<CorrectionRow> appliedRows(const std::vector<CorrectionRow>& rows,
                                       const CorrectionResult& result) {
    std::vector<CorrectionRow> applied;
    applied.reserve(result.applied.size());
    for (size_t i : result.applied) applied.push_back(rows[i]);
    auto byStart = [](const CorrectionRow& a, const CorrectionRow& b) { return a.start < b.start; };
    if (!std::is_sorted(applied.begin(), applied.end(), byStart))
        std::sort(applied.begin(), applied.end(), byStart);
    return applied;
}
