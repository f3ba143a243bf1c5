/*
 * Builds the folder layout a CD export writes, for tests to read back. The constructor creates the
 * folders, a blank encrypted database and the two marker JPEGs, and keeps that database open in
 * m_db. addExam, setColumns and dropImagePosTable all write through m_db, so they must come before
 * finish closes it. markCount and CountMarks read through a separate read-only connection. The
 * file also holds free helpers that draw test JPEGs and record AVI clips through GStreamer, and
 * ReadOnlyTree, which removes write permission from a tree and restores it on destruction.
 */
#include "tests/support/CdFolder.h"

#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "platform/sql/Database.h"

#include <gst/gst.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QStringEncoder>

namespace testing {

CdFolderBuilder::CdFolderBuilder(const QString &root) : m_root(root), m_db(new sql::Database)
{
    // mkpath also creates the ExamResult parent.
    QDir(root).mkpath(QStringLiteral("ExamResult/标注图片"));
    const QString path = root + QStringLiteral("/ExamResult/DATA.qvd");
    CreateBlankDatabase(path);
    // The connection stays open until finish or the destructor, so later calls can keep inserting.
    m_db->open(path, DBPasswordBytes());
    for (const char *marker : {"圆形.jpg", "箭头.jpg"})
        WriteTestJpeg(root + QStringLiteral("/ExamResult/标注图片/") + QString::fromUtf8(marker), 320, 320);
}

CdFolderBuilder::~CdFolderBuilder()
{
    delete m_db;
}

QString CdFolderBuilder::examFolder(const QString &leaf) const
{
    return m_root + QStringLiteral("/ExamResult/") + leaf;
}

void CdFolderBuilder::addExam(const CdExam &exam)
{
    // Only a null picdir, the default, gets the workstation path ending in jcbh; an explicitly
    // empty string is stored as it is.
    const QString picdir = exam.picdir.isNull()
                               ? QStringLiteral("D:\\Tarnix\\病人图片资料\\") + exam.jcbh
                               : exam.picdir;
    // The same picdir fills both picdir and VideoDir, and the findings go to cssj; sex, age and
    // jcf are fixed literals.
    m_db->execute(QStringLiteral("INSERT INTO PatientInfo (jcbh, jcsj, ZT1, xm, xb, nl, picdir, VideoDir, "
                                 "cssj, jcf) VALUES (?, ?, ?, ?, '女', 42, ?, ?, ?, '已检')"),
                  {exam.jcbh, exam.jcsj, exam.zt1, exam.xm, picdir, picdir, exam.findings});
    // One PatientImageFlag row is written per names entry, in key order since the map is sorted.
    for (auto it = exam.names.cbegin(); it != exam.names.cend(); ++it)
        m_db->execute(QStringLiteral("INSERT INTO PatientImageFlag (jcbh, PicName, PicFlag) VALUES (?, ?, ?)"),
                      {exam.jcbh, it.key(), it.value()});
    // Every marked image gets one PatientImagePos row with the same fixed square mark, drawn with
    // the 圆形.jpg marker.
    for (const QString &name : exam.marked)
        m_db->execute(QStringLiteral("INSERT INTO PatientImagePos (jcbh, picname, posType, posX, posY, "
                                     "posSize, posColor, posImage) VALUES (?, ?, '方形', 100, 80, 40, 255, "
                                     "'圆形.jpg')"),
                      {exam.jcbh, name});
    // The rows are written even when no folder is made, so a test can have an examination whose
    // folder is missing.
    if (!exam.makeFolder)
        return;
    const QString folder = examFolder(exam.jcbh);
    QDir().mkpath(folder);
    for (const QString &image : exam.images)
        WriteTestJpeg(folder + QLatin1Char('/') + image, 640, 480, exam.jcbh + QLatin1Char(' ') + image);
    for (const QString &clip : exam.clips)
        WriteTestClip(folder + QLatin1Char('/') + clip);
}

void CdFolderBuilder::writeDescription(const QString &text)
{
    QFile file(m_root + QStringLiteral("/ExamCDDesc.ini"));
    // A file that cannot be opened is skipped silently.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // The description is stored in GB18030, not UTF-8.
    QStringEncoder encode("GB18030");
    file.write(encode(text));
}

void CdFolderBuilder::setColumns(const QString &jcbh, const QVariantMap &values)
{
    QStringList sets;
    QVariantList params;
    // Keys become column names inside the SQL text while values are bound: {"a":1,"b":2} gives
    // "SET a = ?, b = ? WHERE jcbh = ?" with parameters [1, 2, jcbh].
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        sets << it.key() + QStringLiteral(" = ?");
        params << it.value();
    }
    params << jcbh;
    m_db->execute(QStringLiteral("UPDATE PatientInfo SET %1 WHERE jcbh = ?").arg(sets.join(QStringLiteral(", "))),
                  params);
}

