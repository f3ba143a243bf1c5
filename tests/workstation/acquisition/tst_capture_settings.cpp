/*
 * Tests how stored capture settings are read: splitting a stored list into items, loading photo
 * and recording video settings through a key lookup, the lookup built over the database, and
 * parsing live channel offsets. Each load test starts from a struct filled with marker values (9,
 * 7, 8, "old", "keep"), so the expected lists show which fields a row overwrote, which fell back
 * to a default and which were left alone. The lookup answers an optional string per key, which
 * keeps a missing row apart from a row whose value is empty.
 */
#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "tests/support/TestFolder.h"
#include "workstation/acquisition/VideoSettings.h"

#include <QHash>
#include <QTest>

using Store = QHash<QString, QString>;

namespace {

// A settings store of the given rows; keys absent from the map have no row.
SettingsLookup rows(const QHash<QString, QString> &values)
{
    // The map is captured by value, so the lookup outlives the argument; the contains check is
    // needed because QHash::value alone would answer an empty string for a missing key and erase
    // the missing/empty distinction.
    return [values](const QString &key) -> std::optional<QString> {
        if (!values.contains(key))
            return std::nullopt;
        return values.value(key);
    };
}

} // namespace

class TestCaptureSettings : public QObject
{
    Q_OBJECT

private slots:
    void splitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        // Semicolons and blanks both separate items, and blanks around a semicolon make no extra
        // item; only adjacent or trailing semicolons yield empty items, quotes keep a blank inside
        // one item, and empty text yields no items at all.
        QTest::newRow("semicolons") << "0;1;640;480" << QStringList{"0", "1", "640", "480"};
        QTest::newRow("blanks split too") << "0 1 640;480" << QStringList{"0", "1", "640", "480"};
        QTest::newRow("blanks around ;") << " 0 ; 1 ;640" << QStringList{"0", "1", "640"};
        QTest::newRow("empty item") << "0;;2" << QStringList{"0", "", "2"};
        QTest::newRow("trailing ;") << "0;1;" << QStringList{"0", "1", ""};
        QTest::newRow("quoted") << "\"a b\";c" << QStringList{"a b", "c"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void splitting()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(SplitSettingList(text), items);
    }

