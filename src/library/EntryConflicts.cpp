#include "library/EntryConflicts.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <optional>

#include "text/GbkCodec.h"

namespace {

struct Forms {
    QString wrong, right;
    QStringList phrases;
};

// Whether the occurrence of `wrong` at `at` in `text` lies inside one of its phrases there.
bool excused(const Forms& forms, const QString& text, qsizetype at) {
    for (const QString& phrase : forms.phrases) {
        for (qsizetype in = phrase.indexOf(forms.wrong); in >= 0;
             in = phrase.indexOf(forms.wrong, in + 1)) {
            if (at - in >= 0 && QStringView(text).mid(at - in).startsWith(phrase)) return true;
        }
    }
    return false;
}

}  // namespace

std::vector<EntryConflict> entryConflicts(const std::vector<WordEntry>& entries) {
    std::vector<Forms> forms;
    forms.reserve(entries.size());
    // The entries by the first character of their wrong form, so that a large
    // library is looked through once per character of its forms, not per pair.
    QHash<QChar, std::vector<size_t>> startingWith;
    for (const WordEntry& e : entries) {
        Forms f{GbkCodec::decode(e.terror), GbkCodec::decode(e.tright),
                GbkCodec::decode(e.tbut).split(QLatin1Char(';'), Qt::SkipEmptyParts)};
        if (!f.wrong.isEmpty()) startingWith[f.wrong.front()].push_back(forms.size());
        forms.push_back(std::move(f));
    }
    // The entries whose wrong form `text` holds unexcused, but for those with
    // the wrong form of `self`, when one is given.
    auto flaggedIn = [&](const QString& text, std::optional<size_t> self) {
        std::vector<size_t> flagged;
        for (qsizetype at = 0; at < text.size(); ++at) {
            const auto bucket = startingWith.constFind(text[at]);
            if (bucket == startingWith.constEnd()) continue;
            for (const size_t j : *bucket) {
                if ((self && forms[j].wrong == forms[*self].wrong) ||
                    !QStringView(text).mid(at).startsWith(forms[j].wrong) ||
                    excused(forms[j], text, at) ||
                    std::find(flagged.begin(), flagged.end(), j) != flagged.end())
                    continue;
                flagged.push_back(j);
            }
        }
        return flagged;
    };
    std::vector<EntryConflict> found;
    for (size_t i = 0; i < forms.size(); ++i) {
        if (forms[i].wrong.isEmpty()) continue;
        for (const size_t j : startingWith[forms[i].wrong.front()])
            if (j > i && forms[j].wrong == forms[i].wrong)
                found.push_back({EntryConflict::Kind::Duplicate, entries[i], entries[j]});
        for (const size_t j : flaggedIn(forms[i].right, std::nullopt))
            found.push_back({EntryConflict::Kind::Chain, entries[i], entries[j]});
        for (const size_t j : flaggedIn(forms[i].wrong, i))
            found.push_back({EntryConflict::Kind::Overlap, entries[i], entries[j]});
    }
    return found;
}

QString conflictLine(const EntryConflict& c) {
    static const char* const kinds[] = {"重复", "连锁", "重叠"};
    return QStringList{QString::fromUtf8(kinds[int(c.kind)]), GbkCodec::decode(c.entry.terror),
                       GbkCodec::decode(c.entry.tright), GbkCodec::decode(c.other.terror),
                       GbkCodec::decode(c.other.tright)}
        .join(QLatin1Char('\t'));
}
