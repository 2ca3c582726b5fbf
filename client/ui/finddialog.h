// Find over the read-only chat log: a modeless dialog with the text to find, whole words, case and
// direction. "次を検索" (and F3 in the main window) selects the next occurrence from the log's
// selection on, going round the end of the log once; a text that is not there rings the bell. The
// log is read-only, so there is nothing to replace.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

class FindDialog : public QDialog {
    Q_OBJECT

public:
    explicit FindDialog(QTextEdit* log, QWidget* parent = nullptr);

    QString findText() const;
    void setFindText(const QString& text);

public slots:
    // Selects the next occurrence in the log; false (and the bell) when there is none.
    bool findNext();

private:
    QTextEdit* m_log;
    QLineEdit* m_text;
    QCheckBox* m_wholeWords;
    QCheckBox* m_caseSensitive;
    QRadioButton* m_up;
    QPushButton* m_findNextButton;
};
