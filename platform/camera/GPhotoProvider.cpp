/*
 * Implements the camera provider on libgphoto2, where each call makes its own library context and,
 * for photos and downloads, opens the camera afresh from the model and port that cameras()
 * reported, so no connection outlives a call. Small owner structs release the context, lists,
 * camera and file on every way out, including when check() throws CameraError on a negative
 * library result. photos() walks the folder tree from the root collecting JPEG names and then
 * sorts them. download() reads one photo whole and refuses it with PhotoTooLarge when its size
 * passes the bound.
 */
#include "platform/camera/CameraProvider.h"

#include <gphoto2/gphoto2.h>

#include <QCollator>
#include <QFileInfo>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCamera, "tarnix.camera")

namespace camera {
namespace {

// Owners of the library's handles, so that every way out of a call releases them.
struct ContextOwner
{
    GPContext *p = gp_context_new();
    ~ContextOwner() { gp_context_unref(p); }
};
struct ListOwner
{
    CameraList *p = nullptr;
    ListOwner() { gp_list_new(&p); }
    ~ListOwner() { gp_list_free(p); }
};
struct CameraOwner
{
    Camera *p = nullptr;
    GPContext *ctx = nullptr;
    ~CameraOwner()
    {
        // A camera that gp_camera_new never made (p still null) needs neither call.
        if (p) {
            gp_camera_exit(p, ctx);
            gp_camera_unref(p);
        }
    }
};
struct FileOwner
{
    CameraFile *p = nullptr;
    FileOwner() { gp_file_new(&p); }
    ~FileOwner() { gp_file_unref(p); }
};

// Any result below GP_OK is an error; the message joins the step name and the library's own text,
// so it reads like "list files: " followed by that text.
void check(int result, const char *what)
{
    if (result < GP_OK) {
        const QString message = QString::fromLatin1(what) + QStringLiteral(": ")
                                + QString::fromUtf8(gp_result_as_string(result));
        qCWarning(lcCamera) << message;
        throw CameraError(message);
    }
}

// Opens the camera with the driver of its model on its port.
void openCamera(CameraOwner &cam, GPContext *ctx, const CameraInfo &info)
{
    cam.ctx = ctx;
    check(gp_camera_new(&cam.p), "gp_camera_new");

    CameraAbilitiesList *abilitiesList = nullptr;
    check(gp_abilities_list_new(&abilitiesList), "gp_abilities_list_new");
    CameraAbilities abilities;
    // Each step runs only while the one before succeeded, and the list is freed before check can
    // throw, so no failing step leaks it; the first failing result is the one reported.
    int index = gp_abilities_list_load(abilitiesList, ctx);
    if (index >= GP_OK)
        index = gp_abilities_list_lookup_model(abilitiesList, info.model.toUtf8().constData());
    if (index >= GP_OK)
        index = gp_abilities_list_get_abilities(abilitiesList, index, &abilities);
    gp_abilities_list_free(abilitiesList);
    check(index, "camera model");
    // abilities is filled only when every lookup succeeded, which the check above ensures before
    // it is used here.
    check(gp_camera_set_abilities(cam.p, abilities), "gp_camera_set_abilities");

    GPPortInfoList *ports = nullptr;
    check(gp_port_info_list_new(&ports), "gp_port_info_list_new");
    GPPortInfo port;
    // The same chain as for the model: load, find the port path, read its info, set it, then free
    // the list before checking.
    int p = gp_port_info_list_load(ports);
    if (p >= GP_OK)
        p = gp_port_info_list_lookup_path(ports, info.port.toUtf8().constData());
    if (p >= GP_OK)
        p = gp_port_info_list_get_info(ports, p, &port);
    if (p >= GP_OK)
        p = gp_camera_set_port_info(cam.p, port);
    gp_port_info_list_free(ports);
    check(p, "camera port");
    check(gp_camera_init(cam.p, ctx), "gp_camera_init");
}

bool isJpeg(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix();
    return suffix.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0
           || suffix.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) == 0;
}

void listFolder(Camera *cam, GPContext *ctx, const QString &folder, int depth,
                QList<CameraPhoto> &out)
{
    // Cameras nest a few levels (DCIM/100XXXXX); a deeper tree is no camera's.
    if (depth > 8 || out.size() > 100000)
        return;
    // Kept as one byte array so its pointer stays valid for both listing calls below.
    const QByteArray path = folder.toUtf8();
    {
        // The file list lives in its own block, so it is freed before the recursion into
        // subfolders starts.
        ListOwner files;
        check(gp_camera_folder_list_files(cam, path.constData(), files.p, ctx), "list files");
        for (int i = 0, n = gp_list_count(files.p); i < n; ++i) {
            const char *name = nullptr;
            gp_list_get_name(files.p, i, &name);
            if (name && isJpeg(QString::fromUtf8(name)))
                out.append({folder, QString::fromUtf8(name)});
        }
    }
    ListOwner folders;
    check(gp_camera_folder_list_folders(cam, path.constData(), folders.p, ctx), "list folders");
    for (int i = 0, n = gp_list_count(folders.p); i < n; ++i) {
        const char *name = nullptr;
        gp_list_get_name(folders.p, i, &name);
        if (!name)
            continue;
        // The root "/" already ends in a slash, so its child "DCIM" becomes "/DCIM" rather than
        // "//DCIM"; deeper paths gain one.
        QString child = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        listFolder(cam, ctx, child + QString::fromUtf8(name), depth + 1, out);
    }
}

class GPhotoProvider final : public CameraProvider
{
public:
    QList<CameraInfo> cameras() override
    {
        ContextOwner ctx;
        ListOwner list;
        check(gp_camera_autodetect(list.p, ctx.p), "gp_camera_autodetect");
        QList<CameraInfo> found;
        for (int i = 0, n = gp_list_count(list.p); i < n; ++i) {
            const char *model = nullptr;
            const char *port = nullptr;
            gp_list_get_name(list.p, i, &model);
            gp_list_get_value(list.p, i, &port);
            // Entries without a name or a value are skipped.
            if (model && port)
                found.append({QString::fromUtf8(model), QString::fromUtf8(port)});
        }
        return found;
    }

