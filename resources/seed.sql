-- Rows a brand-new main database starts with. Run after schema.sql.
--
-- Not here, on purpose:
--   * the administrator account: its password is hashed by the program;
--   * the four folder settings (PicBaseDir, VideoBaseDir, WordReportDir, ModPicBaseDir): their
--     defaults lie under the application folder, so the program writes them at start-up;
--   * settings whose default depends on the machine (the video device settings VideoSet1,
--     VideoSet2, VideoCompress2Name, VideoCompress2Type, the partial-capture region
--     ShapeCaptureSize, and the panel's single colour, which follows the system's colours);
--   * dictionary entries: the dictionary names are fixed in the program, and a dictionary
--     without entries has no rows (a row with an empty value would show up as a blank entry).


-- Settings of the system settings screen, at their defaults. An empty ParamDesc is deliberate:
-- those keys are written without a description.
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('FootSwitch', '0', '');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('AudioRecord', '0', '');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('AddTimeFlag', '0', '');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('DCDelOld', '0', '');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('UseCom', '不使用', '');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('FootSwitch2', '0', '');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('UseCom2', '不使用', '');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('UnitName', '', '');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('USGXH', '', '');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('USGCJ', '', '');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('ReportTitle', '', '');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('DCPicDir', '', '数码相机图片所在文件夹');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('ConfirmAddNewPatient', '0', '');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('VideoSwitch', '0', '自动切换到的视频');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('ZDCKStyle', '0', '诊断词库风格');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('DJStyle', '0', '登记界面风格');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('RecordTimeOut', '20', '录像时间限制');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('VideoCard', '0', '采用何种视频卡');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('UseRepShenHe', '0', '是否使用报告审核机制');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('UseRepImageFlag', '0', '是否在报告中打印图片命名信息');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('AutoBakDir', '', '数据自动备份保存位置');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('AutoBakDay', '0', '数据自动备份日期');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('AutoBakTime', '13:30:00', '数据自动备份时间');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('YHKB', '0', '用户捆绑');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('UseDictDefaultValue', '0', '是否使用字典的默认值');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('UsePartParam', '0', '是否使用分部位诊断词条');
-- '1': the fixed-size main window, which is what a missing key means as well.
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('FixedScreenSize', '1', '是否使用固定大小的主界面');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('FixedScreenPosition', '0', '使用固定大小的主界面时，其显示位置');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('EnableStoreSCP', '0', '是否启用StoreSCP');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('StoreSCPPort', '2008', 'StoreSCP使用的端口');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('StoreSCPAETitle', '', 'StoreSCP使用的AETitle');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('StoreSCPTempDir', '', 'StoreSCP使用的存储DICOM图片的临时目录');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('AutoRun', '0', '系统启动时是否自动启动工作站');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('VideoProcApp', '', '视频处理软件');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('VideoNameDialog', '0', '是否使用录像命名对话框');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('新增患者后才能连接到视频', '1', '');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('CapImgRotate', '0', '采集图像时对图像进行翻转的角度');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('CapImgShape', '0', '图像采集区域形状');

-- Settings written by other screens and menus, at their defaults, with the descriptions those
-- writers use.
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('FavorIME', '', '习惯使用的输入法');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('WCSetup', '0;0;0', '伪彩参数');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('VideoBrightness2', '0', '录像的视频亮度');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('VideoContrast2', '0', '录像的视频对比度');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('VideoHue2', '0', '录像的色度');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('VideoSat2', '0', '录像的饱和度');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('UseShapeCapture', '0', '使用部份采集功能');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('CaptureShape', '-1', '采集图片的形状');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('图片预览窗口背景色', '16777215', '图片预览窗口背景色');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('鼠标移过时预览图片', '1', '鼠标移过时是否预览图片（0-不预览；1-预览）');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('最近采集的图片显示在前面', '1', '最近采集的图片显示在前面（取值：0-显示在前；1=显示在后）');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('患者信息栏背景渐变', '0', '患者基本信息栏背景是否使用渐变色');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('患者信息栏背景渐变色1', '16511469', '患者信息栏背景渐变色1');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('患者信息栏背景渐变色2', '15777194', '患者信息栏背景渐变色2');
INSERT INTO SysParam (ParamName, ParamValue, ParamDesc) VALUES ('顶部标题栏背景色', '255', '顶部标题栏背景色');

-- The one pseudo-colour preset. It is listed first, and the first preset is never
-- overwritten, so it stays the neutral "no tint" choice.
INSERT INTO ColorSet (SetName, Red, Green, Blue) VALUES ('默认', 0, 0, 0);
