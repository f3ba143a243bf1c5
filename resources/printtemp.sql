-- Print scratch database (plain SQLite, no key): rewritten from this schema at every start.
-- Same conventions as the main database: dates 'YYYY-MM-DD', date-times
-- 'YYYY-MM-DD HH:MM:SS', local time.


-- The single row of the report being prepared, the data source of every examination report
-- template: the examination's fields, its report texts, the hospital, title and device
-- settings, up to 20 chosen images (JPEG bytes) and the names of the named ones. Every print
-- deletes the row and writes a new one. The columns jcbh1..TrueName repeat PatientInfo, and
-- are filled from it by name.
CREATE TABLE PrintTempTable (
    sID          INTEGER PRIMARY KEY AUTOINCREMENT,
    jcbh         TEXT NOT NULL UNIQUE CHECK (jcbh <> ''), -- examination number
    hospital     TEXT,                                    -- 医院名称
    report_title TEXT,                                    -- 报告标题
    usgXH        TEXT,                                    -- 设备型号
    usgCJ        TEXT,                                    -- 设备厂家
    jcbh1        TEXT,                                    -- hospital's own examination number
    uniBH        TEXT,
    xm           TEXT,                                    -- patient name
    py           TEXT,
    xb           TEXT,                                    -- sex
    zb           TEXT,                                    -- out-/in-patient
    zyh          TEXT,                                    -- patient number
    nl           INTEGER DEFAULT 0,                       -- age
    nldw         TEXT DEFAULT '岁',                        -- age unit
    hf           TEXT,
    fb           TEXT,                                    -- fee category
    bingqu       TEXT,                                    -- ward
    sqks         TEXT,                                    -- requesting department
    sqys         TEXT,                                    -- requesting doctor
    zzys         TEXT,                                    -- referring doctor
    cwh          TEXT,                                    -- bed number
    jcs          TEXT,                                    -- examination room
    BloodType    TEXT,                                    -- holds the menstrual cycle
    jcys         TEXT,                                    -- examining doctor(s)
    bgys         TEXT,
    mzys         TEXT,
    mzfs         TEXT,
    zsys         TEXT,
    qxhs         TEXT,
    xhhs         TEXT,
    jcxm         TEXT,                                    -- examination items
    fzjc         TEXT,
    BirthDay     TEXT,                                    -- date
    jcsj         TEXT DEFAULT (date('now', 'localtime')), -- examination date as shown on screen
    sysDate      TEXT DEFAULT (datetime('now', 'localtime')), -- time of the print
    lczd         TEXT,                                    -- clinical diagnosis
    zhiye        TEXT,                                    -- holds the report recorder
    gzdw         TEXT,
    dwdz         TEXT,
    lxdz         TEXT,
    lxdh         TEXT,
    yzbm         TEXT,
    brzs         TEXT,
    ysk          REAL DEFAULT 0,                          -- amount due
    sjk          REAL DEFAULT 0,                          -- amount paid
    aphoto       TEXT,                                    -- path of a patient photo
    picdir       TEXT,                                    -- full path of the image folder
    VideoDir     TEXT,                                    -- full path of the video folder
    cssj         TEXT,                                    -- findings, rich text
    csyj         TEXT,                                    -- diagnosis, rich text
    cssjTxt      TEXT,                                    -- not filled by a print
    csyjTxt      TEXT,                                    -- not filled by a print
    JianYi       TEXT,                                    -- advice, rich text
    blzd         TEXT,
    YunCi        INTEGER DEFAULT 0,
    ChanCi       INTEGER DEFAULT 0,
    LastYueJing  TEXT,                                    -- date; none until the user enters one
    OD           TEXT,
    OS           TEXT,
    jcf          TEXT DEFAULT '未检',                       -- '未检' / '已检'
    ChuZhen      TEXT DEFAULT '初诊',                       -- '初诊' / '复诊'
    UserName     TEXT,
    TrueName     TEXT,
    Reserve01    TEXT,
    Reserve02    TEXT,
    Reserve03    TEXT,
    Reserve04    TEXT,
    Reserve05    TEXT,
    photo1       BLOB,                                    -- 图片1
    photo2       BLOB,                                    -- 图片2
    photo3       BLOB,                                    -- 图片3
    photo4       BLOB,                                    -- 图片4
    photo5       BLOB,                                    -- 图片5
    photo6       BLOB,                                    -- 图片6
    photo7       BLOB,                                    -- 图片7
    photo8       BLOB,                                    -- 图片8
    photo9       BLOB,                                    -- 图片9
    photo10      BLOB,                                    -- 图片10
    photo11      BLOB,                                    -- 图片11
    photo12      BLOB,                                    -- 图片12
    photo13      BLOB,                                    -- 图片13
    photo14      BLOB,                                    -- 图片14
    photo15      BLOB,                                    -- 图片15
    photo16      BLOB,                                    -- 图片16
    photo17      BLOB,                                    -- 图片17
    photo18      BLOB,                                    -- 图片18
    photo19      BLOB,                                    -- 图片19
    photo20      BLOB,                                    -- 图片20
    Tip1         TEXT,                                    -- 图片说明1
    Tip2         TEXT,                                    -- 图片说明2
    Tip3         TEXT,                                    -- 图片说明3
    Tip4         TEXT,                                    -- 图片说明4
    Tip5         TEXT,                                    -- 图片说明5
    Tip6         TEXT,                                    -- 图片说明6
    Tip7         TEXT,                                    -- 图片说明7
    Tip8         TEXT,                                    -- 图片说明8
    Tip9         TEXT,                                    -- 图片说明9
    Tip10        TEXT,                                    -- 图片说明10
    Tip11        TEXT,                                    -- 图片说明11
    Tip12        TEXT,                                    -- 图片说明12
    Tip13        TEXT,                                    -- 图片说明13
    Tip14        TEXT,                                    -- 图片说明14
    Tip15        TEXT,                                    -- 图片说明15
    Tip16        TEXT,                                    -- 图片说明16
    Tip17        TEXT,                                    -- 图片说明17
    Tip18        TEXT,                                    -- 图片说明18
    Tip19        TEXT,                                    -- 图片说明19
    Tip20        TEXT                                     -- 图片说明20
);