    QList<CameraPhoto> photos(const CameraInfo &info) override
    {
        ContextOwner ctx;
        CameraOwner cam;
        openCamera(cam, ctx.p, info);
        QList<CameraPhoto> out;
        listFolder(cam.p, ctx.p, QStringLiteral("/"), 0, out);
        // Numeric mode puts "IMG_9.JPG" before "IMG_10.JPG"; case is ignored, folders compare
        // first and names only break ties.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        std::sort(out.begin(), out.end(), [&collator](const CameraPhoto &a, const CameraPhoto &b) {
            const int byFolder = collator.compare(a.folder, b.folder);
            return byFolder != 0 ? byFolder < 0 : collator.compare(a.name, b.name) < 0;
        });
        return out;
    }

    QByteArray download(const CameraInfo &info, const CameraPhoto &photo, qint64 maxBytes) override
    {
        ContextOwner ctx;
        CameraOwner cam;
        openCamera(cam, ctx.p, info);
        const QByteArray folder = photo.folder.toUtf8();
        const QByteArray name = photo.name.toUtf8();
        // The size the camera states is checked before a byte is read: the library reads a
        // file whole into memory. A camera that states none is checked after the download.
        CameraFileInfo stated{};
        // A failed info call, or one that states no size, is not an error: the download goes ahead
        // and the size is checked afterwards instead.
        if (gp_camera_file_get_info(cam.p, folder.constData(), name.constData(), &stated, ctx.p) >= GP_OK
            && (stated.file.fields & GP_FILE_INFO_SIZE) && qint64(stated.file.size) > maxBytes)
            throw PhotoTooLarge(maxBytes);
        FileOwner file;
        check(gp_camera_file_get(cam.p, folder.constData(), name.constData(), GP_FILE_TYPE_NORMAL,
                                 file.p, ctx.p),
              "gp_camera_file_get");
        const char *data = nullptr;
        unsigned long size = 0;
        check(gp_file_get_data_and_size(file.p, &data, &size), "gp_file_get_data_and_size");
        if (qint64(size) > maxBytes)
            throw PhotoTooLarge(maxBytes);
        // The bytes are copied into the QByteArray before FileOwner frees the library's buffer on
        // return.
        return QByteArray(data, qsizetype(size));
    }
};

} // namespace

std::unique_ptr<CameraProvider> createGPhotoProvider()
{
    // Making the provider opens nothing; cameras are reached only when one of its methods is
    // called.
    return std::make_unique<GPhotoProvider>();
}

} // namespace camera
