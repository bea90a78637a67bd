/*
 * Carries each document of a pass from its bytes to hits and corrections. read() loads the file,
 * mapped or copied, and decodes it through the format its name picks. check() runs every check
 * over that text, drops the user's ignored occurrences and moves each hit's form into one
 * pass-wide index that form() resolves. correct() recodes the library's GBK rows into the text's
 * encoding and lets the format rewrite the file; textAfter(), after() and diff() derive from that
 * result, and write() records it in the journal run before writing. The checks and the form
 * offsets are set in the constructor and only read afterwards.
 */
#include "proofread/ProofreadPass.h"

#include <algorithm>

#include "documents/MappedDocument.h"
#include "proofread/CorrectionDiff.h"
#include "proofread/checks/LibraryCheck.h"
#include "text/TextCodec.h"

ProofreadPass::ProofreadPass(std::vector<EntryLine> entries, std::vector<IgnoredOccurrence> ignored)
    : ignored_(std::move(ignored)) {
    // The checks of every pass, in the order their hits are listed.
    checks_.push_back(std::make_unique<LibraryCheck>(std::move(entries)));
    // Each check gets the offset of its first form: one check of 40 forms gives firstForm_ {0} and
    // formCount_ 40, and a second check would start at 40.
    for (const auto& check : checks_) {
        firstForm_.push_back(formCount_);
        formCount_ += static_cast<qsizetype>(check->forms().size());
    }
}

ProofreadPass::~ProofreadPass() = default;
ProofreadPass::ProofreadPass(ProofreadPass&&) noexcept = default;
ProofreadPass& ProofreadPass::operator=(ProofreadPass&&) noexcept = default;

PassDocument ProofreadPass::read(const QString& path, const Reading& how) {
    PassDocument d;
    d.path = path;
    d.format = &formatOf(path);
    QString why;
    if (how.mapped) {
        auto mapping = std::make_shared<MappedDocument>();
        if (mapping->open(path, &why)) {
            d.file = mapping->bytes();
            d.version = mapping->version();
            d.mapping = std::move(mapping);
        }
    } else {
        d.file = DocumentFile::read(path, &why, &d.version);
    }
    // An unreadable file is decoded as an empty array, so text still carries an encoding even when
    // problem is set.
    d.text = d.format->text(d.file.value_or(QByteArray()), how.encoding);
    // A read failure takes precedence; only a file that was read but decodes as binary is marked
    // "不是文本".
    if (!d.file)
        d.problem = why;
    else if (d.text.encoding == TextEncoding::Binary)
        d.problem = QStringLiteral("不是文本");
    return d;
}

ProofreadPass::Found ProofreadPass::check(const PassDocument& document, ScanObserver* observer,
                                          Detail detail) const {
    Found found;
    // Ignored occurrences are kept by the document's own name.
    const QString& path = document.path;
    // Matched by the last segment after '/'; with no '/', lastIndexOf gives -1 and mid(0) keeps
    // the whole path.
    const std::vector<IgnoredOccurrence> ignoredHere =
        ignoredIn(ignored_, path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    const DocumentText& text = document.text;
    for (size_t c = 0; c < checks_.size(); ++c) {
        qsizetype left = 0;
        std::vector<Hit> hits =
            withoutIgnored(checks_[c]->find(text, observer), checks_[c]->forms(), ignoredHere,
                           text.bytes, text.encoding, &left);
        found.ignored += left;
        // Shifting by firstForm_[c] turns the check's own form index into the pass-wide one that
        // form() expects.
        for (Hit& hit : hits) hit.entry += firstForm_[c];
        // The first check's hits are moved rather than copied.
        if (found.hits.empty())
            found.hits = std::move(hits);
        else
            found.hits.insert(found.hits.end(), hits.begin(), hits.end());
    }
    // A Detail yields either contexts or the measure, never both.
    if (detail == Detail::Contexts)
        found.contexts = hitContextParts(text.bytes, text.encoding, found.hits);
    if (detail == Detail::Measure) found.measure = measure(document, found.hits);
    return found;
}

const EntryLine& ProofreadPass::form(qsizetype entry) const {
    // upper_bound finds the first offset past entry, and the check just before it owns the entry:
    // with firstForm_ {0, 40}, entry 45 gives c = 1 and form 5 of that check.
    const auto c = static_cast<size_t>(
        std::upper_bound(firstForm_.begin(), firstForm_.end(), entry) - firstForm_.begin() - 1);
    return checks_[c]->forms()[static_cast<size_t>(entry - firstForm_[c])];
}

HitReport::Measure ProofreadPass::measure(const PassDocument& document,
                                          const std::vector<Hit>& hits) {
    return document.format->measure(document.text, hits);
}

std::optional<PhraseSpan> ProofreadPass::phraseAround(const PassDocument& document, qsizetype start,
                                                      qsizetype length, const QByteArray& wrong) {
    const DocumentText& text = document.text;
    const QByteArray inText = TextCodec::recodeGbk(wrong, text.encoding);
    // start is 1-based; the GBK form is recoded to the text's encoding first, so bytes compare
    // like for like.
    if (text.bytes.mid(start - 1, inText.size()) != inText) return std::nullopt;
    return PhraseSpan::around(text.bytes, text.encoding, start, length);
}

std::vector<qsizetype> ProofreadPass::excused(const PassDocument& document, const QByteArray& wrong,
                                              const QByteArray& phrases) {
    return excusedStarts(document.text.bytes, document.text.encoding, wrong, phrases);
}

ProofreadPass::Correction ProofreadPass::correct(const PassDocument& document,
                                                 std::vector<CorrectionRow> rows) {
    // The rows hold the library's GBK forms; the text has its own encoding.
    const TextEncoding encoding = document.text.encoding;
    for (CorrectionRow& row : rows) {
        row.wrong = TextCodec::recodeGbk(row.wrong, encoding);
        row.right = TextCodec::recodeGbk(row.right, encoding);
    }
    Correction c;
    // The format corrects the file's own bytes, not the decoded text; an unreadable file gives an
    // empty array.
    c.file = document.format->correct(document.file.value_or(QByteArray()), document.text, rows);
    // applied is what diff() later reports as the change.
    c.applied = appliedRows(rows, c.file.result);
    return c;
}

DocumentText ProofreadPass::textAfter(const PassDocument& document, const Correction& correction) {
    // The corrected bytes are decoded in the original text's encoding, not detected again.
    return document.format->text(correction.file.result.text, document.text.encoding);
}

PassDocument ProofreadPass::after(const PassDocument& document, const Correction& correction) {
    PassDocument d;
    d.path = document.path;
    d.format = document.format;
    // The result has no version or mapping: it is for checking again.
    d.file = correction.file.result.text;
    d.text = textAfter(document, correction);
    return d;
}

QByteArray ProofreadPass::diff(const QString& name, const PassDocument& document,
                               const Correction& correction) {
    return unifiedDiff(name, document.text.bytes, correction.applied, document.text.encoding);
}

ProofreadPass::Written ProofreadPass::write(const PassDocument& document,
                                            const Correction& correction,
                                            CorrectionJournal::Run& run, QString* why) {
    // Recorded first, so that it can be undone; another program's change
    // since the read is left alone.
    const QByteArray& after = correction.file.result.text;
    // Recording comes first, so a failed record leaves the file untouched; the version read
    // earlier lets DocumentFile::write compare the file with what was read.
    if (!run.record(document.path, document.file.value_or(QByteArray()), after,
                    correction.file.replaced, why))
        return Written::NotRecorded;
    return DocumentFile::write(document.path, after, why, &document.version) ? Written::Yes
                                                                             : Written::NotWritten;
}