void CdFolderBuilder::dropImagePosTable()
{
    m_db->execute(QStringLiteral("DROP TABLE PatientImagePos"));
}

void CdFolderBuilder::finish()
{
    m_db->close();
}

int CdFolderBuilder::markCount(const QString &jcbh) const
{
    return CountMarks(m_root + QStringLiteral("/ExamResult/DATA.qvd"), jcbh);
}

int CountMarks(const QString &databasePath, const QString &jcbh)
{
    sql::Database db;
    // The connection is opened read-only, separately from the builder's own.
    db.open(databasePath, DBPasswordBytes(), sql::Database::Mode::ReadOnly);
    return db.scalar(QStringLiteral("SELECT count(*) FROM PatientImagePos WHERE jcbh = ?"), {jcbh}).toInt();
}

bool WriteTestJpeg(const QString &path, int width, int height, const QString &caption)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor(20, 30, 120));
    g.setColorAt(0.5, QColor(220, 60, 30));
    g.setColorAt(1, QColor(250, 230, 90));
    p.fillRect(image.rect(), g);
    if (!caption.isEmpty()) {
        p.setPen(Qt::white);
        QFont f(QStringLiteral("Noto Sans CJK SC"));
        // The text is a twelfth of the height, at least 10 px: 40 px for 480, 26 for 320.
        f.setPixelSize(qMax(10, height / 12));
        p.setFont(f);
        p.drawText(image.rect(), Qt::AlignCenter, caption);
    }
    p.end();
    // Saved as JPEG at quality 85; the result is whether the save succeeded.
    return image.save(path, "JPG", 85);
}

bool WriteTestClip(const QString &path, int frames, bool withSound)
{
    // GStreamer is initialised on first use; if it cannot start, no clip is made.
    if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr))
        return false;
    // At 15 frames per second the default 15 frames make a one-second clip; the path is quoted so
    // spaces survive parsing.
    QString text = QStringLiteral("videotestsrc num-buffers=%1 ! video/x-raw,width=320,height=240,"
                                  "framerate=15/1 ! jpegenc ! avimux name=mux ! filesink location=\"%2\"")
                       .arg(frames)
                       .arg(path);
    // The sound branch feeds the same muxer with as many buffers as there are video frames.
    if (withSound)
        text += QStringLiteral(" audiotestsrc num-buffers=%1 ! audio/x-raw,rate=8000,channels=1,format=S16LE ! mux.")
                    .arg(frames);
    GstElement *pipeline = gst_parse_launch(text.toUtf8().constData(), nullptr);
    if (!pipeline)
        return false;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    // Waits at most 30 s for the end of the stream or an error; a timeout returns null and counts
    // as failure.
    GstMessage *msg = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    // The pipeline is set to NULL before it is released.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    // Success also requires a non-empty file on disk.
    return ok && QFile(path).size() > 0;
}

namespace {

void setTreeWritable(const QString &root, bool writable)
{
    const auto apply = [writable](const QString &path) {
        QFile::Permissions p = QFile::permissions(path);
        const QFile::Permissions w = QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
        // Removing clears every write bit; restoring adds back only the owner's and user's bits.
        QFile::setPermissions(path, writable ? (p | QFile::WriteOwner | QFile::WriteUser) : (p & ~w));
    };
    // Folders last when taking rights away (their entries must still be reachable), first when
    // giving them back.
    QStringList entries;
    // Hidden and system entries are included so that none keeps write permission.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    if (writable) {
        apply(root);
        for (const QString &e : entries)
            apply(e);
    } else {
        for (auto e = entries.crbegin(); e != entries.crend(); ++e)
            apply(*e);
        apply(root);
    }
}

} // namespace

ReadOnlyTree::ReadOnlyTree(const QString &root) : m_root(root)
{
    // Removes write permission for the object's whole lifetime.
    setTreeWritable(root, false);
}

ReadOnlyTree::~ReadOnlyTree()
{
    // Restores it so the temporary tree can be deleted.
    setTreeWritable(m_root, true);
}

} // namespace testing
