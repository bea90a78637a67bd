/*
 * Writes hit reports as CSV, JSON Lines, SARIF or HTML through Writer subclasses that append to a
 * buffer and hand it to a QIODevice in pieces of about 64 KiB. Callers add each hit, call
 * beginDocument before each document's hits for HTML, then call finish once. finish writes the
 * closing text and returns false if any write fell short. measure counts a document's characters
 * and gives each hit its line and column. errorRate gives hits per ten thousand characters. csv,
 * html and jsonSummary build whole reports in memory, the first two by running a writer over a
 * QBuffer.
 */
#include "proofread/HitReport.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <algorithm>
#include <map>
#include <numeric>

#include "proofread/HitPosition.h"
#include "text/DocumentView.h"

namespace HitReport {

namespace {

// The apostrophe goes on before the quoting test, so "=SUM" becomes "'=SUM". A field holding a
// comma, quote or line break is quoted with inner quotes doubled: a,"b" becomes "a,""b""".
QString csvField(QString text) {
    // A spreadsheet takes a cell that starts so for a formula, and runs it.
    static const QString formula = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formula.contains(text.front())) text.prepend(QLatin1Char('\''));
    static const QString special = QStringLiteral(",\"\r\n");
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return special.contains(c); }))
        return text;
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// Two decimals: 3 hits in 15000 characters gives "2.00".
QString rate(qsizetype hits, qsizetype characters) {
    return QString::number(errorRate(hits, characters), 'f', 2);
}

// The raw name bytes when there are any, else the name as UTF-8.
QByteArray nameBytes(const Hit& h) { return h.fileBytes.isEmpty() ? h.file.toUtf8() : h.fileBytes; }

// A path as a URI reference: its bytes percent-encoded, "/" kept.
QString uri(const Hit& h) { return QString::fromLatin1(nameBytes(h).toPercentEncoding("/")); }

// A JSON string as QJsonDocument writes it, appended without building a
// document: a report of millions of hits goes at the speed of its text.
void appendJson(QByteArray& out, QStringView text) {
    static const char hex[] = "0123456789abcdef";
    auto escape = [&](char16_t u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xF];
    };
    out += '"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == '"' || u == '\\') {
            out += '\\';
            out += char(u);
        } else if (u < 0x20) {
            const char* named = u == '\b'   ? "\\b"
                                : u == '\f' ? "\\f"
                                : u == '\n' ? "\\n"
                                : u == '\r' ? "\\r"
                                : u == '\t' ? "\\t"
                                            : nullptr;
            if (named)
                out += named;
            else
                escape(u);
        } else if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
                   text[i + 1].isLowSurrogate()) {
            // ++i consumes the low half. U+1F600 is written as F0 9F 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, text[++i].unicode());
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            escape(u);  // a lone half has no UTF-8
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    out += '"';
}

// The members of one JSON object, in the order given, the commas put in.
class JsonMembers {
  public:
    // Writes into out by reference. The caller writes the enclosing braces.
    explicit JsonMembers(QByteArray& out) : out_(out) {}
    JsonMembers& operator()(const char* key, QStringView text) {
        name(key);
        appendJson(out_, text);
        return *this;
    }
    // Numbers are written bare, through qint64.
    JsonMembers& operator()(const char* key, qsizetype number) {
        name(key);
        out_ += QByteArray::number(qint64(number));
        return *this;
    }

  private:
    // A comma before every member but the first.
    void name(const char* key) {
        if (any_) out_ += ',';
        any_ = true;
        out_ += '"';
        out_ += key;
        out_ += "\":";
    }
    QByteArray& out_;
    bool any_ = false;
};

// A report's bytes, handed on in pieces.
class BufferedWriter : public Writer {
  public:
    // Room for a full piece plus the row that crosses the limit.
    explicit BufferedWriter(QIODevice& out) : out_(out) { buffer_.reserve(kPiece + 4096); }

