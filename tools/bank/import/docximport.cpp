// SPDX-License-Identifier: GPL-3.0-or-later
#include "bank/import/docximport.h"

#include "bank/import/templateimport.h"
#include "bank/import/zipread.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <array>
#include <optional>

namespace sj::authoring {

namespace {

// Stands in the segment text where a picture sits; the segment's third field then holds the
// picture's index in the imported list, while text segments carry -1 there.
constexpr QChar kPictureChar(0xFFFC);

// A run property element that is on unless its w:val says otherwise (<w:b/>, <w:b w:val="0"/>).
bool switchedOn(const QXmlStreamReader& xml) {
    // An absent w:val means on; only "0", "false" and "none" turn the property off, so <w:u
    // w:val="single"/> counts as underlined.
    const QStringView v = xml.attributes().value(QStringLiteral("w:val"));
    return v.isEmpty() ||
           !(v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("none"));
}

// Word's automatic numbering (word/numbering.xml): a paragraph in a list shows a label ("1.", "A.", "一、")
// that is not in its text. Teachers number stems, options and headings this way, so the label is put back
// in front of the paragraph's text before the template reads it.
class ListNumbering {
public:
    // One streaming pass over numbering.xml. abstractId and numId record whether the reader is
    // inside a w:abstractNum (level definitions) or a w:num (a list instance pointing at one), and
    // each resets the other. So a w:lvl met inside a w:num override has abstractId -1 and is
    // skipped. readStyles runs last and only fills the style map, so the two parts do not depend
    // on each other's order.
    void read(const QByteArray& numberingXml, const QByteArray& stylesXml) {
        QXmlStreamReader xml(numberingXml);
        int abstractId = -1, numId = -1;
        Level* level = nullptr;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            const QStringView name = xml.qualifiedName();
            // Read for every start element; -1 when the element has no w:val or it is not an
            // integer.
            const int val = attribute(xml, "w:val");
            if (name == QLatin1String("w:abstractNum")) {
                abstractId = attribute(xml, "w:abstractNumId");
                numId = -1;
                level = nullptr;
            } else if (name == QLatin1String("w:num")) {
                numId = attribute(xml, "w:numId");
                abstractId = -1;
                level = nullptr;
            } else if (name == QLatin1String("w:lvl") && abstractId >= 0) {
                const int ilvl = attribute(xml, "w:ilvl");
                // operator[] creates the abstract entry with default Levels on its first w:lvl; an
                // ilvl outside 0..8 leaves level null, so that level's children are ignored.
                level = ilvl >= 0 && ilvl < kLevels ? &abstract_[abstractId][ilvl] : nullptr;
            } else if (name == QLatin1String("w:lvlOverride") && numId >= 0) {
                // Kept as a member until the next w:lvlOverride, so the w:startOverride nested in
                // it lands on that level.
                overrideLevel_ = attribute(xml, "w:ilvl");
            } else if (name == QLatin1String("w:abstractNumId") && numId >= 0) {
                instances_[numId].abstractId = val;
            } else if (name == QLatin1String("w:startOverride") && numId >= 0 && overrideLevel_ >= 0 &&
                       overrideLevel_ < kLevels) {
                instances_[numId].startOverride[overrideLevel_] = val;
            } else if (level && name == QLatin1String("w:start")) {
                // The child elements of the current w:lvl fill its Level; level goes back to null
                // at the next w:abstractNum or w:num.
                level->start = val;
            } else if (level && name == QLatin1String("w:numFmt")) {
                level->format = xml.attributes().value(QStringLiteral("w:val")).toString();
            } else if (level && name == QLatin1String("w:lvlText")) {
                level->text = xml.attributes().value(QStringLiteral("w:val")).toString();
            } else if (level && name == QLatin1String("w:lvlRestart")) {
                level->restartAfter = val;
            } else if (level && name == QLatin1String("w:suff")) {
                level->suffix = xml.attributes().value(QStringLiteral("w:val")).toString();
            }
        }
        readStyles(stylesXml);
    }

    // The numbering a paragraph style gives (numId, level), when it gives one.
    std::optional<std::pair<int, int>> ofStyle(const QString& styleId) const {
        // Only styles that readStyles found with a list of numId above 0 are present.
        const auto it = styles_.constFind(styleId);
        if (it == styles_.constEnd()) return std::nullopt;
        return *it;
    }

