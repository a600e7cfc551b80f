// SPDX-License-Identifier: GPL-3.0-or-later
#include "bank/import/docximport.h"

#include "bank/import/templateimport.h"
#include "bank/import/zipread.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace sj::authoring {

namespace {

constexpr QChar kPictureChar(0xFFFC);

// A run property element that is on unless its w:val says otherwise (<w:b/>, <w:b w:val="0"/>).
bool switchedOn(const QXmlStreamReader& xml) {
    const QStringView v = xml.attributes().value(QStringLiteral("w:val"));
    return v.isEmpty() ||
           !(v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("none"));
}

class DocumentReader {
public:
    DocumentReader(const QHash<QString, QByteArray>& entries, const QString& file, ImportLog& log)
        : entries_(entries), file_(file), log_(log) {}

    bool read(QList<TemplateLine>& lines, QList<ImportedPicture>& pictures) {
        readRelations();
        QXmlStreamReader xml(entries_.value(QStringLiteral("word/document.xml")));
        int paragraph = 0;
        TemplateLine line;
        quint8 style = 0;
        bool inRunProperties = false;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            const QStringView name = xml.qualifiedName();
            if (token == QXmlStreamReader::StartElement) {
                if (name == QLatin1String("w:p")) {
                    line = TemplateLine();
                    line.number = ++paragraph;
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
                    line.segments.append({xml.readElementText(), style, -1});
                } else if (name == QLatin1String("w:tab")) {
                    line.segments.append({QStringLiteral("\t"), style, -1});
                } else if (name == QLatin1String("w:br") || name == QLatin1String("w:cr")) {
                    // A line break inside a paragraph ends a line of the template as well.
                    lines.append(line);
                    line.segments.clear();
                } else if (name == QLatin1String("a:blip") || name == QLatin1String("v:imagedata")) {
                    const QString id = xml.attributes()
                                           .value(name == QLatin1String("a:blip") ? QStringLiteral("r:embed")
                                                                                  : QStringLiteral("r:id"))
                                           .toString();
                    const int index = picture(id, pictures);
                    if (index >= 0) line.segments.append({QString(kPictureChar), 0, index});
                }
            } else if (token == QXmlStreamReader::EndElement) {
                if (name == QLatin1String("w:rPr"))
                    inRunProperties = false;
                else if (name == QLatin1String("w:p"))
                    lines.append(line);
            }
        }
        if (xml.hasError()) {
            log_.add(file_, QStringLiteral("第%1段").arg(qMax(paragraph, 1)),
                     QStringLiteral("文档内容无法读取（%1）").arg(xml.errorString()));
            return false;
        }
        return true;
    }

private:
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
        if (const auto it = pictureOfRelation_.constFind(id); it != pictureOfRelation_.constEnd()) return *it;
        QString target = relations_.value(id);
        if (target.isEmpty()) return -1;
        target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("word/") + target;
        if (!entries_.contains(target)) return -1;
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

    const QHash<QString, QByteArray>& entries_;
    QString file_;
    ImportLog& log_;
    QHash<QString, QString> relations_;
    QHash<QString, int> pictureOfRelation_;
    QString folder_;
};

} // namespace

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