    void photoSettings_data()
    {
        QTest::addColumn<Store>("store");
        QTest::addColumn<QList<int>>("numbers"); // device, source, width, height, use, shape, x1, y1, x2, y2
        QTest::addColumn<QString>("format");
        using H = QHash<QString, QString>;
        // Four items set device, source, width and height; the shape flag and shape still come out
        // as 0 and -1 although the start struct had true and 2, while the region keeps its 7s.
        QTest::newRow("four items") << H{{"VideoSet1", "2;3;768;576"}} << QList<int>{2, 3, 768, 576, 0, -1, 7, 7, 7, 7} << "";
        QTest::newRow("five items") << H{{"VideoSet1", " 1;0;320;240;MJPG "}} << QList<int>{1, 0, 320, 240, 0, -1, 7, 7, 7, 7} << "MJPG";
        // Fewer than four items discard every item, so all four numbers take their defaults 0, 1,
        // 640 and 480 rather than applying the first three.
        QTest::newRow("three items: defaults") << H{{"VideoSet1", "5;5;800"}} << QList<int>{0, 1, 640, 480, 0, -1, 7, 7, 7, 7} << "";
        QTest::newRow("blanks") << H{{"VideoSet1", "1 2 352 288"}} << QList<int>{1, 2, 352, 288, 0, -1, 7, 7, 7, 7} << "";
        QTest::newRow("empty value: defaults") << H{{"VideoSet1", ""}} << QList<int>{0, 1, 640, 480, 0, -1, 7, 7, 7, 7} << "";
        // Each item falls back on its own: "x" gives device 0 and "abc" gives width 640, while the
        // numeric 1 and 600 are kept.
        QTest::newRow("not numbers: each its default") << H{{"VideoSet1", "x;1;abc;600"}} << QList<int>{0, 1, 640, 600, 0, -1, 7, 7, 7, 7} << "";
        // Without a VideoSet1 row the device numbers and format stay 9 and "old", yet use and
        // shape are still reset to 0 and -1.
        QTest::newRow("no row: unchanged") << H{} << QList<int>{9, 9, 9, 9, 0, -1, 7, 7, 7, 7} << "old";
        QTest::newRow("shape keys") << H{{"UseShapeCapture", " 1 "}, {"CaptureShape", "1"}, {"ShapeCaptureSize", "10;20;110;70"}}
                                    << QList<int>{9, 9, 9, 9, 1, 1, 10, 20, 110, 70} << "old";
        // A non-numeric use or shape gives 0 and -1, and a non-numeric region item becomes 0 while
        // the other three are kept.
        QTest::newRow("shape not a number") << H{{"UseShapeCapture", "yes"}, {"CaptureShape", "abc"}, {"ShapeCaptureSize", "10;x;110;70"}}
                                            << QList<int>{9, 9, 9, 9, 0, -1, 10, 0, 110, 70} << "old";
        QTest::newRow("region of three items: unchanged") << H{{"ShapeCaptureSize", "10;20;110"}} << QList<int>{9, 9, 9, 9, 0, -1, 7, 7, 7, 7} << "old";
    }
    void photoSettings()
    {
        QFETCH(Store, store);
        QFETCH(QList<int>, numbers);
        QFETCH(QString, format);
        // Marker values: any 9 or "old" in the result was never written by the load.
        PhotoVideoSettings s{9, 9, 9, 9, QStringLiteral("old"), true, 2, {7, 7, 7, 7}};
        LoadPhotoVideoSettings(s, rows(store));
        const QList<int> got{s.device, s.source, s.width, s.height, int(s.useShapeCapture), s.captureShape,
                             s.shapeRect[0], s.shapeRect[1], s.shapeRect[2], s.shapeRect[3]};
        QCOMPARE(got, numbers);
        // The format is only compared with the row's fifth item when a VideoSet1 row exists;
        // otherwise it must be the untouched marker.
        if (store.contains("VideoSet1"))
            QCOMPARE(s.format, format);
        else
            QCOMPARE(s.format, QStringLiteral("old"));
    }

    void recordSettings_data()
    {
        QTest::addColumn<Store>("store");
        // device, source, size, format, standard, audio source, audio input, compress type, b, c, h, s
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<QString>("audioRecord");
        QTest::addColumn<QString>("compressor");
        using H = QHash<QString, QString>;
        // Trace: the sixth item "1" goes to the audio record string, the seventh and eighth to
        // audio source 3 and input 2; compress type 2 comes from its own key, and the four picture
        // adjustments from theirs.
        QTest::newRow("eight items") << H{{"VideoSet2", "1;0;4;2;1;1;3;2"}, {"VideoCompress2Name", "MJPEG"}, {"VideoCompress2Type", "2"},
                                          {"VideoBrightness2", "-20"}, {"VideoContrast2", "15"}, {"VideoHue2", "5"}, {"VideoSat2", "-7"}}
                                     << QList<int>{1, 0, 4, 2, 1, 3, 2, 2, -20, 15, 5, -7} << "1" << "MJPEG";
        // Seven items reset the five video numbers to defaults 0, 1, 12, 3, 0 and the audio record
        // to "0", but audio source, input, compress type and compressor keep their markers.
        QTest::newRow("seven items: defaults, audio kept") << H{{"VideoSet2", "1;0;4;2;1;1;3"}}
                                                           << QList<int>{0, 1, 12, 3, 0, 8, 8, 8, 0, 0, 0, 0} << "0" << "old";
        // The non-numeric "fast" leaves compress type at 8, while non-numeric audio items become 0
        // and a non-numeric hue becomes 0.
        QTest::newRow("not numbers") << H{{"VideoSet2", "a;b;c;d;e;1;x;y"}, {"VideoCompress2Type", "fast"}, {"VideoHue2", "x"}}
                                     << QList<int>{0, 1, 12, 3, 0, 0, 0, 8, 0, 0, 0, 0} << "1" << "old";
        // With no rows at all the eight markers survive, but brightness, contrast, hue and
        // saturation still come out as 0.
        QTest::newRow("no rows") << H{} << QList<int>{8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0} << "keep" << "old";
    }
    void recordSettings()
    {
        QFETCH(Store, store);
        QFETCH(QList<int>, numbers);
        QFETCH(QString, audioRecord);
        QFETCH(QString, compressor);
        RecordVideoSettings s{8, 8, 8, 8, 8, QStringLiteral("keep"), 8, 8, QStringLiteral("old"), 8, 8, 8, 8, 8};
        LoadRecordVideoSettings(s, rows(store));
        const QList<int> got{s.device, s.source, s.size, s.format, s.standard, s.audioSource, s.audioInput,
                             s.compressType, s.brightness, s.contrast, s.hue, s.saturation};
        QCOMPARE(got, numbers);
        QCOMPARE(s.audioRecord, audioRecord);
        QCOMPARE(s.compressorName, compressor);
    }

