#pragma once

#include "common/imaging/ThumbStripModel.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/ViewerStrip.h"

namespace testing {

inline QStringList images(int count)
{
    QStringList names;
    for (int k = 1; k <= count; ++k)
        names << QStringLiteral("img%1.jpg").arg(k, 2, 10, QLatin1Char('0'));
    return names;
}

// The viewer on a CD folder of one examination with `count` images (all marked unless `marked`
// is false), the starter templates staged, the first `selected` thumbnails chosen.
struct PrintFixture
{
    ViewerFixture f;
    TFrmMain *w = nullptr;

    PrintFixture(int count, int selected, bool marked = true)
    {
        CdExam e;
        e.jcbh = QStringLiteral("20240315-000001");
        e.jcsj = QStringLiteral("2024-03-15");
        e.xm = QStringLiteral("王五");
        e.images = images(count);
        if (marked)
            e.marked = e.images;
        e.findings = QStringLiteral("双乳皮温对称");
        f.cd.addExam(e);
        // Fields the viewer's reports leave out of the print row.
        f.cd.setColumns(e.jcbh, {{QStringLiteral("blzd"), QStringLiteral("小叶增生")},
                                 {QStringLiteral("lxdz"), QStringLiteral("滨江路8号")},
                                 {QStringLiteral("BloodType"), QStringLiteral("AB")}});
        if (!f.folder.stageInstallFiles())
            qFatal("staging failed");
        w = &f.start();
        for (int row = 0; row < selected; ++row)
            w->imgEMV1->strip()->click(row, Qt::ControlModifier);
    }
    QString file(const QString &relative) const { return f.folder.file(relative); }
};

} // namespace testing
