#pragma once

#include <QStringList>

// The names of the rights held in UserInfo's columns F1 … F35: one per command-bar button,
// counted group by group in the bar's order, as the user manager lists them.
inline const QStringList UserRightNames = {
    QStringLiteral("患者登记"),           QStringLiteral("保存患者"),
    QStringLiteral("删除患者"),           QStringLiteral("报告修改记录"),
    QStringLiteral("患者预约"),           QStringLiteral("导入图片"),
    QStringLiteral("删除图片"),           QStringLiteral("图像处理"),
    QStringLiteral("图片命名"),           QStringLiteral("取消图片命名"),
    QStringLiteral("图片标注"),           QStringLiteral("取消图片标注"),
    QStringLiteral("从数码相机导入图片"), QStringLiteral("数码相机照片批量导入"),
    QStringLiteral("诊断词库"),           QStringLiteral("病例对照"),
    QStringLiteral("分部位诊断词库维护"), QStringLiteral("打印A4幅面报告"),
    QStringLiteral("打印B5幅面报告"),     QStringLiteral("用Word打印"),
    QStringLiteral("A4标注报告"),         QStringLiteral("B5标注报告"),
    QStringLiteral("A4打印模板设计"),     QStringLiteral("B5打印模板设计"),
    QStringLiteral("Word模板编辑"),       QStringLiteral("工作量统计"),
    QStringLiteral("患者信息检索"),       QStringLiteral("创建资料光盘"),
    QStringLiteral("系统参数设置"),       QStringLiteral("字典维护"),
    QStringLiteral("用户管理"),           QStringLiteral("数据备份与恢复"),
    QStringLiteral("修改用户密码"),       QStringLiteral("系统帮助文档"),
    QStringLiteral("关于本系统"),
};

// The advanced rights, in the columns B1 …
inline const QStringList UserAdvRightNames = {QStringLiteral("视频参数设置")};
