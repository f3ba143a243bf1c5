#pragma once

#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "platform/sql/Database.h"

#include <QDate>
#include <QStringList>

// A clinic's main database for the benchmarks: `examinations` rows, `perDay` a day up to today,
// with the fields a clinic fills (names, departments, doctors, amounts) and report texts stored
// rich and plain. One in fifty rows has no state (an examination of an older version) and one
// in fifty is a booking. `textRepeats` sets the length of the texts: 6
// gives rows of about 2.3 KB, 9 rows of about 3.3 KB.
struct ClinicDatabase
{
    QDate first; // the day of the oldest examination

    ClinicDatabase(sql::Database &db, const QString &path, int examinations, int perDay,
                   int textRepeats = 6)
    {
        static const QStringList surnames = {QStringLiteral("王"), QStringLiteral("李"),
                                             QStringLiteral("张"), QStringLiteral("刘"),
                                             QStringLiteral("陈"), QStringLiteral("杨")};
        static const QStringList given = {QStringLiteral("秀英"), QStringLiteral("桂兰"),
                                          QStringLiteral("丽华"), QStringLiteral("晓燕"),
                                          QStringLiteral("玉梅"), QStringLiteral("海燕"),
                                          QStringLiteral("静"),   QStringLiteral("敏")};
        static const QStringList departments = {QStringLiteral("乳腺外科"), QStringLiteral("妇科"),
                                                QStringLiteral("体检中心"), QStringLiteral("门诊部")};
        static const QStringList doctors = {QStringLiteral("赵医生"), QStringLiteral("钱医生"),
                                            QStringLiteral("孙医生,李医生")};
        CreateBlankDatabase(path);
        db.open(path, DBPasswordBytes());
        sql::Transaction tx(db);
        sql::Statement insert = db.prepare(QStringLiteral(
            "INSERT INTO PatientInfo (jcbh, ZT1, jcsj, xm, xb, nl, nldw, sqks, sqys, jcys, jcxm, "
            "lczd, lxdz, lxdh, fb, ysk, sjk, picdir, VideoDir, cssj, csyj, cssjTxt, csyjTxt, "
            "JianYi) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const QString findings =
            QStringLiteral("双侧乳腺热图显示血管走行规则，未见明显异常热区。").repeated(textRepeats);
        const QString rich =
            QStringLiteral("<html><body><p>") + findings + QStringLiteral("</p></body></html>");
        first = QDate::currentDate().addDays(-(examinations / perDay) + 1);
        for (int i = 0; i < examinations; ++i) {
            const QDate day = first.addDays(i / perDay);
            const QString number = day.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-')
                                   + QString::number(i % perDay + 1).rightJustified(6, QLatin1Char('0'));
            const QString folder = QStringLiteral("/data/病人图片资料/") + number;
            insert.reset();
            insert
                .bindAll({number,
                          i % 50 == 0    ? QVariant()
                          : i % 50 == 25 ? QVariant(QStringLiteral("0"))
                                         : QVariant(QStringLiteral("1")),
                          day.toString(Qt::ISODate),
                          surnames.at(i % surnames.size()) + given.at((i / 7) % given.size()),
                          i % 9 == 0 ? QStringLiteral("男") : QStringLiteral("女"), 20 + i % 60,
                          QStringLiteral("岁"), departments.at(i % departments.size()),
                          doctors.at(i % 2), doctors.at(i % doctors.size()),
                          QStringLiteral("乳腺红外"), QStringLiteral("乳腺增生"),
                          QStringLiteral("某市某区某路%1号").arg(i % 997),
                          QStringLiteral("1380000%1").arg(i % 10000, 4, 10, QLatin1Char('0')),
                          QStringLiteral("自费"), 120 + i % 7 * 10.5, 120 + i % 7 * 10.5 - i % 3,
                          folder, folder, rich, rich, findings, findings, rich})
                .exec();
        }
        tx.commit();
    }
};
