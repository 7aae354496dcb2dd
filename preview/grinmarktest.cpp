/*
 * Renders what is typed into the line edit as emoticon pictures in a label, using the theme chosen
 * in the combo box. Both signals end in updateEmoticons(): a change of the text goes there
 * directly, a choice of theme first replaces emoticonTheme. The text is escaped before it is
 * parsed, since the label takes it as rich text.
 */
#include "grinmarktest.h"

#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

GrinmarkTest::GrinmarkTest(QWidget *parent)
    : QWidget(parent)
    , lineEdit(new QLineEdit)
    , label(new QLabel)
    , comboBox(new QComboBox)
{
    auto *explanation = new QLabel(QStringLiteral(
        "Please enter text with emoticons. They will be parsed, except <b>:-)</b> and <b>:)</b> which "
        "are excluded. Emoticon theme can be chosen from the combo box."));
    explanation->setWordWrap(true);
    // Rich text always: escaped text guessed as plain would show its entities.
    label->setTextFormat(Qt::RichText);
    // for tests and style sheets
    lineEdit->setObjectName(QStringLiteral("text"));
    label->setObjectName(QStringLiteral("result"));
    comboBox->setObjectName(QStringLiteral("themes"));

    emoticonTheme = emoticons.theme();
    const QStringList themes = Grinmark::themeList();
    qDebug() << "Theme list:" << themes;
    qDebug() << "Theme name:" << emoticonTheme.themeName();

    comboBox->addItems(themes);
    // When the current theme is not in the list, indexOf() gives -1 and the combo box starts
    // without a selection.
    comboBox->setCurrentIndex(themes.indexOf(emoticonTheme.themeName()));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(lineEdit);
    layout->addWidget(comboBox);
    layout->addWidget(label);

    connect(lineEdit, &QLineEdit::textChanged, this, &GrinmarkTest::updateEmoticons);
    // textActivated comes only from the user's choice, not from setCurrentIndex().
    connect(comboBox, &QComboBox::textActivated, this, &GrinmarkTest::changeTheme);
}

void GrinmarkTest::updateEmoticons()
{
    // Neither text changes when escaped, so both match the escaped input as written.
    static const QStringList exclude = {QStringLiteral(":)"), QStringLiteral(":-)")};
    label->setText(emoticonTheme.parseEmoticons(lineEdit->text().toHtmlEscaped(), GrinmarkTheme::DefaultParse, exclude));
}

void GrinmarkTest::changeTheme(const QString &theme)
{
    emoticonTheme = emoticons.theme(theme);
    updateEmoticons();
}