    // The label of the next paragraph of list `numId` at `ilvl`, counted on from the paragraphs before it;
    // empty for a bullet, an unknown list or numId 0 (a paragraph taken out of its style's list).
    QString next(int numId, int ilvl) {
        // Counters are kept per abstract definition, so several list instances built on one
        // definition continue a single count, unless an instance has start overrides, whose levels
        // restart at its first use. A count of 0 means not yet counted: the first call gives the
        // start value, later calls add 1. Example: level 0 "decimal", start 1, lvlText "%1.", no
        // suffix: calls give "1. ", "2. ", "3. ".
        const auto inst = instances_.find(numId);
        if (inst == instances_.end() || ilvl < 0 || ilvl >= kLevels) return {};
        const auto abs = abstract_.constFind(inst->abstractId);
        if (abs == abstract_.constEnd()) return {};
        const std::array<Level, kLevels>& levels = *abs;
        std::array<int, kLevels>& count = counters_[inst->abstractId];
        // A list instance with a start override begins again at its first paragraph.
        if (!inst->used) {
            inst->used = true;
            for (int l = 0; l < kLevels; ++l)
                if (inst->startOverride[l] >= 0) count[l] = 0;
        }
        const int start = inst->startOverride[ilvl] >= 0 ? inst->startOverride[ilvl] : levels[ilvl].start;
        // The counter advances even for bullet and "none" levels, which return no label below.
        count[ilvl] = count[ilvl] == 0 ? start : count[ilvl] + 1;
        // Deeper levels start again after this one, unless they restart only after a higher level or never.
        for (int l = ilvl + 1; l < kLevels; ++l)
            if (levels[l].restartAfter < 0 || ilvl < levels[l].restartAfter) count[l] = 0;
        const Level& level = levels[ilvl];
        if (level.format == QLatin1String("bullet") || level.format == QLatin1String("none")) return {};
        QString label = level.text;
        for (int l = 0; l <= ilvl; ++l) {
            // A shallower level that has not counted yet shows its start, so "%1.%2" at ilvl 1
            // with starts 1 reads "1.1".
            const int value = count[l] == 0 ? levels[l].start : count[l];
            // The marker for level index l is "%" followed by l+1; "%%1".arg(1) yields "%1".
            label.replace(QStringLiteral("%%1").arg(l + 1), formatted(value, levels[l].format));
        }
        if (label.isEmpty()) return {};
        // Word puts a tab (or a space) between the label and the text; one space is what the template reads.
        const bool separated = level.suffix == QLatin1String("nothing") || label.back().isSpace();
        return separated ? label : label + QLatin1Char(' ');
    }

private:
    // Word list levels 0 to 8.
    static constexpr int kLevels = 9;
    struct Level {
        int start = 1;
        // w:lvlRestart, 1-based: restarts after that level or a higher one; 0 never; -1 (absent) after any
        // higher level.
        int restartAfter = -1;
        QString format = QStringLiteral("decimal");
        QString text;
        QString suffix;
    };
    struct Instance {
        int abstractId = -1;
        // -1: no start override for that level.
        std::array<int, kLevels> startOverride{-1, -1, -1, -1, -1, -1, -1, -1, -1};
        // Set at the instance's first next(), so its start overrides reset the counters once only.
        bool used = false;
    };

    // Returns -1 when the attribute is absent or not an integer, which callers treat as "not
    // given" since ids and levels are non-negative.
    static int attribute(const QXmlStreamReader& xml, const char* name) {
        bool ok = false;
        const int v = xml.attributes().value(QLatin1String(name)).toInt(&ok);
        return ok ? v : -1;
    }

    static QString letters(int n, char first) {
        // A..Z, then AA, BB, ... as Word counts on; a count no list of questions reaches (a start value
        // from the document) stays a number rather than a string of its length.
        if (n < 1 || n > 26 * 10) return QString::number(n);
        // Repeats one letter: n=27 gives (26/26)+1 = 2 copies of 'A', "AA"; n=28 gives "BB"; n=260
        // gives ten Z's.
        return QString((n - 1) / 26 + 1, QChar(first + (n - 1) % 26));
    }

