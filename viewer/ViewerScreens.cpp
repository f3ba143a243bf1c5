/*
 * Supplies the viewer's parts for the shared search screen and detail dialog. One is a configured
 * SearchScreenOptions whose picture lookup goes through ExamFolderOnCd. The other is a column map
 * read from a cursor over the shared PatientInfoFields list.
 */
#include "viewer/ViewerScreens.h"

#include "common/UPatientInfo.h"
#include "platform/sql/QueryCursor.h"
#include "viewer/UDMMain.h"
#include "viewer/ViewerPaths.h"

SearchScreenOptions ViewerSearchOptions()
{
    SearchScreenOptions options;
    options.resultCaption = QStringLiteral("检索结果(&R)");
    options.reportPageFirst = false;
    options.findingsCaption = QStringLiteral("检查所见：");
    options.diagnosisCaption = QStringLiteral("检查结果：");
    options.examText.title = QString::fromUtf8(ViewerWindowTitle);
    // The stored picdir names the workstation's folder; on the CD only its last component counts.
    options.imageFolder = [](const QString &jcbh, const QString &picDir) {
        // An empty examination number gives no folder, so no pictures are listed.
        return jcbh.isEmpty() ? QString() : ExamFolderOnCd(picDir);
    };
    return options;
}

QVariantMap DetailRowOf(const sql::QueryCursor &cursor)
{
    QVariantMap row;
    if (!cursor.hasRow())
        return row;
    for (const PatientField &f : PatientInfoFields()) {
        const QString column = QString::fromLatin1(f.column);
        row.insert(column, cursor.value(column));
    }
    return row;
}
