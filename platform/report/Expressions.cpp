/*
 * Turns the bracketed names in a text object's text into printed values. expandExpressions scans
 * the text for [name] pairs and asks builtIn first for page, page count, date and time. Any other
 * name is read as a column of the context's current row and passed through formatValue.
 * formatValue chooses date, number or money output by the format kind and falls back to plainText
 * when the value cannot be read that way. The page count is unknown while pages are filled, so a
 * fixed token is written and replaced later.
 */
#include "platform/report/Expressions.h"

#include "platform/sql/ResultSet.h"

#include <QLocale>

#include <cmath>

namespace report {

QString totalPagesToken()
{
    // Preparation searches for exactly this text to put in the page count, so both sides must use
    // this function.
    return QStringLiteral("\uE000TOTALPAGES\uE000");
}

namespace {

// Dates are stored as "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" texts.
QDateTime toDateTime(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    const QString s = value.toString().trimmed();
    // A text matching none of these patterns yields an invalid QDateTime, and formatValue then
    // prints the value as plain text.
    for (const char *pattern : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1StringView(pattern));
        if (dt.isValid())
            return dt;
    }
    return {};
}

QString plainText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray: return {};
    case QMetaType::Double:
    // The shortest form prints the fewest digits that read back to the same double, so 2.5 prints
    // "2.5" and 3.0 prints "3".
    case QMetaType::Float: return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    default: return value.toString();
    }
}

QString builtIn(const QString &name, const ExpressionContext &ctx, bool *found)
{
    *found = true;
    const QString n = name.toUpper();
    // Names are compared upper-cased, so [page] works too. A column named like a built-in can
    // never be reached through an expression.
    if (n == u"PAGE#" || n == u"PAGE")
        return QString::number(ctx.page);
    if (n == u"TOTALPAGES" || n == u"PAGECOUNT")
        return totalPagesToken();
    if (n == u"DATE" || n == u"PRINTDATE")
        return ctx.printTime.toString(QStringLiteral("yyyy-MM-dd"));
    if (n == u"TIME")
        return ctx.printTime.toString(QStringLiteral("HH:mm:ss"));
    *found = false;
    return {};
}

} // namespace

QString formatValue(const QVariant &value, const DisplayFormat &format)
{
    if (value.isNull() || value.typeId() == QMetaType::QByteArray)
        return {};
    switch (format.kind) {
    case DisplayFormat::Kind::None: break;
    case DisplayFormat::Kind::Date: {
        const QDateTime dt = toDateTime(value);
        if (dt.isValid())
            return dt.toString(format.pattern);
        break;
    }
    case DisplayFormat::Kind::Number:
    case DisplayFormat::Kind::Money: {
        bool ok = false;
        const double v = value.toString().trimmed().isEmpty() ? 0 : value.toDouble(&ok);
        if (!ok)
            break;
        if (format.kind == DisplayFormat::Kind::Number)
            return QString::number(v, 'f', format.decimals);
        // Money: grouped thousands, the sign before the currency sign ("-¥1,234.50").
        QLocale c = QLocale::c();
        // The C locale omits group separators by default. Resetting the options turns them on, so
        // 1234.5 with 2 decimals reads "1,234.50".
        c.setNumberOptions(QLocale::DefaultNumberOptions);
        const QString digits = c.toString(qAbs(v), 'f', format.decimals);
        // The sign is dropped when the value rounds to zero at the shown decimals: -0.004 with 2
        // decimals gives qRound64(0.4) = 0, so no "-" is printed.
        const bool negative = v < 0 && qRound64(-v * std::pow(10.0, format.decimals)) != 0;
        return (negative ? QStringLiteral("-") : QString()) + format.pattern + digits;
    }
    }
    return plainText(value);
}

QString expandExpressions(const QString &text, const DisplayFormat &format, const ExpressionContext &ctx)
{
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    const auto literal = [&out](QStringView part) {
        // "]]" outside an expression stands for one ']' (the twin of "[[").
        for (qsizetype i = 0; i < part.size(); ++i) {
            out += part.at(i);
            if (part.at(i) == u']' && i + 1 < part.size() && part.at(i + 1) == u']')
                ++i;
        }
    };
    while (pos < text.size()) {
        qsizetype open = text.indexOf(u'[', pos);
        // "[[" writes one literal '[' ("[[注]" prints "[注]").
        if (open >= 0 && open + 1 < text.size() && text.at(open + 1) == u'[') {
            literal(QStringView(text).mid(pos, open - pos));
            out += u'[';
            pos = open + 2;
            continue;
        }
        // The ']' is searched only after the '['. Text without a complete pair is copied through
        // literal.
        const qsizetype close = open < 0 ? -1 : text.indexOf(u']', open + 1);
        if (close < 0) {
            literal(QStringView(text).mid(pos));
            break;
        }
        literal(QStringView(text).mid(pos, open - pos));
        // The name is trimmed, so "[ PAGE ]" equals "[PAGE]". Without a data source, a name that
        // is no built-in prints nothing.
        const QString name = text.mid(open + 1, close - open - 1).trimmed();
        bool found = false;
        const QString value = builtIn(name, ctx, &found);
        if (found)
            out += value;
        else if (ctx.data)
            out += formatValue(ctx.data->value(ctx.row, name), format);
        // Scanning resumes after the ']'. In "[a[b]" the name is "a[b".
        pos = close + 1;
    }
    return out;
}

} // namespace report
