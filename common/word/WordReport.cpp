#include "common/word/WordReport.h"

#include "common/ExamPaths.h"
#include "common/Helpers.h"
#include "common/word/WordText.h"
#include "platform/ui/MessageService.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// A template or picture far beyond what a report holds is not read into memory.
constexpr qint64 MaxTemplateBytes = 64 * 1024 * 1024;
constexpr qint64 MaxPictureBytes = 32 * 1024 * 1024;
// The numbered placeholders a template has for the pieces of one text.
constexpr int NumberedPlaceholders = 6;

QByteArray readBounded(const QString &path, qint64 limit)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > limit)
        return {};
    return f.readAll();
}

QString text(const sql::ResultSet &row, const char *column)
{
    return row.value(0, QString::fromLatin1(column)).toString();
}

// "{cssj}" takes the first piece, "{cssjk}" the k-th; the numbered ones up to six that the
// text does not reach are emptied. Given the placeholders the template holds, a piece whose own
// placeholder is missing goes on at the end of the nearest one before it that is there (the
// first one there for pieces before any): a template with fewer places than the text has
// pieces still shows all of the text, in order.
void addPieces(word::DocxFill &fill, const QString &name, QStringList pieces, const QSet<QString> *inTemplate)
{
    const auto placeholder = [&](int k) {
        return k == 1 ? QStringLiteral("{%1}").arg(name) : QStringLiteral("{%1%2}").arg(name).arg(k);
    };
    if (inTemplate) {
        int target = 0; // 1-based; 0 while no placeholder before is there
        QString pending;  // pieces before the first placeholder that is there
        for (int k = 1; k <= pieces.size(); ++k) {
            if (inTemplate->contains(placeholder(k).toLower())) {
                target = k;
                pieces[k - 1].prepend(pending);
                pending.clear();
            } else if (target > 0) {
                pieces[target - 1] += pieces[k - 1];
                pieces[k - 1].clear();
            } else {
                pending += pieces[k - 1];
                pieces[k - 1].clear();
            }
        }
    }
    const int last = std::max<int>(int(pieces.size()), NumberedPlaceholders);
    for (int k = 1; k <= last; ++k)
        fill.texts.append({placeholder(k), pieces.value(k - 1)});
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

} // namespace

TemplateFamily WordTemplateFamily()
{
    return {QStringLiteral("Word-"), QStringLiteral(".docx"), QStringLiteral("报告模板"), 0,
            WordReportMaxPictures, QStringLiteral("请酌情增减图片数量！")};
}

word::DocxFill WordReportFill(const sql::ResultSet &row, const QStringList &chosenImages)
{
    return WordReportFill(row, chosenImages, nullptr);
}

word::DocxFill WordReportFill(const sql::ResultSet &row, const QStringList &chosenImages,
                              const QSet<QString> *templatePlaceholders)
{
    word::DocxFill fill;
    const std::pair<const char *, const char *> plain[] = {
        {"{hospital}", "hospital"}, {"{rep-title}", "report_title"}, {"{jcbh}", "jcbh"},
        {"{xm}", "xm"},             {"{xb}", "xb"},                  {"{nl}", "nl"},
        {"{nldw}", "nldw"},         {"{sqks}", "sqks"},              {"{jcxm}", "jcxm"},
        {"{zyh}", "zyh"},           {"{cwh}", "cwh"},                {"{fb}", "fb"},
        {"{lczd}", "lczd"},         {"{lxdz}", "lxdz"},              {"{lxdh}", "lxdh"},
        {"{usgxh}", "usgXH"},       {"{usgCJ}", "usgCJ"},
    };
    for (const auto &[placeholder, column] : plain)
        fill.texts.append({QString::fromLatin1(placeholder), text(row, column)});
    const QString jcsj = text(row, "jcsj");
    const QDate date = QDate::fromString(jcsj.left(10), Qt::ISODate);
    fill.texts.append({QStringLiteral("{jcrq}"), date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : jcsj});
    addPieces(fill, QStringLiteral("cssj"), SplitText(WordFindingsText(text(row, "cssj")), WordPieceBytes),
              templatePlaceholders);
    addPieces(fill, QStringLiteral("csyj"), SplitText(WordDiagnosisText(text(row, "csyj")), WordPieceBytes),
              templatePlaceholders);
    for (int k = 1; k <= WordReportMaxPictures; ++k) {
        const QString path = chosenImages.value(k - 1);
        fill.pictures.append({QStringLiteral("{pic%1:img}").arg(k),
                              path.isEmpty() ? QByteArray() : readBounded(path, MaxPictureBytes)});
    }
    return fill;
}

QString WordReportFileName(const QString &jcbh, const QDateTime &time)
{
    const QString stem = IsSafeExamNumber(jcbh) ? jcbh : QStringLiteral("Word报告");
    return stem + QLatin1Char('(') + time.toString(QStringLiteral("yyyyMMddhhmmsszzz"))
           + QStringLiteral(").docx");
}

QString RunWordReport(const WordReportRequest &request)
{
    const TemplateChoice choice = ChooseReportTemplate(request.appDir, WordTemplateFamily(),
                                                       request.selectedCount);
    if (!choice.error.isEmpty()) {
        ShowError(choice.error);
        return {};
    }
    const QString output = QDir(request.outputDir).filePath(WordReportFileName(request.jcbh, request.now()));
    QByteArray document;
    try {
        const QByteArray bytes = readBounded(choice.path, MaxTemplateBytes);
        if (bytes.isEmpty())
            throw word::DocxError(QStringLiteral("unreadable"));
        const QSet<QString> placeholders = word::DocxPlaceholders(bytes);
        document = word::FillDocx(bytes, WordReportFill(request.printRow, request.chosenImages, &placeholders));
    } catch (const word::DocxError &) {
        ShowInfo(QStringLiteral("错误，Word不能打开文件：\r\r") + QDir::toNativeSeparators(choice.path)
                 + QStringLiteral("\r\r请确认您电脑中安装有Word2000"));
        return {};
    }
    if (request.outputDir.isEmpty() || !writeFile(output, document)) {
        ShowError(QStringLiteral("错误，无法写入Word报告文件：\r\r") + QDir::toNativeSeparators(output));
        return {};
    }
    if (!OpenWithShell(output)) {
        QFile::remove(output);
        ShowInfo(QStringLiteral("启动Word失败，请确认您的电脑中安装有Word2000！"));
        return {};
    }
    const int answer = AskYesNoCancel(
        QStringLiteral("Word报告生成成功，您是否要保存？\r\r请您不要直接关闭Word窗口，推荐使用本系统进行控制！"
                       "\r\r是-保存；否、取消-不保存"),
        QStringLiteral("请您确认"));
    if (answer != ui::Yes) {
        QFile::remove(output);
        return {};
    }
    // What the word processor has saved meanwhile is what is kept.
    const QString target = request.chooseSavePath ? request.chooseSavePath(QFileInfo(output).fileName())
                                                  : QString();
    if (target.isEmpty()) {
        QFile::remove(output);
        return {};
    }
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(output).absoluteFilePath())
        return output;
    QFile saved(output);
    if (!saved.open(QIODevice::ReadOnly) || !writeFile(target, saved.readAll())) {
        // The document stays where it was made: it is the only copy.
        ShowError(QStringLiteral("错误，无法保存Word报告：\r\r") + QDir::toNativeSeparators(target));
        return {};
    }
    saved.close();
    QFile::remove(output);
    return target;
}
