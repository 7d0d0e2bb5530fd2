<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>app::AnalysisWindow</name>
    <message>
        <source> 已恢复参加拟合</source>
        <translation> put back into the fit</translation>
    </message>
    <message>
        <source> 已排除</source>
        <translation> left out</translation>
    </message>
    <message>
        <source>%1 个点已恢复参加拟合</source>
        <translation>%1 points put back into the fit</translation>
    </message>
    <message>
        <source>%1 个点已排除</source>
        <translation>%1 points left out</translation>
    </message>
    <message>
        <source>%1 拟合 (%2)</source>
        <translation>%1 fit (%2)</translation>
    </message>
    <message>
        <source>%1 拟合</source>
        <translation>%1 fit</translation>
    </message>
    <message>
        <source>%1 的点全部参加拟合</source>
        <translation>Put back all points of %1</translation>
    </message>
    <message>
        <source>%1: 没有不参加拟合的点</source>
        <translation>%1: no point is left out</translation>
    </message>
    <message>
        <source>, 95% 置信区间</source>
        <translation>, 95% intervals</translation>
    </message>
    <message>
        <source>95% 置信带 (所选曲线)</source>
        <translation>95% confidence band (selected curve)</translation>
    </message>
    <message>
        <source>不参加拟合 (单击放回)</source>
        <translation>Left out of the fit (click to put it back)</translation>
    </message>
    <message>
        <source>分组(&amp;U):</source>
        <translation>Gro&amp;uping:</translation>
    </message>
    <message>
        <source>各曲线 AICc 最小的模型 (全部模型已比较)</source>
        <translation>Each curve's lowest AICc (every model compared)</translation>
    </message>
    <message>
        <source>各曲线 AICc 最小的模型</source>
        <translation>Each curve's lowest AICc</translation>
    </message>
    <message>
        <source>同名的测量按日期分成不同曲线, 一个季节重复使用同一文件名时选用</source>
        <translation>Measurements of one name on different days become different curves: for a season that reuses the same file names</translation>
    </message>
    <message>
        <source>恢复 %1</source>
        <translation>Put back %1</translation>
    </message>
    <message>
        <source>所选曲线的点全部参加拟合(&amp;P)</source>
        <translation>&amp;Put back all points of the selected curve</translation>
    </message>
    <message>
        <source>把所选曲线中不参加拟合的点全部放回</source>
        <translation>Puts every left-out point of the selected curve back into its fit</translation>
    </message>
    <message>
        <source>按文件名</source>
        <translation>By file name</translation>
    </message>
    <message>
        <source>按文件名和日期</source>
        <translation>By file name and day</translation>
    </message>
    <message>
        <source>排除 %1</source>
        <translation>Leave out %1</translation>
    </message>
    <message>
        <source>排除的点不能存入测量数据库, 只保留到程序退出: </source>
        <translation>Left-out points cannot be kept in the library and last only until the program ends: </translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>曲线分组</source>
        <translation>Curve grouping</translation>
    </message>
    <message>
        <source>正在拟合: %1 / %2 条曲线 …</source>
        <translation>Fitting: %1 of %2 curves …</translation>
    </message>
    <message>
        <source>残差</source>
        <translation>Residual</translation>
    </message>
    <message>
        <source>残差: %1 (无拟合)</source>
        <translation>Residuals: %1 (no fit)</translation>
    </message>
    <message>
        <source>残差 (umol/m2/s): %1</source>
        <translation>Residuals (umol/m2/s): %1</translation>
    </message>
    <message>
        <source>残差: 在曲线列表中选择一条曲线</source>
        <translation>Residuals: select a curve in the curve list</translation>
    </message>
    <message>
        <source>残差图</source>
        <translation>Residual plot</translation>
    </message>
    <message>
        <source>空心: 不参加拟合的点</source>
        <translation>Hollow: points left out of the fit</translation>
    </message>
    <message>
        <source>编辑(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>菜单</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>重做</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>光响应曲线 - Phylomet</source>
        <translation>Light-response curves - Phylomet</translation>
    </message>
    <message>
        <source>曲线列表</source>
        <translation>Curve list</translation>
    </message>
    <message>
        <source>勾选的曲线参加作图和拟合</source>
        <translation>Checked curves are plotted and fitted</translation>
    </message>
    <message>
        <source>曲线(&amp;C):</source>
        <translation>&amp;Curves:</translation>
    </message>
    <message>
        <source>拟合模型</source>
        <translation>Fit model</translation>
    </message>
    <message>
        <source>非直角双曲线 (nrh)</source>
        <translation>Non-rectangular hyperbola (nrh)</translation>
    </message>
    <message>
        <source>直角双曲线 (rh)</source>
        <translation>Rectangular hyperbola (rh)</translation>
    </message>
    <message>
        <source>指数模型 (exp)</source>
        <translation>Exponential (exp)</translation>
    </message>
    <message>
        <source>叶子飘模型 (ye)</source>
        <translation>Ye's model (ye)</translation>
    </message>
    <message>
        <source>全部模型, 按 AICc 比较 (all)</source>
        <translation>Every model, compared by AICc (all)</translation>
    </message>
    <message>
        <source>各曲线 AICc 最小的模型 (best)</source>
        <translation>Each curve's lowest AICc (best)</translation>
    </message>
    <message>
        <source>95% 置信区间 (剖面似然)(&amp;I)</source>
        <translation>95% &amp;intervals (profile likelihood)</translation>
    </message>
    <message>
        <source>置信区间</source>
        <translation>Confidence intervals</translation>
    </message>
    <message>
        <source>结果表中给出各参数的剖面似然 95% 置信区间, 拟合较慢</source>
        <translation>The results give each parameter's 95% profile-likelihood interval; fitting takes longer</translation>
    </message>
    <message>
        <source>模型(&amp;M):</source>
        <translation>&amp;Model:</translation>
    </message>
    <message>
        <source>导出结果表(&amp;R)…</source>
        <translation>Export &amp;results…</translation>
    </message>
    <message>
        <source>导出结果表</source>
        <translation>Export results</translation>
    </message>
    <message>
        <source>把拟合结果存为 CSV 文件 (Ctrl+E)</source>
        <translation>Save the fit results as a CSV file (Ctrl+E)</translation>
    </message>
    <message>
        <source>导出图形(&amp;G)…</source>
        <translation>Export &amp;graph…</translation>
    </message>
    <message>
        <source>导出图形</source>
        <translation>Export graph</translation>
    </message>
    <message>
        <source>把当前图形存为 PNG、SVG 或 PDF 文件, 尺寸、分辨率和字号可选 (Ctrl+G)</source>
        <translation>Save the graph as a PNG, SVG or PDF file at a chosen size, resolution and type size (Ctrl+G)</translation>
    </message>
    <message>
        <source>光响应曲线图</source>
        <translation>Light-response plot</translation>
    </message>
    <message>
        <source>单击测量点: 不参加拟合 (空心) 或重新参加</source>
        <translation>Click a point to leave it out of the fit (hollow) or take it back in</translation>
    </message>
    <message>
        <source>拟合结果表</source>
        <translation>Fit results</translation>
    </message>
    <message>
        <source>拟合结果表表头</source>
        <translation>Fit results header</translation>
    </message>
    <message>
        <source>图形与结果表</source>
        <translation>Plot and results</translation>
    </message>
    <message>
        <source>自由作图页</source>
        <translation>Free plot page</translation>
    </message>
    <message>
        <source>分析页</source>
        <translation>Analysis pages</translation>
    </message>
    <message>
        <source>光响应曲线(&amp;1)</source>
        <translation>Light-response curves (&amp;1)</translation>
    </message>
    <message>
        <source>自由作图(&amp;2)</source>
        <translation>Free plot (&amp;2)</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>表格中还没有数据。</source>
        <translation>The table holds no data yet.</translation>
    </message>
    <message>
        <source>%1表格: %2 条曲线, %3 个测量</source>
        <translation>%1 table: %2 curves, %3 measurements</translation>
    </message>
    <message>
        <source>开路</source>
        <translation>Open-path</translation>
    </message>
    <message>
        <source>闭路</source>
        <translation>Closed-path</translation>
    </message>
    <message>
        <source>结果表已保存: </source>
        <translation>Results saved: </translation>
    </message>
    <message>
        <source>结果表未保存: </source>
        <translation>Results not saved: </translation>
    </message>
    <message>
        <source>文件名须以 .png、.svg 或 .pdf 结尾</source>
        <translation>the file name must end in .png, .svg or .pdf</translation>
    </message>
    <message>
        <source>图形已保存: </source>
        <translation>Graph saved: </translation>
    </message>
    <message>
        <source>图形未保存: </source>
        <translation>Graph not saved: </translation>
    </message>
    <message>
        <source>导出拟合结果表</source>
        <translation>Export fit results</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>%1 超出 %2 至 %3 umol/m2/s, 未作图</source>
        <translation>%1 outside %2 to %3 umol/m2/s, not drawn</translation>
    </message>
    <message>
        <source>；%1 条曲线含超出范围的值, 未作图 (见曲线列表)。</source>
        <translation>; %1 curves hold values out of range and are not drawn (see the curve list).</translation>
    </message>
</context>
<context>
    <name>app::DataFiles</name>
    <message>
        <source>正在传输数据。打开文件将中止数据传输，是否继续？</source>
        <translation>A download is running. Opening a file stops the download. Continue?</translation>
    </message>
    <message>
        <source>计算机正在实时显示测量过程。打开文件将退出联机，是否继续？</source>
        <translation>Online work is running. Opening a file ends online work. Continue?</translation>
    </message>
    <message>
        <source>无法打开文件%1: %2。表格未改变。</source>
        <translation>Cannot open %1: %2. The table is unchanged.</translation>
    </message>
    <message>
        <source>文件未保存: </source>
        <translation>File not saved: </translation>
    </message>
    <message>
        <source>没有可保存的原始数据。</source>
        <translation>There is no raw data to save.</translation>
    </message>
    <message>
        <source>既不是含有记录的原始数据，也不是光合数据的CSV表格</source>
        <translation>it is neither raw data holding a record nor a CSV table of photosynthesis data</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>not enough memory</translation>
    </message>
    <message>
        <source>正在读入文件%1…</source>
        <translation>Reading the file %1…</translation>
    </message>
    <message>
        <source>正在读入另一个文件，请等它读完或取消后再打开。</source>
        <translation>Another file is being read. Open this one when it is done or cancelled.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
</context>
<context>
    <name>Download</name>
    <message>
        <source>文件为空，没有可读入的数据。</source>
        <translation>The file is empty: there is nothing to read.</translation>
    </message>
    <message>
        <source>文件过大(超过%1MB)，不是光合数据的CSV文件。</source>
        <translation>The file is too large (over %1 MB) to be a photosynthesis CSV file.</translation>
    </message>
    <message>
        <source>文件含有二进制数据，不是光合数据的CSV文件。</source>
        <translation>The file holds binary data: it is not a photosynthesis CSV file.</translation>
    </message>
    <message>
        <source>文件的第一行不是开路或闭路测量的表头，不是光合数据的CSV文件。</source>
        <translation>The first line is not the header of an open-path or closed-path table: this is not a photosynthesis CSV file.</translation>
    </message>
    <message>
        <source>第%1行%2。</source>
        <translation>Line %1: %2.</translation>
    </message>
    <message>
        <source>，未读入</source>
        <translation>, left out</translation>
    </message>
    <message>
        <source>只有%1列，列数不足</source>
        <translation>only %1 columns, too few</translation>
    </message>
    <message>
        <source>有%1列，列数过多</source>
        <translation>%1 columns, too many</translation>
    </message>
    <message>
        <source>第%1列的数值无法识别</source>
        <translation>the number in column %1 is not recognised</translation>
    </message>
    <message>
        <source>的时间日期无法识别</source>
        <translation>the date and time are not recognised</translation>
    </message>
    <message>
        <source>的测量方式与表头不符</source>
        <translation>the mode does not match the header</translation>
    </message>
    <message>
        <source>含有无效的GB2312字符</source>
        <translation>holds invalid GB2312 characters</translation>
    </message>
    <message>
        <source>含有无效的UTF-8字符</source>
        <translation>holds invalid UTF-8 characters</translation>
    </message>
    <message>
        <source>的引号位置不对</source>
        <translation>a quote is out of place</translation>
    </message>
    <message>
        <source>起的引号没有结束，此行及其后的内容未读入</source>
        <translation>a quote opens and never closes; this line and everything after it were left out</translation>
    </message>
    <message>
        <source>表格未改变。</source>
        <translation> The table is unchanged.</translation>
    </message>
    <message>
        <source>已打开CSV文件%1，光合数据个数:%2</source>
        <translation>Opened the CSV file %1. Records: %2</translation>
    </message>
    <message>
        <source>仪器内部光合数据个数:</source>
        <translation>Records stored: </translation>
    </message>
    <message>
        <source>数据传输完成。</source>
        <translation>Download complete.</translation>
    </message>
    <message>
        <source>仪器内的数据超过程序的接收容量(%1个数据包)，只传输了前%1个数据包，表格中为已接收的数据。</source>
        <translation>The instrument holds more than the program can take (%1 packets). Only the first %1 packets were downloaded; the table shows what was received.</translation>
    </message>
    <message>
        <source>文件内的数据超过程序的接收容量(%1个数据包)，只读入了前%1个数据包，表格中为已读入的数据。</source>
        <translation>The file holds more than the program can take (%1 packets). Only the first %1 packets were read; the table shows what was read.</translation>
    </message>
    <message>
        <source>已打开原始数据文件%1，光合数据个数:%2</source>
        <translation>Opened the raw data file %1. Records: %2</translation>
    </message>
    <message>
        <source>文件末尾的%1个字节不足一个数据包(64字节)，未读入。</source>
        <translation>The last %1 bytes of the file are less than a packet (64 bytes) and were left out.</translation>
    </message>
    <message>
        <source>文件为空，没有光合数据。</source>
        <translation>The file is empty: it holds no records.</translation>
    </message>
    <message>
        <source>文件不足一个数据包(64字节)，没有光合数据。</source>
        <translation>The file is shorter than a packet (64 bytes): it holds no records.</translation>
    </message>
    <message>
        <source>文件的第一个数据包不是光合数据的记录，不是原始数据文件。</source>
        <translation>The first packet of the file is not a record: this is not a raw data file.</translation>
    </message>
    <message>
        <source>光合仪没有应答，请检查USB连线，重新插拔光合仪后再次数据传输。</source>
        <translation>The instrument does not answer. Check the USB cable, unplug the instrument, plug it in again and download again.</translation>
    </message>
    <message>
        <source>文件开头有UTF-8的字节顺序标记，但第一行不是UTF-8编码，不是光合数据的CSV文件。</source>
        <translation>The file starts with a UTF-8 byte-order mark, but its first line is not UTF-8; it is not a CSV file of photosynthesis data.</translation>
    </message>
    <message>
        <source>文件开头有UTF-8的字节顺序标记，但内容是GB2312编码，已按GB2312读入。</source>
        <translation>The file starts with a UTF-8 byte-order mark, but its text is GB2312; it was read as GB2312.</translation>
    </message>
    <message>
        <source>读入被中断。</source>
        <translation>The reading was stopped.</translation>
    </message>
    <message>
        <source>文件中没有可读入的光合数据。</source>
        <translation>The file holds no photosynthesis data that can be read.</translation>
    </message>
    <message>
        <source>另有%1行未读入。</source>
        <translation>%1 more lines were left out.</translation>
    </message>
    <message>
        <source>另有%1个数值不是有限数，未读入。</source>
        <translation>%1 more values that are no finite number were left out.</translation>
    </message>
    <message>
        <source>第%1列的数值%2不是有限数，此值未读入</source>
        <translation>the value %2 in column %1 is no finite number, value left out</translation>
    </message>
</context>
<context>
    <name>app::TableCopy</name>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
</context>
<context>
    <name>ResultsTable</name>
    <message>
        <source>文件名</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>时间日期</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>测量方式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>开路</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>闭路</source>
        <translation>Closed</translation>
    </message>
</context>
<context>
    <name>app::FitResultsModel</name>
    <message>
        <source>文件名</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>测量方式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>模型</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>拟合状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>不参加拟合的点</source>
        <translation>Points left out</translation>
    </message>
    <message>
        <source>开路</source>
        <translation>open path</translation>
    </message>
    <message>
        <source>闭路</source>
        <translation>closed path</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>测量点太少</source>
        <translation>too few points</translation>
    </message>
    <message>
        <source>光强梯度太少</source>
        <translation>too few PAR levels</translation>
    </message>
    <message>
        <source>不收敛</source>
        <translation>no convergence</translation>
    </message>
    <message>
        <source>theta 到达边界</source>
        <translation>theta at bound</translation>
    </message>
    <message>
        <source>未达饱和</source>
        <translation>not saturated</translation>
    </message>
    <message>
        <source>是</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>no</translation>
    </message>
</context>
<context>
    <name>app::FreePlot</name>
    <message>
        <source>日期时间</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>横轴数据</source>
        <translation>X axis data</translation>
    </message>
    <message>
        <source>纵轴数据</source>
        <translation>Y axis data</translation>
    </message>
    <message>
        <source>自由作图</source>
        <translation>Free plot</translation>
    </message>
    <message>
        <source>横轴(&amp;X):</source>
        <translation>&amp;X axis:</translation>
    </message>
    <message>
        <source>纵轴(&amp;Y):</source>
        <translation>&amp;Y axis:</translation>
    </message>
</context>
<context>
    <name>FailureWords</name>
    <message>
        <source>没有写入权限</source>
        <translation>no permission to write</translation>
    </message>
    <message>
        <source>无法创建或打开文件</source>
        <translation>cannot create or open the file</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>write failed</translation>
    </message>
    <message>
        <source>无法替换原文件</source>
        <translation>cannot replace the existing file</translation>
    </message>
    <message>
        <source>保存被中断</source>
        <translation>the save was interrupted</translation>
    </message>
    <message>
        <source>文件写入失败</source>
        <translation>the file could not be written</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>文件过大(超过%1字节)</source>
        <translation>longer than %1 bytes</translation>
    </message>
    <message>
        <source>图形无法生成</source>
        <translation>the graph could not be drawn</translation>
    </message>
    <message>
        <source>工作簿无法生成</source>
        <translation>the workbook could not be made</translation>
    </message>
    <message>
        <source>不是本程序的测量数据库</source>
        <translation>not a measurement library of this program</translation>
    </message>
    <message>
        <source>由更新版本的 Phylomet 建立</source>
        <translation>made by a newer Phylomet</translation>
    </message>
    <message>
        <source>正被另一个程序占用</source>
        <translation>in use by another program</translation>
    </message>
    <message>
        <source>数据库已损坏</source>
        <translation>the database is damaged</translation>
    </message>
    <message>
        <source>数据库出错</source>
        <translation>database error</translation>
    </message>
    <message>
        <source>没有读写权限</source>
        <translation>no permission to read or write</translation>
    </message>
    <message>
        <source>无法打开或建立数据库</source>
        <translation>cannot open or create the database</translation>
    </message>
</context>
<context>
    <name>Link</name>
    <message>
        <source>请连接光合仪(在预热或数据传输界面)</source>
        <translation>Connect the instrument (on its warm-up or data-transfer screen)</translation>
    </message>
    <message>
        <source>检测到光合仪插入</source>
        <translation>Instrument found</translation>
    </message>
    <message>
        <source>光合仪无法打开: 没有读写其USB设备(/dev/hidraw*)的权限。已安装Phylomet软件包时，udev规则/usr/lib/udev/rules.d/70-phylomet.rules已就位，请拔下光合仪再重新插入，并在本机桌面上(不是远程登录)运行程序。从源码编译的程序请在源码目录中执行: sudo sh -c &apos;install -m 644 packaging/70-phylomet.rules /etc/udev/rules.d/ &amp;&amp; udevadm control --reload &amp;&amp; udevadm trigger --subsystem-match=hidraw&apos;，然后重新插入光合仪。</source>
        <translation>The instrument cannot be opened: no permission to read and write its USB device (/dev/hidraw*). With the Phylomet package installed, the udev rule /usr/lib/udev/rules.d/70-phylomet.rules is in place: unplug the instrument, plug it in again, and run the program on this computer&apos;s desktop (not over a remote login). For a build from source, run in the source folder: sudo sh -c &apos;install -m 644 packaging/70-phylomet.rules /etc/udev/rules.d/ &amp;&amp; udevadm control --reload &amp;&amp; udevadm trigger --subsystem-match=hidraw&apos;, then plug the instrument in again.</translation>
    </message>
    <message>
        <source>光合仪无法打开: 另一个程序可能正在使用它。请关闭其他使用光合仪的程序，然后拔下光合仪再重新插入。</source>
        <translation>The instrument cannot be opened: another program may be using it. Close the other programs that use the instrument, then unplug it and plug it in again.</translation>
    </message>
</context>
<context>
    <name>app::LiveChartWindow</name>
    <message>
        <source>实时曲线 - Phylomet</source>
        <translation>Live charts - Phylomet</translation>
    </message>
    <message>
        <source>时间(s)</source>
        <translation>Time (s)</translation>
    </message>
    <message>
        <source>稳定</source>
        <translation>stable</translation>
    </message>
    <message>
        <source>未稳定</source>
        <translation>not stable</translation>
    </message>
    <message>
        <source>稳定性只在开路测量气阶段判断。</source>
        <translation>Stability is judged only in the open-path gas stage.</translation>
    </message>
    <message>
        <source>最近 60 秒的斜率与标准差:</source>
        <translation>Slope and SD over the last 60 s:</translation>
    </message>
    <message>
        <source>测量气CO2</source>
        <translation>Sample CO2</translation>
    </message>
    <message>
        <source>CO2差值</source>
        <translation>ΔCO2</translation>
    </message>
    <message>
        <source>测量气RH</source>
        <translation>Sample RH</translation>
    </message>
    <message>
        <source>时间跨度(&amp;T):</source>
        <translation>&amp;Time span:</translation>
    </message>
    <message>
        <source>时间跨度</source>
        <translation>Time span</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>%1 分钟</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>保存记录(&amp;S)…</source>
        <translation>&amp;Save log…</translation>
    </message>
    <message>
        <source>保存记录</source>
        <translation>Save log</translation>
    </message>
    <message>
        <source>把本次联机的全部记录保存为CSV文件。</source>
        <translation>Save everything logged in this online session as a CSV file.</translation>
    </message>
    <message>
        <source>记录状态</source>
        <translation>Log status</translation>
    </message>
    <message>
        <source>上图</source>
        <translation>Upper plot</translation>
    </message>
    <message>
        <source>下图</source>
        <translation>Lower plot</translation>
    </message>
    <message>
        <source>稳定性</source>
        <translation>Stability</translation>
    </message>
    <message>
        <source>稳定性说明</source>
        <translation>Stability note</translation>
    </message>
    <message>
        <source>斜率</source>
        <translation>Slope</translation>
    </message>
    <message>
        <source>标准差</source>
        <translation>SD</translation>
    </message>
    <message>
        <source>斜率限</source>
        <translation>Slope limit</translation>
    </message>
    <message>
        <source>标准差限</source>
        <translation>SD limit</translation>
    </message>
    <message>
        <source>本次联机已记录 %1 帧。</source>
        <translation>%1 frames logged in this online session.</translation>
    </message>
    <message>
        <source>记录已满 24 小时，最早的 %1 帧已删除。</source>
        <translation> The log is full (24 hours): the oldest %1 frames were dropped.</translation>
    </message>
    <message>
        <source>记录已保存。</source>
        <translation>Log saved.</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>%1曲线</source>
        <translation>%1 traces</translation>
    </message>
    <message>
        <source>%1斜率</source>
        <translation>%1 slope</translation>
    </message>
    <message>
        <source>%1标准差</source>
        <translation>%1 SD</translation>
    </message>
    <message>
        <source>%1稳定性</source>
        <translation>%1 stability</translation>
    </message>
    <message>
        <source>%1斜率限</source>
        <translation>%1 slope limit</translation>
    </message>
    <message>
        <source>%1标准差限</source>
        <translation>%1 SD limit</translation>
    </message>
    <message>
        <source>记录未保存: </source>
        <translation>Log not saved: </translation>
    </message>
    <message>
        <source>导出图形(&amp;G)…</source>
        <translation>Export &amp;graph…</translation>
    </message>
    <message>
        <source>导出图形</source>
        <translation>Export graph</translation>
    </message>
    <message>
        <source>把上下两图作为一幅图存为 PNG、SVG 或 PDF 文件, 尺寸、分辨率和字号可选。</source>
        <translation>Save both plots as one figure, a PNG, SVG or PDF file, at a size, resolution and font size of your choice.</translation>
    </message>
    <message>
        <source>稳定性结论</source>
        <translation>Stability verdict</translation>
    </message>
    <message>
        <source>稳定性持续时间</source>
        <translation>Time the verdict has held</translation>
    </message>
    <message>
        <source>已持续 %1 s</source>
        <translation>for %1 s</translation>
    </message>
    <message>
        <source>不判断</source>
        <translation>not judged</translation>
    </message>
    <message>
        <source>文件名须以 .png、.svg 或 .pdf 结尾</source>
        <translation>the file name must end in .png, .svg or .pdf</translation>
    </message>
    <message>
        <source>图形已保存: </source>
        <translation>Graph saved: </translation>
    </message>
    <message>
        <source>图形未保存: </source>
        <translation>Graph not saved: </translation>
    </message>
    <message>
        <source>测量结果</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File</translation>
    </message>
    <message>
        <source>方式</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>开路</source>
        <translation>open</translation>
    </message>
    <message>
        <source>闭路</source>
        <translation>closed</translation>
    </message>
    <message>
        <source>闭路测量的气体按设计变化, 不判断稳定性。</source>
        <translation>The closed path's gases change by design: its stability is not judged.</translation>
    </message>
    <message>
        <source>%1 (%2 s)</source>
        <translation>%1 (%2 s)</translation>
    </message>
    <message>
        <source>%1: 读数不足</source>
        <translation>%1: too few readings</translation>
    </message>
    <message>
        <source>%1: 斜率 %2, 标准差 %3, %4</source>
        <translation>%1: slope %2, SD %3, %4</translation>
    </message>
</context>
<context>
    <name>LiveTraces</name>
    <message>
        <source>参考气CO2</source>
        <translation>Ref. CO2</translation>
    </message>
    <message>
        <source>测量气CO2</source>
        <translation>Sample CO2</translation>
    </message>
    <message>
        <source>CO2差值</source>
        <translation>ΔCO2</translation>
    </message>
    <message>
        <source>参考气RH</source>
        <translation>Ref. RH</translation>
    </message>
    <message>
        <source>测量气RH</source>
        <translation>Sample RH</translation>
    </message>
    <message>
        <source>起始气CO2</source>
        <translation>Start CO2</translation>
    </message>
    <message>
        <source>终止气CO2</source>
        <translation>End CO2</translation>
    </message>
    <message>
        <source>起始气RH</source>
        <translation>Start RH</translation>
    </message>
    <message>
        <source>终止气RH</source>
        <translation>End RH</translation>
    </message>
    <message>
        <source>空气温度</source>
        <translation>Tair</translation>
    </message>
    <message>
        <source>叶片温度</source>
        <translation>Tleaf</translation>
    </message>
    <message>
        <source>空气流量</source>
        <translation>Flow</translation>
    </message>
    <message>
        <source>校准CO2</source>
        <translation>Cal. CO2</translation>
    </message>
    <message>
        <source>分析器信号</source>
        <translation>Analyser signal</translation>
    </message>
    <message>
        <source>预热</source>
        <translation>Warm-up</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>开路设置</source>
        <translation>Open set-up</translation>
    </message>
    <message>
        <source>开路测量</source>
        <translation>Open gas</translation>
    </message>
    <message>
        <source>开路结果</source>
        <translation>Open result</translation>
    </message>
    <message>
        <source>闭路设置</source>
        <translation>Closed set-up</translation>
    </message>
    <message>
        <source>闭路测量</source>
        <translation>Closed gas</translation>
    </message>
    <message>
        <source>闭路结果</source>
        <translation>Closed result</translation>
    </message>
    <message>
        <source>阶段 %1</source>
        <translation>Stage %1</translation>
    </message>
</context>
<context>
    <name>app::MainWindow</name>
    <message>
        <source>光合数据 (*.bin *.csv);;原始数据 (*.bin);;CSV (*.csv);;所有文件 (*)</source>
        <translation>Photosynthesis data (*.bin *.csv);;Raw data (*.bin);;CSV (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>打开数据…</source>
        <translation>Open data…</translation>
    </message>
    <message>
        <source>导出CSV (UTF-8)…</source>
        <translation>Export CSV (UTF-8)…</translation>
    </message>
    <message>
        <source>导出Excel工作簿…</source>
        <translation>Export Excel workbook…</translation>
    </message>
    <message>
        <source>导出Excel工作簿</source>
        <translation>Export Excel workbook</translation>
    </message>
    <message>
        <source>Excel 工作簿 (*.xlsx)</source>
        <translation>Excel workbook (*.xlsx)</translation>
    </message>
    <message>
        <source>Excel工作簿未保存：</source>
        <translation>Excel workbook not saved: </translation>
    </message>
    <message>
        <source>导出数据包…</source>
        <translation>Export data package…</translation>
    </message>
    <message>
        <source>导出数据包</source>
        <translation>Export data package</translation>
    </message>
    <message>
        <source>ZIP 压缩包 (*.zip)</source>
        <translation>ZIP archive (*.zip)</translation>
    </message>
    <message>
        <source>数据包文件夹 (*)</source>
        <translation>Data package folder (*)</translation>
    </message>
    <message>
        <source>数据包未保存：%1 不是文件夹</source>
        <translation>Data package not saved: %1 is not a folder</translation>
    </message>
    <message>
        <source>文件夹 %1 中已有文件。要用数据包替换它吗？</source>
        <translation>The folder %1 already holds files. Replace it with the data package?</translation>
    </message>
    <message>
        <source>数据包未保存：</source>
        <translation>Data package not saved: </translation>
    </message>
    <message>
        <source>保存原始数据…</source>
        <translation>Save raw data…</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>分析(&amp;A)</source>
        <translation>&amp;Analysis</translation>
    </message>
    <message>
        <source>分析</source>
        <translation>Analysis</translation>
    </message>
    <message>
        <source>光响应曲线…</source>
        <translation>Light-response curves…</translation>
    </message>
    <message>
        <source>实时曲线…</source>
        <translation>Live charts…</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>用户指南</source>
        <translation>User guide</translation>
    </message>
    <message>
        <source>保存诊断报告…</source>
        <translation>Save diagnostic report…</translation>
    </message>
    <message>
        <source>数据传输中断：光合仪已断开，表格没有改变。请重新连接光合仪后再传输。</source>
        <translation>Download cut short: the instrument went away, and the table is unchanged. Connect the instrument again and download once more.</translation>
    </message>
    <message>
        <source>关于 Phylomet</source>
        <translation>About Phylomet</translation>
    </message>
    <message>
        <source>打开数据</source>
        <translation>Open data</translation>
    </message>
    <message>
        <source>导出CSV (UTF-8)</source>
        <translation>Export CSV (UTF-8)</translation>
    </message>
    <message>
        <source>保存原始数据</source>
        <translation>Save raw data</translation>
    </message>
    <message>
        <source>原始数据 (*.bin)</source>
        <translation>Raw data (*.bin)</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Phylomet %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;便携式光合仪的计算机程序。&lt;/p&gt;&lt;p&gt;许可证: GNU 通用公共许可证第 3 版或更新版本 (GPL-3.0-or-later)。本程序不提供任何担保。&lt;/p&gt;&lt;p&gt;%2&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Phylomet %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;The desktop companion of the portable photosynthesis instrument.&lt;/p&gt;&lt;p&gt;Licence: GNU General Public License, version 3 or later (GPL-3.0-or-later). This program comes with no warranty.&lt;/p&gt;&lt;p&gt;%2&lt;/p&gt;</translation>
    </message>
    <message>
        <source>未找到 udev 规则 70-phylomet.rules：普通用户可能无法访问光合仪。</source>
        <translation>The udev rule 70-phylomet.rules was not found: ordinary users may not be able to open the instrument.</translation>
    </message>
    <message>
        <source>udev 规则已安装: %1</source>
        <translation>udev rule installed: %1</translation>
    </message>
    <message>
        <source>光合仪使用 Windows 自带的 HID 驱动，无需安装驱动程序。</source>
        <translation>The instrument uses the HID driver that comes with Windows: no driver needs to be installed.</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>测量数据库…</source>
        <translation>Measurement library…</translation>
    </message>
    <message>
        <source>状态栏</source>
        <translation>Status bar</translation>
    </message>
    <message>
        <source>仪器(&amp;I)</source>
        <translation>&amp;Instrument</translation>
    </message>
    <message>
        <source>仪器</source>
        <translation>Instrument</translation>
    </message>
    <message>
        <source>重新连接</source>
        <translation>Reconnect</translation>
    </message>
</context>
<context>
    <name>Online</name>
    <message>
        <source>预热的目的是等待仪器各部件达到稳定的工作状态。</source>
        <translation>Warm-up lets every part of the instrument reach a stable working state.</translation>
    </message>
    <message>
        <source>计时[S]:</source>
        <translation>Time [s]: </translation>
    </message>
    <message>
        <source>调零:在[IN][OUT]口接入碱石灰管，然后按[开始调零]。</source>
        <translation>Zero: connect the soda-lime tube to [IN] and [OUT], then press [开始调零] (Start zero).</translation>
    </message>
    <message>
        <source>调满:在[IN]口通入已知CO2浓度的气体并输入其浓度值，然后按[开始调满]。</source>
        <translation>Span: feed a gas of known CO2 concentration into [IN], enter its concentration, then press [开始调满] (Start span).</translation>
    </message>
    <message>
        <source>文件名:</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>叶片面积:</source>
        <translation>Leaf area:</translation>
    </message>
    <message>
        <source>LED光源:</source>
        <translation>LED light:</translation>
    </message>
    <message>
        <source>光合测量(开路)</source>
        <translation>Measurement (open path)</translation>
    </message>
    <message>
        <source>空气流量:</source>
        <translation>Air flow:</translation>
    </message>
    <message>
        <source>光合测量(闭路)</source>
        <translation>Measurement (closed path)</translation>
    </message>
    <message>
        <source>叶室容积:</source>
        <translation>Volume:</translation>
    </message>
    <message>
        <source>叶面积:</source>
        <translation>Leaf area:</translation>
    </message>
    <message>
        <source>大气压强:</source>
        <translation>Pressure:</translation>
    </message>
    <message>
        <source>空气温度:</source>
        <translation>Tair:</translation>
    </message>
    <message>
        <source>叶片温度:</source>
        <translation>Tleaf:</translation>
    </message>
    <message>
        <source>测量计时:</source>
        <translation>Timer:</translation>
    </message>
    <message>
        <source>参考气</source>
        <translation>Reference gas</translation>
    </message>
    <message>
        <source>起始气</source>
        <translation>Start gas</translation>
    </message>
    <message>
        <source>测量气</source>
        <translation>Sample gas</translation>
    </message>
    <message>
        <source>终止气</source>
        <translation>End gas</translation>
    </message>
    <message>
        <source>联机功能可用于演示CO2分析器校准及光合开/闭路测量过程。</source>
        <translation>Online work shows the CO2 analyser calibration and the open-path and closed-path measurements as they happen.</translation>
    </message>
    <message>
        <source>断开联机</source>
        <translation>Go offline</translation>
    </message>
    <message>
        <source>停止显示测量过程</source>
        <translation>Stop showing the measurement</translation>
    </message>
    <message>
        <source>联机工作</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>计算机实时显示仪器测量过程</source>
        <translation>Show what the instrument measures, as it happens</translation>
    </message>
    <message>
        <source>联机失败，请在预热界面下执行联机操作。</source>
        <translation>Going online failed: start online work while the instrument shows its warm-up screen.</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>数据传输</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>把仪器内部存储的测量结果传输到计算机保存。</source>
        <translation>Download the measurements stored in the instrument to this computer.</translation>
    </message>
    <message>
        <source>联机工作</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>计算机实时显示测量过程</source>
        <translation>Show the measurement as it happens</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>关闭程序</source>
        <translation>Close the program</translation>
    </message>
    <message>
        <source>保存表格</source>
        <translation>Save table</translation>
    </message>
    <message>
        <source>开路</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>闭路</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source>工作内容</source>
        <translation>Stage</translation>
    </message>
    <message>
        <source>系统预热</source>
        <translation>Warm-up</translation>
    </message>
    <message>
        <source>CO2分析器校准</source>
        <translation>CO2 analyser calibration</translation>
    </message>
    <message>
        <source>光合测量</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source>参考值</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>测量值</source>
        <translation>Sample</translation>
    </message>
    <message>
        <source>计算结果</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>光合速率:</source>
        <translation>Pn:</translation>
    </message>
    <message>
        <source>蒸腾速率:</source>
        <translation>Tr:</translation>
    </message>
    <message>
        <source>气孔导度:</source>
        <translation>Gs:</translation>
    </message>
    <message>
        <source>胞间CO2浓度:</source>
        <translation>Ci:</translation>
    </message>
    <message>
        <source>跟踪文件无法写入，已停止记录: </source>
        <translation>The trace file cannot be written; tracing stopped: </translation>
    </message>
    <message>
        <source>存储开路测量表格数据</source>
        <translation>Save the open-path table</translation>
    </message>
    <message>
        <source>存储闭路测量表格数据</source>
        <translation>Save the closed-path table</translation>
    </message>
    <message>
        <source>表格未保存: </source>
        <translation>Table not saved: </translation>
    </message>
    <message>
        <source>表格已保存，但有%1个单元格含有GB2312无法表示的字符，已写成&quot;?&quot;: %2%3</source>
        <translation>Table saved, but %1 cells hold characters that GB2312 cannot hold, written as &quot;?&quot;: %2%3</translation>
    </message>
</context>
<context>
    <name>app::LibraryKeeping</name>
    <message>
        <source>已存入数据库：新记录 %1 条，已有 %2 条</source>
        <translation>Kept in the library: %1 new records, %2 already there</translation>
    </message>
    <message>
        <source>未存入测量数据库：%1</source>
        <translation>Not kept in the measurement library: %1</translation>
    </message>
</context>
<context>
    <name>app::LogKeeping</name>
    <message>
        <source>联机测量过程的记录尚未保存。退出前是否保存？</source>
        <translation>The log of the online session has not been saved. Save it before leaving?</translation>
    </message>
    <message>
        <source>上次联机测量过程的记录尚未保存，重新联机将清除它。是否先保存？</source>
        <translation>The log of the last online session has not been saved, and going online again clears it. Save it first?</translation>
    </message>
    <message>
        <source>保存联机记录</source>
        <translation>Save the online log</translation>
    </message>
    <message>
        <source>联机记录未保存: %1</source>
        <translation>Online log not saved: %1</translation>
    </message>
    <message>
        <source>联机记录已保存: %1</source>
        <translation>Online log saved: %1</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>无法读取</source>
        <translation>cannot be read</translation>
    </message>
    <message>
        <source>不是设置文件</source>
        <translation>not a settings file</translation>
    </message>
    <message>
        <source>设置未读入，本次使用默认设置，更改不保存: %1: %2</source>
        <translation>Settings not read: the defaults hold for this run and changes are not kept: %1: %2</translation>
    </message>
    <message>
        <source>设置无法保存: %1</source>
        <translation>Settings cannot be saved: %1</translation>
    </message>
    <message>
        <source>设置中有无效的值，已改用默认值: %1 (%2)</source>
        <translation>Settings with values that make no sense, the defaults used instead: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>app::RecentFilesMenu</name>
    <message>
        <source>最近打开(&amp;R)</source>
        <translation>&amp;Recent files</translation>
    </message>
    <message>
        <source>最近打开</source>
        <translation>Recent files</translation>
    </message>
    <message>
        <source>找不到文件: %1</source>
        <translation>File not found: %1</translation>
    </message>
    <message>
        <source>(无)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>清除列表</source>
        <translation>Clear list</translation>
    </message>
</context>
<context>
    <name>app::LibraryWindow</name>
    <message>
        <source>开路</source>
        <translation>Open path</translation>
    </message>
    <message>
        <source>闭路</source>
        <translation>Closed path</translation>
    </message>
    <message>
        <source>仪器 %1</source>
        <translation>Instrument %1</translation>
    </message>
    <message>
        <source>原始数据 %1</source>
        <translation>Raw data %1</translation>
    </message>
    <message>
        <source>CSV %1</source>
        <translation>CSV %1</translation>
    </message>
    <message>
        <source>导入时间</source>
        <translation>Imported</translation>
    </message>
    <message>
        <source>来源</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>新增</source>
        <translation>New</translation>
    </message>
    <message>
        <source>测量时间</source>
        <translation>Measured</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>模式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Remark</translation>
    </message>
    <message>
        <source>测量数据库</source>
        <translation>Measurement library</translation>
    </message>
    <message>
        <source>数据库状态</source>
        <translation>Library state</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Imports</translation>
    </message>
    <message>
        <source>按测量时间</source>
        <translation>By measurement time</translation>
    </message>
    <message>
        <source>起始时间</source>
        <translation>From</translation>
    </message>
    <message>
        <source>截止时间</source>
        <translation>To</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>本次导入新增</source>
        <translation>New in this import</translation>
    </message>
    <message>
        <source>记录数</source>
        <translation>Record count</translation>
    </message>
    <message>
        <source>导入与记录</source>
        <translation>Imports and records</translation>
    </message>
    <message>
        <source>在表格中显示</source>
        <translation>Show in the table</translation>
    </message>
    <message>
        <source>导出CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>保存导入的原始数据…</source>
        <translation>Save the import's raw data…</translation>
    </message>
    <message>
        <source>保存导入的原始数据</source>
        <translation>Save the import's raw data</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>备注未保存：%1</source>
        <translation>Remark not kept: %1</translation>
    </message>
    <message>
        <source>未使用测量数据库 (程序以 --no-library 启动)。</source>
        <translation>No measurement library is used (the program was started with --no-library).</translation>
    </message>
    <message>
        <source>测量数据库无法使用：%1</source>
        <translation>The measurement library cannot be used: %1</translation>
    </message>
    <message>
        <source>测量数据库：%1</source>
        <translation>Measurement library: %1</translation>
    </message>
    <message>
        <source>无法读取测量数据库：%1</source>
        <translation>Cannot read the measurement library: %1</translation>
    </message>
    <message>
        <source>%1 条记录</source>
        <translation>%1 records</translation>
    </message>
    <message>
        <source>所选记录中没有%1的记录。</source>
        <translation>None of the chosen records is %1.</translation>
    </message>
    <message>
        <source>表格中显示 %1 条记录。</source>
        <translation>%1 records shown in the table.</translation>
    </message>
    <message>
        <source>CSV (GB2312) (*.csv)</source>
        <translation>CSV (GB2312) (*.csv)</translation>
    </message>
    <message>
        <source>CSV (UTF-8) (*.csv)</source>
        <translation>CSV (UTF-8) (*.csv)</translation>
    </message>
    <message>
        <source>文件未保存: %1</source>
        <translation>File not saved: %1</translation>
    </message>
    <message>
        <source>已导出 %1 条记录。</source>
        <translation>%1 records exported.</translation>
    </message>
    <message>
        <source>这次导入没有原始数据。</source>
        <translation>This import has no raw data.</translation>
    </message>
    <message>
        <source>原始数据 (*.bin)</source>
        <translation>Raw data (*.bin)</translation>
    </message>
    <message>
        <source>原始数据已保存。</source>
        <translation>Raw data saved.</translation>
    </message>
</context>
<context>
    <name>app::PlotNavigation</name>
    <message>
        <source>复位</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>恢复原始范围 (双击图形)</source>
        <translation>Back to the original ranges (double-click the plot)</translation>
    </message>
</context>
<context>
    <name>app::FigureOptionsDialog</name>
    <message>
        <source>图形尺寸 - Phylomet</source>
        <translation>Figure Size - Phylomet</translation>
    </message>
    <message>
        <source>图形尺寸</source>
        <translation>Figure size</translation>
    </message>
    <message>
        <source>图形宽度</source>
        <translation>Figure width</translation>
    </message>
    <message>
        <source>图形高度</source>
        <translation>Figure height</translation>
    </message>
    <message>
        <source>尺寸单位</source>
        <translation>Size unit</translation>
    </message>
    <message>
        <source>毫米 (mm)</source>
        <translation>Millimetres (mm)</translation>
    </message>
    <message>
        <source>英寸 (in)</source>
        <translation>Inches (in)</translation>
    </message>
    <message>
        <source>分辨率</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>PNG 图像每英寸的像素数; SVG 和 PDF 为矢量图, 不受影响</source>
        <translation>Pixels per inch of a PNG image; SVG and PDF are vector figures and do not depend on it</translation>
    </message>
    <message>
        <source>字号</source>
        <translation>Font size</translation>
    </message>
    <message>
        <source>坐标轴刻度、坐标轴名称和图例的字号</source>
        <translation>Font size of the tick labels, the axis titles and the legend</translation>
    </message>
    <message>
        <source>PNG 像素</source>
        <translation>PNG pixels</translation>
    </message>
    <message>
        <source>宽 × 高(&amp;S):</source>
        <translation>Width × height(&amp;S):</translation>
    </message>
    <message>
        <source>分辨率(&amp;R):</source>
        <translation>Resolution(&amp;R):</translation>
    </message>
    <message>
        <source>字号(&amp;F):</source>
        <translation>Font size(&amp;F):</translation>
    </message>
    <message>
        <source>PNG 图像: %1 × %2 像素, 过大, 请减小尺寸或分辨率</source>
        <translation>PNG image: %1 × %2 pixels, too large; reduce the size or the resolution</translation>
    </message>
    <message>
        <source>PNG 图像: %1 × %2 像素</source>
        <translation>PNG image: %1 × %2 pixels</translation>
    </message>
    <message>
        <source>PNG 图像 (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>SVG 矢量图 (*.svg)</source>
        <translation>SVG vector graphics (*.svg)</translation>
    </message>
    <message>
        <source>PDF 矢量图 (*.pdf)</source>
        <translation>PDF vector graphics (*.pdf)</translation>
    </message>
    <message>
        <source>导出图形</source>
        <translation>Export graph</translation>
    </message>
</context>
<context>
    <name>app::WorkButtonTips</name>
    <message>
        <source>未找到光合仪：请连接仪器。</source>
        <translation>No photosynthesis meter found: connect the instrument.</translation>
    </message>
    <message>
        <source>正在传输数据：请等待传输完成。</source>
        <translation>Data transfer in progress: wait until it has finished.</translation>
    </message>
    <message>
        <source>联机工作时不能传输数据：先断开联机。</source>
        <translation>No data transfer during online work: disconnect online work first.</translation>
    </message>
    <message>
        <source>联机工作后数据传输不可用：按 F5 重新连接。</source>
        <translation>Data transfer is unavailable after online work: press F5 to reconnect.</translation>
    </message>
    <message>
        <source>数据传输后联机工作不可用：按 F5 重新连接。</source>
        <translation>Online work is unavailable after a data transfer: press F5 to reconnect.</translation>
    </message>
    <message>
        <source>正在传输数据。重新连接将中止数据传输，是否继续？</source>
        <translation>Data is being transferred. Reconnecting stops the transfer. Continue?</translation>
    </message>
</context>
<context>
    <name>app::Feedback</name>
    <message>
        <source>已保存：%1</source>
        <translation>Saved: %1</translation>
    </message>
    <message>
        <source>已打开：%1</source>
        <translation>Opened: %1</translation>
    </message>
    <message>
        <source>%1；%2</source>
        <translation>%1; %2</translation>
    </message>
    <message>
        <source>测量数据库</source>
        <translation>measurement library</translation>
    </message>
    <message>
        <source>仪器</source>
        <translation>instrument</translation>
    </message>
</context>
<context>
    <name>app::DiagnosticDialog</name>
    <message>
        <source>诊断报告 - Phylomet</source>
        <translation>Diagnostic report - Phylomet</translation>
    </message>
    <message>
        <source>找不到光合仪时，请保存这份报告并发给我们。报告中没有密码，也没有环境变量。</source>
        <translation>When the instrument is not found, save this report and send it to us. It holds no passwords and no environment variables.</translation>
    </message>
    <message>
        <source>诊断报告</source>
        <translation>Diagnostic report</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>保存…</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>保存诊断报告</source>
        <translation>Save diagnostic report</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>诊断报告未保存：</source>
        <translation>Diagnostic report not saved: </translation>
    </message>
    <message>
        <source>诊断报告已保存: %1</source>
        <translation>Diagnostic report saved: %1</translation>
    </message>
</context>
<context>
    <name>app::GuideWindow</name>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>找不到用户指南%1。安装的程序把它放在 share/doc/phylomet/user-guide.html；从源码编译时它在编译目录的 docs/user-guide.html。</source>
        <translation>The user guide cannot be found%1. An installed program keeps it in share/doc/phylomet/user-guide.html; a build from source has it in docs/user-guide.html of the build folder.</translation>
    </message>
    <message>
        <source>用户指南</source>
        <translation>User guide</translation>
    </message>
    <message>
        <source>用户指南内容</source>
        <translation>User guide text</translation>
    </message>
</context>
<context>
    <name>app::PackageDialog</name>
    <message>
        <source>植物类型</source>
        <translation>Plant type</translation>
    </message>
    <message>
        <source>叶片类型</source>
        <translation>Leaf type</translation>
    </message>
    <message>
        <source>叶片状态</source>
        <translation>Leaf status</translation>
    </message>
    <message>
        <source>叶面积基准</source>
        <translation>Leaf area basis</translation>
    </message>
    <message>
        <source>叶面积测定方法</source>
        <translation>Leaf area method</translation>
    </message>
    <message>
        <source>叶肉导度类型</source>
        <translation>Mesophyll conductance type</translation>
    </message>
    <message>
        <source>动力学常数</source>
        <translation>Kinetic constants</translation>
    </message>
    <message>
        <source>生长环境</source>
        <translation>Growth environment</translation>
    </message>
    <message>
        <source>实验处理</source>
        <translation>Experimental treatment</translation>
    </message>
    <message>
        <source>植株年龄</source>
        <translation>Plant age</translation>
    </message>
    <message>
        <source>叶龄</source>
        <translation>Leaf age</translation>
    </message>
    <message>
        <source>冠层位置</source>
        <translation>Canopy position</translation>
    </message>
    <message>
        <source>冠层高度</source>
        <translation>Canopy height</translation>
    </message>
    <message>
        <source>光照条件</source>
        <translation>Light exposure</translation>
    </message>
    <message>
        <source>导出数据包</source>
        <translation>Export data package</translation>
    </message>
    <message>
        <source>文件名前缀</source>
        <translation>File name prefix</translation>
    </message>
    <message>
        <source>以字母开头，只含字母、数字、- 和 _</source>
        <translation>Starts with a letter; only letters, digits, - and _</translation>
    </message>
    <message>
        <source>文件名前缀:</source>
        <translation>File name prefix:</translation>
    </message>
    <message>
        <source>仪器时钟的UTC偏移</source>
        <translation>UTC offset of the instrument's clock</translation>
    </message>
    <message>
        <source>留空: 计算机的时区</source>
        <translation>Empty: the computer's time zone</translation>
    </message>
    <message>
        <source>如 +08:00；留空时按计算机的时区，并扣除夏令时</source>
        <translation>For example +08:00; when empty, the computer's time zone, summer time taken off</translation>
    </message>
    <message>
        <source>仪器时钟的UTC偏移:</source>
        <translation>UTC offset of the instrument's clock:</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>保存为文件夹</source>
        <translation>Save as a folder</translation>
    </message>
    <message>
        <source>ZIP压缩包</source>
        <translation>ZIP archive</translation>
    </message>
    <message>
        <source>保存为ZIP压缩包</source>
        <translation>Save as a ZIP archive</translation>
    </message>
    <message>
        <source>保存为:</source>
        <translation>Save as:</translation>
    </message>
    <message>
        <source>方法信息 (留空的项写为 N/A)</source>
        <translation>Methods (fields left empty are written as N/A)</translation>
    </message>
    <message>
        <source>方法信息</source>
        <translation>Methods</translation>
    </message>
    <message>
        <source>输入问题</source>
        <translation>Input problem</translation>
    </message>
    <message>
        <source>保存…</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>文件名前缀须以字母开头，只含字母 A-Z a-z、数字、- 和 _</source>
        <translation>The file name prefix must start with a letter and hold only letters A-Z a-z, digits, - and _</translation>
    </message>
    <message>
        <source>UTC偏移应写作 +HH:MM 或 -HH:MM，如 +08:00</source>
        <translation>Write the UTC offset as +HH:MM or -HH:MM, for example +08:00</translation>
    </message>
</context>
</TS>
