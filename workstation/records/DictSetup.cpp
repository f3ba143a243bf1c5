/*
 * Lists the fixed dictionaries with their descriptions, and sets or clears the default entry of a
 * dictionary in OtherParam. There, entries are grouped by ParamName and marked by IsDefault '0' or
 * '1'.
 */
#include "workstation/records/DictSetup.h"

#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"

const QList<DictInfo> &FixedDictionaries()
{
    // Built once, on the first call, and shared after that; the order here is the order of the
    // maintenance list.
    static const QList<DictInfo> list = {
        {QStringLiteral("检查医师"), QStringLiteral("检查医师（检查医师、助手医师共用）")},
        {QStringLiteral("检查部位"), QStringLiteral("检查部位（检查项目、检查部位共用）")},
        {QStringLiteral("科别"), QStringLiteral("科别")},
        {QStringLiteral("临床诊断"), QStringLiteral("临床诊断")},
        {QStringLiteral("费用类别"), QStringLiteral("费用类别")},
        {QStringLiteral("诊别"), QStringLiteral("诊别")},
        {QStringLiteral("病区"), QStringLiteral("病区")},
        {QStringLiteral("报告记录人"), QStringLiteral("报告记录人")},
        {QStringLiteral("护士"), QStringLiteral("护士（器械护士、巡回护士共用）")},
        {QStringLiteral("辅助检查"), QStringLiteral("辅助检查")},
        {QStringLiteral("麻醉方式"), QStringLiteral("麻醉方式")},
        {QStringLiteral("麻醉医师"), QStringLiteral("麻醉医师")},
        {QStringLiteral("检查室"), QStringLiteral("检查室")},
        {QStringLiteral("申请医师"), QStringLiteral("申请医师")},
        {QStringLiteral("病理诊断"), QStringLiteral("病理诊断")},
        {QStringLiteral("病人主诉"), QStringLiteral("病人主诉")},
        {QStringLiteral("月经周期"), QStringLiteral("月经周期")},
        {QStringLiteral("转诊医师"), QStringLiteral("转诊医师")},
        {QStringLiteral("建议"), QStringLiteral("诊断报告使用的建议")},
        {QStringLiteral("视力"), QStringLiteral("视力（左、右眼通用）")},
    };
    return list;
}

void SetDictDefault(sql::Database &db, const QString &dictName, qint64 sID)
{
    // Clearing and setting run in one transaction; the throw below leaves before commit, so the
    // clearing is not kept.
    sql::Transaction tx(db);
    db.execute(QStringLiteral("UPDATE OtherParam SET IsDefault = '0' WHERE ParamName = ?"),
               {dictName});
    // Exactly one row must match sID within this dictionary; zero means the entry is missing or
    // belongs to another dictionary.
    if (db.execute(
            QStringLiteral("UPDATE OtherParam SET IsDefault = '1' WHERE sID = ? AND ParamName = ?"),
            {sID, dictName}) != 1)
        throw sql::SqlError(QStringLiteral("字典值不存在"));
    tx.commit();
}

void ClearDictDefault(sql::Database &db, const QString &dictName)
{
    // A single statement needs no transaction; a dictionary with no entries simply updates
    // nothing.
    db.execute(QStringLiteral("UPDATE OtherParam SET IsDefault = '0' WHERE ParamName = ?"),
               {dictName});
}
