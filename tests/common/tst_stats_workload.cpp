/*
 * Drives the TFrmGZLTJ workload screen and the RunWorkloadQuery function against a small
 * PatientInfo table, then checks the grid cells, the charts as painted, the printed reports and
 * the exported file. Each test builds its own Fixture, which makes a blank database, inserts seven
 * rows and builds screens with the range 2024-03-01 to 2024-03-03. A test sets the pickers, calls
 * sbSearchClick, and only then prints or exports, because printing and exporting before a query
 * give a "no data" message instead. Answers for the fake message service are queued before the
 * print call that asks the question, and shown messages and previews are read back from the same
 * services afterwards.
 */
#include "common/DbConstants.h"
#include "common/stats/UGZLTJ.h"
#include "platform/report/TemplateFile.h"
#include "platform/sql/Database.h"
#include "platform/ui/MessageService.h"
#include "common/Helpers.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/PaintedReports.h"
#include "tests/support/TestFolder.h"

#include <QApplication>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QtMath>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QPieSeries>
#include <QPushButton>
#include <QStringDecoder>
#include <QTableWidget>
#include <QTest>

#include <sqlcipher/sqlite3.h>

// Workload statistics: which rows count under each grouping, the sums, printing through the
// workload templates and the export file.
class TestStatsWorkload : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // The test app folder holds the database and the RepMod templates; services are read back
        // through messages.shown, messages.answers and reportPreview.shown.
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        sql::Database db;
        // Returned by the screen's chooseExportFile callback at the moment of export, so a test
        // can set it after building the screen.
        QString exported;

        // Seeds seven rows; with bookings left out, March 1 to 3 gives 外科 from rows 1 and 2 (2
        // exams, 100.1+0.2=100.30, 100.1+0.1=100.20), 内科 from row 3 (50.00, 40.00) and a blank
        // department from row 5 (10.00, 10.00).
        Fixture()
        {
            folder.createBlankDatabase();
            // Opens the file that createBlankDatabase just made; every later insert and query goes
            // through this connection.
            db.open(folder.file(QStringLiteral("DATA/DATA.qvd")), DBPasswordBytes());
            // jcbh, ZT1, jcsj, sqks, nl, nldw, ysk, sjk
            add("1", "1", "2024-03-01", "外科", 35, "岁", 100.1, 100.1);
            // ZT1 is NULL here, yet 外科 still counts two exams, so a NULL state is not treated like
            // the booking state.
            add("2", nullptr, "2024-03-01", "外科", 35, "岁", 0.2, 0.1);
            add("3", "1", "2024-03-02", "内科", 8, "月", 50, 40);
            // The viewer counts this row: 内科 becomes 2 exams, 50+999=1049.00 and 40+999=1039.00.
            add("4", "0", "2024-03-02", "内科", 40, "岁", 999, 999); // a booking
            // A NULL department shows as an empty first cell; under the age grouping the NULL unit
            // leaves just "40".
            add("5", "1", "2024-03-03", nullptr, 40, nullptr, 10, 10);
            add("6", "1", "2024-03-04", "外科", 40, "岁", 10, 10); // after the range
            add("7", "1", "2024-02-29", "外科", 40, "岁", 10, 10); // before it
        }
        // Binds the eight values by position; a null pointer becomes a NULL QVariant, so a NULL
        // and an empty text stay different in the table.
        void add(const char *jcbh, const char *zt1, const char *jcsj, const char *sqks, int nl,
                 const char *nldw, double ysk, double sjk)
        {
            auto v = [](const char *s) { return s ? QVariant(QString::fromUtf8(s)) : QVariant(); };
            db.execute(QStringLiteral("INSERT INTO PatientInfo (jcbh, ZT1, jcsj, sqks, nl, nldw, ysk, sjk) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {v(jcbh), v(zt1), v(jcsj), v(sqks), nl, v(nldw), ysk, sjk});
        }
        // The viewer flag picks the viewer's screen over the workstation's; tests that use the
        // April rows reset both dates after this call.
        std::unique_ptr<TFrmGZLTJ> screen(bool viewer)
        {
            WorkloadScreenOptions o;
            o.viewer = viewer;
            // Captures the fixture, so the Fixture must outlive every screen it makes.
            o.chooseExportFile = [this](const QString &) { return exported; };
            auto s = std::make_unique<TFrmGZLTJ>(db, o);
            s->dtpStartDate->setDate(QDate(2024, 3, 1));
            s->dtpEndDate->setDate(QDate(2024, 3, 3));
            return s;
        }
        // Writes a template whose title band holds the mmClass, mmT1 and (optionally) mmDuration
        // memos and whose data band has one mmRow per result row; printingMessages expects
        // generating to fail when mmDuration is left out.
        void writeTemplate(const QString &name, bool withDuration = true)
        {
            report::ReportTemplate tpl;
            report::Band &title = tpl.addBand(report::BandKind::ReportTitle, 30);
            for (const char *memo : {"mmClass", "mmT1", "mmDuration"}) {
                if (!withDuration && QByteArray(memo) == "mmDuration")
                    continue;
                report::ReportObject o;
                o.name = QLatin1String(memo);
                // The memos stack downwards: y is 10 times the count already added, so 0, 10 and
                // 20.
                o.rect = QRectF(10, 10 * title.objects.size(), 150, 8);
                title.objects.append(o);
            }
            report::Band &data = tpl.addBand(report::BandKind::MasterData, 8);
            report::ReportObject row;
            row.name = QStringLiteral("mmRow");
            row.rect = QRectF(10, 0, 150, 8);
            // Each printed row joins the grouping value and the count, e.g. "外科 2".
            row.text = QStringLiteral("[FLMC] [RenCi]");
            data.objects.append(row);
            // Creates RepMod if missing, so the save has a folder to write into.
            QDir(folder.path()).mkpath(QStringLiteral("RepMod"));
            report::TemplateFile::save(tpl, folder.file(QStringLiteral("RepMod/") + name));
        }
    };

    // Joins the first four cells of each row with "|", e.g. "外科|2|100.30|100.20"; each of those
    // cells must have an item, as item() is dereferenced.
    static QStringList rowsOf(const TFrmGZLTJ &s)
    {
        QStringList out;
        for (int r = 0; r < s.DBG1->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << s.DBG1->item(r, c)->text();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

private slots:
    // Runs once before the first test, so every painted-pixel check sees the same font setup.
    void initTestCase() { InstallFontSubstitutions(); }

    // The grouping column is the combo index: 0 groups by department, 5 by date and 8 by age.
    void groupingsAndStates_data()
    {
        QTest::addColumn<bool>("viewer");
        QTest::addColumn<int>("grouping");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("olderDatabase"); // made before the index the counts read
        // The blank department sorts first; 外科 sums rows 1 and 2 to the cent.
        const QStringList byDepartment{QStringLiteral("|1|10.00|10.00"), QStringLiteral("内科|1|50.00|40.00"),
                                       QStringLiteral("外科|2|100.30|100.20")};
        const QStringList withBookings{QStringLiteral("|1|10.00|10.00"), QStringLiteral("内科|2|1049.00|1039.00"),
                                       QStringLiteral("外科|2|100.30|100.20")};
        QTest::newRow("department, bookings left out, NULL state and NULL value counted")
            << false << 0 << byDepartment << false;
        QTest::newRow("older database: the index is made, the counts are the same")
            << false << 0 << byDepartment << true;
        QTest::newRow("viewer counts bookings") << true << 0 << withBookings << false;
        QTest::newRow("viewer leaves an older copy as it is") << true << 0 << withBookings << true;
        // Rows 1 and 2 merge as "35岁"; the 40-year-old booking is left out, so row 5 alone makes
        // "40".
        QTest::newRow("age: digits then unit, a NULL unit as empty")
            << false << 8
            << QStringList{QStringLiteral("35岁|2|100.30|100.20"), QStringLiteral("40|1|10.00|10.00"),
                           QStringLiteral("8月|1|50.00|40.00")}
            << false;
        // Row 6 (March 4) and row 7 (February 29) fall outside, while March 3 itself is counted.
        QTest::newRow("date, end day included")
            << false << 5
            << QStringList{QStringLiteral("2024-03-01|2|100.30|100.20"),
                           QStringLiteral("2024-03-02|1|50.00|40.00"),
                           QStringLiteral("2024-03-03|1|10.00|10.00")}
            << false;
    }
    // Each data row is a grouping and a program on a fresh database, optionally with the workload
    // index dropped first.
    void groupingsAndStates()
    {
        QFETCH(bool, viewer);
        QFETCH(int, grouping);
        QFETCH(QStringList, rows);
        QFETCH(bool, olderDatabase);
        Fixture f;
        if (olderDatabase)
            f.db.execute(QStringLiteral("DROP INDEX ") + QLatin1String(WorkloadIndexName));
        auto s = f.screen(viewer);
        s->scmbSearchBy->setCurrentIndex(grouping);
        s->sbSearchClick();
        QCOMPARE(rowsOf(*s), rows);
        // The workstation gives an older database the index; the viewer's copy may be a disc.
        QCOMPARE(WorkloadIndexExists(f.db), !(viewer && olderDatabase));
        // The first heading follows the grouping picked in the combo.
        QCOMPARE(s->DBG1->horizontalHeaderItem(0)->text(), s->scmbSearchBy->currentText());
        QCOMPARE(s->DBG1->horizontalHeaderItem(1)->text(), QStringLiteral("检查人次"));
    }

    // The workstation and the viewer differ in their groupings, their buttons and their charts.
    void screensOfTheTwoPrograms()
    {
        Fixture f;
        auto ws = f.screen(false);
        auto vs = f.screen(true);
        // The workstation offers ten groupings ending with 病理诊断, the viewer nine ending with 患者年龄.
        QCOMPARE(ws->scmbSearchBy->count(), 10);
        QCOMPARE(ws->scmbSearchBy->itemText(9), QStringLiteral("病理诊断"));
        QCOMPARE(vs->scmbSearchBy->count(), 9);
        QCOMPARE(vs->scmbSearchBy->itemText(8), QStringLiteral("患者年龄"));
        QVERIFY(ws->sbExport && ws->sbPrint2 && ws->DBChart1 && ws->DBChart2);
        // The viewer has no export button, second print button or charts, so these pointers are
        // null.
        QVERIFY(!vs->sbExport && !vs->sbPrint2 && !vs->DBChart1);
        QCOMPARE(vs->sbPrint->text(), QStringLiteral("打印结果(&P)"));
        QCOMPARE(ws->windowTitle(), QStringLiteral("工作量统计查询"));

        // The chart titles name the grouping only once a query has run with it.
        QCOMPARE(ws->DBChart1->chart()->title(), QStringLiteral("工作量统计柱状图表"));
        QCOMPARE(ws->DBChart2->chart()->title(), QStringLiteral("工作量统计饼状图表"));
        ws->scmbSearchBy->setCurrentIndex(2);
        ws->sbSearchClick();
        QCOMPARE(ws->DBChart1->chart()->title(), QStringLiteral("工作量统计柱状图表（按 检查医师）"));
        QCOMPARE(ws->DBChart2->chart()->title(), QStringLiteral("工作量统计饼状图表（按 检查医师）"));

        // The charts show the query shown, also one run while a chart's page is open.
        const auto slices = [&] {
            auto *pie = qobject_cast<QPieSeries *>(ws->DBChart2->chart()->series().value(0));
            return pie ? int(pie->count()) : -1;
        };
        // Counts the values in the first bar set, or -1 when there is no series or no set.
        const auto bars = [&] {
            auto *series = qobject_cast<QBarSeries *>(ws->DBChart1->chart()->series().value(0));
            return series && !series->barSets().isEmpty() ? int(series->barSets()[0]->count()) : -1;
        };
        // The pie page is opened after the doctor query, then the department query runs while it
        // is open.
        ws->xpPC1->setCurrentWidget(ws->DBChart2);
        QCOMPARE(slices(), 1); // no examining doctor in any row
        ws->scmbSearchBy->setCurrentIndex(0);
        ws->sbSearchClick();
        // The department query gives three slices: blank, 内科 and 外科.
        QCOMPARE(slices(), 3);
        ws->xpPC1->setCurrentWidget(ws->DBChart1);
        // The bar page, opened afterwards, shows the same three groups.
        QCOMPARE(bars(), 3);
    }

    // The sums are exact to the cent: added as whole cents, not as binary fractions.
    void amountsAddUpInCents()
    {
        // Adds three 眼科 rows on March 5: the amounts are 0.1 and 0.2 due, -0.1 and 0.2 paid, and
        // the third row has none.
        Fixture f;
        f.add("10", "1", "2024-03-05", "眼科", 1, "岁", 0.1, -0.1);
        f.add("11", "1", "2024-03-05", "眼科", 1, "岁", 0.2, 0.2);
        f.db.execute(QStringLiteral("INSERT INTO PatientInfo (jcbh, ZT1, jcsj, sqks) "
                                    "VALUES ('12', '1', '2024-03-05', '眼科')")); // no amounts
        WorkloadQuery q;
        // A one-day range picks only the three March 5 rows.
        q.start = q.end = QDate(2024, 3, 5);
        const sql::ResultSet rows = RunWorkloadQuery(f.db, q);
        QCOMPARE(rows.size(), 1);
        // The row without amounts still counts, so three exams.
        QCOMPARE(rows.rows[0][1].toInt(), 3);
        // In binary doubles 0.1+0.2 is 0.30000000000000004, so an exact 0.3 shows the sum was made
        // in cents; the message prints 17 digits to show any near miss.
        QVERIFY2(rows.rows[0][2].toDouble() == 0.3, qPrintable(QString::number(rows.rows[0][2].toDouble(), 'g', 17)));
        // Paid: -0.1+0.2 gives exactly 0.1 the same way.
        QVERIFY(rows.rows[0][3].toDouble() == 0.1);
        // Again on the same connection while another statement of it is running: the sum is
        // already known to it and is used as it is.
        sqlite3_stmt *open = nullptr;
        // Leaves a statement of the same handle stepped onto its first row, still running while
        // the query repeats.
        QCOMPARE(sqlite3_prepare_v2(f.db.handle(), "SELECT jcbh FROM PatientInfo", -1, &open, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(open), SQLITE_ROW);
        const sql::ResultSet again = RunWorkloadQuery(f.db, q);
        // Finalized only after the rerun, so the statement stayed open throughout.
        sqlite3_finalize(open);
        QCOMPARE(again.rows, rows.rows);
    }

    // The grid as the screen paints it: plain and tinted rows, amounts on the right, each query
    // replacing the rows of the one before, whether it has fewer rows or more.
    void gridAsPainted()
    {
        // The window is shown and exposed so that grabbing the viewport paints real pixels.
        Fixture f;
        auto s = f.screen(false);
        s->resize(1000, 600);
        s->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.get()));
        // Page 0 is the one that holds the grid.
        s->xpPC1->setCurrentIndex(0);
        // Sets grouping and range, runs the query, processes events so the grid repaints, then
        // grabs the viewport.
        const auto query = [&](int grouping, const QDate &start, const QDate &end) {
            s->scmbSearchBy->setCurrentIndex(grouping);
            s->dtpStartDate->setDate(start);
            s->dtpEndDate->setDate(end);
            s->sbSearchClick();
            QApplication::processEvents();
            return s->DBG1->viewport()->grab().toImage();
        };
        // Samples 3 px inside the left edge at the cell's vertical centre, where the row's
        // background shows.
        const auto colourAt = [&](const QImage &shot, int row, int column) {
            const QRect cell = s->DBG1->visualItemRect(s->DBG1->item(row, column));
            return shot.pixelColor(cell.left() + 3, cell.center().y());
        };
        // Rows alternate: row 0 plain, row 1 tinted, row 2 plain, and so on.
        const QColor plain = s->DBG1->palette().color(QPalette::Base), tinted(0xEE, 0xEE, 0xEE);
        const QDate first(2024, 2, 29), last(2024, 3, 4);

        // Five rows first, then three, so the second query must drop rows left over from the
        // first.
        query(5, first, last); // five days
        QImage shot = query(0, QDate(2024, 3, 1), QDate(2024, 3, 3)); // three departments
        QCOMPARE(rowsOf(*s), (QStringList{QStringLiteral("|1|10.00|10.00"), QStringLiteral("内科|1|50.00|40.00"),
                                          QStringLiteral("外科|2|100.30|100.20")}));
        // Amount cells are right-aligned, while the name column carries no right alignment.
        QCOMPARE(s->DBG1->item(1, 2)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(s->DBG1->item(1, 0)->textAlignment() & Qt::AlignRight, 0);
        QCOMPARE(colourAt(shot, 0, 0), plain);
        QCOMPARE(colourAt(shot, 1, 0), tinted);
        QCOMPARE(colourAt(shot, 1, 3), tinted);
        QCOMPARE(colourAt(shot, 2, 3), plain);

        // Back to five rows from three, so the grid must also grow.
        shot = query(5, first, last);
        QCOMPARE(s->DBG1->rowCount(), 5);
        // February 29 to March 4 gives five days; the last is row 6 with 10.00 and 10.00.
        QCOMPARE(rowsOf(*s).last(), QStringLiteral("2024-03-04|1|10.00|10.00"));
        QCOMPARE(s->DBG1->item(4, 1)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(colourAt(shot, 3, 0), tinted);
        QCOMPARE(colourAt(shot, 4, 2), plain);
    }

private:
    // Twelve departments of 1 to 9 examinations (the two smallest first, at the top of the pie).
    static void addTwelveDepartments(Fixture &f)
    {
        // 53 rows in all; the largest department has 9, and the pie holds four departments of a
        // tenth or more (6/53, 7/53, 8/53 and 9/53).
        const int counts[] = {1, 1, 9, 2, 6, 5, 4, 3, 8, 7, 2, 5};
        int jcbh = 100;
        // Numbers start at 101 and departments are named 科01 to 科12, padded to two digits.
        for (int d = 0; d < 12; ++d)
            for (int i = 0; i < counts[d]; ++i)
                f.add(QByteArray::number(++jcbh).constData(), "1", "2024-04-01",
                      QStringLiteral("科%1").arg(d + 1, 2, 10, QLatin1Char('0')).toUtf8().constData(), 40, "岁",
                      0, 0);
    }

    // The workstation's screen over twelve departments, shown with one chart's page open and the
    // query run.
    static std::unique_ptr<TFrmGZLTJ> twelveDepartmentsShown(Fixture &f, QChartView *TFrmGZLTJ::*chart)
    {
        // The pointer to member picks DBChart1 or DBChart2 as the page to open before querying.
        addTwelveDepartments(f);
        auto s = f.screen(false);
        s->dtpStartDate->setDate(QDate(2024, 4, 1));
        s->dtpEndDate->setDate(QDate(2024, 4, 1));
        s->show();
        // The page switch and query run only once the window is exposed; callers then assert on
        // visibility.
        if (QTest::qWaitForWindowExposed(s.get())) {
            s->xpPC1->setCurrentWidget((*s).*chart);
            s->sbSearchClick();
            QApplication::processEvents();
        }
        return s;
    }

    struct PaintedText
    {
        QString text;
        QRectF rect; // in the view's pixels
    };
    // Gathers the visible text of both text item kinds with their boxes in view pixels; items with
    // empty text are skipped.
    static QList<PaintedText> paintedTexts(QChartView *view)
    {
        QList<PaintedText> out;
        for (QGraphicsItem *item : view->scene()->items()) {
            if (!item->isVisible())
                continue;
            QString text;
            if (auto *t = dynamic_cast<QGraphicsTextItem *>(item))
                text = t->toPlainText();
            else if (auto *t = dynamic_cast<QGraphicsSimpleTextItem *>(item))
                text = t->text();
            if (!text.isEmpty())
                out.append({text, view->mapFromScene(item->sceneBoundingRect()).boundingRect()});
        }
        return out;
    }

private slots:
    // The bar chart as painted: the count axis is marked at whole counts, each mark level with
    // its value, so that a bar of 2 ends level with the mark "2".
    void barChartMarksWholeCounts()
    {
        // Twelve bars with counts up to 9, so the axis should run from 0 to 10.
        Fixture f;
        const auto s = twelveDepartmentsShown(f, &TFrmGZLTJ::DBChart1);
        QVERIFY(s->isVisible());
        QChart *chart = s->DBChart1->chart();
        const QImage shot = s->DBChart1->grab().toImage();
        auto *series = chart->series().value(0);
        QVERIFY(series);
        const QRectF plot = chart->plotArea();
        // Maps a count on the series to the view's y pixel, through chart position, scene and
        // view.
        const auto yOf = [&](double value) {
            return s->DBChart1->mapFromScene(chart->mapToScene(chart->mapToPosition(QPointF(0, value), series))).y();
        };

        QStringList marks;
        QHash<QString, qreal> markY;
        // Texts ending at or left of the plot's left edge (plus 1 px) are taken as the count axis
        // marks.
        for (const PaintedText &t : paintedTexts(s->DBChart1))
            if (t.rect.right() <= s->DBChart1->mapFromScene(chart->mapToScene(plot.topLeft())).x() + 1) {
                marks << t.text;
                markY.insert(t.text, t.rect.center().y());
            }
        // Sorted by numeric value, so "10" follows "9".
        std::sort(marks.begin(), marks.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        QCOMPARE(marks, (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
        for (const QString &mark : marks)
            QVERIFY2(std::abs(markY.value(mark) - yOf(mark.toInt())) <= 2, qPrintable(mark));

        // The fourth bar (2 examinations) ends where the mark "2" stands.
        const QColor bar(0x80, 0x80, 0xFF);
        // Centre of the fourth of twelve equal bar slots (3.5/12 of the width), 2 px above the
        // plot's bottom.
        const QPoint bottom = s->DBChart1->mapFromScene(
            chart->mapToScene(QPointF(plot.left() + plot.width() * 3.5 / 12, plot.bottom() - 2)));
        int top = bottom.y();
        // Walks up while the pixel above keeps the bar colour, so top ends at the bar's upper
        // edge.
        while (top > 0 && shot.pixelColor(bottom.x(), top - 1) == bar)
            --top;
        QVERIFY2(top < bottom.y(), "no bar painted");
        QVERIFY2(std::abs(top - markY.value(QStringLiteral("2"))) <= 2,
                 qPrintable(QStringLiteral("bar ends at %1, mark 2 at %2").arg(top).arg(markY.value("2"))));
    }

    // One bar per result row, each with its own name under it: two blank names (one stored as
    // nothing, one as an empty text) keep a bar each and push no name under another's bar; long
    // names are slanted and shortened, and each gives its whole name when pointed at.
    void barChartNamesEveryBar_data()
    {
        QTest::addColumn<QStringList>("names");
        // Four bars expected: the fixture's NULL department, the empty text, 内科 and 外科.
        QTest::newRow("blank names") << QStringList{QString(), QString(), QStringLiteral("内科"), QStringLiteral("外科")};
        QStringList longNames;
        // Twelve long names, each differing in its seventh character.
        for (int i = 1; i <= 12; ++i)
            longNames << QStringLiteral("心血管内科第%1病区门诊部").arg(QChar(0x4E00 + i));
        QTest::newRow("long names") << longNames;
    }
    void barChartNamesEveryBar()
    {
        QFETCH(QStringList, names);
        Fixture f;
        // The blank case uses the March fixture; the long-name case adds one row per name on April
        // 1.
        const bool blanks = names.first().isEmpty();
        if (blanks) {
            // The fixture has one department stored as nothing; this one is an empty text.
            f.add("20", "1", "2024-03-02", "", 40, "岁", 0, 0);
        } else {
            int jcbh = 100;
            for (const QString &name : names)
                f.add(QByteArray::number(++jcbh).constData(), "1", "2024-04-01", name.toUtf8().constData(), 40,
                      "岁", 0, 0);
        }
        auto s = f.screen(false);
        if (!blanks) {
            s->dtpStartDate->setDate(QDate(2024, 4, 1));
            s->dtpEndDate->setDate(QDate(2024, 4, 1));
        }
        s->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.get()));
        s->xpPC1->setCurrentWidget(s->DBChart1);
        s->sbSearchClick();
        QTest::qWait(50); // the chart lays itself out again once the names' room is known
        QCOMPARE(s->DBG1->rowCount(), names.size());

        QChartView *view = s->DBChart1;
        QChart *chart = view->chart();
        const QImage shot = view->grab().toImage();
        // The plot area in view pixels.
        const QRect plot = view->mapFromScene(chart->mapToScene(chart->plotArea())).boundingRect();
        // The bars as painted, along a line just above the axis.
        const QColor bar(0x80, 0x80, 0xFF);
        QList<QPair<int, int>> bars;
        // Scans one row 3 px above the axis and merges neighbouring bar-coloured pixels into
        // left-right spans, one per bar.
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixelColor(x, plot.bottom() - 3) != bar)
                continue;
            if (!bars.isEmpty() && bars.last().second == x - 1)
                bars.last().second = x;
            else
                bars.append({x, x});
        }
        QCOMPARE(bars.size(), names.size());

        // The names under the axis, each with the point where it stands: the middle of a level
        // name, the upper end of a slanted one.
        struct Name
        {
            PaintedText painted;
            qreal x;
            QGraphicsItem *item;
        };
        QList<Name> labels;
        // Only visible, non-empty texts lying entirely below the plot are kept as bar names.
        for (QGraphicsItem *item : view->scene()->items()) {
            QString text;
            QRectF box;
            if (auto *t = dynamic_cast<QGraphicsTextItem *>(item))
                text = t->toPlainText(), box = t->boundingRect();
            else if (auto *t = dynamic_cast<QGraphicsSimpleTextItem *>(item))
                text = t->text(), box = t->boundingRect();
            const QRectF rect = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
            if (!item->isVisible() || text.isEmpty() || rect.top() < plot.bottom())
                continue;
            // A level name is anchored at its centre, a slanted one at its upper right corner
            // mapped into the view.
            const qreal x = item->rotation() == 0 ? rect.center().x()
                                                  : view->mapFromScene(item->mapToScene(box.topRight())).x();
            labels.append({{text, rect}, x, item});
        }
        // Pairs each bar with the names whose anchor lies within the bar's span widened by 2 px.
        for (int i = 0; i < names.size(); ++i) {
            const auto [left, right] = bars.at(i);
            QList<Name> under;
            for (const Name &n : labels)
                if (n.x >= left - 2 && n.x <= right + 2)
                    under << n;
            // A blank bar must have no name under it, not even a neighbour's.
            if (names.at(i).isEmpty()) {
                QVERIFY2(under.isEmpty(), qPrintable(QStringLiteral("bar %1: %2").arg(i).arg(under.value(0).painted.text)));
                continue;
            }
            QCOMPARE(under.size(), 1);
            const QString shown = under.first().painted.text;
            // Either the whole name or a prefix of it ending in an ellipsis.
            QVERIFY2(shown == names.at(i) || (shown.endsWith(QChar(0x2026)) && names.at(i).startsWith(shown.chopped(1))),
                     qPrintable(QStringLiteral("bar %1: %2").arg(i).arg(shown)));
            // The name's box must lie inside the view.
            QVERIFY2(QRect(QPoint(0, 0), view->size()).contains(under.first().painted.rect.toAlignedRect()),
                     qPrintable(shown));
            // Pointing at the name gives it whole.
            QCOMPARE(under.first().item->toolTip(), names.at(i));
        }
    }

    // The pie as painted: every department in a colour of its own, the first and the last slice
    // clearly apart, and no label painted over another.
    void pieSlicesDistinctAndLabelsApart()
    {
        // Twelve departments with the pie page open, giving twelve slices.
        Fixture f;
        const auto s = twelveDepartmentsShown(f, &TFrmGZLTJ::DBChart2);
        QVERIFY(s->isVisible());
        QChart *chart = s->DBChart2->chart();
        auto *pie = qobject_cast<QPieSeries *>(chart->series().value(0));
        QVERIFY(pie);
        QCOMPARE(pie->count(), 12);
        const QImage shot = s->DBChart2->grab().toImage();
        const QRectF plot = chart->plotArea();
        // The pie's radius: its size fraction times half the smaller side of the plot.
        const qreal radius = pie->pieSize() * qMin(plot.width(), plot.height()) / 2;
        QList<QColor> painted;
        for (QPieSlice *slice : pie->slices()) {
            // Slice angles run clockwise from twelve o'clock, hence sin for x and -cos for y; the
            // sample sits at 60% of the radius on the slice's middle line.
            const qreal a = qDegreesToRadians(slice->startAngle() + slice->angleSpan() / 2);
            const QPointF inChart = plot.center() + QPointF(std::sin(a), -std::cos(a)) * radius * 0.6;
            painted << shot.pixelColor(s->DBChart2->mapFromScene(chart->mapToScene(inChart)));
        }
        // No two slices may share a colour.
        for (int i = 0; i < painted.size(); ++i)
            for (int j = i + 1; j < painted.size(); ++j)
                QVERIFY2(painted[i] != painted[j], qPrintable(QStringLiteral("slices %1 and %2: %3")
                                                                  .arg(i + 1).arg(j + 1).arg(painted[i].name())));
        // Summed channel differences; 80 or more counts as clearly apart, checked for the first
        // and last slice and for each neighbouring pair.
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        QVERIFY2(distance(painted.first(), painted.last()) >= 80,
                 qPrintable(painted.first().name() + QLatin1Char(' ') + painted.last().name()));
        for (int i = 1; i < painted.size(); ++i)
            QVERIFY(distance(painted[i - 1], painted[i]) >= 80);

        QList<PaintedText> labels;
        // Only labels starting with 科 are department labels; no two of their boxes may overlap.
        for (const PaintedText &t : paintedTexts(s->DBChart2))
            if (t.text.startsWith(QStringLiteral("科")))
                labels << t;
        for (int i = 0; i < labels.size(); ++i)
            for (int j = i + 1; j < labels.size(); ++j)
                QVERIFY2(!labels[i].rect.intersects(labels[j].rect),
                         qPrintable(labels[i].text + QStringLiteral(" over ") + labels[j].text));
        // Every slice of a tenth of the pie or more keeps its label.
        for (QPieSlice *slice : pie->slices())
            if (slice->percentage() >= 0.1)
                QVERIFY2(std::any_of(labels.begin(), labels.end(),
                                     [&](const PaintedText &t) { return t.text.simplified() == slice->label().simplified(); }),
                         qPrintable(slice->label()));
    }

    // A start after the end still counts as a query, with zero rows.
    void startAfterEndFindsNothing()
    {
        Fixture f;
        auto s = f.screen(false);
        s->dtpStartDate->setDate(QDate(2024, 3, 3));
        s->dtpEndDate->setDate(QDate(2024, 3, 2));
        s->sbSearchClick();
        QVERIFY(s->hasResult());
        QCOMPARE(s->DBG1->rowCount(), 0);
        // Printing still refuses, because the result has no rows.
        s->sbPrintClick(1);
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("无统计数据，此时打印报表无意义！"));
    }

    void printingUsesTheShownQuery()
    {
        Fixture f;
        // Only the pie template for 16K is written, and it is the one loaded below.
        f.writeTemplate(QStringLiteral("工作量统计报表饼状图16K.frf"));
        auto s = f.screen(false);
        // Printing before any query shows the no-data message.
        s->sbPrintClick(1);
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("无统计数据，此时打印报表无意义！"));

        s->sbSearchClick();
        // Changing the pickers afterwards does not change what is printed.
        s->dtpEndDate->setDate(QDate(2024, 12, 31));
        s->scmbSearchBy->setCurrentIndex(3);
        // No answers the paper question; with tag 2 the preview shows the template named 饼状图16K.
        f.services.messages.answers.enqueue(ui::No);
        s->sbPrintClick(2);
        QCOMPARE(f.services.messages.shown.last().caption, QStringLiteral("请您确认"));
        QCOMPARE(f.services.messages.shown.last().text,
                 QStringLiteral("您想用什么纸张打印？\r\r是 - 用A4纸打印；否 - 用B5纸打印； 取消 - 不打印返回。"));
        QCOMPARE(f.services.reportPreview.shown.size(), 1);
        const auto &shown = f.services.reportPreview.shown[0];
        QCOMPARE(shown.title, QStringLiteral("工作量统计报表饼状图16K"));
        const report::PreparedPage &page = shown.report.pages[0];
        // The headings come from the grouping the query ran with (index 0), not the one picked
        // afterwards.
        QCOMPARE(page.itemsOf(QStringLiteral("mmClass"))[0]->text, QStringLiteral("申请科室"));
        QCOMPARE(page.itemsOf(QStringLiteral("mmT1"))[0]->text, QStringLiteral("申请科室"));
        // The range is the queried one, unaffected by the later end date of 2024-12-31.
        QCOMPARE(page.itemsOf(QStringLiteral("mmDuration"))[0]->text,
                 QStringLiteral("时间范围：2024-03-01 ～ 2024-03-03"));
        QCOMPARE(page.itemsOf(QStringLiteral("mmRow")).size(), 3);
        // The third row is 外科 with its two exams.
        QCOMPARE(page.itemsOf(QStringLiteral("mmRow"))[2]->text, QStringLiteral("外科 2"));
    }

    void printingMessages()
    {
        Fixture f;
        auto s = f.screen(false);
        s->sbSearchClick();
        // Cancelling the paper question shows no preview.
        f.services.messages.answers.enqueue(ui::Cancel);
        s->sbPrintClick(1);
        QVERIFY(f.services.reportPreview.shown.isEmpty());

        // Yes picks A4, and with no template written the missing-template message appears.
        f.services.messages.answers.enqueue(ui::Yes);
        s->sbPrintClick(1);
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("错误，无法找到工作量统计报表模板。"));

        // An A4 template without mmDuration makes generating fail, and no preview appears.
        f.writeTemplate(QStringLiteral("工作量统计报表A4.frf"), false);
        f.services.messages.answers.enqueue(ui::Yes);
        s->sbPrintClick(1);
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("生成报表失败！"));
        QVERIFY(f.services.reportPreview.shown.isEmpty());

        // The viewer asks for 16K paper and loads the same bar template.
        auto v = f.screen(true);
        v->sbSearchClick();
        f.writeTemplate(QStringLiteral("工作量统计报表16K.frf"));
        f.services.messages.answers.enqueue(ui::No);
        v->sbPrintClick(1);
        QCOMPARE(f.services.messages.shown.last().text,
                 QStringLiteral("您想用什么纸张打印？\r\r是 - 用A4纸打印；否 - 用16K纸打印； 取消 - 不打印返回。"));
        QCOMPARE(f.services.reportPreview.shown.size(), 1);
        QCOMPARE(f.services.reportPreview.shown[0].title, QStringLiteral("工作量统计报表16K"));
    }

    // The starter templates of a new installation, through the real preview window: every page
    // painted and saved as PDF, with a grouping value that has a space between hanzi.
    void printsThroughThePreviewWindow_data()
    {
        // The tag picks bar (1) or pie (2); paper is the answer queued for the paper question.
        QTest::addColumn<bool>("viewer");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("paper");
        QTest::newRow("bar, A4") << false << 1 << int(ui::Yes);
        QTest::newRow("pie, B5") << false << 2 << int(ui::No);
        QTest::newRow("viewer, 16K") << true << 1 << int(ui::No);
    }
    void printsThroughThePreviewWindow()
    {
        QFETCH(bool, viewer);
        QFETCH(int, tag);
        QFETCH(int, paper);
        Fixture f;
        // Copies the starter templates of a new installation into the test folder.
        QVERIFY(f.folder.stageInstallFiles());
        // Adds a department with a space between its hanzi, dated inside the range.
        f.add("8", "1", "2024-03-03", "乳腺 外科", 50, "岁", 20, 20);
        auto s = f.screen(viewer);
        s->sbSearchClick();
        testing::PaintingPreview preview(f.folder.path());
        // Installed after the screen is built, just before printing, so the real preview paints
        // the pages.
        Services().reportPreview = &preview;
        f.services.messages.answers.enqueue(paper);
        s->sbPrintClick(tag);
        QCOMPARE(preview.shown.size(), 1);
        testing::ReportTextCase text{"workload", {}, {}, {}, QStringLiteral("乳腺外科"), 1};
        // An empty text means the painted report passed; otherwise it is the failure message.
        const QString problem = testing::PaintedReportProblem(preview.shown[0], text);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // The table's first row follows its heading row directly: going down inside the first
        // column, the heading's lower rule is the row's upper one, and the row is as tall as
        // the heading.
        const QImage page = preview.shown[0].pageShots.value(0);
        // The heading fill colour, searched from the page's bottom upwards.
        const QColor headFill(0xE6, 0xEE, 0xF8);
        QPoint fill(-1, -1); // inside the heading's first cell, at its lowest filled row
        // The break leaves only the inner loop; the outer one stops once fill.y() is set.
        for (int y = page.height() - 1; y >= 0 && fill.y() < 0; --y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixelColor(x, y) == headFill) {
                    fill = QPoint(x + 4, y);
                    break;
                }
        QVERIFY2(fill.y() >= 0, "no table heading painted");
        // A rule, thin as the page is scaled, is painted grey; the fill and the paper are lighter.
        const auto dark = [&](int y) { return qGray(page.pixel(fill.x(), y)) < 200; };
        const auto nextRule = [&](int y) {
            while (y < page.height() && !dark(y))
                ++y;
            return y;
        };
        const auto pastRule = [&](int y) {
            while (y < page.height() && dark(y))
                ++y;
            return y;
        };
        // Walks up from the fill to the heading's upper rule.
        int headTop = fill.y();
        while (headTop > 0 && !dark(headTop))
            --headTop;
        const int headBottom = nextRule(fill.y());
        // Skips the heading's lower rule, then finds the first row's lower rule.
        const int rowBottom = nextRule(pastRule(headBottom));
        // E.g. a heading from y 100 to 130 is 30 px, so the row's lower rule must sit at 158 to
        // 162.
        QVERIFY2(std::abs((rowBottom - headBottom) - (headBottom - headTop)) <= 2,
                 qPrintable(QStringLiteral("heading %1 px tall, then %2 px to the next rule")
                                .arg(headBottom - headTop)
                                .arg(rowBottom - headBottom)));
    }

    void exportFile()
    {
        Fixture f;
        auto s = f.screen(false);
        // Exporting before any query shows the no-results message.
        s->sbExportClick();
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("没有查询结果，此时导出数据无意义。"));

        s->sbSearchClick();
        // A later start date does not change the export, which still shows the queried range.
        s->dtpStartDate->setDate(QDate(2020, 1, 1));
        f.exported = f.folder.file(QStringLiteral("work.xls"));
        s->sbExportClick();
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("已将查询结果导出为EXCEL电子表格。"));
        QFile file(f.exported);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file is written in GB18030, with tab-separated fields and CRLF line ends.
        QStringDecoder gb18030("GB18030");
        const QString text = gb18030.decode(bytes);
        // A title line, the range, a blank line, the headings, then one line per grid row.
        QCOMPARE(text, QStringLiteral("Tessaly工作量报表\r\n时间范围：2024-03-01 ～ 2024-03-03\r\n\r\n"
                                      "申请科室\t人次\t应收款\t实交款\r\n"
                                      "\t1\t10.00\t10.00\r\n内科\t1\t50.00\t40.00\r\n"
                                      "外科\t2\t100.30\t100.20\r\n"));
        QVERIFY(bytes.startsWith("Tessaly\xb9\xa4\xd7\xf7")); // 工作 in GBK bytes

        // A path in a folder that does not exist makes writing fail with an error message.
        f.exported = f.folder.file(QStringLiteral("no/such/folder/work.xls"));
        s->sbExportClick();
        QCOMPARE(f.services.messages.shown.last().kind, ui::MessageKind::Error);
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("将查询结果导出为EXCLE电子表格失败！"));
    }
};

QTEST_MAIN(TestStatsWorkload)
#include "tst_stats_workload.moc"
