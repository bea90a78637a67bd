/*
 * Builds the text around each hit: up to kContextCharacters decoded characters before and after,
 * the hit itself, and line breaks turned into ⏎. Character boundaries in GBK or GB18030 can only
 * be found walking forward, so HitContextReader keeps the position it has walked to and goes back
 * to the document's start only when a hit begins before the previous one. hitContextParts
 * therefore reads the hits in start order and stores each context at the hit's own index.
 */
#include "proofread/HitContext.h"

#include <algorithm>
#include <numeric>

#include "text/Gb18030Codec.h"
#include "text/TextCodec.h"

namespace {

// Enough bytes for the characters either side in any encoding.
constexpr qsizetype kWindowBytes = 4 * kContextCharacters + 8;

QString shown(const QByteArray& bytes, TextEncoding encoding) {
    QString text = TextCodec::decode(bytes, encoding, TextCodec::LineEnding::None);
    // "\r\n" is replaced first, so a CRLF pair shows as one ⏎ rather than two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("⏎"));
    text.replace(QLatin1Char('\n'), QStringLiteral("⏎"));
    text.replace(QLatin1Char('\r'), QStringLiteral("⏎"));
    return text;
}

// The length of the character at `at`, as the document's view cuts it.
qsizetype characterLength(const QByteArray& d, qsizetype at, TextEncoding encoding) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(d.constData());
    switch (encoding) {
        case TextEncoding::Gb18030: {
            char32_t cp;
            // A length of at least 1 keeps the walk moving past a byte that sequenceAt does not
            // accept.
            return std::max(1, Gb18030Codec::sequenceAt(bytes, d.size(), at, &cp));
        }
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be:
            return 2;  // a surrogate pair's halves are told apart by the decoder
        case TextEncoding::Utf8: {
            qsizetype next = at + 1;
            while (next < d.size() && (bytes[next] & 0xC0) == 0x80 && next - at < 4) ++next;
            return next - at;
        }
        default:
            return GbkCodec::characterLength(d.constData(), d.size(), at);
    }
}

}  // namespace

QString HitContext::marked() const {
    return before + QStringLiteral("【") + hit + QStringLiteral("】") + after;
}

std::vector<QString> hitContexts(const QByteArray& document, TextEncoding encoding,
                                 const std::vector<Hit>& hits) {
    std::vector<QString> marked;
    marked.reserve(hits.size());
    for (const HitContext& context : hitContextParts(document, encoding, hits))
        marked.push_back(context.marked());
    return marked;
}

std::vector<HitContext> hitContextParts(const QByteArray& document, TextEncoding encoding,
                                        const std::vector<Hit>& hits) {
    std::vector<HitContext> contexts(hits.size());
    // Hit indices sorted by start, so one reader walks the document once.
    std::vector<size_t> order(hits.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return hits[a].start < hits[b].start; });
    HitContextReader reader(document, encoding);
    for (const size_t i : order) contexts[i] = reader.at(hits[i]);
    return contexts;
}

HitContext HitContextReader::at(const Hit& hit) {
    // GBK and GB18030 cannot be read backwards: characters are found from
    // the document's start.
    const qsizetype begin = hit.start - 1;
    const qsizetype end = begin + hit.length;
    // Only a hit before the previous one resets the walk.
    if (begin < lastBegin_) walked_ = 0;
    lastBegin_ = begin;
    // Steps whole characters while the next one still ends at or before the window's start. With
    // the window at 40 bytes, a hit at byte 100 leaves walked_ at the start of the character
    // holding byte 60.
    while (walked_ + characterLength(document_, walked_, encoding_) <= begin - kWindowBytes)
        walked_ += characterLength(document_, walked_, encoding_);
    // Keeps the slice length from going negative.
    const qsizetype from = std::min(walked_, begin);
    const QString before = shown(document_.mid(from, begin - from), encoding_);
    // The fixed window can cut the last character short. left() keeps only the first
    // kContextCharacters characters of what decodes.
    const QString after = shown(document_.mid(end, kWindowBytes), encoding_);
    return {before.right(kContextCharacters), shown(document_.mid(begin, end - begin), encoding_),
            after.left(kContextCharacters)};
}
