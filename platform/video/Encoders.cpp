/*
 * Finds the video encoders whose output the AVI muxer accepts, chooses one for a stored name with
 * jpegenc as fallback, and reads and stores the one numeric setting per encoder that trades size
 * for quality. Stored values live in a per-user INI file under "encoder/property" keys;
 * EncoderMainSetting reads them back clamped to the property's range. EncoderDescription and
 * RecordingEncoderText then turn an encoder and its stored value into pipeline text. Functions
 * that query GStreamer return an empty result when it cannot be initialised.
 */
#include "platform/video/Encoders.h"

#include "platform/video/GstOwners.h"

#include <QSettings>

#include <algorithm>
#include <memory>

namespace video {

namespace {

const QString FallbackEncoder = QStringLiteral("jpegenc");

QString settingKey(const QString &encoder, const QString &property)
{
    // e.g. jpegenc and quality give "jpegenc/quality", which QSettings keeps as key quality in
    // group jpegenc.
    return QStringLiteral("%1/%2").arg(encoder, property);
}

// The user's own settings file for the encoders (as a device's settings, they belong to this
// computer, not to the shared database).
std::unique_ptr<QSettings> encoderSettings()
{
    // A fresh QSettings per call; the temporary is destroyed at the end of the caller's statement,
    // and its destruction writes pending changes to the file.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tarnix"),
                                       QStringLiteral("VideoEncoders"));
}

bool isNumber(GType type)
{
    // Only these integer types are offered; a float or enum property of the same name is skipped.
    return type == G_TYPE_INT || type == G_TYPE_UINT || type == G_TYPE_INT64 || type == G_TYPE_UINT64
           || type == G_TYPE_LONG || type == G_TYPE_ULONG;
}

qint64 asInt64(const GValue *value)
{
    // GLib's value transformation brings any integer type into an int64; when no transform exists
    // the result stays 0.
    GValue out = G_VALUE_INIT;
    g_value_init(&out, G_TYPE_INT64);
    qint64 result = 0;
    if (g_value_transform(value, &out))
        result = g_value_get_int64(&out);
    g_value_unset(&out);
    return result;
}

// Minimum and maximum of an integer property, whatever its integer type.
void bounds(GParamSpec *spec, qint64 &min, qint64 &max)
{
    // A spec of none of these kinds leaves min and max as the caller set them. Unsigned maxima are
    // cut to INT_MAX before the conversion to qint64, so a guint64 maximum of 2^64−1 becomes
    // 2147483647 instead of wrapping negative.
    const qint64 limit = std::numeric_limits<int>::max();
    if (G_IS_PARAM_SPEC_INT(spec)) {
        min = G_PARAM_SPEC_INT(spec)->minimum;
        max = G_PARAM_SPEC_INT(spec)->maximum;
    } else if (G_IS_PARAM_SPEC_UINT(spec)) {
        min = G_PARAM_SPEC_UINT(spec)->minimum;
        max = G_PARAM_SPEC_UINT(spec)->maximum;
    } else if (G_IS_PARAM_SPEC_INT64(spec)) {
        min = G_PARAM_SPEC_INT64(spec)->minimum;
        max = G_PARAM_SPEC_INT64(spec)->maximum;
    } else if (G_IS_PARAM_SPEC_UINT64(spec)) {
        min = 0;
        max = qint64(std::min<guint64>(G_PARAM_SPEC_UINT64(spec)->maximum, guint64(limit)));
    } else if (G_IS_PARAM_SPEC_LONG(spec)) {
        min = G_PARAM_SPEC_LONG(spec)->minimum;
        max = G_PARAM_SPEC_LONG(spec)->maximum;
    } else if (G_IS_PARAM_SPEC_ULONG(spec)) {
        min = 0;
        max = qint64(std::min<gulong>(G_PARAM_SPEC_ULONG(spec)->maximum, gulong(limit)));
    }
    // The dialog's spin box holds an int.
    min = std::clamp<qint64>(min, -limit, limit);
    max = std::clamp<qint64>(max, -limit, limit);
}

} // namespace

