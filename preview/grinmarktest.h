#ifndef GRINMARKTEST_H
#define GRINMARKTEST_H

#include <grinmark.h>
#include <grinmarktheme.h>

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

/*
 * Shows typed text as a chosen theme renders it. ":)" and ":-)" are excluded, so
 * that one sees the difference between an emoticon left as text and a picture.
 */
class GrinmarkTest : public QWidget
{
    Q_OBJECT
public:
    explicit GrinmarkTest(QWidget *parent = nullptr);

public Q_SLOTS:
    void updateEmoticons();
    void changeTheme(const QString &theme);

private:
    Q_DISABLE_COPY(GrinmarkTest)
    QLineEdit *lineEdit;
    QLabel *label;
    Grinmark emoticons;
    GrinmarkTheme emoticonTheme;
    QComboBox *comboBox;
};

#endif
