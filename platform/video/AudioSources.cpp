/*
 * Lists the sound inputs that GStreamer's device monitor reports, each with the pipeline text that
 * opens it. ScanAudioSources runs a device monitor filtered to raw audio sources and skips devices
 * whose class is "monitor". It asks describe for each remaining device's factory name and naming
 * property, and drops any device it cannot describe. Names and texts are gathered in two parallel
 * lists and reordered by one shared permutation, so descriptions[i] belongs to returned entry i.
 */
#include "platform/video/AudioSources.h"

#include "platform/video/GstOwners.h"

#include <QCollator>

#include <algorithm>
#include <numeric>

namespace video {

namespace {

// The element of `device` as pipeline text: its factory and the property that names the device
// (different sound systems call it differently).
QString describe(GstDevice *device)
{
    // A throwaway element, made only to read its factory and properties; a device that cannot make
    // one yields an empty text and the caller drops it.
    GstElement *made = gst_device_create_element(device, nullptr);
    if (!made)
        return {};
    // ref_sink takes ownership whether or not the new reference is floating, so ElementPtr
    // releases the element on every return below.
    gst::ElementPtr element(GST_ELEMENT(gst_object_ref_sink(made)));
    GstElementFactory *factory = gst_element_get_factory(element.get());
    if (!factory)
        return {};
    QString text = QString::fromUtf8(GST_OBJECT_NAME(factory));
    // Tried in this order, and only the first string property with a non-empty value is written,
    // so the text is the factory name followed by at most one property="value".
    for (const char *property : {"device", "target-object", "path"}) {
        GParamSpec *spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element.get()), property);
        // Skips properties this element lacks or that are not strings, since reading them into a
        // gchar* needs a string type.
        if (!spec || spec->value_type != G_TYPE_STRING)
            continue;
        gchar *raw = nullptr;
        g_object_get(element.get(), property, &raw, nullptr);
        gst::GCharPtr value(raw);
        if (value && *value) {
            text += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(property), QString::fromUtf8(value.get()));
            break;
        }
    }
    return text;
}

} // namespace

QList<AudioDeviceInfo> ScanAudioSources(QStringList *descriptions)
{
    QList<AudioDeviceInfo> found;
    QStringList texts;
    if (gst::ensureInitialised()) {
        gst::DeviceMonitorPtr monitor(gst_device_monitor_new());
        gst::CapsPtr caps(gst_caps_new_empty_simple("audio/x-raw"));
        gst_device_monitor_add_filter(monitor.get(), "Audio/Source", caps.get());
        GList *list = gst_device_monitor_get_devices(monitor.get());
        for (GList *l = list; l; l = l->next) {
            gst::DevicePtr device(GST_DEVICE(l->data));
            gst::StructurePtr props(gst_device_get_properties(device.get()));
            // Devices with no properties structure or no class are kept.
            const gchar *cls = props ? gst_structure_get_string(props.get(), "device.class") : nullptr;
            if (cls && qstrcmp(cls, "monitor") == 0)
                continue;
            const QString text = describe(device.get());
            if (text.isEmpty())
                continue;
            gst::GCharPtr name(gst_device_get_display_name(device.get()));
            found.append({QString::fromUtf8(name.get()), {}});
            texts.append(text);
        }
        g_list_free(list);
    }
    // Indices are sorted rather than devices, so the same permutation can reorder both lists;
    // stable_sort keeps equal names in monitor order.
    QList<int> order(found.size());
    std::iota(order.begin(), order.end(), 0);
    QCollator collator;
    // Numeric mode puts "Mic 2" before "Mic 10".
    collator.setNumericMode(true);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return collator.compare(found.at(a).name, found.at(b).name) < 0;
    });
    QList<AudioDeviceInfo> sorted;
    QStringList sortedTexts;
    for (int i : order) {
        sorted.append(found.at(i));
        sortedTexts.append(texts.at(i));
    }
    // With a null pointer, only the sorted list is returned.
    if (descriptions)
        *descriptions = sortedTexts;
    return sorted;
}

} // namespace video