QStringList VideoCompressors()
{
    QStringList names;
    if (!gst::ensureInitialised())
        return names;
    // Without avimux nothing could hold the encoders' output, so the list stays empty.
    gst::Owner<GstElementFactory> mux(gst_element_factory_find("avimux"));
    if (!mux)
        return names;
    // What the AVI writer takes as video.
    gst::CapsPtr accepted(gst_caps_new_empty());
    // Merges the caps of every video sink pad template of the muxer into one set.
    for (const GList *t = gst_element_factory_get_static_pad_templates(mux.get()); t; t = t->next) {
        auto *tmpl = static_cast<GstStaticPadTemplate *>(t->data);
        if (tmpl->direction == GST_PAD_SINK && g_str_has_prefix(tmpl->name_template, "video"))
            gst_caps_append(accepted.get(), gst_static_pad_template_get_caps(tmpl));
    }
    // GST_RANK_NONE as the minimum rank lists every video encoder, including those never picked
    // automatically.
    GList *encoders = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_VIDEO_ENCODER,
                                                           GST_RANK_NONE);
    for (GList *l = encoders; l; l = l->next) {
        auto *factory = GST_ELEMENT_FACTORY(l->data);
        // Kept when some caps the encoder's source can produce intersect what the muxer accepts.
        if (gst_element_factory_can_src_any_caps(factory, accepted.get()))
            names.append(QString::fromUtf8(GST_OBJECT_NAME(factory)));
    }
    gst_plugin_feature_list_free(encoders);
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return names;
}

QString EncoderFor(const QString &storedName)
{
    const QString name = storedName.trimmed();
    // Builds the whole encoder list on every call; an empty, unknown or uninstalled name falls
    // back to jpegenc.
    if (!name.isEmpty() && VideoCompressors().contains(name))
        return name;
    return FallbackEncoder;
}

std::optional<EncoderSetting> EncoderMainSetting(const QString &encoder)
{
    if (!gst::ensureInitialised() || encoder.isEmpty())
        return std::nullopt;
    GstElement *raw = gst_element_factory_make(encoder.toUtf8().constData(), nullptr);
    if (!raw)
        return std::nullopt;
    // ref_sink takes over the floating reference, so the ElementPtr owns the element and unrefs it
    // on every return path.
    gst::ElementPtr element(GST_ELEMENT(gst_object_ref_sink(raw)));
    GObjectClass *cls = G_OBJECT_GET_CLASS(element.get());
    // The first property in this order that exists, is an integer and is writable becomes the
    // setting, e.g. an element with both quality and bitrate reports quality.
    for (const char *property : {"quality", "bitrate", "target-bitrate", "qp", "quantizer", "quant"}) {
        GParamSpec *spec = g_object_class_find_property(cls, property);
        if (!spec || !isNumber(spec->value_type) || !(spec->flags & G_PARAM_WRITABLE))
            continue;
        EncoderSetting s;
        s.property = QString::fromLatin1(property);
        bounds(spec, s.minimum, s.maximum);
        GValue value = G_VALUE_INIT;
        g_value_init(&value, spec->value_type);
        g_object_get_property(G_OBJECT(element.get()), property, &value);
        const qint64 initial = asInt64(&value);
        g_value_unset(&value);
        // toLongLong sets s.stored only when a convertible value was stored; with no key it stays
        // false and the element's default is used.
        const qint64 stored = encoderSettings()->value(settingKey(encoder, s.property)).toLongLong(&s.stored);
        // Either value is clamped into the property's range, e.g. a stored 150 for a 0–100 quality
        // gives 100.
        s.value = std::clamp(s.stored ? stored : initial, s.minimum, s.maximum);
        return s;
    }
    return std::nullopt;
}

void StoreEncoderSetting(const QString &encoder, const QString &property, qint64 value)
{
    encoderSettings()->setValue(settingKey(encoder, property), value);
}

QString EncoderDescription(const QString &encoder)
{
    QString text = encoder;
    // Only a stored value is written into the text, e.g. "jpegenc quality=70"; otherwise the
    // element keeps its own default.
    if (const std::optional<EncoderSetting> s = EncoderMainSetting(encoder); s && s->stored)
        text += QStringLiteral(" %1=%2").arg(s->property).arg(s->value);
    return text;
}

QString RecordingEncoderText(const QString &storedName)
{
    QString text = EncoderDescription(EncoderFor(storedName));
    // The text is exactly "jpegenc" only when jpegenc has no stored value, so quality 85 is added
    // just then.
    if (text == QLatin1String("jpegenc"))
        text += QStringLiteral(" quality=85");
    return text;
}

} // namespace video
