#pragma once

#include <QString>

#include <vector>

#include "library/WordEntry.h"

// Entries of a library that work against each other.
struct EntryConflict {
    enum class Kind {
        Duplicate,  // two entries for one wrong form: which correction is made is chance
        Chain,    // the right form holds another entry's wrong form: a second pass changes it again
        Overlap,  // the wrong form holds another entry's: one place, two hits
    };
    Kind kind;
    WordEntry entry;
    WordEntry other;  // the entry it conflicts with
};

// Every conflict, in the order of the entries. An occurrence that one of the
// other entry's exception phrases excuses is none.
std::vector<EntryConflict> entryConflicts(const std::vector<WordEntry>& entries);

// One line, TAB-separated: the kind (重复, 连锁, 重叠), then the entry's wrong
// and right form and the other entry's.
QString conflictLine(const EntryConflict& conflict);
