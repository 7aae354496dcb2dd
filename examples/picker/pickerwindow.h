#ifndef PICKERWINDOW_H
#define PICKERWINDOW_H

#include <grinmark.h>

#include <QWidget>

class GrinmarkThemeModel;
class QLineEdit;
class QListView;
class QModelIndex;

/*
 * A message line and, below it, the emoticons of the user's theme: a click on one
 * puts its text into the message, where the cursor is.
 */
class PickerWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PickerWindow(QWidget *parent = nullptr);

    QLineEdit *message() const { return m_message; }
    QListView *view() const { return m_view; }

public Q_SLOTS:
    void pick(const QModelIndex &index);

private:
    Q_DISABLE_COPY(PickerWindow)
    // declared first: the model follows its reloads
    Grinmark m_manager;
    GrinmarkThemeModel *m_model;
    QLineEdit *m_message;
    QListView *m_view;
};

#endif
