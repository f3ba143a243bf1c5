#include "common/printing/ReportPrinting.h"

#include "common/imaging/ThumbStripModel.h"

#include "platform/report/ReportPreparer.h"
#include "platform/report/TemplateFile.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"

#include "common/Helpers.h"
#include "common/OffUiThread.h"
#include "common/Services.h"
#include "common/imaging/MarkDrawing.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportPreview.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

constexpr int MaxPhotos = 16;
const QString WorkstationRetryHint = QStringLiteral("请酌情增减图片数量并确认报告模板存在！");

// Patient columns copied from the saved row, as the report templates read them.
const QStringList &copiedColumns()
{
    static const QStringList columns = {
        QStringLiteral("jcs"),    QStringLiteral("BloodType"), QStringLiteral("jcbh"),
        QStringLiteral("jcbh1"),  QStringLiteral("xm"),        QStringLiteral("xb"),
        QStringLiteral("zb"),     QStringLiteral("zyh"),       QStringLiteral("nl"),
        QStringLiteral("nldw"),   QStringLiteral("fb"),        QStringLiteral("sqks"),
        QStringLiteral("sqys"),   QStringLiteral("cwh"),       QStringLiteral("jcys"),
        QStringLiteral("jcxm"),   QStringLiteral("lczd"),      QStringLiteral("bingqu"),
        QStringLiteral("mzys"),   QStringLiteral("mzfs"),      QStringLiteral("zsys"),
        QStringLiteral("qxhs"),   QStringLiteral("xhhs"),      QStringLiteral("fzjc"),
        QStringLiteral("zhiye"),  QStringLiteral("BirthDay"),  QStringLiteral("gzdw"),
        QStringLiteral("dwdz"),   QStringLiteral("lxdz"),      QStringLiteral("lxdh"),
        QStringLiteral("yzbm"),   QStringLiteral("brzs"),      QStringLiteral("YunCi"),
        QStringLiteral("ChanCi"), QStringLiteral("LastYueJing"), QStringLiteral("OD"),
        QStringLiteral("OS"),     QStringLiteral("ChuZhen"),   QStringLiteral("blzd"),
    };
    return columns;
}

// Text stays text; an empty value leaves the column empty (NULL), as dates and numbers need.
QVariant asText(const QVariant &v)
{
    if (v.isNull())
        return {};
    const QString s = v.toString();
    return s.isEmpty() ? QVariant() : QVariant(s);
}

} // namespace

bool CanPrintReport(int useRepShenHe, bool userShenHe)
{
    return useRepShenHe == 0 || userShenHe;
}

QString ReportTemplatePrefix(ReportPaper paper, bool printImageNames, bool annotated)
{
    QString prefix = paper == ReportPaper::A4 ? QStringLiteral("A4-") : QStringLiteral("16K-");
    if (annotated)
        prefix.prepend(QLatin1Char('F'));
    if (printImageNames)
        prefix.prepend(QLatin1Char('N'));
    return prefix;
}

namespace {

constexpr int MaxAnnotatedPhotos = 5;
constexpr int MarkerPhotoColumn = 10;

QByteArray jpegBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 100: the photos are printed, and a coloured key must not bleed into the picture.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", 100))
        throw std::runtime_error("JPEG encoding failed");
    return bytes;
}

