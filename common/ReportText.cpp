#include "common/ReportText.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

QString StoredRichText(const QTextDocument &doc)
{
    if (doc.toPlainText().isEmpty())
        return {};
    return doc.toHtml();
}

QString StoredPlainText(const QTextDocument &doc)
{
    if (doc.toPlainText().isEmpty())
        return {};
    QString text;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // Line breaks inside a paragraph (Shift+Enter) are lines of their own too.
        QString line = block.text();
        line.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
        text += line + QStringLiteral("\r\n");
    }
    return text;
}

void LoadStoredRichText(QTextEdit *editor, const QString &stored)
{
    if (!editor)
        return;
    if (stored.isEmpty())
        editor->clear();
    else if (Qt::mightBeRichText(stored))
        editor->setHtml(stored);
    else
        editor->setPlainText(stored);
}
