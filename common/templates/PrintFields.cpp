/*
 * Describes the columns of the print row and builds a sample row for previewing templates from
 * that description. PrintRowFields builds its list once and returns the same list on every call.
 * SamplePrintRow walks that list in order, so its columns match the fields one for one. It fills
 * picture columns through SamplePicture, memo columns with a small HTML paragraph and every other
 * column with its description. A field added to the list therefore shows up in both the field list
 * and the preview row.
 */
#include "common/templates/PrintFields.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

const QList<report::DesignerField> &PrintRowFields()
{
    using F = report::DesignerField;
    // The lambda runs once, on the first call, because this is a function-local static. Later
    // calls return the same list. The trailing fields are generated by the loops below.
    static const QList<F> fields = [] {
        QList<F> list{
            {QStringLiteral("sID"), QStringLiteral("系统编号")},
            {QStringLiteral("jcbh"), QStringLiteral("检查编号")},
            {QStringLiteral("hospital"), QStringLiteral("医院名称")},
            {QStringLiteral("report_title"), QStringLiteral("报告标题")},
            {QStringLiteral("usgXH"), QStringLiteral("设备型号")},
            {QStringLiteral("usgCJ"), QStringLiteral("设备厂家")},
            {QStringLiteral("jcbh1"), QStringLiteral("检查编号1(用户使用)")},
            {QStringLiteral("uniBH"), QStringLiteral("统一编号")},
            {QStringLiteral("xm"), QStringLiteral("姓名")},
            {QStringLiteral("py"), QStringLiteral("拼音")},
            {QStringLiteral("xb"), QStringLiteral("性别")},
            {QStringLiteral("zb"), QStringLiteral("诊别（门诊/住院）")},
            {QStringLiteral("zyh"), QStringLiteral("住院号")},
            {QStringLiteral("nl"), QStringLiteral("年龄")},
            {QStringLiteral("nldw"), QStringLiteral("年龄单位")},
            {QStringLiteral("hf"), QStringLiteral("婚否")},
            {QStringLiteral("fb"), QStringLiteral("费别")},
            {QStringLiteral("bingqu"), QStringLiteral("病区")},
            {QStringLiteral("sqks"), QStringLiteral("申请科室")},
            {QStringLiteral("sqys"), QStringLiteral("申请医师")},
            {QStringLiteral("zzys"), QStringLiteral("转诊医师")},
            {QStringLiteral("cwh"), QStringLiteral("床位号")},
            {QStringLiteral("jcs"), QStringLiteral("检查室")},
            {QStringLiteral("BloodType"), QStringLiteral("血型")},
            {QStringLiteral("jcys"), QStringLiteral("检查医师")},
            {QStringLiteral("bgys"), QStringLiteral("报告医师")},
            {QStringLiteral("mzys"), QStringLiteral("麻醉医师")},
            {QStringLiteral("mzfs"), QStringLiteral("麻醉方式")},
            {QStringLiteral("zsys"), QStringLiteral("助手医师")},
            {QStringLiteral("qxhs"), QStringLiteral("器械护士")},
            {QStringLiteral("xhhs"), QStringLiteral("巡回护士")},
            {QStringLiteral("jcxm"), QStringLiteral("检查项目")},
            {QStringLiteral("fzjc"), QStringLiteral("辅助检查")},
            {QStringLiteral("BirthDay"), QStringLiteral("出生日期")},
            {QStringLiteral("jcsj"), QStringLiteral("检查时间")},
            {QStringLiteral("sysDate"), QStringLiteral("系统时间")},
            {QStringLiteral("lczd"), QStringLiteral("临床诊断")},
            {QStringLiteral("zhiye"), QStringLiteral("职业")},
            {QStringLiteral("gzdw"), QStringLiteral("工作单位")},
            {QStringLiteral("dwdz"), QStringLiteral("单位地址")},
            {QStringLiteral("lxdz"), QStringLiteral("联系地址")},
            {QStringLiteral("lxdh"), QStringLiteral("联系电话")},
            {QStringLiteral("yzbm"), QStringLiteral("邮政编码")},
            {QStringLiteral("brzs"), QStringLiteral("病人主诉")},
            {QStringLiteral("ysk"), QStringLiteral("应收款")},
            {QStringLiteral("sjk"), QStringLiteral("实交款")},
            {QStringLiteral("aphoto"), QStringLiteral("病人照片")},
            {QStringLiteral("picdir"), QStringLiteral("患者图片所在目录")},
            {QStringLiteral("VideoDir"), QStringLiteral("患者录像所在目录")},
            {QStringLiteral("cssj"), QStringLiteral("检查所见"), F::Memo},
            {QStringLiteral("csyj"), QStringLiteral("检查意见"), F::Memo},
            {QStringLiteral("cssjTxt"), QStringLiteral("检查所见（文本格式）")},
            {QStringLiteral("csyjTxt"), QStringLiteral("检查意见（文本格式）")},
            {QStringLiteral("JianYi"), QStringLiteral("建议"), F::Memo},
            {QStringLiteral("blzd"), QStringLiteral("病理诊断")},
            {QStringLiteral("YunCi"), QStringLiteral("孕次")},
            {QStringLiteral("ChanCi"), QStringLiteral("产次")},
            {QStringLiteral("LastYueJing"), QStringLiteral("末次月经")},
            {QStringLiteral("OD"), QStringLiteral("右眼视力")},
            {QStringLiteral("OS"), QStringLiteral("左眼视力")},
            {QStringLiteral("jcf"), QStringLiteral("检查否")},
            {QStringLiteral("ChuZhen"), QStringLiteral("初/复诊")},
            {QStringLiteral("UserName"), QString()},
            {QStringLiteral("TrueName"), QString()},
        };
        // Reserve01 … Reserve05: the number is padded to two digits with a leading zero, unlike
        // the photo and tip names below.
        for (int i = 1; i <= 5; ++i)
            list.append({QStringLiteral("Reserve%1").arg(i, 2, 10, QLatin1Char('0')), QString()});
        // photo1 … photo20 are the only Picture fields, so the picture counter in SamplePrintRow
        // runs from 1 to 20 in step with these names.
        for (int i = 1; i <= 20; ++i)
            list.append({QStringLiteral("photo%1").arg(i), QStringLiteral("图片%1").arg(i), F::Picture});
        // Tip1 … Tip20 hold the caption text that the starter templates print under photo k as
        // [Tipk].
        for (int i = 1; i <= 20; ++i)
            list.append({QStringLiteral("Tip%1").arg(i), QStringLiteral("图片说明%1").arg(i)});
        return list;
    }();
    return fields;
}

