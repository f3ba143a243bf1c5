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
    Reserve05    TEXT
    -- The picture columns follow in place of the mark below, written by the database builder:
    -- photo1..photoN BLOB (图片k, the chosen images' file bytes), then Tip1..TipN TEXT
    -- (图片说明k, their names). N is 20 in the workstation's file and 12 in the viewer's.
    /*picture columns*/
);
