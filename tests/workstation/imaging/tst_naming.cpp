/*
 * Checks how image captions are saved to and loaded from the PatientImageFlag table, and how the
 * strip's naming commands and the name dialog use them. One database file serves every test
 * function. init() empties PatientImageFlag and the disease dictionary entries of OtherParam
 * before each function, so no rows carry over from one function to the next. storedNames reads
 * rows back through LoadImageNames. fill loads a model with plain path strings and clears its
 * selection, so later clicks select from scratch.
 */
#include "common/DbConstants.h"
#include "common/Dictionaries.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/ModalHelper.h"
#include "tests/support/TestFolder.h"
#include "common/imaging/ImageNaming.h"
#include "workstation/imaging/ThumbStrip.h"
#include "common/imaging/ThumbStripModel.h"
#include "workstation/imaging/UImgFlag.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// Examination number every function writes under; storedNames uses it unless told otherwise.
const QString Exam = QStringLiteral("20240101000001");

// Rows of the examination as "PicName=PicFlag", in file-name order.
QStringList storedNames(sql::Database &db, const QString &jcbh = Exam)
{
    // LoadImageNames returns the rows in file-name order, and the list comparisons below rely on
    // that order.
    const sql::ResultSet rows = LoadImageNames(db, jcbh);
    QStringList out;
    for (int r = 0; r < rows.size(); ++r)
        out << rows.value(r, QStringLiteral("PicName")).toString() + QLatin1Char('=')
                   + rows.value(r, QStringLiteral("PicFlag")).toString();
    return out;
}

// The paths are only strings under /exam/ and no files exist, so only names and captions matter.
// Deselecting and turning additive mode off undo any selection left by appending, so the next
// click selects just one row.
void fill(ThumbStripModel &m, const QStringList &names)
{
    QStringList paths;
    for (const QString &n : names)
        paths << QStringLiteral("/exam/") + n;
    m.appendFiles(paths);
    m.deselectAll();
    m.setAdditive(false);
}

} // namespace

class TestNaming : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase and released in cleanupTestCase after the database has been closed,
    // since the database file lives inside it.
    std::unique_ptr<testing::TestAppFolder> folder;
    sql::Database db;

