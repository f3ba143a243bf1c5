/*
 * Reads the stored video and tint settings through a lookup function, so the loaders never touch
 * the database and can take any key-to-value source. SplitSettingList turns a stored line into
 * items, and each loader reads the items by position, using toInt to replace a non-number with
 * that field's default. A missing key is not the same as an empty value: for some keys a missing
 * row leaves the fields alone, and for others it resets them.
 */
#include "workstation/acquisition/VideoSettings.h"

#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"

#include <algorithm>

SettingsLookup SettingsLookupIn(sql::Database &db)
{
    if (!db.isOpen())
        return {};
    // The function holds a reference to db, so the database must outlive every copy of it.
    return [&db](const QString &key) -> std::optional<QString> {
        try {
            // When a name has duplicate rows, the earliest row written wins.
            const sql::ResultSet r = db.select(
                QStringLiteral("SELECT ParamValue FROM SysParam WHERE ParamName = ? ORDER BY rowid LIMIT 1"), {key});
            if (r.isEmpty())
                return std::nullopt;
            return r.value(0, QStringLiteral("ParamValue")).toString();
        } catch (const sql::SqlError &) {
            return std::nullopt;
        }
    };
}

QStringList SplitSettingList(const QString &text)
{
    // Every character up to and including space counts as a blank, so tabs and line breaks also
    // separate items.
    const auto blank = [&](qsizetype i) { return i < text.size() && text.at(i) <= QLatin1Char(' '); };
    QStringList items;
    qsizetype p = 0;
    while (blank(p))
        ++p;
    while (p < text.size()) {
        QString item;
        // A quoted item runs to the next lone quote, and a doubled quote gives one quote, so
        // "a""b" becomes a"b. An unclosed quote takes the rest of the text.
        if (text.at(p) == QLatin1Char('"')) {
            ++p;
            while (p < text.size()) {
                if (text.at(p) == QLatin1Char('"')) {
                    if (p + 1 < text.size() && text.at(p + 1) == QLatin1Char('"')) {
                        item.append(QLatin1Char('"'));
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item.append(text.at(p++));
            }
        } else {
            const qsizetype start = p;
            // An unquoted item stops at a blank or at ';', so "1 2" gives two items.
            while (p < text.size() && text.at(p) > QLatin1Char(' ') && text.at(p) != QLatin1Char(';'))
                ++p;
            // An item can be empty here: in "a;;b" the second ';' stops this loop at once, giving
            // a, "", b.
            item = text.mid(start, p - start);
        }
        items.append(item);
        while (blank(p))
            ++p;
        if (p < text.size() && text.at(p) == QLatin1Char(';')) {
            // Only a ';' that is the very last character adds an empty last item. In "a; " the
            // blank after it gives no further item, and the callers trim the text before
            // splitting.
            if (p + 1 == text.size())
                items.append(QString());
            do
                ++p;
            while (blank(p));
        }
    }
    return items;
}

namespace {

int toInt(const QString &text, int fallback)
{
    bool ok = false;
    // Blanks around the number are allowed; anything else, including empty text, gives the
    // fallback.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

void LoadPhotoVideoSettings(PhotoVideoSettings &s, const SettingsLookup &lookup)
{
    if (!lookup)
        return;
    if (const auto set = lookup(QStringLiteral("VideoSet1"))) {
        const QStringList items = SplitSettingList(set->trimmed());
        // A short line resets all five fields, while a missing row leaves them as they are.
        if (items.size() < 4) {
            s.device = 0;
            s.source = 1;
            s.width = 640;
            s.height = 480;
            s.format.clear();
        } else {
            s.device = toInt(items[0], 0);
            s.source = toInt(items[1], 1);
            s.width = toInt(items[2], 640);
            s.height = toInt(items[3], 480);
            // The fifth item is optional; without it, value() gives an empty format.
            s.format = items.value(4);
        }
    }
    s.useShapeCapture = lookup(QStringLiteral("UseShapeCapture")).value_or(QString()).trimmed() == QLatin1String("1");
    // A missing key and a value that is not a number both give -1.
    s.captureShape = toInt(lookup(QStringLiteral("CaptureShape")).value_or(QString()), -1);
    const QString size = lookup(QStringLiteral("ShapeCaptureSize")).value_or(QString()).trimmed();
    if (!size.isEmpty()) {
        const QStringList items = SplitSettingList(size);
        // With fewer than four items the previous region is kept.
        if (items.size() >= 4)
            for (int i = 0; i < 4; ++i)
                s.shapeRect[i] = toInt(items[i], 0);
    }
}

void LoadRecordVideoSettings(RecordVideoSettings &s, const SettingsLookup &lookup)
{
    if (!lookup)
        return;
    if (const auto set = lookup(QStringLiteral("VideoSet2"))) {
        const QStringList items = SplitSettingList(set->trimmed());
        if (items.size() < 8) {
            s.device = 0;
            s.source = 1;
            // These defaults are list positions, not pixel sizes.
            s.size = 12;
            s.format = 3;
            s.standard = 0;
            s.audioRecord = QStringLiteral("0");
        } else {
            s.device = toInt(items[0], 0);
            s.source = toInt(items[1], 1);
            s.size = toInt(items[2], 12);
            s.format = toInt(items[3], 3);
            s.standard = toInt(items[4], 0);
            // The sound flag is kept as text, untrimmed.
            s.audioRecord = items[5];
            s.audioSource = toInt(items[6], 0);
            s.audioInput = toInt(items[7], 0);
        }
    }
    if (const auto name = lookup(QStringLiteral("VideoCompress2Name")))
        s.compressorName = *name;
    if (const auto type = lookup(QStringLiteral("VideoCompress2Type")))
        s.compressType = toInt(*type, s.compressType);
    const auto picture = [&](const char *key) { return toInt(lookup(QLatin1String(key)).value_or(QString()), 0); };
    s.brightness = picture("VideoBrightness2");
    s.contrast = picture("VideoContrast2");
    s.hue = picture("VideoHue2");
    s.saturation = picture("VideoSat2");
}

std::optional<std::array<int, 3>> ParseLiveOffsets(const QString &wcSetup)
{
    const QStringList items = SplitSettingList(wcSetup);
    if (items.size() < 3)
        return std::nullopt;
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int v = items[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        // For example, "300;-10;5" gives 255, -10 and 5; any items after the third are ignored.
        out[i] = std::clamp(v, -255, 255);
    }
    return out;
}