QByteArray SamplePicture(int k, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // The hue steps 37 degrees per picture and wraps at 360, so neighbouring numbers get different
    // colours: k = 1 gives hue 37, and k = 10 gives 370 % 360 = 10.
    image.fill(QColor::fromHsv(k * 37 % 360, 140, 200));
    QPainter p(&image);
    // The pen and the font scale with the picture, with floors of 1 and 8 pixels. At the default
    // 320 × 240 the pen is 3 px and the digits are 30 px high.
    p.setPen(QPen(Qt::white, std::max(1, size.width() / 100)));
    // The ellipse leaves 19 % of the width and 12.5 % of the height on each side, so it sits
    // centred.
    p.drawEllipse(QRectF(size.width() * 0.19, size.height() * 0.125, size.width() * 0.62, size.height() * 0.75));
    QFont f = p.font();
    f.setPixelSize(std::max(8, size.height() / 8));
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(k));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes into bytes, so the JPEG at quality 85 is in the returned array once save
    // returns.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

sql::ResultSet SamplePrintRow()
{
    sql::ResultSet rs;
    QVariantList row;
    int photo = 0;
    // Columns are appended in field order, so column i of the row is field i of PrintRowFields.
    for (const report::DesignerField &f : PrintRowFields()) {
        rs.columns << f.name;
        // photo is pre-incremented, so the first picture field gets picture 1. Memo descriptions
        // are HTML-escaped inside a paragraph. Fields without a description, such as UserName or
        // Reserve01, show their own name.
        if (f.kind == report::DesignerField::Picture)
            row << SamplePicture(++photo);
        else if (f.kind == report::DesignerField::Memo)
            row << QStringLiteral("<p>%1</p>").arg(f.description.toHtmlEscaped());
        else
            row << (f.description.isEmpty() ? f.name : f.description);
    }
    rs.rows << row;
    return rs;
}
