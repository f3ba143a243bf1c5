/*
 * Exercises the position-mark store against a blank database for each test. It covers creating the
 * PatientImagePos table when it is absent, saving marks in First or All mode, and loading, finding
 * and clearing marks by examination and picture name. It also checks that a save or clear failing
 * part-way is rolled back. Each slot gets a fresh BlankDbFixture from init and drops it in
 * cleanup, so no rows or files carry between tests. rowsOf flattens stored rows into comparable
 * strings and markAt builds a mark from the four fields the tests vary. The last two slots cover
 * listing the marker picture folder and loading marker pictures.
 */
#include "common/BlankDatabase.h"
#include "common/imaging/PositionMarks.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "tests/support/BlankDbFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

namespace {

// Two examination numbers, so tests can show that writes and clears under Exam leave Other's rows
// untouched.
const QString Exam = QStringLiteral("20240101-000001");
const QString Other = QStringLiteral("20240101-000002");

// The examination's marks as "picname x,y size colour image", in table order.
QStringList rowsOf(sql::Database &db, const QString &jcbh = Exam)
{
    // Ordering by sID gives insertion order, so the expected lists read in the order the saves
    // happened. Columns follow the SELECT order, so each string also carries posType between
    // picname and the coordinates.
    const sql::ResultSet rs =
        db.select(QStringLiteral("SELECT picname, posType, posX, posY, posSize, posColor, posImage "
                                 "FROM PatientImagePos WHERE jcbh = ? ORDER BY sID"),
                  {jcbh});
    QStringList out;
    for (int r = 0; r < rs.size(); ++r) {
        QStringList v;
        for (const QString &c : rs.columns)
            v << rs.value(r, c).toString();
        out << v.join(QLatin1Char(' '));
    }
    return out;
}

// Only position, colour and image are set; every other field keeps PositionMark's defaults, and
// these tests read them back with a size of 10.
PositionMark markAt(int x, int y, qint64 colour, const QString &image)
{
    PositionMark m;
    m.x = x;
    m.y = y;
    m.color = colour;
    m.image = image;
    return m;
}

} // namespace

class TestMarksStore : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and destroyed in cleanup, so each slot starts from a blank database and
    // folder.
    std::unique_ptr<testing::BlankDbFixture> fx;