private slots:
    void initTestCase()
    {
        folder = std::make_unique<testing::TestAppFolder>();
        folder->createBlankDatabase();
        // Opens the blank database the folder has just made, using the key from DBPasswordBytes().
        db.open(folder->file(QStringLiteral("DATA/DATA.qvd")), DBPasswordBytes());
    }
    void init()
    {
        // Runs before every function. The second delete removes only the disease dictionary
        // entries, so other parameters in OtherParam stay.
        db.execute(QStringLiteral("DELETE FROM PatientImageFlag"));
        db.execute(QStringLiteral("DELETE FROM OtherParam WHERE ParamName = ?"),
                   {QString::fromUtf8(DiseaseClassDict)});
    }
    void cleanupTestCase()
    {
        db.close();
        folder.reset();
    }

    // Only captions that differ from the file name are stored, trimmed; the decision is made on
    // the untrimmed caption; the other examinations' rows stay; loading gives the names back.
    void saveAndApplyRoundTrip()
    {
        // A row of another examination; saving Exam must leave it as it is.
        db.execute(QStringLiteral("INSERT INTO PatientImageFlag (jcbh, PicName, PicFlag) VALUES (?, ?, ?)"),
                   {QStringLiteral("other"), QStringLiteral("a.jpg"), QStringLiteral("保留")});
        ThumbStripModel m;
        fill(m, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                 QStringLiteral("d.jpg")});
        m.setCaption(0, QStringLiteral("  增生  "));
        m.setCaption(1, QStringLiteral("b.jpg"));  // its own file name: no row
        m.setCaption(2, QStringLiteral(" c.jpg")); // differs untrimmed: a row holding "c.jpg"
        // d.jpg still has its file name as caption, so it gets no row: only a.jpg and c.jpg are
        // written for Exam.
        SaveImageNames(db, Exam, m);
        QCOMPARE(storedNames(db), QStringList({QStringLiteral("a.jpg=增生"), QStringLiteral("c.jpg=c.jpg")}));
        QCOMPARE(storedNames(db, QStringLiteral("other")), QStringList({QStringLiteral("a.jpg=保留")}));

        ThumbStripModel loaded;
        // The reloaded model has no c.jpg, so that stored row matches nothing and is simply
        // unused.
        fill(loaded, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("d.jpg")});
        ApplyImageNames(LoadImageNames(db, Exam), loaded);
        QCOMPARE(loaded.caption(0), QStringLiteral("增生"));
        QCOMPARE(loaded.caption(1), QStringLiteral("b.jpg"));

        // Rewriting replaces the examination's rows as a whole.
        m.setCaption(0, QStringLiteral("a.jpg"));
        // a.jpg's caption is set back to its file name, and saving removes a.jpg's row. This shows
        // that the examination's rows are written anew on each save, not merged.
        SaveImageNames(db, Exam, m);
        QCOMPARE(storedNames(db), QStringList({QStringLiteral("c.jpg=c.jpg")}));
    }

    // Each row stores one PatientImageFlag row and gives the caption that Img1.jpg should end up
    // with. File names match regardless of case and surrounding blanks. A blank caption leaves the
    // file name in place. A row for another file is ignored.
    void applyMatching_data()
    {
        QTest::addColumn<QString>("picName");
        QTest::addColumn<QString>("picFlag");
        QTest::addColumn<QString>("caption");
        QTest::newRow("exact") << "Img1.jpg" << "囊肿" << "囊肿";
        QTest::newRow("case differs") << "IMG1.JPG" << "囊肿" << "囊肿";
        QTest::newRow("blanks around the name") << "  img1.jpg " << " 囊肿 " << "囊肿";
        QTest::newRow("blank name ignored") << "img1.jpg" << "   " << "Img1.jpg";
        QTest::newRow("other file") << "img2.jpg" << "囊肿" << "Img1.jpg";
    }
    void applyMatching()
    {
        QFETCH(QString, picName);
        QFETCH(QString, picFlag);
        QFETCH(QString, caption);
        // init() emptied the table, so this is the only row stored for Exam.
        db.execute(QStringLiteral("INSERT INTO PatientImageFlag (jcbh, PicName, PicFlag) VALUES (?, ?, ?)"),
                   {Exam, picName, picFlag});
        ThumbStripModel m;
        fill(m, {QStringLiteral("Img1.jpg")});
        ApplyImageNames(LoadImageNames(db, Exam), m);
        QCOMPARE(m.caption(0), caption);
    }

    // A failure part-way leaves the previous rows as they were.
    void saveIsOneTransaction()
    {
        ThumbStripModel m;
        fill(m, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
        m.setCaption(0, QStringLiteral("旧"));
        SaveImageNames(db, Exam, m);
        // A temporary trigger aborts any insert whose caption is 坏, the caption given to b.jpg
        // below. The second save therefore fails after it has started writing. The check
        // afterwards finds the old a.jpg row unchanged, which shows the delete and the inserts
        // were rolled back together.
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON PatientImageFlag "
                                  "WHEN NEW.PicFlag = '坏' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        m.setCaption(0, QStringLiteral("新"));
        m.setCaption(1, QStringLiteral("坏"));
        // The SqlError reaches the caller. The trigger is dropped right after so later inserts in
        // this database are not refused.
        QVERIFY_THROWS_EXCEPTION(sql::SqlError, SaveImageNames(db, Exam, m));
        db.execute(QStringLiteral("DROP TRIGGER refuse"));
        QCOMPARE(storedNames(db), QStringList({QStringLiteral("a.jpg=旧")}));
        // The failed save must not leave a transaction open on the connection.
        QVERIFY(!db.inTransaction());
    }

    // The two commands of the strip: messages without a selection, one name for all selected
    // images, the question before un-naming more than one.
    void namingCommands()
    {
        // Replaces the message service for this function, so shown messages can be read and Yes/No
        // answers queued.
        testing::ScopedServices services;
        ThumbStrip strip;
        strip.setDatabase(&db);
        strip.applyUserRights(ImageRights::all());
        strip.loadExamination(Exam, QString());
        ThumbStripModel &m = *strip.strip();
        fill(m, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
        int asked = 0;
        std::optional<QString> answer = QStringLiteral("  乳腺增生 ");
        // Stands in for the name dialog: it counts its calls and returns answer. An empty optional
        // stands for a cancelled dialog.
        strip.setNamePicker([&] {
            ++asked;
            return answer;
        });

        // With nothing selected, each command only shows its message and the picker is never
        // called.
        strip.mtImgFlag->trigger();
        strip.mtDelImgFlag->trigger();
        QCOMPARE(services.messages.shown.size(), 2);
        QCOMPARE(services.messages.shown.at(0).text, QStringLiteral("请选择需要标识的图片。"));
        QCOMPARE(services.messages.shown.at(1).text, QStringLiteral("请选择需要取消命名的图片。"));
        QCOMPARE(asked, 0);

        // Row 2 is clicked before row 0. Both rows get the trimmed name and both rows are stored.
        // The selection is then cleared.
        m.click(2);
        m.click(0);
        strip.mtImgFlag->trigger();
        QCOMPARE(m.caption(0), QStringLiteral("乳腺增生"));
        QCOMPARE(m.caption(2), QStringLiteral("乳腺增生"));
        QCOMPARE(storedNames(db), QStringList({QStringLiteral("a.jpg=乳腺增生"), QStringLiteral("c.jpg=乳腺增生")}));
        QCOMPARE(m.selectedCount(), 0);

        // Cancelled dialog: nothing changes.
        answer.reset();
        // With answer empty the picker reports a cancel, so b.jpg keeps its file name as caption.
        m.click(1);
        strip.mtImgFlag->trigger();
        QCOMPARE(m.caption(1), QStringLiteral("b.jpg"));

        // One selected: no question.
        m.deselectAll();
        m.setAdditive(false);
        // With a single image selected, un-naming goes ahead without a question and deletes only
        // a.jpg's row.
        m.click(0);
        services.messages.shown.clear();
        strip.mtDelImgFlag->trigger();
        QVERIFY(services.messages.shown.isEmpty());
        QCOMPARE(storedNames(db), QStringList({QStringLiteral("c.jpg=乳腺增生")}));

        // Two selected: asked with the number; No keeps the names.
        m.click(1);
        // Two images are selected, so the question carries the count 2. The queued No keeps
        // c.jpg's name. The following Yes removes it, along with the last stored row.
        m.click(2);
        services.messages.answers.enqueue(ui::No);
        strip.mtDelImgFlag->trigger();
        QCOMPARE(services.messages.shown.size(), 1);
        QCOMPARE(services.messages.shown.at(0).text, QStringLiteral("您真的要取消选中的 2 张图片的命名吗？"));
        QCOMPARE(m.caption(2), QStringLiteral("乳腺增生"));
        services.messages.answers.enqueue(ui::Yes);
        strip.mtDelImgFlag->trigger();
        QCOMPARE(m.caption(2), QStringLiteral("c.jpg"));
        QVERIFY(storedNames(db).isEmpty());
    }

    // The dialog's dictionary: adding a listed name changes nothing, a new one is appended at
    // once and stored; deleting asks first.
    void dialogMaintainsTheDictionary()
    {
        testing::ScopedServices services;
        // A stored dictionary entry with blanks around it. The dialog lists it trimmed, and
        // deleting it later must still find the stored row.
        db.execute(QStringLiteral("INSERT INTO OtherParam (ParamName, ParamValue) VALUES (?, ?)"),
                   {QString::fromUtf8(DiseaseClassDict), QStringLiteral(" 囊肿 ")});
        TFrmImgFlag dialog;
        // Constructing the dialog makes the global FrmImgFlag point at it.
        QCOMPARE(FrmImgFlag, &dialog);
        dialog.setDatabase(&db);
        dialog.setItems(LoadDictItems(db, QString::fromUtf8(DiseaseClassDict)));
        auto *edtNew = dialog.findChild<QLineEdit *>(QStringLiteral("EdtNewFlag"));
        auto *edtFlag = dialog.findChild<QLineEdit *>(QStringLiteral("EdtImgFlag"));
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("lbImgFlag"));
        auto *add = dialog.findChild<QPushButton *>(QStringLiteral("sbAdd"));
        auto *use = dialog.findChild<QPushButton *>(QStringLiteral("sbUse"));
        QVERIFY(edtNew && edtFlag && list && add && use);

        // Add is disabled while the new-name field is empty and becomes enabled once it has text.
        QVERIFY(!add->isEnabled());
        edtNew->setText(QStringLiteral(" 囊肿"));
        QVERIFY(add->isEnabled());
        // " 囊肿" equals the listed entry once trimmed, so the list keeps its single item.
        add->click();
        QCOMPARE(list->count(), 1);
        // A name containing an apostrophe is appended trimmed and stored at once, while the edit
        // field keeps the text as typed.
        edtNew->setText(QStringLiteral("O'Brien 增生 "));
        add->click();
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(1)->text(), QStringLiteral("O'Brien 增生"));
        QCOMPARE(edtNew->text(), QStringLiteral("O'Brien 增生 ")); // keeps its text
        QCOMPARE(LoadDictItems(db, QString::fromUtf8(DiseaseClassDict)),
                 QStringList({QStringLiteral("囊肿"), QStringLiteral("O'Brien 增生")}));

        // Selecting row 0 and calling the click handler copies the entry into the caption field
        // and enables Use.
        list->setCurrentRow(0);
        dialog.lbImgFlagClick();
        QCOMPARE(edtFlag->text(), QStringLiteral("囊肿"));
        QVERIFY(use->isEnabled());

        // The first No keeps both entries, and the question quotes the selected name. The queued
        // Yes then deletes it from the list and from the database.
        services.messages.answers.enqueue(ui::No);
        dialog.sbDelFlagClick();
        QCOMPARE(list->count(), 2);
        QCOMPARE(services.messages.shown.last().text,
                 QStringLiteral("您真的要删除当前所选的疾病分类名称吗？\r\r疾病分类名称：囊肿"));
        services.messages.answers.enqueue(ui::Yes);
        dialog.sbDelFlagClick();
        QCOMPARE(list->count(), 1);
        // The stored entry had blanks around it and is gone all the same.
        QCOMPARE(LoadDictItems(db, QString::fromUtf8(DiseaseClassDict)),
                 QStringList({QStringLiteral("O'Brien 增生")}));
    }

    // The strip's naming command asks with a dialog on the strip's own connection: it lists that
    // connection's dictionary, a name added there is stored there, and the name typed names the
    // selected image.
    void namingDialogWorksOnTheStripsConnection()
    {
        testing::ScopedServices services;
        db.execute(QStringLiteral("INSERT INTO OtherParam (ParamName, ParamValue) VALUES (?, ?)"),
                   {QString::fromUtf8(DiseaseClassDict), QStringLiteral(" 囊肿 ")});
        // No dialog of this kind is alive at this point, so the naming command has to create its
        // own.
        QVERIFY(!FrmImgFlag); // no program-wide dialog: the command makes one for the question
        // The strip receives the connection through its context rather than setDatabase, with no
        // settings object.
        ThumbStrip strip(nullptr, StripContext{&db, nullptr});
        strip.applyUserRights(ImageRights::all());
        strip.loadExamination(Exam, QString());
        ThumbStripModel &m = *strip.strip();
        fill(m, {QStringLiteral("a.jpg")});
        m.click(0);

        QString caption;
        QStringList listed;
        // Drives the modal dialog: it records the title and the listed names, adds a new
        // dictionary entry, then uses a caption with blanks around it.
        testing::OnNextModal([&](QDialog *dialog) {
            caption = dialog->windowTitle();
            const auto *list = dialog->findChild<QListWidget *>(QStringLiteral("lbImgFlag"));
            for (int row = 0; list && row < list->count(); ++row)
                listed << list->item(row)->text();
            dialog->findChild<QLineEdit *>(QStringLiteral("EdtNewFlag"))->setText(QStringLiteral("增生"));
            dialog->findChild<QPushButton *>(QStringLiteral("sbAdd"))->click();
            dialog->findChild<QLineEdit *>(QStringLiteral("EdtImgFlag"))->setText(QStringLiteral(" 增生 "));
            dialog->findChild<QPushButton *>(QStringLiteral("sbUse"))->click();
        });
        strip.mtImgFlag->trigger();

        // The title is the ImageNameCaption constant, and the dialog lists this connection's
        // dictionary only. The added entry is stored in that dictionary, and the caption is stored
        // trimmed.
        QCOMPARE(caption, QString::fromUtf8(ImageNameCaption));
        QCOMPARE(listed, QStringList({QStringLiteral("囊肿")}));
        QCOMPARE(LoadDictItems(db, QString::fromUtf8(DiseaseClassDict)),
                 QStringList({QStringLiteral("囊肿"), QStringLiteral("增生")}));
        QCOMPARE(storedNames(db), QStringList({QStringLiteral("a.jpg=增生")}));
        QVERIFY(services.messages.shown.isEmpty());
    }
};

QTEST_MAIN(TestNaming)
#include "tst_naming.moc"