  protected:
    static constexpr qsizetype kPiece = 64 * 1024;
    QByteArray& buffer() { return buffer_; }
    void handOnIfFull() {
        // The limit is checked after a whole row, so a piece can run past kPiece by one row.
        if (buffer_.size() >= kPiece) handOn();
    }
    // Once a write falls short, ok_ stays false for every later call. The buffer is emptied either
    // way, so a failed piece is dropped rather than retried.
    bool handOn() {
        if (!buffer_.isEmpty() && out_.write(buffer_) != buffer_.size()) ok_ = false;
        buffer_.resize(0);  // keeps its room
        return ok_;
    }
    QIODevice& out() { return out_; }

  private:
    QIODevice& out_;
    QByteArray buffer_;
    bool ok_ = true;
};

class CsvWriter : public BufferedWriter {
  public:
    explicit CsvWriter(QIODevice& out) : BufferedWriter(out) {
        // The UTF-8 byte-order mark, then the header row with CRLF, as each row ends.
        buffer() += "\xEF\xBB\xBF";
        buffer() += QStringLiteral("序号,文件名,位置,行,列,误,正,上下文,修改\r\n").toUtf8();
    }
    void add(const Hit& h) override {
        // In the header's column order.
        const QString fields[] = {QString::number(h.number),
                                  h.file,
                                  HitPosition{h.start, h.end}.text(),
                                  QString::number(h.line),
                                  QString::number(h.column),
                                  h.wrong,
                                  h.right,
                                  h.context.marked(),
                                  h.ticked ? QStringLiteral("是") : QStringLiteral("否")};
        QString row;
        for (const QString& f : fields) {
            if (!row.isEmpty()) row += QLatin1Char(',');
            row += csvField(f);
        }
        row += QStringLiteral("\r\n");
        buffer() += row.toUtf8();
        handOnIfFull();
    }
    bool finish() override { return handOn(); }
};

class JsonlWriter : public BufferedWriter {
  public:
    using BufferedWriter::BufferedWriter;
    // The keys in the order QJsonObject gives them, as the format has always had them.
    void add(const Hit& h) override {
        // One object per line. The members go in alphabetical key order, and file_base64 fits
        // between "file" and "line".
        QByteArray& out = buffer();
        out += '{';
        JsonMembers members(out);
        members("column", h.column)("context", h.context.marked())("encoding", h.encoding)(
            "end", h.end)("file", h.file);
        // A name that is not UTF-8 has no JSON string: its bytes as they are.
        if (!h.fileBytes.isEmpty() && h.fileBytes != h.file.toUtf8())
            members("file_base64", QString::fromLatin1(h.fileBytes.toBase64()));
        members("line", h.line)("right", h.right)("start", h.start)("wrong", h.wrong);
        out += "}\n";
        handOnIfFull();
    }
    bool finish() override { return handOn(); }
};

