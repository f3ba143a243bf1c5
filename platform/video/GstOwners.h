#pragma once

// Owners of GStreamer references for the implementation files of this folder only; nothing
// outside platform/video includes GStreamer.

#include <gst/gst.h>

#include <memory>

namespace video::gst {

struct ObjectUnref
{
    void operator()(gpointer p) const
    {
        if (p)
            gst_object_unref(p);
    }
};
template<typename T>
using Owner = std::unique_ptr<T, ObjectUnref>;

using ElementPtr = Owner<GstElement>;
using BusPtr = Owner<GstBus>;
using DeviceMonitorPtr = Owner<GstDeviceMonitor>;
using DevicePtr = Owner<GstDevice>;

struct MiniObjectUnref
{
    void operator()(GstMiniObject *p) const
    {
        if (p)
            gst_mini_object_unref(p);
    }
    void operator()(GstSample *p) const { gst_sample_unref(p); }
    void operator()(GstMessage *p) const { gst_message_unref(p); }
    void operator()(GstCaps *p) const { gst_caps_unref(p); }
};
using SamplePtr = std::unique_ptr<GstSample, MiniObjectUnref>;
using MessagePtr = std::unique_ptr<GstMessage, MiniObjectUnref>;
using CapsPtr = std::unique_ptr<GstCaps, MiniObjectUnref>;

struct StructureFree
{
    void operator()(GstStructure *p) const { gst_structure_free(p); }
};
using StructurePtr = std::unique_ptr<GstStructure, StructureFree>;

struct GFree
{
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct ErrorFree
{
    void operator()(GError *e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// A pipeline brought to NULL before its last reference goes, so its threads have ended.
struct PipelineStop
{
    void operator()(GstElement *p) const
    {
        if (p) {
            gst_element_set_state(p, GST_STATE_NULL);
            gst_object_unref(p);
        }
    }
};
using PipelinePtr = std::unique_ptr<GstElement, PipelineStop>;

// Initialises GStreamer once per process; false when it cannot run (the error is logged).
bool ensureInitialised();

} // namespace video::gst
