#pragma once

#include <functional>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// A PDF's catalogue and logical structure as qpdf (a reader of its own, not ours) sees them, the
// incremental updates applied; and what `qpdf --check` says of the file.
struct PdfStructure {
    struct Element {
        QString role;  // "P", "H1", "Table", "Figure", …
        QString alt;   // its /Alt; empty for none
        int depth = 0; // 1 for the children of the structure tree's root
        QJsonObject value;
    };

    QJsonObject trailer;
    QJsonObject catalog;
    std::vector<Element> elements; // in reading order (depth first, from the root)
    QByteArray metadata;           // the catalogue's XMP packet; empty for none
    bool checked = false;          // `qpdf --check` found no errors (nor other warnings than cairo's)
    QString checkOutput;

    explicit PdfStructure(const QString& path)
    {
        QProcess check;
        check.start("qpdf", { "--check", path });
        check.waitForFinished(60000);
        checkOutput = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
        // cairo lists a picture drawn twice on a page twice in the page's resources, which qpdf
        // warns of (exit code 3); any other warning or error counts.
        QStringList warnings = checkOutput.split('\n').filter("WARNING");
        warnings.removeIf([](const QString& w) { return w.contains("dictionary has duplicated key"); });
        checked = check.exitStatus() == QProcess::NormalExit
            && (check.exitCode() == 0 || (check.exitCode() == 3 && warnings.isEmpty()));

        QProcess json;
        json.start("qpdf", { "--json=2", "--json-key=qpdf", path });
        json.waitForFinished(60000);
        const QJsonArray parts = QJsonDocument::fromJson(json.readAllStandardOutput()).object()["qpdf"].toArray();
        objects = parts.at(1).toObject();
        trailer = objects["trailer"].toObject()["value"].toObject();
        catalog = resolve(trailer["/Root"]).toObject();
        walk(resolve(catalog["/StructTreeRoot"]).toObject()["/K"], 1);
        const QString metadataRef = catalog["/Metadata"].toString();
        if (metadataRef.endsWith(" R")) {
            QProcess show;
            show.start("qpdf", { "--show-object=" + metadataRef.section(' ', 0, 0), "--filtered-stream-data", path });
            show.waitForFinished(60000);
            metadata = show.readAllStandardOutput();
        }
    }

    // A text string's text ("u:…" in qpdf's form).
    static QString text(const QJsonValue& value)
    {
        const QString s = value.toString();
        return s.startsWith("u:") ? s.mid(2) : s;
    }
    QJsonValue resolve(const QJsonValue& value) const
    {
        const QString s = value.toString();
        if (value.isString() && s.endsWith(" R"))
            return objects["obj:" + s]["value"];
        return value;
    }
    QStringList roles() const
    {
        QStringList list;
        for (const Element& e : elements)
            list << e.role;
        return list;
    }
    // Header cells that do not say which cells they head.
    int headersWithoutScope() const
    {
        int count = 0;
        for (const Element& e : elements)
            count += e.role == "TH" && resolve(e.value["/A"]).toObject()["/Scope"].toString().isEmpty();
        return count;
    }
    // The XMP metadata names the document PDF/UA and carries its title.
    bool identifiesItself(const QString& title) const
    {
        const QString xmp = QString::fromUtf8(metadata);
        return xmp.contains("<pdfuaid:part>1</pdfuaid:part>") && xmp.contains(">" + title + "</rdf:li>");
    }
    QStringList alts() const
    {
        QStringList list;
        for (const Element& e : elements) {
            if (e.role == "Figure")
                list << e.alt;
        }
        return list;
    }

private:
    void walk(const QJsonValue& kids, int depth)
    {
        if (kids.isArray()) {
            for (const QJsonValue kid : kids.toArray())
                walk(kid, depth);
            return;
        }
        const QJsonObject element = resolve(kids).toObject();
        if (element["/Type"].toString() != "/StructElem")
            return; // a marked-content id
        elements.push_back({ element["/S"].toString().mid(1), text(element["/Alt"]), depth, element });
        walk(element["/K"], depth + 1);
    }

    QJsonObject objects;
};