const PositionMark *markOf(const QList<PositionMark> &marks, const QString &fileName)
{
    for (const PositionMark &m : marks)
        if (m.picName.compare(fileName, Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

} // namespace

TemplateChoice ChooseReportTemplate(const QString &appDir, const TemplateFamily &family,
                                    int selectedCount)
{
    const QString folder = appDir + QStringLiteral("/RepMod/");
    TemplateChoice choice;
    if (selectedCount < family.minCount || selectedCount > family.maxCount) {
        choice.path = folder + family.prefix + QString::number(family.maxCount) + family.extension;
        if (!QFileInfo::exists(choice.path))
            choice.error = QStringLiteral("错误，找不到") + QString::number(family.maxCount) +
                           QStringLiteral("幅照片的") + family.kind +
                           QStringLiteral("\r\r请酌情减少图片数量！");
    } else {
        choice.path = folder + family.prefix + QString::number(selectedCount) + family.extension;
        if (!QFileInfo::exists(choice.path))
            choice.error = QStringLiteral("错误，找不到") + QString::number(selectedCount) +
                           QStringLiteral("幅图片的") + family.kind + QStringLiteral("\r\r") +
                           family.retryHint;
    }
    if (!choice.error.isEmpty())
        choice.path.clear();
    return choice;
}

TemplateChoice ChoosePlainReportTemplate(const QString &appDir, ReportPaper paper,
                                         bool printImageNames, int selectedCount)
{
    return ChooseReportTemplate(appDir,
                                {ReportTemplatePrefix(paper, printImageNames), QStringLiteral(".frf"),
                                 QStringLiteral("报告模板"), 0, MaxPhotos, WorkstationRetryHint},
                                selectedCount);
}

TemplateChoice ChooseAnnotatedReportTemplate(const QString &appDir, ReportPaper paper,
                                             bool printImageNames, int selectedCount)
{
    return ChooseReportTemplate(appDir,
                                {ReportTemplatePrefix(paper, printImageNames, true),
                                 QStringLiteral(".frf"), QStringLiteral("标注报告模板"), 1,
                                 MaxAnnotatedPhotos, WorkstationRetryHint},
                                selectedCount);
}

QImage AnnotatedMarkerPicture(const QString &markerFolder, const QList<PositionMark> &marks,
                              const QList<PositionMark> &drawn)
{
    if (marks.isEmpty() || marks.first().image.isEmpty())
        return {};
    const QString pictureName = marks.first().image;
    // Always read from the file: squares of an earlier print must never show on this one.
    QImage picture = LoadMarkerPicture(QDir(markerFolder).filePath(pictureName));
    if (picture.isNull())
        return {};
    for (const PositionMark &m : drawn) {
        // A square belongs to the picture it was placed on; on another one it points elsewhere.
        if (m.hasPosition() && m.image.compare(pictureName, Qt::CaseInsensitive) == 0)
            DrawMarkSquare(picture, QPoint(m.x, m.y), m.color);
    }
    return picture;
}

int SelectedImageCount(const QList<StripImage> &strip)
{
    return int(std::count_if(strip.begin(), strip.end(), [](const StripImage &i) { return i.selected; }));
}

sql::ResultSet PrintRowOf(const PrintRowInput &input)
{
    sql::ResultSet row;
    QStringList &columns = row.columns;
    QVariantList values;
    const auto set = [&](const QString &column, const QVariant &value) {
        columns << column;
        values << value;
    };
    for (const QString &c : input.columns.isEmpty() ? copiedColumns() : input.columns)
        set(c, asText(input.savedRow.value(0, c)));
    set(QStringLiteral("jcsj"), input.examDate.isValid() ? QVariant(input.examDate) : QVariant());
    set(QStringLiteral("cssj"), input.cssj);
    set(QStringLiteral("csyj"), input.csyj);
    if (!input.jianYi.isNull())
        set(QStringLiteral("JianYi"), input.jianYi);
    set(QStringLiteral("hospital"), input.unitName);
    set(QStringLiteral("report_title"), input.reportTitle);
    set(QStringLiteral("usgXH"), input.usgXH);
    set(QStringLiteral("usgCJ"), input.usgCJ);

    // Photo k and name k are one image: a caption printed under another picture would
    // mislabel it. Selected images whose file is gone get neither, so the photos close up.
    const int maxPhotos = input.annotated ? MaxAnnotatedPhotos : input.maxPhotos;
    QImage marker = input.annotated
                              ? AnnotatedMarkerPicture(input.markerFolder, input.marks, {})
                              : QImage();
    QList<PositionMark> drawn;
    int photo = 1;
    for (const StripImage &image : input.strip) {
        if (photo > maxPhotos)
            break;
        if (!image.selected || !QFileInfo::exists(image.path))
            continue;
        const QString fileName = QFileInfo(image.path).fileName();
        if (input.annotated) {
            QImage picture(image.path);
            if (picture.isNull())
                throw std::runtime_error(
                    QStringLiteral("无法读取图片文件：%1").arg(image.path).toStdString());
            const PositionMark *mark = markOf(input.marks, fileName);
            // The key only where its square is on the diagram: a key without a square would
            // point at nothing.
            if (mark && mark->hasPosition() && !marker.isNull() &&
                mark->image.compare(input.marks.first().image, Qt::CaseInsensitive) == 0) {
                DrawColourKey(picture, mark->color);
                drawn << *mark;
            }
            set(QStringLiteral("photo%1").arg(photo), jpegBytes(picture));
        } else {
            QFile f(image.path);
            if (!f.open(QIODevice::ReadOnly))
                throw std::runtime_error(
                    QStringLiteral("无法读取图片文件：%1").arg(image.path).toStdString());
            set(QStringLiteral("photo%1").arg(photo), f.readAll());
        }
        if (input.imageNames && image.caption != fileName)
            set(QStringLiteral("Tip%1").arg(photo), image.caption);
        ++photo;
    }
    if (input.annotated) {
        // Only the printed photos' squares: a square without its photo explains nothing.
        for (const PositionMark &m : drawn)
            DrawMarkSquare(marker, QPoint(m.x, m.y), m.color);
        if (!marker.isNull())
            set(QStringLiteral("photo%1").arg(MarkerPhotoColumn), jpegBytes(marker));
    }

    row.rows << values;
    return row;
}

void WritePrintRow(sql::Database &temp, const sql::ResultSet &row)
{
    // Column names are the program's own constants (PrintRowOf), never input.
    const QStringList marks(row.columns.size(), QStringLiteral("?"));
    sql::Transaction tx(temp);
    temp.execute(QStringLiteral("DELETE FROM PrintTempTable"));
    temp.execute(QStringLiteral("INSERT INTO PrintTempTable (%1) VALUES (%2)")
                     .arg(row.columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                 row.rows.value(0));
    tx.commit();
}

void FillPrintTemp(sql::Database &temp, const PrintRowInput &input)
{
    WritePrintRow(temp, PrintRowOf(input));
}

void SaveSelectedImages(sql::Database &main, const QString &jcbh, const QList<StripImage> &strip)
{
    if (jcbh.isEmpty())
        return;
    sql::Transaction tx(main);
    main.execute(QStringLiteral("DELETE FROM PatientSelectedImg WHERE jcbh = ?"), {jcbh});
    for (const StripImage &image : strip) {
        if (image.selected && QFileInfo::exists(image.path))
            main.execute(QStringLiteral("INSERT INTO PatientSelectedImg (jcbh, picname) VALUES (?, ?)"),
                         {jcbh, QFileInfo(image.path).fileName()});
    }
    tx.commit();
}

void OpenPrintTemp(sql::Database &temp, const QString &path)
{
    temp.open(path);
    // The file is written anew at every start and holds one row only while a report is
    // prepared, so nothing is lost when a crash takes it: no waiting for the disk, no journal
    // file. Deleted rows are overwritten, not just unlinked: the row holds patient data in the
    // clear.
    temp.execScript(QStringLiteral(
        "PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY; PRAGMA secure_delete=ON;"));
}

void ClearPrintTemp(sql::Database &temp)
{
    if (temp.isOpen())
        temp.execute(QStringLiteral("DELETE FROM PrintTempTable"));
}

void ClearPrintTempQuietly(sql::Database &temp)
{
    try {
        ClearPrintTemp(temp);
    } catch (const sql::SqlError &e) {
        qCWarning(lcSql) << "print row not cleared:" << e.message();
    }
}

PrintedReportSource LoadPrintedReport(sql::Database &temp, const QString &templatePath)
{
    const auto clear = qScopeGuard([&temp] { ClearPrintTempQuietly(temp); });
    PrintedReportSource source;
    source.tpl = report::TemplateFile::load(templatePath);
    source.row = temp.select(QStringLiteral("SELECT * FROM PrintTempTable"));
    source.pictures = report::decodePictures(source.tpl, source.row);
    return source;
}

report::PreparedReport PreparePrintedReport(sql::Database &temp, const QString &templatePath,
                                            sql::ResultSet *printRow)
{
    const PrintedReportSource source = LoadPrintedReport(temp, templatePath);
    if (printRow)
        *printRow = source.row;
    return report::prepareReport(source.tpl, source.row, {QDateTime::currentDateTime(), &source.pictures});
}

QList<PositionMark> SelectedImageMarks(sql::Database &main, const QString &jcbh,
                                       const QList<StripImage> &strip)
{
    QStringList names;
    for (const StripImage &image : strip)
        if (image.selected)
            names << QFileInfo(image.path).fileName();
    try {
        return LoadPositionMarks(main, jcbh, names);
    } catch (const sql::SqlError &e) {
        qCWarning(lcSql) << "position marks not read:" << e.message();
        return {};
    }
}

void ShowPrintedReport(sql::Database &temp, const QString &templatePath, const QString &title,
                       const QString &failed, const std::function<void()> &ended,
                       sql::ResultSet *printRow, const std::function<void()> &alongside,
                       const PrintRowInput *fill)
{
    // Once read, the row is emptied (every page of it overwritten) by a thread of its own while
    // the report is laid out and shown: nobody waits for it, and it is over before this returns.
    std::unique_ptr<QThread> emptying;
    const auto emptied = qScopeGuard([&emptying] {
        if (emptying)
            emptying->wait();
    });
    // A row that could not be written is told by the caller, as a failed FillPrintTemp is.
    std::exception_ptr fillError;
    try {
        std::optional<report::PreparedReport> prepared;
        {
            const auto end = qScopeGuard([&ended] {
                if (ended)
                    ended();
            });
            const auto empty = qScopeGuard([&] {
                emptying.reset(QThread::create([&temp] { ClearPrintTempQuietly(temp); }));
                emptying->start();
            });
            // Writing and reading the row take a while: a worker does them and has the photos
            // decoded on the pool meanwhile. The texts are laid out here, on the thread that
            // paints them (a layout made on a worker would point into font engines that end
            // with the worker), as soon as the row is read; the photos are placed as they are
            // drawn.
            report::ReportTemplate tpl;
            sql::ResultSet row;
            // The UI thread's part waits for these with the window painting, as for the worker.
            PaintingWait written; // fill: reached once the row is written, or failed to be
            PaintingWait rowRead; // reached once the template and the row are read, or failed to be
            bool haveRow = false;
            report::DecodedPictures pictures = RunOffUiThread(
                [&]() -> report::DecodedPictures {
                    // The photos are decoded on the pool from the moment the template and the
                    // bytes are in hand, while the row is written and read back (it holds the
                    // same bytes, under which the pictures are found), laid out and drawn.
                    report::DecodedPictures decoding;
                    {
                        const auto released = qScopeGuard([&rowRead] { rowRead.reach(); });
                        if (fill) {
                            const auto wrote = qScopeGuard([&written] { written.reach(); });
                            sql::ResultSet filled;
                            try {
                                filled = PrintRowOf(*fill);
                            } catch (...) {
                                fillError = std::current_exception();
                                return {};
                            }
                            // The row's own failures come first, as when it was written before
                            // the template was looked at.
                            std::exception_ptr templateError;
                            try {
                                tpl = report::TemplateFile::load(templatePath);
                                decoding = report::startDecodingPictures(tpl, filled);
                            } catch (...) {
                                templateError = std::current_exception();
                            }
                            try {
                                WritePrintRow(temp, filled);
                            } catch (...) {
                                fillError = std::current_exception();
                                return {};
                            }
                            if (templateError)
                                std::rethrow_exception(templateError);
                        } else {
                            tpl = report::TemplateFile::load(templatePath);
                        }
                        row = temp.select(QStringLiteral("SELECT * FROM PrintTempTable"));
                        haveRow = true;
                    }
                    return fill ? decoding : report::startDecodingPictures(tpl, row);
                },
                [&] {
                    // The images are recorded only for a row that was written.
                    if (fill)
                        written.wait();
                    if (alongside && !fillError)
                        alongside();
                    rowRead.wait();
                    if (haveRow)
                        prepared = report::prepareReport(tpl, row, {QDateTime::currentDateTime(), nullptr, true});
                });
            if (printRow)
                *printRow = row;
            // Each photo is waited for where it is drawn: the report's first page is drawn while
            // the later photos are still decoded.
            if (!fillError)
                report::placePicturesWhenDrawn(*prepared, std::move(pictures));
        }
        if (!fillError)
            ReportPreviewer().show(*prepared, title);
    } catch (const report::ReportError &e) {
        // A refused template or a report that ran away: say why, the clinic has to mend it.
        ShowError(failed + QStringLiteral("\r\r") + e.message());
    } catch (const sql::SqlError &e) {
        ShowError(sql::FailureText(failed, e));
    } catch (const std::exception &) {
        ShowError(failed);
    }
    if (fillError)
        std::rethrow_exception(fillError);
}

QList<StripImage> StripImagesOf(const ThumbStripModel &model)
{
    QList<StripImage> strip;
    for (int row = 0; row < model.count(); ++row)
        strip.append({model.filePath(row), model.isSelected(row), model.caption(row)});
    return strip;
}
