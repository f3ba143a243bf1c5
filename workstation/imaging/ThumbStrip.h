#pragma once

#include "common/imaging/AsyncImageLoader.h"
#include "common/imaging/ThumbDecoder.h"
#include "common/imaging/ThumbStripView.h"

#include <QColor>

#include <functional>
#include <optional>

class QFrame;
class FittedImageView;
class SysParamStore;
namespace sql {
class Database;
struct ResultSet;
} // namespace sql

// The user's rights over the strip's menu entries (UserInfo F7 to F12); none until set.
struct ImageRights
{
    bool delImg = false;        // F7  删除图片
    bool imgProc = false;       // F8  图像处理
    bool imgFlag = false;       // F9  图片命名
    bool delImgFlag = false;    // F10 取消图片命名
    bool imgPosFlag = false;    // F11 图片标注
    bool delImgPosFlag = false; // F12 取消图片标注

    // From the user's rights F1..F35 (rights[n - 1] is Fn), as the login reads them.
    static ImageRights fromRights(const QList<bool> &rights);
    static ImageRights all();
};

// What the strip gets from the window that holds it: the main connection, which holds the image
// names and the report images, and the settings store, which holds the strip's three settings.
// Either may be null: the strip then lists the folder's files alone and reads every setting as
// absent.
struct StripContext
{
    sql::Database *db = nullptr;
    SysParamStore *store = nullptr;
};

// The thumbnail strip of the open examination: one column of thumbnails with captions, the
// selection the image commands and the report act on, the hover preview, the full-screen viewer
// and the context menu with the image commands it owns. Thumbnails are decoded in the background,
// the rows in sight first (ThumbListView); opening another examination drops the decodes still
// pending. The
// hover preview decodes its picture in the background too and shows it when it is there.
class ThumbStrip final : public ThumbStripView
{
    Q_OBJECT
public:
    static constexpr int HorizBorder = 2;
    static constexpr int VertBorder = 15;
    static constexpr int SelectionWidth = 3;
    static constexpr QSize MaxPreviewSize{640, 480};

    explicit ThumbStrip(QWidget *parent = nullptr, const StripContext &context = {});
    ~ThumbStrip() override;

    // The examination's part of opening it: lists the folder's JPEG files, applies the stored
    // image names and selects the report images. Database errors are shown, the files stay.
    void loadExamination(const QString &jcbh, const QString &picDir);
    // Empties the strip; no examination is open afterwards.
    void clearExamination();
    QString examNo() const { return m_jcbh; }
    QString picDir() const { return m_picDir; }

    // The three settings of the strip, read when the main window is first shown.
    void readSettings();
    void applyUserRights(const ImageRights &rights);
    // Where the image root is (the import dialog starts there).
    void setImageRoot(const QString &dir) { m_imageRoot = dir; }
    // The widget the hover preview lies on, at (120, 135); the strip's window when not set.
    void setPreviewHost(QWidget *host);

    // Adding thumbnails from other commands: a still capture goes to the front or the end by the
    // "newest first" setting; camera imports append. The new thumbnail is the only selected one.
    void addCapturedImage(const QString &path);
    void appendImage(const QString &path);
    QString newestImageFirst() const { return FNewestImageFirst; }

    // Names in strip order from first to last selected item (the naming commands).
    QStringList selectedFilesInStripOrder() const;

    // Hides the hover preview unless it is fixed (the pointer is over the video area, a
    // video-control button or the patient information panel).
    void hidePreview();
    bool previewVisible() const;
    // A picture for the hover preview is being decoded.
    bool previewLoading() const { return m_previewLoader->isLoading(); }
    int previewIndex() const { return FPreviewIndex; }
    QSize previewPanelSize() const;

    // Commands of the command bar's group 图像处理 that the strip carries out.
    void importImageFiles();

    // Replaceable for tests and benchmarks.
    void setDatabase(sql::Database *db) { m_context.db = db; }
    void setDecoder(ThumbDecoder decoder);
    void setFileChooser(std::function<QStringList(const QString &startDir)> chooser);
    void setColorChooser(std::function<std::optional<QColor>(const QColor &current)> chooser);
    void setNamePicker(std::function<std::optional<QString>()> picker);

    // The context menu's entries beyond those every strip has.
    QAction *mtFixedPreView = nullptr;
    QAction *mtViewPic = nullptr;

    QColor backgroundColor() const;

signals:
    // The editor command: the selected files in the order of selection. The receiver shows the
    // editor modally; the strip repaints when the call returns.
    void imageEditorRequested(const QStringList &files);
    void positionMarksRequested();
    void deletePositionMarksRequested();
    // An import brought images in: the shutter sound.
    void shutterSoundRequested();
    // The preview was closed by leaving the strip or clicking it: the video controls show again.
    void videoControlShowRequested();

public slots:
    void mtDelImgClick();
    void mtImgProcClick();
    void mtImgFlagClick();
    void mtDelImgFlagClick();
    void mtFixedPreViewClick();
    void mtViewPicClick();
    void mtBgColorClick();

protected:
    QString readSetting(const QString &name) const override;
    bool writeSetting(const QString &name, const QString &value, const QString &desc) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createMenu();
    void setBackground(const QColor &color);
    void saveImageNames();
    void imgEMV1MouseMove(const QPoint &pos);
    void imgEMV1MouseLeave();
    void imgPreViewClick();
    void previewLoaded(const AsyncImageLoader::Result &result);
    QSize previewTarget() const;
    void ensurePreviewPanel();
    void hidePreviewPanel();
    sql::Database *database() const;

    ThumbDecoder m_decoder;
    StripContext m_context;
    QString m_jcbh;
    QString m_picDir;
    QString m_imageRoot;

    QWidget *m_previewHost = nullptr;
    QFrame *pnlPreView = nullptr;
    FittedImageView *imgPreView = nullptr;
    AsyncImageLoader *m_previewLoader = nullptr;

    int FPreviewIndex = -1;
    bool FFixedPreview = false;

    std::function<QStringList(const QString &)> m_chooseFiles;
    std::function<std::optional<QColor>(const QColor &)> m_chooseColor;
    std::function<std::optional<QString>()> m_pickName;
};