    static QString roman(int n) {
        static const std::pair<int, const char*> parts[] = {
            {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
            {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
        QString s;
        // Greedy subtraction from the largest part: 14 takes X then IV, giving "XIV"; a value
        // below 1 gives an empty string.
        for (const auto& [value, text] : parts)
            for (; n >= value; n -= value)
                s += QLatin1String(text);
        return s;
    }

    // 一 … 九十九 as Chinese counting writes them (十, 十一, 二十); larger numbers as digits.
    static QString chinese(int n) {
        static const QString digits = QStringLiteral("零一二三四五六七八九");
        if (n < 1 || n > 99) return QString::number(n);
        // 10 gives "十" (no leading 一), 21 gives "二十一", 30 gives "三十".
        if (n < 10) return digits.at(n);
        QString s = n / 10 == 1 ? QString() : QString(digits.at(n / 10));
        s += QStringLiteral("十");
        if (n % 10) s += digits.at(n % 10);
        return s;
    }

    // Any format not named here, "decimal" included, yields plain digits.
    static QString formatted(int n, const QString& format) {
        if (format == QLatin1String("upperLetter")) return letters(n, 'A');
        if (format == QLatin1String("lowerLetter")) return letters(n, 'a');
        if (format == QLatin1String("upperRoman")) return roman(n);
        if (format == QLatin1String("lowerRoman")) return roman(n).toLower();
        if (format.startsWith(QLatin1String("chineseCounting")) ||
            format.startsWith(QLatin1String("ideographDigital")) ||
            format == QLatin1String("japaneseCounting") || format == QLatin1String("taiwaneseCounting"))
            return chinese(n);
        if (format == QLatin1String("decimalEnclosedCircle") ||
            format == QLatin1String("decimalEnclosedCircleChinese"))
            return n >= 1 && n <= 20 ? QString(QChar(0x2460 + n - 1)) : QString::number(n);
        if (format == QLatin1String("decimalFullWidth") || format == QLatin1String("decimalFullWidth2")) {
            QString s = QString::number(n);
            for (QChar& c : s)
                c = QChar(c.unicode() - '0' + 0xFF10);
            return s;
        }
        if (format == QLatin1String("decimalZero"))
            return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        return QString::number(n);
    }

    // Records a style only once its w:style element closes, and only when it named a list with
    // numId above 0; ilvl defaults to 0 and a negative value is clamped to 0.
    void readStyles(const QByteArray& stylesXml) {
        QXmlStreamReader xml(stylesXml);
        QString style;
        int numId = -1, ilvl = 0;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            const QStringView name = xml.qualifiedName();
            if (token == QXmlStreamReader::StartElement) {
                if (name == QLatin1String("w:style")) {
                    style = xml.attributes().value(QStringLiteral("w:styleId")).toString();
                    numId = -1;
                    ilvl = 0;
                } else if (name == QLatin1String("w:numId")) {
                    numId = attribute(xml, "w:val");
                } else if (name == QLatin1String("w:ilvl")) {
                    ilvl = qMax(0, attribute(xml, "w:val"));
                }
            } else if (token == QXmlStreamReader::EndElement && name == QLatin1String("w:style")) {
                if (!style.isEmpty() && numId > 0) styles_.insert(style, {numId, ilvl});
            }
        }
    }

    // Level definitions per abstract numbering id.
    QHash<int, std::array<Level, kLevels>> abstract_;
    // List instances per numId, each naming its abstract definition.
    QHash<int, Instance> instances_;
    QHash<int, std::array<int, kLevels>> counters_; // 0: the level has not counted yet
    // Paragraph style id to the (numId, ilvl) it applies.
    QHash<QString, std::pair<int, int>> styles_;
    int overrideLevel_ = -1;
};

// Turns word/document.xml into template lines: one per paragraph, split again at line breaks, each
// made of text segments with run styles, list labels and picture segments.
class DocumentReader {
public:
    DocumentReader(const QHash<QString, QByteArray>& entries, const QString& file, ImportLog& log)
        : entries_(entries), file_(file), log_(log) {}

    // The relations and the numbering are read before the body, because picture segments look
    // targets up in the relations and paragraph properties need the list definitions. Run style
    // bits are cleared at each w:r and set by the run's properties, so every text or tab segment
    // carries the style of its own run.
    bool read(QList<TemplateLine>& lines, QList<ImportedPicture>& pictures) {
        readRelations();
        numbering_.read(entries_.value(QStringLiteral("word/numbering.xml")),
                        entries_.value(QStringLiteral("word/styles.xml")));
        QXmlStreamReader xml(entries_.value(QStringLiteral("word/document.xml")));
        int paragraph = 0;
        TemplateLine line;
        quint8 style = 0;
        bool inRunProperties = false;
        // The paragraph's list (w:numPr, or its style's), known at the end of its properties.
        bool inParagraphProperties = false;
        QString paragraphStyle;
        int numId = -1, ilvl = -1;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            const QStringView name = xml.qualifiedName();
            if (token == QXmlStreamReader::StartElement) {
                if (name == QLatin1String("w:p")) {
                    // Every w:p start element begins a fresh line and counts as the next paragraph
                    // for the place named in messages.
                    line = TemplateLine();
                    line.number = ++paragraph;
                    paragraphStyle.clear();
                    numId = ilvl = -1;
                } else if (name == QLatin1String("w:pPr")) {
                    inParagraphProperties = true;
                } else if (inParagraphProperties && name == QLatin1String("w:pStyle")) {
                    paragraphStyle = xml.attributes().value(QStringLiteral("w:val")).toString();
                } else if (inParagraphProperties && name == QLatin1String("w:numId")) {
                    // toInt gives 0 for a missing or unreadable value; numId 0 then stops
                    // listLabel from falling back to the style's list, so the paragraph gets no
                    // label.
                    numId = xml.attributes().value(QStringLiteral("w:val")).toInt();
                } else if (inParagraphProperties && name == QLatin1String("w:ilvl")) {
                    ilvl = xml.attributes().value(QStringLiteral("w:val")).toInt();
                } else if (name == QLatin1String("w:r")) {
                    style = 0;
                } else if (name == QLatin1String("w:rPr")) {
                    inRunProperties = true;
                } else if (inRunProperties && name == QLatin1String("w:b")) {
                    if (switchedOn(xml)) style |= LineSegment::Bold;
                } else if (inRunProperties && name == QLatin1String("w:i")) {
                    if (switchedOn(xml)) style |= LineSegment::Italic;
                } else if (inRunProperties && name == QLatin1String("w:u")) {
                    if (switchedOn(xml)) style |= LineSegment::Underline;
                } else if (inRunProperties && name == QLatin1String("w:vertAlign")) {
                    const QStringView v = xml.attributes().value(QStringLiteral("w:val"));
                    if (v == QLatin1String("superscript")) style |= LineSegment::Superscript;
                    if (v == QLatin1String("subscript")) style |= LineSegment::Subscript;
                } else if (name == QLatin1String("w:t")) {
                    // readElementText reads up to the closing w:t, so the whole text of the
                    // element becomes one segment.
                    line.segments.append({xml.readElementText(), style, -1});
                } else if (name == QLatin1String("w:tab")) {
                    line.segments.append({QStringLiteral("\t"), style, -1});
                } else if (name == QLatin1String("w:br") || name == QLatin1String("w:cr")) {
                    // A line break inside a paragraph ends a line of the template as well.
                    lines.append(line);
                    // The continuation keeps the same paragraph number, so both template lines
                    // name the same paragraph.
                    line.segments.clear();
                } else if (name == QLatin1String("a:blip") || name == QLatin1String("v:imagedata")) {
                    // DrawingML pictures name their relation in r:embed, VML ones in r:id.
                    const QString id = xml.attributes()
                                           .value(name == QLatin1String("a:blip") ? QStringLiteral("r:embed")
                                                                                  : QStringLiteral("r:id"))
                                           .toString();
                    const int index = picture(id, pictures);
                    // A relation that does not resolve to a package entry adds nothing to the
                    // line.
                    if (index >= 0) line.segments.append({QString(kPictureChar), 0, index});
                }
            } else if (token == QXmlStreamReader::EndElement) {
                if (name == QLatin1String("w:rPr")) {
                    inRunProperties = false;
                } else if (name == QLatin1String("w:pPr") && inParagraphProperties) {
                    inParagraphProperties = false;
                    // Paragraph properties come before the runs, so the label becomes the first
                    // segment; a paragraph with no w:pPr gets no label and does not advance any
                    // list counter.
                    const QString label = listLabel(paragraphStyle, numId, ilvl);
                    if (!label.isEmpty()) line.segments.append({label, 0, -1});
                } else if (name == QLatin1String("w:p"))
                    lines.append(line);
            }
        }
        if (xml.hasError()) {
            // At least paragraph 1 is named, even when the XML breaks before the first paragraph;
            // the caller then returns no questions at all.
            log_.add(file_, QStringLiteral("第%1段").arg(qMax(paragraph, 1)),
                     QStringLiteral("文档内容无法读取（%1）").arg(xml.errorString()));
            return false;
        }
        return true;
    }

private:
    // A direct numId wins over the style's; a direct ilvl wins, otherwise the style's, otherwise
    // 0. Example: style mapped to (3, 0), paragraph with only w:ilvl 1 → next(3, 1).
    QString listLabel(const QString& paragraphStyle, int numId, int ilvl) {
        const auto ofStyle = numbering_.ofStyle(paragraphStyle);
        if (numId < 0 && ofStyle) numId = ofStyle->first;
        if (ilvl < 0) ilvl = ofStyle ? ofStyle->second : 0;
        return numId > 0 ? numbering_.next(numId, ilvl) : QString();
    }

    // Maps each relation Id to its Target; local names are compared, so the relationship namespace
    // prefix does not matter.
    void readRelations() {
        QXmlStreamReader xml(entries_.value(QStringLiteral("word/_rels/document.xml.rels")));
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement &&
                xml.name() == QLatin1String("Relationship"))
                relations_.insert(xml.attributes().value(QStringLiteral("Id")).toString(),
                                  xml.attributes().value(QStringLiteral("Target")).toString());
    }

