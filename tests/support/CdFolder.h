#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace sql {
class Database;
}

namespace testing {

// One examination of a CD folder: its row, its folder and files.
struct CdExam
{
    QString jcbh;
    QString jcsj;                       // examination date "yyyy-MM-dd"
    QString zt1 = QStringLiteral("1");  // "0" is a booking
    QString xm = QStringLiteral("测试患者");
    // The stored picdir; empty: a workstation path ending in jcbh.
    QString picdir;
    QStringList images;                 // JPEG files drawn into the folder
    QMap<QString, QString> names;       // picname -> PicFlag
    QStringList marked;                 // images with a position mark
    QStringList clips;                  // AVI files made with videotestsrc
    QString findings;                   // plain text, stored as the findings
    bool makeFolder = true;
};

// Writes the folder the CD export produces, under root (the viewer's own folder):
// ExamResult/DATA.qvd (a blank encrypted database from the tools with the examinations' rows,
// image names and marks), one folder per examination with its JPEGs and clips, the marker
// pictures in ExamResult/标注图片, and optionally ExamCDDesc.ini in GB18030.
class CdFolderBuilder
{
public:
    explicit CdFolderBuilder(const QString &root);
    ~CdFolderBuilder();

    void addExam(const CdExam &exam);
    void writeDescription(const QString &text);
    // Sets further columns of an examination's row (column -> value).
    void setColumns(const QString &jcbh, const QVariantMap &values);
    // Drops the table the viewer creates when it is missing.
    void dropImagePosTable();
    // Closes the database copy; call before the viewer opens it.
    void finish();

    QString root() const { return m_root; }
    QString examFolder(const QString &leaf) const;
    int markCount(const QString &jcbh) const;

private:
    QString m_root;
    sql::Database *m_db;
};

// A JPEG of the given size with a gradient and a caption.
bool WriteTestJpeg(const QString &path, int width = 640, int height = 480,
                   const QString &caption = {});
// A short AVI (motion JPEG) from videotestsrc, with sound (PCM from audiotestsrc) when asked;
// false when GStreamer cannot make it.
bool WriteTestClip(const QString &path, int frames = 15, bool withSound = false);
// A CD-folder database's mark count for an examination, read through its own connection.
int CountMarks(const QString &databasePath, const QString &jcbh);

// Takes the write permission off a folder tree (as a disc has none), and gives it back when the
// object goes, so temporary folders can be removed.
class ReadOnlyTree
{
public:
    explicit ReadOnlyTree(const QString &root);
    ~ReadOnlyTree();
    ReadOnlyTree(const ReadOnlyTree &) = delete;
    ReadOnlyTree &operator=(const ReadOnlyTree &) = delete;

private:
    QString m_root;
};

} // namespace testing
