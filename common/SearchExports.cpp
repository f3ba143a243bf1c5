/*
 * Writes the search screen's two exports. The list export takes its column names and captions from
 * one table, so the header and every row stay in the same order. WritePatientList writes the
 * captions first, then asks the result model for each row in that column order and writes it
 * through ListLine. Everything goes through QSaveFile, so a failed row read cancels the file. The
 * examination export creates a folder, copies the image files into it and writes a labelled text
 * file from ExamText. ExamText turns stored report texts into plain paragraphs through
 * PlainReportText, and all text leaves as GB18030.
 */
#include "common/SearchExports.h"

#include "common/Helpers.h"
#include "common/SearchResultModel.h"
#include "platform/sql/SqlError.h"
#include "platform/system/Files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextDocument>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QChar Cr = QLatin1Char('\r');

struct ListColumn
{
    const char *caption;
    const char *column;
};

// Each entry pairs a caption with its column. WritePatientList takes the header from ListCaptions
// and each row's values in ListColumns order, so reordering entries moves caption and value
// together.
const ListColumn List[] = {
    {"检查编号", "jcbh"},   {"姓名", "xm"},         {"性别", "xb"},       {"年龄", "nl"},
    {"年龄单位", "nldw"},   {"诊别", "zb"},         {"住院/门诊号", "zyh"}, {"费别", "fb"},
    {"病区", "BingQu"},     {"申请科室", "sqks"},   {"申请医师", "sqys"}, {"转诊医师", "zzys"},
    {"床位号", "cwh"},      {"临床诊断", "lczd"},   {"检查项目", "jcxm"}, {"检查医师", "jcys"},
    {"助手医师", "zsys"},   {"麻醉方式", "mzfs"},   {"麻醉医师", "mzys"}, {"器械护士", "qxhs"},
    {"巡回护士", "xhhs"},   {"检查时间", "jcsj"},   {"联系地址", "lxdz"}, {"联系电话", "lxdh"},
    {"应收款", "ysk"},      {"实交款", "sjk"},      {"患者照片", "aPhoto"}, {"原图片路径", "PicDir"},
    {"原录像路径", "VideoDir"},
};

QByteArray encode(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QString valueText(const QVariant &value)
{
    // A NULL value becomes an empty string rather than whatever QVariant::toString would give, so
    // it shows as an empty cell.
    return value.isNull() ? QString() : value.toString();
}

} // namespace

