/*
 * Turns a theme into a flat list of rows, one for each picture, and serves them to item views.
 * setTheme() has the paths and texts copied out of the provider between the two reset calls; no
 * picture is read at that point. A row's icon is decoded when its decoration is first asked for
 * and then stays in the row until the next reset builds new rows. With a manager given, the reload
 * of a theme with the same name leads back into setTheme().
 */
#include "grinmarkthememodel.h"
#include "grinmark.h"
#include "grinmark_debug.h"
#include "grinmark_p.h"
#include "grinmarkprovider_p.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QVector>

namespace {

struct Row
{
    QString m_picture;
    QStringList m_texts;
    QIcon m_icon;
    // Set once decoding has been tried, not once it has worked, so a broken picture is not read
    // from disk again at every repaint.
    bool m_decoded = false;
};

}

class GrinmarkThemeModelPrivate
{
public:
    void fill();
    // views ask for the invalid index as a matter of course: quietly
    bool isRow(const QAbstractItemModel *model, const QModelIndex &index) const
    {
        return index.isValid() && index.model() == model && !index.parent().isValid() && index.column() == 0
            && index.row() < m_rows.size();
    }
    const QIcon &icon(Row &row);

    GrinmarkTheme m_theme;
    QVector<Row> m_rows;
    // the picture size of the theme's <img> elements; empty for each picture's own
    QSize m_size;
};

void GrinmarkThemeModelPrivate::fill()
{
    // Cleared before the provider is looked at: a theme without one leaves an empty model, not the
    // rows of the theme before.
    m_rows.clear();
    m_size = QSize();
    const GrinmarkProvider *provider = GrinmarkPrivate::provider(m_theme);
    if (!provider)
        return;
    if (!provider->preferredEmoticonSize().isEmpty())
        m_size = provider->preferredEmoticonSize();
    const GrinmarkProviderPrivate *p = GrinmarkProviderPrivate::get(provider);
    // The list gives the order of the rows; the map is only asked for the texts.
    m_rows.reserve(p->m_mapOrder.size());
    for (const QString &picture : p->m_mapOrder) {
        Row row;
        row.m_picture = picture;
        row.m_texts = p->m_emoticonsMap.value(picture);
        m_rows.append(row);
    }
}

// The reference points into the row itself, so it lasts only until fill() drops the rows.
const QIcon &GrinmarkThemeModelPrivate::icon(Row &row)
{
    if (row.m_decoded)
        return row.m_icon;
    row.m_decoded = true;
    // a Pidgin theme keeps the texts of a missing picture; Qt warns of an empty name
    if (row.m_picture.isEmpty())
        return row.m_icon;
    QImageReader reader(row.m_picture);
    // formats that can scale while decoding need not hold the whole picture
    const QSize fullSize = reader.size();
    // The picture is fitted into the box with its proportions kept: 64x32 in a box of 22x22 is
    // decoded at 22x11.
    if (!m_size.isEmpty() && fullSize.isValid())
        reader.setScaledSize(fullSize.scaled(m_size, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(GRINMARK_CORE) << "Cannot decode the picture" << row.m_picture << reader.errorString();
        return row.m_icon;
    }
    // A reader that could not tell the size beforehand delivers the picture unscaled, so the
    // result is measured again. An image already at 22x11 gives the same target and is not scaled
    // twice.
    if (!m_size.isEmpty()) {
        const QSize target = image.size().scaled(m_size, Qt::KeepAspectRatio);
        if (target != image.size())
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    row.m_icon = QIcon(QPixmap::fromImage(std::move(image)));
    return row.m_icon;
}

GrinmarkThemeModel::GrinmarkThemeModel(QObject *parent)
    : QAbstractListModel(parent)
    , d(new GrinmarkThemeModelPrivate)
{
}

GrinmarkThemeModel::GrinmarkThemeModel(Grinmark *manager, QObject *parent)
    : GrinmarkThemeModel(parent)
{
    if (!manager)
        return;
    // The connection ends with the manager, so the manager is alive whenever this runs.
    connect(manager, &Grinmark::themeReloaded, this, [this, manager](const QString &name) {
        if (!d->m_theme.isNull() && d->m_theme.themeName() == name)
            setTheme(manager->theme(name));
    });
}

GrinmarkThemeModel::~GrinmarkThemeModel() = default;

GrinmarkTheme GrinmarkThemeModel::theme() const
{
    return d->m_theme;
}

void GrinmarkThemeModel::setTheme(const GrinmarkTheme &theme)
{
    beginResetModel();
    d->m_theme = theme;
    d->fill();
    endResetModel();
}

int GrinmarkThemeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : d->m_rows.size();
}

QVariant GrinmarkThemeModel::data(const QModelIndex &index, int role) const
{
    if (!d->isRow(this, index))
        return QVariant();
    // Taken as a mutable reference although data() is const: the pointer d does not pass constness
    // on, and icon() stores its result in the row.
    Row &row = d->m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        // value() gives an empty string for a picture without texts, where at() would assert.
        return row.m_texts.value(0);
    case Qt::ToolTipRole:
        return row.m_texts.join(QLatin1Char(' '));
    case Qt::DecorationRole: {
        // a pixmap needs a GUI application; a tool on QCoreApplication reads the other roles
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return QVariant();
        const QIcon &icon = d->icon(row);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case PicturePathRole:
        return row.m_picture;
    case TextsRole:
        return row.m_texts;
    default:
        return QVariant();
    }
}

Qt::ItemFlags GrinmarkThemeModel::flags(const QModelIndex &index) const
{
    if (!d->isRow(this, index))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QHash<int, QByteArray> GrinmarkThemeModel::roleNames() const
{
    // Starting from the base names keeps "display", "decoration" and "toolTip" usable in QML.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(PicturePathRole, QByteArrayLiteral("picturePath"));
    names.insert(TextsRole, QByteArrayLiteral("texts"));
    return names;
}