// The log's results are written as they come and its rules after them: JSON
// gives the members of an object no order, and a rule's index is known from
// its first result.
class SarifWriter : public BufferedWriter {
  public:
    SarifWriter(QIODevice& out, const QByteArray& toolVersion)
        : BufferedWriter(out), version_(QString::fromLatin1(toolVersion)) {
        // The results array is left open. finish closes it and writes the tool and rules after it.
        buffer() +=
            "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\","
            // Columns count characters, not UTF-16 units.
            "\"runs\":[{\"columnKind\":\"unicodeCodePoints\",\"results\":[";
    }
    void add(const Hit& h) override {
        // The index is taken before emplace inserts, so a new form gets the next free index. An
        // existing form keeps its index: forms A, B, A get 0, 1, 0.
        auto [it, added] = ruleIndex_.emplace(h.wrong, qsizetype(ruleIndex_.size()));
        if (added) rules_.push_back(h.wrong);
        QByteArray region;
        // Used both as the location's region and as the fix's deleted region.
        JsonMembers{region}("startLine", h.line)("startColumn", h.column)("endLine", h.endLine)(
            "endColumn", h.endColumn);
        QByteArray artifact = "{";
        JsonMembers{artifact}("uri", uri(h));
        artifact += '}';

        QByteArray& out = buffer();
        // The post-increment puts a comma before every result but the first.
        out += results_++ ? ",\n{" : "\n{";
        JsonMembers{out}("ruleId", h.wrong)("ruleIndex", it->second);
        out += ",\"level\":\"warning\",\"message\":{";
        JsonMembers{out}("text", QStringLiteral("“%1”应为“%2”").arg(h.wrong, h.right));
        out += "},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":" + artifact +
               ",\"region\":{" + region + ",\"snippet\":{";
        JsonMembers{out}("text", h.context.hit);
        out += "}}}}],\"fixes\":[{\"description\":{";
        JsonMembers{out}("text", QStringLiteral("改为“%1”").arg(h.right));
        out += "},\"artifactChanges\":[{\"artifactLocation\":" + artifact +
               ",\"replacements\":[{\"deletedRegion\":{" + region + "},\"insertedContent\":{";
        JsonMembers{out}("text", h.right);
        out += "}}]}]}],\"properties\":{";
        JsonMembers{out}("context", h.context.marked());
        out += "}}";
        handOnIfFull();
    }
    // Rules are written in first-occurrence order, so each rule's position matches the ruleIndex
    // its results carry.
    bool finish() override {
        QByteArray& out = buffer();
        out += "\n],\"tool\":{\"driver\":{\"name\":\"tavrel-check\",";
        JsonMembers{out}("version", version_);
        out += ",\"rules\":[";
        for (size_t r = 0; r < rules_.size(); ++r) {
            out += r ? ",\n{" : "\n{";
            JsonMembers{out}("id", rules_[r]);
            out += ",\"shortDescription\":{";
            JsonMembers{out}("text", QStringLiteral("“%1”有误").arg(rules_[r]));
            out += "}}";
            // Keeps the buffer bounded when there are many rules.
            handOnIfFull();
        }
        out += "\n]}}}]}\n";
        return handOn();
    }

  private:
    QString version_;
    // A rule per wrong form, in the order the forms first occur.
    std::map<QString, qsizetype> ruleIndex_;
    std::vector<QString> rules_;
    qsizetype results_ = 0;
};