    void closedStoreChangesNothing()
    {
        PhotoVideoSettings p{9, 9, 9, 9, {}, true, 2, {7, 7, 7, 7}};
        // An empty lookup, unlike one that answers nothing for every key, leaves even the shape
        // flag set.
        LoadPhotoVideoSettings(p, SettingsLookup());
        QCOMPARE(p.width, 9);
        QVERIFY(p.useShapeCapture);
        sql::Database closed;
        QVERIFY(!SettingsLookupIn(closed));
    }

    void databaseLookupTellsMissingFromEmpty()
    {
        testing::TestAppFolder folder;
        folder.createBlankDatabase();
        sql::Database db;
        db.open(folder.file(QStringLiteral("DATA/DATA.qvd")), DBPasswordBytes());
        // Both keys are first removed so the blank database's own rows cannot decide the result;
        // VideoSet2 is then stored with an empty value.
        db.execute(QStringLiteral("DELETE FROM SysParam WHERE ParamName IN ('VideoSet1', 'VideoSet2')"));
        db.execute(QStringLiteral("INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('VideoSet2', '', '')"));
        const SettingsLookup lookup = SettingsLookupIn(db);
        QVERIFY(!lookup(QStringLiteral("VideoSet1")).has_value());
        QCOMPARE(lookup(QStringLiteral("VideoSet2")), std::optional<QString>(QString()));
        // A new main window without VideoSet1 opens the device at its own size.
        PhotoVideoSettings p;
        LoadPhotoVideoSettings(p, lookup);
        QCOMPARE(QSize(p.width, p.height), QSize(0, 0));
        RecordVideoSettings r;
        LoadRecordVideoSettings(r, lookup);
        // An empty VideoSet2 value counts as too few items, so the size takes its default 12.
        QCOMPARE(r.size, 12);
    }

    void liveOffsets_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<int>>("offsets"); // empty: unchanged
        QTest::newRow("three") << "30;-20;0" << QList<int>{30, -20, 0};
        QTest::newRow("blanks") << "30 -20 0" << QList<int>{30, -20, 0};
        // Each offset is clamped to the range -255..255 separately.
        QTest::newRow("clamped") << "300;-999;5" << QList<int>{255, -255, 5};
        // Exactly three numeric items are required; otherwise no offsets are returned and the
        // caller keeps its own.
        QTest::newRow("two items") << "30;-20" << QList<int>{};
        QTest::newRow("not a number") << "30;x;0" << QList<int>{};
    }
    void liveOffsets()
    {
        QFETCH(QString, stored);
        QFETCH(QList<int>, offsets);
        const auto got = ParseLiveOffsets(stored);
        QCOMPARE(got.has_value(), !offsets.isEmpty());
        if (got)
            QCOMPARE((QList<int>{(*got)[0], (*got)[1], (*got)[2]}), offsets);
    }
};

QTEST_GUILESS_MAIN(TestCaptureSettings)
#include "tst_capture_settings.moc"
