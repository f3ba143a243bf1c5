-- Main database schema (SQLCipher, SQLite 3.15 dialect).
--
-- Conventions used throughout:
--   * dates are TEXT 'YYYY-MM-DD', date-times TEXT 'YYYY-MM-DD HH:MM:SS', both in local time;
--   * yes/no flags are the texts '1' and '0';
--   * money is REAL (rounded to 4 places by the writer);
--   * a text width is enforced with CHECK only where the program depends on the database
--     refusing a longer value; other widths are the writers' business;
--   * image file names compare without case (COLLATE NOCASE).
-- The schema version is kept in PRAGMA user_version by the program, not here.


-- One row per examination and per booking. A booking has ZT1 = '0'; '1' or NULL is a
-- registered examination. jcbh is the examination number ("yyyymmdd-nnnnnn") or the booking
-- number ("YYyyyymmdd-nnnn"), 15 characters either way. A longer number is refused: that is
-- what stops the 1000000th examination of a day. jcbh is deliberately not unique: two
-- workstations on one database may draw the same number.
-- A new examination is inserted with jcbh, picdir, VideoDir and ZT1 only; the defaults below
-- make it "未检", dated today, age unit "岁", first visit "初诊".
CREATE TABLE PatientInfo (
    sID         INTEGER PRIMARY KEY AUTOINCREMENT,
    jcbh        TEXT CHECK (length(jcbh) <= 15),          -- examination / booking number
    jcbh1       TEXT,                                     -- hospital's own examination number
    uniBH       TEXT,
    xm          TEXT,                                     -- patient name
    py          TEXT,
    xb          TEXT,                                     -- sex
    zb          TEXT,                                     -- out-/in-patient
    zyh         TEXT,                                     -- patient number
    nl          INTEGER DEFAULT 0,                        -- age
    nldw        TEXT DEFAULT '岁',                        -- age unit
    hf          TEXT,
    fb          TEXT,                                     -- fee category
    bingqu      TEXT,                                     -- ward
    sqks        TEXT,                                     -- requesting department
    sqys        TEXT,                                     -- requesting doctor
    zzys        TEXT,                                     -- referring doctor
    cwh         TEXT,                                     -- bed number
    jcs         TEXT,                                     -- examination room
    BloodType   TEXT,                                     -- holds the menstrual cycle
    jcys        TEXT,                                     -- examining doctor(s)
    bgys        TEXT,
    mzys        TEXT,
    mzfs        TEXT,
    zsys        TEXT,
    qxhs        TEXT,
    xhhs        TEXT,
    jcxm        TEXT,                                     -- examination items
    fzjc        TEXT,
    BirthDay    TEXT,                                     -- date
    jcsj        TEXT DEFAULT (date('now', 'localtime')),  -- examination date
    sysDate     TEXT DEFAULT (datetime('now', 'localtime')), -- moment the row was inserted
    lczd        TEXT,                                     -- clinical diagnosis
    zhiye       TEXT,                                     -- holds the report recorder
    gzdw        TEXT,
    dwdz        TEXT,
    lxdz        TEXT,
    lxdh        TEXT,
    yzbm        TEXT,
    brzs        TEXT,
    ysk         REAL DEFAULT 0,                           -- amount due
    sjk         REAL DEFAULT 0,                           -- amount paid
    aphoto      TEXT,                                     -- path of a patient photo
    picdir      TEXT,                                     -- full path of the image folder
    VideoDir    TEXT,                                     -- full path of the video folder
    cssj        TEXT,                                     -- findings, rich text
    csyj        TEXT,                                     -- diagnosis, rich text
    cssjTxt     TEXT,                                     -- findings, plain text for searching
    csyjTxt     TEXT,                                     -- diagnosis, plain text for searching
    JianYi      TEXT,                                     -- advice, rich text
    blzd        TEXT,
    YunCi       INTEGER DEFAULT 0,
    ChanCi      INTEGER DEFAULT 0,
    LastYueJing TEXT,                                     -- date; none until the user enters one
    OD          TEXT,
    OS          TEXT,
    jcf         TEXT DEFAULT '未检',                      -- '未检' / '已检'
    ChuZhen     TEXT DEFAULT '初诊',                      -- '初诊' / '复诊'
    UserName    TEXT,
    TrueName    TEXT,
    ZT1         TEXT,                                     -- '0' booking, '1' or NULL examination
    YYRQ        TEXT,                                     -- booking date
    YYSJ        TEXT,                                     -- booking time slot 'HH:MM'
    YYUserName  TEXT                                      -- user who entered the booking
);
CREATE INDEX idx_PatientInfo_jcbh ON PatientInfo (jcbh);
CREATE INDEX idx_PatientInfo_jcsj ON PatientInfo (jcsj);
-- The columns the search screen's criteria read, so a search walks this index instead of the rows
-- with their report texts (see common/SearchQuery).
CREATE INDEX idx_PatientInfo_search ON PatientInfo (jcbh, ZT1, jcsj, xm, xb, nl, nldw, sqks, sqys,
    jcys, jcxm, lczd, lxdz, zzys, lxdh, fb, blzd);
