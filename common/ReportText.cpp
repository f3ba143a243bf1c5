#include "common/ReportText.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace {

// The stored text behind an editor's shortened view, on the editor's document.
const char KeptTextProperty[] = "tarnixKeptText";

QString shortenedNote()
{
    return QStringLiteral("……（此段文字过长，只显示了前%1个字）").arg(ReportShownLimit);
}

// The longest stretch of the text in which a line cannot be broken.
qsizetype longestWord(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype longest = 0;
    qsizetype last = 0;
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        longest = std::max(longest, at - last);
        last = at;
    }
    return std::max(longest, text.size() - last);
}

void setContent(QTextDocument &doc, const QString &stored)
{
    if (Qt::mightBeRichText(stored))
        doc.setHtml(stored);
    else
        doc.setPlainText(stored);
}

// The stored text behind a shortened view, while the document still is that view.
QString keptText(const QTextDocument &doc)
{
    const QVariant kept = doc.property(KeptTextProperty);
    if (!kept.isValid() || !doc.toPlainText().contains(shortenedNote()))
        return {};
    return kept.toString();
}

// An editor whose wrap mode (and, while it shows a shortened text, read-only state) a long text
// has changed. It puts them back when the next text is loaded, or as soon as the shortened view
// is replaced by other means (cleared for a new examination, a template applied), so that the
// editor is never left read-only under a text the user may edit.
class LongTextGuard final : public QObject
{
public:
    static constexpr char Name[] = "tarnixLongTextGuard";

    explicit LongTextGuard(QTextEdit *editor)
        : QObject(editor), m_editor(editor), m_ownWrap(editor->wordWrapMode()),
          m_ownReadOnly(editor->isReadOnly())
    {
        setObjectName(QLatin1String(Name));
    }

    // Once the editor shows the shortened view.
    void watchShortenedView()
    {
        connect(m_editor->document(), &QTextDocument::contentsChanged, this, [this] {
            if (m_editor && keptText(*m_editor->document()).isEmpty())
                release();
        });
    }

    static void releaseOn(QTextEdit *editor)
    {
        if (auto *guard =
                editor->findChild<LongTextGuard *>(QLatin1String(Name), Qt::FindDirectChildrenOnly))
            guard->release();
    }

private:
    void release()
    {
        if (!m_editor)
            return;
        QObject::disconnect(m_editor->document(), nullptr, this, nullptr);
        m_editor->document()->setProperty(KeptTextProperty, QVariant());
        m_editor->setWordWrapMode(m_ownWrap);
        m_editor->setReadOnly(m_ownReadOnly);
        setParent(nullptr);
        deleteLater();
        m_editor = nullptr;
    }

    QPointer<QTextEdit> m_editor;
    QTextOption::WrapMode m_ownWrap;
    bool m_ownReadOnly;
};

} // namespace

QString StoredRichText(const QTextDocument &doc)
{
    const QString kept = keptText(doc);
    if (!kept.isEmpty())
        return kept;
    if (doc.toPlainText().isEmpty())
        return {};
    return doc.toHtml();
}

QString StoredPlainText(const QTextDocument &doc)
{
    const QString kept = keptText(doc);
    if (!kept.isEmpty()) {
        QTextDocument whole;
        setContent(whole, kept);
        return StoredPlainText(whole);
    }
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
    LongTextGuard::releaseOn(editor);
    if (stored.isEmpty()) {
        editor->clear();
        return;
    }
    // Measured on a document of its own: the editor lays its text out as soon as it has it.
    QTextDocument probe;
    setContent(probe, stored);
    const bool tooLong = probe.characterCount() - 1 > ReportShownLimit;
    if (tooLong) {
        QTextCursor tail(&probe);
        tail.setPosition(ReportShownLimit);
        tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        tail.removeSelectedText();
        tail.insertText(shortenedNote());
    }
    const bool longWord = longestWord(probe.toRawText()) > ReportWordWrapLimit;
    LongTextGuard *guard = longWord || tooLong ? new LongTextGuard(editor) : nullptr;
    if (longWord)
        editor->setWordWrapMode(QTextOption::WrapAnywhere);
    if (tooLong) {
        editor->setReadOnly(true);
        editor->setHtml(probe.toHtml());
        editor->document()->setProperty(KeptTextProperty, stored);
        guard->watchShortenedView();
    } else if (Qt::mightBeRichText(stored)) {
        editor->setHtml(stored);
    } else {
        editor->setPlainText(stored);
    }
}
