#ifndef GRINMARKTHEMEMODEL_H
#define GRINMARKTHEMEMODEL_H

#include "grinmark_export.h"
#include "grinmarktheme.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QScopedPointer>

class Grinmark;
class GrinmarkThemeModelPrivate;

/*
 * The emoticons of one theme as a list, for a picker: one row per picture, in the
 * order of the theme's file. The picture is the decoration, decoded when a view
 * first asks for it; the first text is the display text, all texts the tool tip.
 */
class GRINMARK_EXPORT GrinmarkThemeModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        // QString: the picture's file
        PicturePathRole = Qt::UserRole + 1,
        // QStringList: the picture's texts, as the theme lists them
        TextsRole,
    };
    Q_ENUM(Role)

    explicit GrinmarkThemeModel(QObject *parent = nullptr);
    // Follows manager's reloads: when it reloads the theme's file, the model resets
    // to the new contents. The manager may be destroyed first.
    explicit GrinmarkThemeModel(Grinmark *manager, QObject *parent = nullptr);
    ~GrinmarkThemeModel() override;

    GrinmarkTheme theme() const;
    // Resets the model, also for the theme it has: edits made through a handle show
    // from then on.
    void setTheme(const GrinmarkTheme &theme);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    Q_DISABLE_COPY(GrinmarkThemeModel)
    const QScopedPointer<GrinmarkThemeModelPrivate> d;
};

#endif
