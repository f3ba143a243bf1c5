#pragma once

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <memory>
#include <stdexcept>

Q_DECLARE_LOGGING_CATEGORY(lcCamera)

namespace camera {

// A camera the machine sees: the model names the driver, the port where it is attached
// ("usb:001,004", or "disk:/folder" for a folder browsed as a camera).
struct CameraInfo
{
    QString model;
    QString port;
    QString displayName() const { return port.isEmpty() ? model : model + QStringLiteral(" (") + port + QLatin1Char(')'); }
};

// One file on a camera.
struct CameraPhoto
{
    QString folder;
    QString name;
};

class CameraError : public std::runtime_error
{
public:
    explicit CameraError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A photo bigger than the caller allows; nothing of it was kept.
class PhotoTooLarge : public CameraError
{
public:
    explicit PhotoTooLarge(qint64 maxBytes)
        : CameraError(QStringLiteral("photo larger than %1 bytes").arg(maxBytes)), m_maxBytes(maxBytes) {}
    qint64 maxBytes() const { return m_maxBytes; }

private:
    qint64 m_maxBytes;
};

// Digital cameras attached to the machine. Every call may take a while (the camera is asked
// over its cable); errors raise CameraError.
class CameraProvider
{
public:
    virtual ~CameraProvider() = default;
    // The cameras attached now, in the order the system reports them.
    virtual QList<CameraInfo> cameras() = 0;
    // The JPEG photos on the camera, in every folder, sorted by folder and name.
    virtual QList<CameraPhoto> photos(const CameraInfo &camera) = 0;
    // The bytes of one photo, bounded by maxBytes (PhotoTooLarge beyond it).
    static constexpr qint64 DefaultMaxPhotoBytes = 200 * 1024 * 1024;
    virtual QByteArray download(const CameraInfo &camera, const CameraPhoto &photo,
                                qint64 maxBytes = DefaultMaxPhotoBytes) = 0;
};

// The cameras libgphoto2 detects.
std::unique_ptr<CameraProvider> createGPhotoProvider();

} // namespace camera
