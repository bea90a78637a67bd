#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include "proofread/Scanner.h"
#include "text/EncodingDetection.h"

// The text around a hit: about kContextCharacters characters either side,
// line breaks shown as ⏎.
struct HitContext {
    QString before;
    QString hit;
    QString after;

    // As the hit list shows it: the hit marked 【…】.
    QString marked() const;
};

// The context of each hit of a document; `hits` are placed in the
// document's own bytes.
std::vector<HitContext> hitContextParts(const QByteArray& document, TextEncoding encoding,
                                        const std::vector<Hit>& hits);
std::vector<QString> hitContexts(const QByteArray& document, TextEncoding encoding,
                                 const std::vector<Hit>& hits);

inline constexpr int kContextCharacters = 8;

// The contexts of a document's hits one at a time, for a report that writes
// each as it goes. Characters are found walking from where the last hit was,
// so hits taken by position cost one walk through the document in all.
class HitContextReader {
  public:
    HitContextReader(const QByteArray& document, TextEncoding encoding)
        : document_(document), encoding_(encoding) {}
    HitContext at(const Hit& hit);

  private:
    const QByteArray& document_;
    TextEncoding encoding_;
    qsizetype walked_ = 0;     // a character's start at or before the last hit's window
    qsizetype lastBegin_ = 0;  // a hit before it starts the walk again
};