class HtmlWriter : public BufferedWriter {
  public:
    // The summary table comes before the sections but its totals are known only at the end, so
    // sections are spooled to a temporary file. If the file fails to open, spoolOk_ is false and
    // finish returns false.
    HtmlWriter(QIODevice& out, const QDateTime& made) : BufferedWriter(out), made_(made) {
        spoolOk_ = spool_.open();
    }
    // Closes the previous document's table first. A table is opened only for a document with hits.
    void beginDocument(const Document& d) override {
        endTable();
        ++documents_;
        characters_ += d.characters;
        total_ += d.hits;
        QString section =
            QStringLiteral("<h2>%1</h2>\n<p>错误 %2 处，字数 %3，差错率 %4（每万字）</p>\n")
                .arg(escaped(d.file))
                .arg(d.hits)
                .arg(d.characters)
                .arg(rate(d.hits, d.characters));
        if (d.hits > 0) {
            section += QStringLiteral(
                "<table><tr><th>序号</th><th>行:列</th><th>上下文</th><th>误</th><th>正</th></"
                "tr>\n");
            inTable_ = true;
        }
        spool(section);
    }
    // All text is HTML-escaped before it goes into the row.
    void add(const Hit& h) override {
        spool(QStringLiteral(
                  "<tr><td class=\"n\">%1</td><td class=\"n\">%2:%3</td><td>%4<mark>%5</mark>"
                  "%6</td><td>%7</td><td>%8</td></tr>\n")
                  .arg(h.number)
                  .arg(h.line)
                  .arg(h.column)
                  .arg(escaped(h.context.before), escaped(h.context.hit), escaped(h.context.after),
                       escaped(h.wrong), escaped(h.right)));
    }
    bool finish() override {
        endTable();
        // Writes the last partial piece of sections and rewinds the spool for reading.
        spoolOk_ = spoolOk_ && spool_.write(sections_) == sections_.size() && spool_.seek(0);
        sections_.clear();
        QString page = QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>校对报告</title>\n<style>\n"
            "body{font-family:\"Noto Serif CJK SC\",\"Source Han Serif SC\",SimSun,serif;"
            "margin:2em auto;max-width:48em;color:#111;line-height:1.6}\n"
            "h1{font-size:1.6em;margin-bottom:.2em}h2{font-size:1.2em;border-bottom:1px solid #888;"
            "margin-top:1.6em}\n"
            "table{border-collapse:collapse;width:100%}th,td{border:1px solid #bbb;padding:.2em "
            ".5em;"
            "text-align:left;vertical-align:top}th{background:#eee}\n"
            "td.n{text-align:right;white-space:nowrap}mark{background:#ffd24d;color:#000;"
            "font-weight:bold}\n.rule{color:#555;font-size:.9em}\n"
            "@media print{body{margin:0;max-width:none}h2{break-after:avoid}tr{break-inside:avoid}"
            "mark{background:none;text-decoration:underline}}\n"
            "</style>\n</head>\n<body>\n<h1>校对报告</h1>\n");
        page += QStringLiteral("<p class=\"rule\">%1。生成于 %2。</p>\n")
                    .arg(escaped(QString::fromUtf8(kCountingRule)),
                         made_.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        page +=
            QStringLiteral(
                "<table class=\"summary\"><tr><th>文档</th><th>字数</th><th>错误</th>"
                "<th>差错率（每万字）</th></tr>\n<tr><td class=\"n\">%1</td><td "
                "class=\"n\">%2</td><td class=\"n\">%3</td><td class=\"n\">%4</td></tr></table>\n")
                .arg(documents_)
                .arg(characters_)
                .arg(total_)
                .arg(rate(total_, characters_));
        buffer() += page.toUtf8();
        // The first handOn sends the page head. Each pass then replaces the emptied buffer with
        // the next piece of the spool, and an empty read ends the copy as a failure.
        while (spoolOk_ && !spool_.atEnd()) {
            handOn();
            buffer() = spool_.read(kPiece);
            spoolOk_ = !buffer().isEmpty();
        }
        buffer() += "</body>\n</html>\n";
        // True only if every device write and every spool write and read succeeded.
        return handOn() && spoolOk_;
    }

  private:
    void endTable() {
        if (inTable_) spool(QStringLiteral("</table>\n"));
        inTable_ = false;
    }
    // Sections gather in memory and go to the spool once they reach a piece. After a failure,
    // further writes are skipped but the buffer is still emptied.
    void spool(const QString& html) {
        sections_ += html.toUtf8();
        if (sections_.size() < kPiece) return;
        spoolOk_ = spoolOk_ && spool_.write(sections_) == sections_.size();
        sections_.resize(0);
    }

    QDateTime made_;
    QTemporaryFile spool_;
    bool spoolOk_ = false;
    QByteArray sections_;
    bool inTable_ = false;
    // Running totals for the summary, from each beginDocument.
    qsizetype documents_ = 0, characters_ = 0, total_ = 0;
};

}  // namespace

// Hits per ten thousand characters, and 0 for a document with no characters.
double errorRate(qsizetype hits, qsizetype characters) {
    return characters > 0 ? 10000.0 * double(hits) / double(characters) : 0.0;
}

