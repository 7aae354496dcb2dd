#include "xmlcheck.h"

#include <QByteArray>
#include <QIODevice>
#include <QXmlStreamReader>

namespace GrinmarkShared {

bool readCheckedXml(QIODevice *device, QByteArray *data, QString *reason)
{
    if (device->size() > s_maxXmlFileSize) {
        *reason = QStringLiteral("the file is larger than 8 MiB");
        return false;
    }
    // the size of a pipe or a growing file is unknown beforehand
    *data = device->read(s_maxXmlFileSize + 1);
    if (data->size() > s_maxXmlFileSize) {
        *reason = QStringLiteral("the file is larger than 8 MiB");
        data->clear();
        return false;
    }

    QXmlStreamReader reader(*data);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > s_maxXmlDepth) {
                *reason = QStringLiteral("elements nest deeper than 64 levels");
                return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty()
                || reader.text().contains(QLatin1String("<!ENTITY"))) {
                *reason = QStringLiteral("the document type declares entities");
                return false;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

}