    // The picture of a relation, written to the scratch folder once; -1 when the document lacks it.
    int picture(const QString& id, QList<ImportedPicture>& pictures) {
        // Cached by relation id: a picture referenced twice is written once and both segments
        // share one index.
        if (const auto it = pictureOfRelation_.constFind(id); it != pictureOfRelation_.constEnd()) return *it;
        QString target = relations_.value(id);
        if (target.isEmpty()) return -1;
        // Targets are relative to word/ unless they start with '/', which means the package root:
        // "media/image1.png" becomes "word/media/image1.png".
        target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("word/") + target;
        if (!entries_.contains(target)) return -1;
        // The scratch folder is requested only when the document has a picture to write.
        if (folder_.isEmpty()) folder_ = log_.newScratchFolder();
        const QString name = QFileInfo(target).fileName();
        const QString path = folder_ + QLatin1Char('/') + name;
        QFile f(path);
        const QByteArray bytes = entries_.value(target);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw SourceError(QStringLiteral("%1: cannot write").arg(path).toStdString());
        pictures.append({name, path});
        pictureOfRelation_.insert(id, int(pictures.size()) - 1);
        return int(pictures.size()) - 1;
    }

    // Refers to the caller's entries, which must outlive the reader.
    const QHash<QString, QByteArray>& entries_;
    QString file_;
    ImportLog& log_;
    QHash<QString, QString> relations_;
    QHash<QString, int> pictureOfRelation_;
    ListNumbering numbering_;
    QString folder_;
};

} // namespace

// Reads the package, requires word/document.xml, turns its paragraphs into template lines and
// hands them to the template parser with "段" as the place unit. Log entries name the file without
// its folder; any failure before parsing logs once and yields no questions.
QList<ImportedQuestion> importDocxFile(const QString& path, ImportLog& log) {
    const QString name = QFileInfo(path).fileName();
    QString error;
    const auto entries = readZipEntries(path, &error);
    if (!entries) {
        log.add(name, QString(), QStringLiteral("无法读取 Word 文档（%1）").arg(error));
        return {};
    }
    if (!entries->contains(QStringLiteral("word/document.xml"))) {
        log.add(name, QString(), QStringLiteral("无法读取 Word 文档（没有 word/document.xml）"));
        return {};
    }
    QList<TemplateLine> lines;
    QList<ImportedPicture> pictures;
    if (!DocumentReader(*entries, name, log).read(lines, pictures)) return {};
    return parseTemplate(lines, name, QStringLiteral("段"), pictures, log);
}

} // namespace sj::authoring
