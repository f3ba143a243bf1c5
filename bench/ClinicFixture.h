#pragma once

#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "platform/sql/IntegerList.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

// A clinic's tenth year, for the benchmarks that work at its scale: an application folder whose
// live database holds 100,000 examinations over ten years (BENCH_EXAMS sets another number), each
// with its report texts as the editors store them (about 3.5 KB a row), two image names and a
// position mark, and every fifth with a change-log entry. Files are added by each benchmark for
// the examinations it works on.
struct ClinicFixture
{
    QTemporaryDir dir;
    QString app;      // the application folder
    QString database; // app/DATA/DATA.qvd
    QString picRoot;  // app/病人图片资料
    QString videoRoot; // app/病人录像资料
    int examinations = 0;

    // filesIn: where the image and video roots lie when not in the application folder.
    explicit ClinicFixture(const QString &filesIn = {})
    {
        app = dir.path();
        database = app + QStringLiteral("/DATA/DATA.qvd");
        const QString files = filesIn.isEmpty() ? app : filesIn;
        picRoot = files + QStringLiteral("/病人图片资料");
        videoRoot = files + QStringLiteral("/病人录像资料");
        QDir().mkpath(app + QStringLiteral("/DATA"));
        QDir().mkpath(picRoot);
        QDir().mkpath(videoRoot);
        examinations = qEnvironmentVariableIntValue("BENCH_EXAMS") > 0
                           ? qEnvironmentVariableIntValue("BENCH_EXAMS")
                           : 100000;
        CreateBlankDatabase(database);
        sql::Database db;
        db.open(database, DBPasswordBytes());
        fill(db);
    }

    // The n oldest or newest examinations (sID), in number order.
    QList<qint64> oldest(int n) { return ids(QStringLiteral("ASC"), n); }
    QList<qint64> newest(int n) { return ids(QStringLiteral("DESC"), n); }

    // The image and video folders of the examinations.
    QStringList folders(const QList<qint64> &sids)
    {
        QStringList found;
        sql::Database db;
        db.open(database, DBPasswordBytes(), sql::Database::Mode::ReadOnly);
        const sql::ResultSet rows = db.select(
            QStringLiteral("SELECT picdir, VideoDir FROM PatientInfo WHERE sID IN (%1) ORDER BY jcbh")
                .arg(sql::IntegerList(sids)));
        for (const QVariantList &row : rows.rows)
            found << row.at(0).toString() << row.at(1).toString();
        return found;
    }

