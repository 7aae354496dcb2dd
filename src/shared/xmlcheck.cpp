/*
 * Reads a theme file into memory under a size cap, then walks the bytes once with a streaming
 * parser that counts nesting and looks for entity declarations. The three limits refuse through
 * one helper, while a parse error also reports its position.
 */
#include "xmlcheck.h"

#include <QByteArray>
#include <QIODevice>
#include <QXmlStreamReader>

namespace GrinmarkShared {

static bool refuse(XmlProblem *problem, const QString &text)
{
    problem->malformed = false;
    problem->text = text;
    return false;
}

bool readCheckedXml(QIODevice *device, QByteArray *data, XmlProblem *problem)
{
    if (device->size() > s_maxXmlFileSize)
        return refuse(problem, QStringLiteral("the file is larger than 8 MiB"));
    // the size of a pipe or a growing file is unknown beforehand
    *data = device->read(s_maxXmlFileSize + 1);
    // The one byte asked for beyond the cap tells a file of exactly 8 MiB, which passes, from a
    // longer one.
    if (data->size() > s_maxXmlFileSize) {
        data->clear();
        return refuse(problem, QStringLiteral("the file is larger than 8 MiB"));
    }

    QXmlStreamReader reader(*data);
    // as the DOM parser reads: a prefix is part of the name, declared or not
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The root counts as level 1, so 64 nested elements pass and the 65th is refused.
            if (++depth > s_maxXmlDepth)
                return refuse(problem, QStringLiteral("elements nest deeper than 64 levels"));
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::DTD:
            // The text search also catches a declaration that the reader does not list.
            if (!reader.entityDeclarations().isEmpty() || reader.text().contains(QLatin1String("<!ENTITY")))
                return refuse(problem, QStringLiteral("the document type declares entities"));
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        problem->malformed = true;
        problem->text = data->startsWith("bplist00")
            ? QStringLiteral("the file is a binary property list (bplist00); only the XML form can be read")
            : reader.errorString();
        problem->line = reader.lineNumber();
        problem->column = reader.columnNumber();
        return false;
    }
    return true;
}

}