private slots:
    void init() { fx = std::make_unique<testing::BlankDbFixture>(); }
    void cleanup() { fx.reset(); }

    // An older database without the table gets the schema's own table (columns, case-blind file
    // names) and its index; a database that has one is left alone.
    void tableCreatedWhenMissing()
    {
        sql::Database &db = fx->db;
        // The fixture's database already has the table, so EnsurePositionMarkTable returns false
        // and must keep the existing row. The column list captured here is what the recreated
        // table must match.
        const QStringList columns = db.columnNames(QStringLiteral("PatientImagePos"));
        QVERIFY(!EnsurePositionMarkTable(db));
        db.execute(QStringLiteral("INSERT INTO PatientImagePos (jcbh, picname) VALUES ('x', 'y')"));
        QVERIFY(!EnsurePositionMarkTable(db));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PatientImagePos")).toInt(), 1);

        // After the drop, the call reports that it created the table, with the same columns and
        // exactly one index on it.
        db.execute(QStringLiteral("DROP TABLE PatientImagePos"));
        QVERIFY(EnsurePositionMarkTable(db));
        QCOMPARE(db.columnNames(QStringLiteral("PatientImagePos")), columns);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                                          "AND tbl_name = 'PatientImagePos'"))
                     .toInt(),
                 1);
        // Two saves whose names differ only in case: the second replaces the first, leaving one
        // row with the later spelling a.JPG, coordinates 4,5 and colour 6.
        SaveImagePositions(db, Exam, {QStringLiteral("A.jpg")},
                           markAt(1, 2, 3, QStringLiteral("m.jpg")), MarkMode::First);
        SaveImagePositions(db, Exam, {QStringLiteral("a.JPG")},
                           markAt(4, 5, 6, QStringLiteral("m.jpg")), MarkMode::First);
        QCOMPARE(rowsOf(db), QStringList{QStringLiteral("a.JPG 方形 4 5 10 6 m.jpg")});
        // The name PatientImage, a prefix of PatientImagePos, yields no statements.
        QVERIFY(SchemaTableStatements(QStringLiteral("PatientImage")).isEmpty());
    }

    // "First" marks the first image in the order of selection, "All" every one; each write
    // replaces the image's earlier mark; other examinations keep theirs.
    void modesAndReplace()
    {
        sql::Database &db = fx->db;
        const QStringList selected = {QStringLiteral("c.jpg"), QStringLiteral("a.jpg"),
                                      QStringLiteral("b.jpg")};
        // A mark under Other is set up first, so the later replace and clear steps can be checked
        // not to reach across examinations.
        SaveImagePositions(db, Other, {QStringLiteral("c.jpg")},
                           markAt(7, 7, 0, QStringLiteral("o.jpg")), MarkMode::First);
        // First mode with the selection c, a, b marks only c, the first selected rather than the
        // alphabetically first. Colour 0x0000FF is stored as its decimal value 255.
        SaveImagePositions(db, Exam, selected, markAt(12, 34, 0x0000FF, QStringLiteral("胸部.jpg")),
                           MarkMode::First);
        QCOMPARE(rowsOf(db), QStringList{QStringLiteral("c.jpg 方形 12 34 10 255 胸部.jpg")});

        // All mode writes one row per selected picture. c's earlier mark is replaced rather than
        // duplicated, so three rows remain in selection order, and 0x008000 reads back as 32768.
        SaveImagePositions(db, Exam, selected, markAt(50, 60, 0x008000, QStringLiteral("b.jpg")),
                           MarkMode::All);
        QCOMPARE(rowsOf(db), QStringList({QStringLiteral("c.jpg 方形 50 60 10 32768 b.jpg"),
                                          QStringLiteral("a.jpg 方形 50 60 10 32768 b.jpg"),
                                          QStringLiteral("b.jpg 方形 50 60 10 32768 b.jpg")}));
        QCOMPARE(rowsOf(db, Other), QStringList{QStringLiteral("c.jpg 方形 7 7 10 0 o.jpg")});

        // Quotes in names are data, never SQL.
        SaveImagePositions(db, Exam, {QStringLiteral("o'brien.jpg")},
                           markAt(1, 1, 0, QStringLiteral("it's.jpg")), MarkMode::All);
        // O'BRIEN.JPG matches the stored o'brien.jpg without regard to case. Results come back in
        // table order, a.jpg first, rather than in the order requested, and the image name keeps
        // its quote.
        const QList<PositionMark> loaded =
            LoadPositionMarks(db, Exam, {QStringLiteral("O'BRIEN.JPG"), QStringLiteral("a.jpg")});
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded.at(0).picName, QStringLiteral("a.jpg"));
        QCOMPARE(loaded.at(1).image, QStringLiteral("it's.jpg"));

        // Clearing removes two of Exam's four rows, A.JPG matching a.jpg without regard to case;
        // none.jpg has no row and is passed over without error, and Other's c.jpg survives.
        ClearPositionMarks(
            db, Exam,
            {QStringLiteral("A.JPG"), QStringLiteral("c.jpg"), QStringLiteral("none.jpg")});
        QCOMPARE(rowsOf(db).size(), 2);
        QVERIFY(!FindPositionMark(db, Exam, QStringLiteral("a.jpg")));
        QCOMPARE(FindPositionMark(db, Exam, QStringLiteral("b.jpg"))->x, 50);
        QCOMPARE(rowsOf(db, Other).size(), 1);

        // An empty examination number and an empty selection each write nothing. The count stays
        // at the three rows left: two for Exam and one for Other.
        SaveImagePositions(db, QString(), selected, markAt(1, 1, 0, QStringLiteral("m.jpg")),
                           MarkMode::All);
        SaveImagePositions(db, Exam, {}, markAt(1, 1, 0, QStringLiteral("m.jpg")), MarkMode::All);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PatientImagePos")).toInt(), 3);
    }

    // A failure half-way through a save or a clear leaves every mark as it was.
    void saveAndClearAreAtomic()
    {
        sql::Database &db = fx->db;
        // Three rows pointing at old.jpg: this is the state every failed call below must leave
        // untouched.
        SaveImagePositions(
            db, Exam, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")},
            markAt(5, 5, 0, QStringLiteral("old.jpg")), MarkMode::All);
        const QStringList before = rowsOf(db);
        // Both triggers abort only on c.jpg, placed last in each list, so the failure comes after
        // the earlier pictures have been handled. That order is what makes an unchanged table
        // prove the whole call was undone.
        db.execScript(QStringLiteral(
            "CREATE TRIGGER failInsert BEFORE INSERT ON PatientImagePos WHEN NEW.picname = 'c.jpg' "
            "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
            "CREATE TRIGGER failDelete BEFORE DELETE ON PatientImagePos WHEN OLD.picname = 'c.jpg' "
            "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
        QVERIFY_THROWS_EXCEPTION(
            sql::SqlError,
            SaveImagePositions(
                db, Exam,
                {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")},
                markAt(9, 9, 0, QStringLiteral("new.jpg")), MarkMode::All));
        QCOMPARE(rowsOf(db), before);
        QVERIFY_THROWS_EXCEPTION(
            sql::SqlError,
            ClearPositionMarks(db, Exam, {QStringLiteral("a.jpg"), QStringLiteral("c.jpg")}));
        QCOMPARE(rowsOf(db), before);
        // The failed calls must also end their transaction rather than leave one open on the
        // connection.
        QVERIFY(!db.inTransaction());
    }

    // Damaged numbers in a row read as "no position", the usual side and black.
    void damagedRowReadsSafely()
    {
        sql::Database &db = fx->db;
        // NULL x, a non-numeric y, a size of 100000 and a NULL colour, written directly with SQL
        // rather than through the store's save.
        db.execute(QStringLiteral(
                       "INSERT INTO PatientImagePos (jcbh, picname, posX, posY, posSize, "
                       "posColor, posImage) VALUES (?, 'a.jpg', NULL, 'x', 100000, NULL, 'm.jpg')"),
                   {Exam});
        // x and y read back as -1, which hasPosition treats as no position; the size of 100000
        // becomes 10 and the NULL colour becomes 0.
        const PositionMark m = *FindPositionMark(db, Exam, QStringLiteral("a.jpg"));
        QCOMPARE(m.x, -1);
        QCOMPARE(m.y, -1);
        QCOMPARE(m.size, 10);
        QCOMPARE(m.color, 0);
        QVERIFY(!m.hasPosition());
    }

    // Every *.jpg whatever the case of its extension, hidden ones too, sorted without case; no
    // other type and no folder.
    void markerList()
    {
        // WorkstationMarkerFolder must resolve to this same path under the fixture folder.
        const QString folder = fx->folder.file(QStringLiteral("标注图片"));
        // A directory named sub.jpg, which the listing must leave out even though its name ends in
        // .jpg.
        QDir().mkpath(folder + QStringLiteral("/sub.jpg"));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::white);
        // Every file holds JPEG data whatever its extension, so the listing is decided by name
        // alone: .png, .jpeg and .jpg.txt are excluded while A.JPG and c.Jpg are kept.
        for (const char *name :
             {"b.jpg", "A.JPG", "c.Jpg", ".hidden.jpg", "d.png", "e.jpeg", "f.jpg.txt"})
            QVERIFY(picture.save(folder + QLatin1Char('/') + QLatin1String(name), "JPG"));
        QCOMPARE(WorkstationMarkerFolder(), folder);
        QCOMPARE(ListMarkerPictures(folder),
                 QStringList({QStringLiteral(".hidden.jpg"), QStringLiteral("A.JPG"),
                              QStringLiteral("b.jpg"), QStringLiteral("c.Jpg")}));
        // A folder that does not exist gives an empty list rather than an error.
        QVERIFY(ListMarkerPictures(fx->folder.file(QStringLiteral("none"))).isEmpty());
        QCOMPARE(ViewerMarkerFolder(), fx->folder.file(QStringLiteral("ExamResult/标注图片")));
    }

    // A marker picture loads at its own size; a file that is no picture, or one far larger than a
    // diagram needs, loads as nothing.
    void markerPictureLoading()
    {
        const QString dir = fx->folder.path();
        QImage picture(123, 77, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QVERIFY(picture.save(dir + QStringLiteral("/ok.jpg"), "JPG"));
        // A valid picture keeps its own 123 by 77 size; it is not scaled.
        QCOMPARE(LoadMarkerPicture(dir + QStringLiteral("/ok.jpg")).size(), QSize(123, 77));
        QFile bad(dir + QStringLiteral("/bad.jpg"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();
        // Text saved under a .jpg name gives a null image, as does a file that does not exist.
        QVERIFY(LoadMarkerPicture(bad.fileName()).isNull());
        QVERIFY(LoadMarkerPicture(dir + QStringLiteral("/missing.jpg")).isNull());
        // A 5000 by 4000 image saved at quality 10 keeps the file small, so its rejection cannot
        // rest on the file's byte size alone.
        QImage huge(5000, 4000, QImage::Format_Grayscale8);
        huge.fill(255);
        QVERIFY(huge.save(dir + QStringLiteral("/huge.jpg"), "JPG", 10));
        QVERIFY(LoadMarkerPicture(dir + QStringLiteral("/huge.jpg")).isNull());
    }
};

QTEST_MAIN(TestMarksStore)
#include "tst_marks_store.moc"