    // Gives each examination `files` images of imageBytes in its image folder and, when
    // videoBytes is not 0, one video of that size in its video folder (random bytes: the work
    // measured copies or removes files, it never decodes them). The bytes written.
    qint64 writeFiles(const QList<qint64> &sids, int files, qint64 imageBytes, qint64 videoBytes = 0)
    {
        QByteArray noise(int(qMax(imageBytes, videoBytes)), Qt::Uninitialized);
        QRandomGenerator rng(11);
        rng.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        qint64 bytes = 0;
        const QStringList dirs = folders(sids);
        for (int i = 0; i + 1 < dirs.size(); i += 2) {
            QDir().mkpath(dirs.at(i));
            for (int f = 0; f < files; ++f)
                bytes += write(dirs.at(i) + QStringLiteral("/%1.jpg").arg(f + 1, 3, 10, QLatin1Char('0')),
                               noise.left(int(imageBytes)));
            // Registration makes both folders, whether a video is recorded or not.
            QDir().mkpath(dirs.at(i + 1));
            if (videoBytes > 0)
                bytes += write(dirs.at(i + 1) + QStringLiteral("/1.avi"), noise.left(int(videoBytes)));
        }
        return bytes;
    }

private:
    static qint64 write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) ? f.write(bytes) : 0;
    }

    QList<qint64> ids(const QString &order, int n)
    {
        sql::Database db;
        db.open(database, DBPasswordBytes(), sql::Database::Mode::ReadOnly);
        // order is one of the two constants above.
        const sql::ResultSet rows = db.select(
            QStringLiteral("SELECT sID FROM (SELECT sID, jcbh FROM PatientInfo ORDER BY jcbh %1 LIMIT ?) "
                           "ORDER BY jcbh")
                .arg(order),
            {n});
        QList<qint64> found;
        for (const QVariantList &row : rows.rows)
            found << row.at(0).toLongLong();
        return found;
    }

    // Rich text as the report editors store it: the document's head, then the paragraph.
    static QString richText(const QString &text)
    {
        return QStringLiteral(
                   "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                   "\"http://www.w3.org/TR/REC-html40/strict.dtd\">\n<html><head><meta "
                   "name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\np, li { "
                   "white-space: pre-wrap; }\n</style></head><body style=\" font-family:'宋体'; "
                   "font-size:12pt; font-weight:400; font-style:normal;\">\n<p style=\" "
                   "margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
                   "-qt-block-indent:0; text-indent:0px;\">")
               + text + QStringLiteral("</p></body></html>");
    }

    // A text of about `chars` characters from the phrases, different from one row to the next.
    static QString phrases(int row, int chars)
    {
        static const QStringList words = {
            QStringLiteral("双侧乳腺腺体结构紊乱，"), QStringLiteral("可见散在片状低回声区，"),
            QStringLiteral("边界欠清，形态不规则，"), QStringLiteral("血流信号未见明显异常，"),
            QStringLiteral("腋窝淋巴结未见肿大，"),   QStringLiteral("热图显示局部温度略高，"),
            QStringLiteral("左右对称性尚可，"),       QStringLiteral("建议定期复查随访。"),
        };
        QString text;
        for (int i = 0; text.size() < chars; ++i)
            text += words.at((row * 7 + i * 3) % words.size());
        return text.left(chars);
    }

    void fill(sql::Database &db)
    {
        sql::Transaction tx(db);
        sql::Statement exam = db.prepare(QStringLiteral(
            "INSERT INTO PatientInfo (jcbh, ZT1, jcsj, xm, xb, nl, sqks, jcys, jcxm, picdir, VideoDir, "
            "cssj, csyj, cssjTxt, csyjTxt, JianYi, jcf) VALUES (?, '1', ?, ?, ?, ?, '外科', '王医生', "
            "'乳腺红外', ?, ?, ?, ?, ?, ?, ?, '已检')"));
        sql::Statement flag = db.prepare(QStringLiteral(
            "INSERT INTO PatientImageFlag (jcbh, PicName, PicFlag) VALUES (?, ?, '左乳外上')"));
        sql::Statement pos = db.prepare(QStringLiteral(
            "INSERT INTO PatientImagePos (jcbh, picname, posType, posX, posY, posSize, posColor, "
            "posImage) VALUES (?, '001.jpg', '方形', 120, 80, 10, 255, '乳房.jpg')"));
        sql::Statement log = db.prepare(QStringLiteral(
            "INSERT INTO PatientInfoChgLog (jcbh, UserName, cssj, csyj) VALUES (?, 'admin', ?, ?)"));
        const QDate first(2015, 1, 1);
        const int days = int(first.daysTo(QDate(2024, 12, 31))) + 1;
        int serial = 0;
        QDate previous;
        for (int i = 0; i < examinations; ++i) {
            const QDate day = first.addDays(qint64(i) * days / examinations);
            serial = day == previous ? serial + 1 : 1;
            previous = day;
            const QString number = day.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-')
                                   + QString::number(serial).rightJustified(6, QLatin1Char('0'));
            const QString findings = phrases(i, 240);
            const QString diagnosis = phrases(i + 3, 90);
            exam.reset();
            exam.bindAll({number, day.toString(Qt::ISODate), QStringLiteral("患者%1").arg(i),
                          i % 7 ? QStringLiteral("女") : QStringLiteral("男"), 20 + i % 60,
                          picRoot + QLatin1Char('/') + number, videoRoot + QLatin1Char('/') + number,
                          richText(findings), richText(diagnosis), findings, diagnosis,
                          richText(phrases(i + 5, 60))});
            exam.exec();
            for (const char *picture : {"001.jpg", "002.jpg"}) {
                flag.reset();
                flag.bindAll({number, QLatin1String(picture)});
                flag.exec();
            }
            pos.reset();
            pos.bindAll({number});
            pos.exec();
            if (i % 5 == 0) {
                log.reset();
                log.bindAll({number, richText(findings), richText(diagnosis)});
                log.exec();
            }
        }
        tx.commit();
    }
};