namespace SearchExports {

QStringList ListColumns()
{
    QStringList list;
    for (const ListColumn &c : List)
        list << QLatin1String(c.column);
    return list;
}

QStringList ListCaptions()
{
    QStringList list;
    for (const ListColumn &c : List)
        list << QString::fromUtf8(c.caption);
    return list;
}

QByteArray ListLine(const QVariantList &values)
{
    QString line;
    for (const QVariant &value : values) {
        QString text = valueText(value);
        // Replacing in place keeps one character per character: "a\tb" becomes "a b". Each row
        // therefore still holds exactly one tab per value.
        for (QChar &ch : text)
            if (ch == QLatin1Char('\t') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
                ch = QLatin1Char(' ');
        // The last value also gets its tab, so a row of 29 values carries 29 tabs before CR LF.
        line += text + QLatin1Char('\t');
    }
    return encode(line + CrLf);
}

bool WritePatientList(const SearchResultModel &result, const QString &fileName, QString *error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QVariantList captions;
    for (const QString &caption : ListCaptions())
        captions << caption;
    // QSaveFile remembers a failed write, and commit then returns false. A half-written list
    // therefore never replaces fileName.
    file.write(ListLine(captions));
    try {
        result.forEachRow(ListColumns(), [&file](const QVariantList &values) {
            file.write(ListLine(values));
        });
    } catch (const sql::SqlError &e) {
        // Discards the temporary file, so whatever file already sat at fileName stays as it was.
        file.cancelWriting();
        if (error)
            *error = e.message();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString ExamTextFileName()
{
    return QStringLiteral("文字资料.txt");
}

QString PlainReportText(const QString &stored)
{
    if (stored.isEmpty())
        return {};
    QTextDocument doc;
    // HTML saved by the editor is parsed as rich text. Other stored text is taken as plain text,
    // each line break starting a new block.
    if (Qt::mightBeRichText(stored))
        doc.setHtml(stored);
    else
        doc.setPlainText(stored);
    QStringList paragraphs;
    // One entry per block, so an empty paragraph gives an empty entry and two CR LF in a row.
    // Nothing follows the last paragraph.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        paragraphs << b.text();
    return paragraphs.join(CrLf);
}

QByteArray ExamText(const sql::ResultSet &record, const ExamTextStyle &style)
{
    auto v = [&record](const char *column) {
        return valueText(record.value(0, QLatin1String(column)));
    };
    QString text = style.title + QStringLiteral("患者资料") + CrLf + CrLf;
    const QList<QPair<const char *, QString>> fields = {
        {"检查编号：", v("jcbh")},      {"姓名：", v("xm")},
        {"性别：", v("xb")},            {"年龄：", v("nl") + v("nldw")},
        {"诊别：", v("zb")},            {"住院/门诊号：", v("zyh")},
        {"费别：", v("fb")},            {"病区：", v("BingQu")},
        {"检查室：", v("jcs")},         {"申请科室：", v("sqks")},
        {"申请医师：", v("sqys")},      {"转诊医师：", v("zzys")},
        {"床位号：", v("cwh")},         {nullptr, v("jcxm")},
        {"检查时间：", v("jcsj")},      {"临床诊断：", v("lczd")},
        {"辅助检查：", v("fzjc")},      {"麻醉方式：", v("mzfs")},
        {"麻醉医师：", v("mzys")},      {"检查医师：", v("jcys")},
        {"助手医师：", v("zsys")},      {"器械护士：", v("qxhs")},
        {"巡回护士：", v("xhhs")},      {"联系地址：", v("lxdz")},
        {"联系电话：", v("lxdh")},      {"应收款：", v("ysk")},
        {"实交款：", v("sjk")},         {"患者照片：", v("aPhoto")},
    };
    // A nullptr label stands for jcxm and takes style.itemsLabel instead. Every field line ends in
    // CR CR LF, e.g. "姓名：" + name + "\r\r\n".
    for (const auto &[label, value] : fields)
        text += (label ? QString::fromUtf8(label) : style.itemsLabel) + value + Cr + CrLf;
    text += QStringLiteral("原图片路径：") + v("PicDir") + CrLf + CrLf;
    // The findings section closes with a blank line, while the results and advice sections close
    // with CR CR LF like the field lines.
    text += QStringLiteral("检查所见：") + CrLf + PlainReportText(v("cssj")) + CrLf + CrLf;
    text += QStringLiteral("检查结果：") + CrLf + PlainReportText(v("csyj")) + Cr + CrLf;
    if (style.withAdvice)
        text += QStringLiteral("建议：") + CrLf + PlainReportText(v("JianYi")) + Cr + CrLf;
    return encode(text);
}

QString ForbiddenNameCharacters()
{
    return QStringLiteral("\\/:*?\"<>|");
}

bool IsValidExportName(const QString &name)
{
    if (name.isEmpty())
        return false;
    // A name fails on any of the nine characters, any control character below 0x20 or DEL. For
    // example, "Li:Wei" is refused for ':'.
    for (const QChar ch : name)
        if (ForbiddenNameCharacters().contains(ch) || ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            return false;
    return true;
}

QString NamePrompt()
{
    QString prompt = QStringLiteral("患者姓名(不能含：");
    for (const QChar ch : ForbiddenNameCharacters())
        prompt += ch + QLatin1Char(' ');
    return prompt + QLatin1Char(')');
}

QString NameRefused()
{
    QStringList chars;
    for (const QChar ch : ForbiddenNameCharacters())
        chars << QString(ch);
    // The two carriage returns set the list of characters apart from the sentence before it.
    return QStringLiteral("姓名中不能含如下特殊字符：\r\r") + chars.join(QLatin1Char(' '));
}

QString ExportFolderName(const QString &name, const QDateTime &when)
{
    // The stamp uses 24-hour hours, so two exports of one name within the same second get the same
    // folder name.
    return name + QLatin1Char('(') + when.toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char(')');
}

bool WriteExamFolder(const sql::ResultSet &record, const QString &imageFolder,
                     const QString &exportFolder, const ExamTextStyle &style, QString *error)
{
    // mkpath also succeeds when the folder exists already, in which case the copies and the text
    // file overwrite what is there.
    if (!QDir().mkpath(exportFolder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(exportFolder);
        return false;
    }
    if (!imageFolder.isEmpty()) {
        const QDir source(imageFolder);
        const QFileInfoList files =
            source.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &info : files)
            // A picture write cut off by a crash left it: half a picture, never the patient's file.
            if (!sys::IsAtomicWriteTemp(info.fileName()))
                CopyFileSafely(info.absoluteFilePath(), QDir(exportFolder).filePath(info.fileName()));
    }
    QSaveFile text(QDir(exportFolder).filePath(ExamTextFileName()));
    // The checks short-circuit at the first failing step, and errorString then describes that
    // step. Only a successful commit puts the text file in place.
    if (!text.open(QIODevice::WriteOnly) || text.write(ExamText(record, style)) < 0 || !text.commit()) {
        if (error)
            *error = text.errorString();
        return false;
    }
    return true;
}

} // namespace SearchExports
