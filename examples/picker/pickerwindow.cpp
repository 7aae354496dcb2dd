#include "pickerwindow.h"

#include <grinmarkthememodel.h>

#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

static const QSize s_pictureSize(24, 24);
static const QSize s_cellSize(56, 48);

namespace {

// Every cell has one size, so that laying out the grid decodes no picture and
// every text gets the cell's width.
class CellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return s_cellSize; }
};

}

PickerWindow::PickerWindow(QWidget *parent)
    : QWidget(parent)
    , m_model(new GrinmarkThemeModel(&m_manager, this))
    , m_message(new QLineEdit)
    , m_view(new QListView)
{
    // every picture of the theme in one size, in the messages as in the picker
    m_manager.setPreferredEmoticonSize(s_pictureSize);
    m_model->setTheme(m_manager.theme());

    m_message->setPlaceholderText(tr("Message"));
    m_view->setViewMode(QListView::IconMode);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setMovement(QListView::Static);
    m_view->setUniformItemSizes(true);
    m_view->setIconSize(s_pictureSize);
    m_view->setSpacing(4);
    m_view->setItemDelegate(new CellDelegate(m_view));
    m_view->setModel(m_model);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addWidget(m_view);
    connect(m_view, &QListView::clicked, this, &PickerWindow::pick);
    setWindowTitle(tr("Emoticons: %1").arg(m_model->theme().themeName()));
}

void PickerWindow::pick(const QModelIndex &index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return;
    // Strict parsing finds an emoticon only after a blank.
    const int cursor = m_message->cursorPosition();
    const bool afterWord = cursor > 0 && !m_message->text().at(cursor - 1).isSpace();
    m_message->insert(afterWord ? QLatin1Char(' ') + text : text);
    m_message->setFocus();
}