// Counts the decoded text's characters, then places each hit's start and end by line and column.
Measure measure(const QByteArray& document, TextEncoding encoding, bool isHtml,
                const std::vector<::Hit>& hits) {
    const DocumentView view(document, encoding);
    const QString& text = view.text();
    Measure m;
    bool inTag = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A tag runs from '<' through the next '>', both included, and none of it counts.
        if (isHtml && (inTag || c == QLatin1Char('<'))) {
            inTag = c != QLatin1Char('>');
            continue;
        }
        // Skipping low surrogates makes a surrogate pair count once. Spaces, control characters
        // and format characters are not counted.
        if (c.isLowSurrogate() || c.isSpace() || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format)
            continue;
        ++m.characters;
    }

    // Lines and columns in one walk through the text, the hits by position.
    std::vector<std::pair<qsizetype, size_t>> marks;  // character index, 2 * hit (+1: its end)
    for (size_t h = 0; h < hits.size(); ++h) {
        const qsizetype begin = hits[h].start - 1;
        const auto [first, last] = view.charRange(begin, hits[h].length);
        marks.emplace_back(first, 2 * h);
        marks.emplace_back(last, 2 * h + 1);
    }
    // Sorted by character index, so one forward pass over the text serves every mark.
    std::sort(marks.begin(), marks.end());
    m.places.resize(hits.size());
    qsizetype line = 1, lineStart = 0, at = 0;
    // at only moves forward, counting line breaks up to each mark.
    for (const auto& [index, mark] : marks) {
        for (; at < index && at < text.size(); ++at) {
            if (text[at] == QLatin1Char('\n')) {
                ++line;
                lineStart = at + 1;
            }
        }
        // Columns count characters: a surrogate pair is one.
        qsizetype column = 1;
        // The column is counted from the line's start for each mark.
        for (qsizetype i = lineStart; i < index && i < text.size(); ++i)
            if (!text[i].isLowSurrogate()) ++column;
        // mark / 2 is the hit and its parity picks start or end: mark 5 is the end of hit 2.
        Measure::Place& place = m.places[mark / 2];
        (mark % 2 == 0 ? place.line : place.endLine) = line;
        (mark % 2 == 0 ? place.column : place.endColumn) = column;
    }
    return m;
}

std::unique_ptr<Writer> csvWriter(QIODevice& out) { return std::make_unique<CsvWriter>(out); }
std::unique_ptr<Writer> jsonlWriter(QIODevice& out) { return std::make_unique<JsonlWriter>(out); }
std::unique_ptr<Writer> sarifWriter(QIODevice& out, const QByteArray& toolVersion) {
    return std::make_unique<SarifWriter>(out, toolVersion);
}
std::unique_ptr<Writer> htmlWriter(QIODevice& out, const QDateTime& made) {
    return std::make_unique<HtmlWriter>(out, made);
}

// finish's result is not checked here.
QByteArray csv(const std::vector<Hit>& hits) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const std::unique_ptr<Writer> writer = csvWriter(out);
    for (const Hit& h : hits) writer->add(h);
    writer->finish();
    return out.data();
}

// Hits are grouped by file name and written under the document with that name, documents in the
// order given. A hit whose file names no document is left out.
QByteArray html(const std::vector<Document>& documents, const std::vector<Hit>& hits,
                const QDateTime& made) {
    std::map<QString, std::vector<const Hit*>> hitsOf;
    // Pointers into hits, valid while the call runs.
    for (const Hit& h : hits) hitsOf[h.file].push_back(&h);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const std::unique_ptr<Writer> writer = htmlWriter(out, made);
    for (const Document& d : documents) {
        writer->beginDocument(d);
        for (const Hit* h : hitsOf[d.file]) writer->add(*h);
    }
    writer->finish();
    return out.data();
}

// Each document's counts and rate, then their totals, as compact JSON ending in a newline.
QByteArray jsonSummary(const std::vector<Document>& documents) {
    QJsonArray perDocument;
    qsizetype characters = 0, hits = 0;
    for (const Document& d : documents) {
        perDocument.append(QJsonObject{{QStringLiteral("file"), d.file},
                                       {QStringLiteral("characters"), qint64(d.characters)},
                                       {QStringLiteral("hits"), qint64(d.hits)},
                                       {QStringLiteral("rate"), errorRate(d.hits, d.characters)}});
        characters += d.characters;
        hits += d.hits;
    }
    return QJsonDocument(
               QJsonObject{{QStringLiteral("summary"),
                            QJsonObject{{QStringLiteral("documents"), perDocument},
                                        {QStringLiteral("characters"), qint64(characters)},
                                        {QStringLiteral("hits"), qint64(hits)},
                                        {QStringLiteral("rate"), errorRate(hits, characters)}}}})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

}  // namespace HitReport