-- Everything the workload statistics read (date, state, amounts, every grouping's column), so a
-- count never reads the rows: their state lies behind the report texts, in overflow pages.
-- A database made before it existed gets it at its first count (common/stats).
CREATE INDEX idx_PatientInfo_workload ON PatientInfo (jcsj, ZT1, ysk, sjk, sqks, sqys, jcys, fb,
    jcxm, xb, zzys, nl, nldw, blzd);

-- Report change log: one row per save of an examination whose findings or diagnosis were not
-- empty before; holds the texts as they were. ChgTime is always filled by the database.
-- Rows outlive their examination.
CREATE TABLE PatientInfoChgLog (
    jcbh     TEXT,
    UserName TEXT,
    ChgTime  TEXT DEFAULT (datetime('now', 'localtime')),
    cssj     TEXT,
    csyj     TEXT
);
CREATE INDEX idx_PatientInfoChgLog_jcbh ON PatientInfoChgLog (jcbh, ChgTime);

-- Users, their password hashes and rights. F1..F35 are the rights to the command-bar buttons,
-- counted group by group in bar order; B1 is the advanced right to the video parameters.
-- Every flag is '1' (granted) or anything else (not granted).
CREATE TABLE UserInfo (
    UserNo    TEXT,                                       -- staff number
    UserName  TEXT,                                       -- login name
    PWD       TEXT,                                       -- salted password hash
    ZhiCheng  TEXT,                                       -- professional title
    JoinDate  TEXT,                                       -- date-time of the last change
    IsManager TEXT,                                       -- administrator
    ShenHe    TEXT,                                       -- may approve reports
    F1  TEXT, F2  TEXT, F3  TEXT, F4  TEXT, F5  TEXT,     -- 患者信息
    F6  TEXT, F7  TEXT, F8  TEXT, F9  TEXT, F10 TEXT,     -- 图像处理
    F11 TEXT, F12 TEXT, F13 TEXT, F14 TEXT,
    F15 TEXT, F16 TEXT, F17 TEXT,                         -- 诊断词库
    F18 TEXT, F19 TEXT, F20 TEXT, F21 TEXT, F22 TEXT,     -- 打印报告
    F23 TEXT, F24 TEXT, F25 TEXT,
    F26 TEXT, F27 TEXT, F28 TEXT,                         -- 查询统计
    F29 TEXT, F30 TEXT, F31 TEXT, F32 TEXT, F33 TEXT,     -- 系统设置
    F34 TEXT, F35 TEXT,                                   -- 帮助
    B1  TEXT                                              -- 视频参数设置
);

-- Settings store: one row per key. Values are always text; ParamDesc is written only when the
-- row is created.
CREATE TABLE SysParam (
    ParamName  TEXT,
    ParamValue TEXT,
    ParamDesc  TEXT
);
CREATE UNIQUE INDEX idx_SysParam_ParamName ON SysParam (ParamName);

-- Dictionary entries, grouped by dictionary name. IsDefault '1' marks the one default entry of
-- a dictionary; for "申请医师" ParamDesc holds the doctor's department. The image-naming
-- dictionary "疾病分类" lives here as well.
CREATE TABLE OtherParam (
    sID        INTEGER PRIMARY KEY AUTOINCREMENT,
    ParamName  TEXT,
    ParamValue TEXT,
    ParamDesc  TEXT,
    IsDefault  TEXT,
    SortNo     INTEGER
);
CREATE INDEX idx_OtherParam_ParamName ON OtherParam (ParamName);

-- Names given to images: a row exists only for an image whose name differs from its file name.
-- (jcbh, PicName) identifies a row; an examination's rows are always rewritten together.
CREATE TABLE PatientImageFlag (
    jcbh    TEXT,
    PicName TEXT COLLATE NOCASE,                          -- file name without folder
    PicFlag TEXT                                          -- the image's name
);
CREATE INDEX idx_PatientImageFlag_jcbh ON PatientImageFlag (jcbh);

-- Position marks: at most one coloured square per image, placed on a marker picture.
-- Coordinates are pixels of the marker picture; colours are 0x00BBGGRR numbers.
CREATE TABLE PatientImagePos (
    sID      INTEGER PRIMARY KEY AUTOINCREMENT,
    jcbh     TEXT,
    picname  TEXT COLLATE NOCASE,                         -- marked image, file name only
    posType  TEXT,                                        -- always '方形'
    posX     INTEGER,                                     -- -1 = no position
    posY     INTEGER,
    posSize  INTEGER,
    posColor INTEGER,
    posImage TEXT                                         -- marker picture, file name only
);
CREATE INDEX idx_PatientImagePos_jcbh ON PatientImagePos (jcbh, picname);

-- Pseudo-colour presets: additive offsets per colour channel, -255 to 255. The first preset
-- listed is never overwritten.
CREATE TABLE ColorSet (
    SetName TEXT,
    Red     INTEGER,
    Green   INTEGER,
    Blue    INTEGER
);

-- Diagnosis vocabulary, classes. A new class takes the greatest ClassID + 1. Class names longer
-- than 50 characters are refused.
CREATE TABLE ModClassList (
    ClassID   INTEGER NOT NULL DEFAULT 0 PRIMARY KEY,
    ClassName TEXT CHECK (length(ClassName) <= 50)
);

-- Diagnosis vocabulary, templates of a class: a disease name with findings and diagnosis texts
-- and an optional case picture (file name inside the template-picture folder).
CREATE TABLE ModList (
    sID          INTEGER PRIMARY KEY AUTOINCREMENT,
    ClassID      INTEGER,
    ModName      TEXT,
    ModText      TEXT,                                    -- findings, plain text
    ModZD        TEXT,                                    -- diagnosis, plain text
    Author       TEXT,
    PhotoBaseDir TEXT,
    Photo1       TEXT,
    Photo2       TEXT
);
CREATE INDEX idx_ModList_ClassID ON ModList (ClassID);

-- Diagnosis vocabulary, short terms of a class. Terms longer than 200 characters are refused.
CREATE TABLE ModWordList (
    sID          INTEGER PRIMARY KEY AUTOINCREMENT,
    ClassID      INTEGER,
    ModWord      TEXT CHECK (length(ModWord) <= 200),
    PhotoBaseDir TEXT,
    Photo1       TEXT,
    Photo2       TEXT
);
CREATE INDEX idx_ModWordList_ClassID ON ModWordList (ClassID);

-- Per-item phrases: ready-made sentences per examination item, ParamType '1' for findings and
-- '2' for the conclusion. The row that creates an item has an empty phrase.
CREATE TABLE PartParamList (
    ParamName  TEXT,
    ParamValue TEXT,
    ParamType  TEXT,
    SortNo     INTEGER
);
CREATE INDEX idx_PartParamList_ParamName ON PartParamList (ParamName, ParamType);

-- Images chosen for the last printed report of an examination; reselected when the
-- examination is opened again. Rows outlive their examination.
CREATE TABLE PatientSelectedImg (
    jcbh    TEXT,
    picname TEXT COLLATE NOCASE                           -- file name without folder
);
CREATE INDEX idx_PatientSelectedImg_jcbh ON PatientSelectedImg (jcbh);

-- The highest examination serial handed out on each day. A number whose examination was deleted
-- is never handed out again: backups, CDs and printed reports still carry it. Written in the
-- registration's own transaction. Databases made before it lack it; the workstation makes it at
-- the first registration and, until then, takes the day's highest serial from the rows.
CREATE TABLE ExamSerialIssued (
    IssueDay TEXT PRIMARY KEY,                            -- yyyymmdd, as the number begins
    Serial   INTEGER NOT NULL
);
