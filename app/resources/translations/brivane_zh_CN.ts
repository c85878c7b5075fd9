<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AboutApplication</name>
    <message>
        <source>HDR Brivane</source>
        <translation>HDR Brivane</translation>
    </message>
    <message>
        <source>Version 3.0.2</source>
        <translation>版本 3.0.2</translation>
    </message>
    <message>
        <source>Copyright (C) the HDR Brivane authors</source>
        <translation>版权所有 (C) HDR Brivane 作者</translation>
    </message>
    <message>
        <source>About HDR Brivane</source>
        <translation>关于 HDR Brivane</translation>
    </message>
</context>
<context>
    <name>ActionLabel</name>
    <message>
        <source>Please drag the selected photos to the display area on the right to create HDR image</source>
        <translation>请将选中的照片拖到右侧显示区域以创建 HDR 图像</translation>
    </message>
</context>
<context>
    <name>Algorithm</name>
    <message>
        <source>Unmatching width or height when beginning global algorithms! this will result in Degradation Of Performance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unmatching width or height when converting to gray! this will result in Degradation Of Performance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unmatching width or height when apply global algorithms! this will result in Degradation Of Performance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unmatching width or height when blend image! this will result in Degradation Of Performance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unmatching width or height when do ImageEnhance! this will result in Degradation Of Performance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unmatching width or height when doing noise! this will result in Degradation Of Performance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unmatching w/h or depth or channels when resize! this will result in Degradation Of Performance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unmatching width or height when changing brightness! this will result in Degradation Of Performance</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AlgorithmWidget</name>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
    <message>
        <source>   Tone Balancer    </source>
        <translation>   色调平衡器    </translation>
    </message>
    <message>
        <source>Tone Enhancer</source>
        <translation>色调增强器</translation>
    </message>
    <message>
        <source>Tone Compressor</source>
        <translation>色调压缩器</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>White Balance</source>
        <translation>白平衡</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>       Tone Adjustment</source>
        <translation>       色调调整</translation>
    </message>
    <message>
        <source>       Vignettes</source>
        <translation>       暗角</translation>
    </message>
    <message>
        <source>       Auto Enhancement</source>
        <translation>       自动增强</translation>
    </message>
    <message>
        <source>       Detail</source>
        <translation>       细节</translation>
    </message>
    <message>
        <source>Lens Correction</source>
        <translation>镜头校正</translation>
    </message>
    <message>
        <source>Shadows/Highlights</source>
        <translation>阴影/高光</translation>
    </message>
    <message>
        <source>White/Black Point</source>
        <translation>白点/黑点</translation>
    </message>
    <message>
        <source>Curve</source>
        <translation>曲线</translation>
    </message>
    <message>
        <source>Smoothness and Sharpening</source>
        <translation>平滑与锐化</translation>
    </message>
    <message>
        <source>Chromatic Aberration</source>
        <translation>色差</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>强度</translation>
    </message>
    <message>
        <source>Local Lighting</source>
        <translation>局部光照</translation>
    </message>
    <message>
        <source>Fill Light</source>
        <translation>补光</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>对比度</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>饱和度</translation>
    </message>
    <message>
        <source>White</source>
        <translation>白点</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>黑点</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>色温</translation>
    </message>
    <message>
        <source>Tint</source>
        <translation>色调</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>红</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>绿</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>蓝</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>曝光</translation>
    </message>
    <message>
        <source>Shadows</source>
        <translation>阴影</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>高光</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>数量</translation>
    </message>
    <message>
        <source>Midpoint</source>
        <translation>中点</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>半径</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>阈值</translation>
    </message>
    <message>
        <source>R/C</source>
        <translation>红/青</translation>
    </message>
    <message>
        <source>B/Y</source>
        <translation>蓝/黄</translation>
    </message>
</context>
<context>
    <name>Alignment</name>
    <message>
        <source>Merge</source>
        <translation>合成</translation>
    </message>
    <message>
        <source>Select 3 images</source>
        <translation>已选择 3 张图像</translation>
    </message>
</context>
<context>
    <name>Batch</name>
    <message>
        <source>Batch</source>
        <translation>批处理</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>7</source>
        <translation>7</translation>
    </message>
    <message>
        <source>8</source>
        <translation>8</translation>
    </message>
    <message>
        <source>9</source>
        <translation>9</translation>
    </message>
    <message>
        <source> 100%</source>
        <translation> 100%</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
</context>
<context>
    <name>BatchSettingParams</name>
    <message>
        <source>Strength</source>
        <translation>强度</translation>
    </message>
    <message>
        <source>Local Lighting</source>
        <translation>局部光照</translation>
    </message>
    <message>
        <source>Fill Light</source>
        <translation>补光</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>对比度</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>饱和度</translation>
    </message>
    <message>
        <source>White Point</source>
        <translation>白点</translation>
    </message>
    <message>
        <source>Black Point</source>
        <translation>黑点</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>色温</translation>
    </message>
    <message>
        <source>Tint</source>
        <translation>色调</translation>
    </message>
    <message>
        <source>Noise</source>
        <translation>噪点</translation>
    </message>
    <message>
        <source>Batch Settings</source>
        <translation>批处理设置</translation>
    </message>
</context>
<context>
    <name>CAboutApplicationDlg</name>
    <message>
        <source>v%1.%2.%3</source>
        <translation>v%1.%2.%3</translation>
    </message>
</context>
<context>
    <name>CAlgorithmWidget</name>
    <message>
        <source>Adjustments</source>
        <translation>调整</translation>
    </message>
</context>
<context>
    <name>CAlignmentDlg</name>
    <message>
        <source>Select %1 images</source>
        <translation>已选择 %1 张图像</translation>
    </message>
</context>
<context>
    <name>CBatch</name>
    <message>
        <source>Batch</source>
        <translation type="vanished">批处理</translation>
    </message>
    <message>
        <source>Input folder</source>
        <translation type="vanished">输入文件夹</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation type="vanished">输出文件夹</translation>
    </message>
    <message>
        <source> 0%</source>
        <translation> 0%</translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="vanished">关闭</translation>
    </message>
    <message>
        <source>Task is being cancelled...</source>
        <translation>正在取消任务...</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>打开文件夹</translation>
    </message>
    <message>
        <source>There is no suitable image in the directory!</source>
        <translation>目录中没有合适的图像！</translation>
    </message>
    <message>
        <source>A file with the same name already exists. Do you wish to overwrite it?</source>
        <translation>已存在同名文件。是否覆盖？</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source> %1%</source>
        <translation> %1%</translation>
    </message>
    <message>
        <source>Batch processing has completed!</source>
        <translation>批处理已完成！</translation>
    </message>
    <message>
        <source>Batch processing has completed Illegality!</source>
        <translation>批处理异常结束！</translation>
    </message>
    <message>
        <source>Do you want to exit the Batch Processing?</source>
        <translation>是否退出批处理？</translation>
    </message>
</context>
<context>
    <name>CBatchThread</name>
    <message>
        <source>Can not find image entity %1!</source>
        <translation>找不到图像实体 %1！</translation>
    </message>
    <message>
        <source>Can not load %1: %2</source>
        <translation>无法加载 %1：%2</translation>
    </message>
    <message>
        <source>no reason given</source>
        <translation>未给出原因</translation>
    </message>
</context>
<context>
    <name>CCutDlg</name>
    <message>
        <source>Confirm</source>
        <translation type="vanished">确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="vanished">取消</translation>
    </message>
</context>
<context>
    <name>CCutView</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1*%2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CInformationDlg</name>
    <message>
        <source>Message</source>
        <translation>消息</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>询问</translation>
    </message>
</context>
<context>
    <name>CMainWindow</name>
    <message>
        <source>HDR Brivane</source>
        <translation>HDR Brivane</translation>
    </message>
    <message>
        <source> v%1.%2.%3</source>
        <translation> v%1.%2.%3</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Export To Photoshop </source>
        <translation>导出到 Photoshop </translation>
    </message>
    <message>
        <source>Batch</source>
        <translation>批处理</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>检查更新</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Rotate (right)</source>
        <translation>向右旋转</translation>
    </message>
    <message>
        <source>Rotate (left)</source>
        <translation>向左旋转</translation>
    </message>
    <message>
        <source>Compare the edited image with the original</source>
        <translation>将编辑后的图像与原图比较</translation>
    </message>
    <message>
        <source>Previous Image</source>
        <translation>上一张图像</translation>
    </message>
    <message>
        <source>Next Image</source>
        <translation>下一张图像</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>缩放</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>首选项...</translation>
    </message>
    <message>
        <source>Online Help</source>
        <translation>在线帮助</translation>
    </message>
    <message>
        <source>Fit to Window</source>
        <translation>适合窗口</translation>
    </message>
    <message>
        <source>Original Size</source>
        <translation>原始大小</translation>
    </message>
    <message>
        <source>Open a file</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Open a folder</source>
        <translation>打开文件夹</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>另存为</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>重做</translation>
    </message>
    <message>
        <source>Previous image</source>
        <translation>上一张图像</translation>
    </message>
    <message>
        <source>Next image</source>
        <translation>下一张图像</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>首选项</translation>
    </message>
    <message>
        <source>User Manual</source>
        <translation>用户手册</translation>
    </message>
    <message>
        <source>Tips</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>1:1</source>
        <translation>1:1</translation>
    </message>
    <message>
        <source>Zoom in </source>
        <translation>放大 </translation>
    </message>
    <message>
        <source>Zoom out  </source>
        <translation>缩小  </translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>裁剪</translation>
    </message>
    <message>
        <source>Flickr</source>
        <translation>Flickr</translation>
    </message>
    <message>
        <source>Facebook</source>
        <translation>Facebook</translation>
    </message>
    <message>
        <source>Create HDR</source>
        <translation>创建 HDR</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Processing</source>
        <translation>处理</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Creat HDR</source>
        <translation>创建 HDR</translation>
    </message>
    <message>
        <source>Open a File</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>分享</translation>
    </message>
    <message>
        <source>Image cannot be loaded!</source>
        <translation>无法载入图像！</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>打开文件夹</translation>
    </message>
    <message>
        <source>Images (*.jpg *.jpeg *.jpe *.bmp *.gif *.tif *.tiff *.png  *.crw *.cr2 *.nef *.nrw *.arw *.srf *.sr2 *.pef *.orf *.rw2 *.raw *.raf *.dng *.mef *.rwl *.kdc *.hdr *.exr *.fff)</source>
        <translation>图像 (*.jpg *.jpeg *.jpe *.bmp *.gif *.tif *.tiff *.png  *.crw *.cr2 *.nef *.nrw *.arw *.srf *.sr2 *.pef *.orf *.rw2 *.raw *.raf *.dng *.mef *.rwl *.kdc *.hdr *.exr *.fff)</translation>
    </message>
    <message>
        <source>JPEG files (*.jpg *.jpeg *.jpe)</source>
        <translation>JPEG 文件 (*.jpg *.jpeg *.jpe)</translation>
    </message>
    <message>
        <source>Windows Bitmap files (*.bmp)</source>
        <translation>Windows 位图文件 (*.bmp)</translation>
    </message>
    <message>
        <source>Compuserv GIFs (*.gif)</source>
        <translation>Compuserv GIF 文件 (*.gif)</translation>
    </message>
    <message>
        <source>Tagged Image File Format (*.tif *.tiff)</source>
        <translation>标签图像文件格式 (*.tif *.tiff)</translation>
    </message>
    <message>
        <source>Portable Network Graphics files (*.png)</source>
        <translation>便携式网络图形文件 (*.png)</translation>
    </message>
    <message>
        <source>Canon RAWs (*.crw *.cr2)</source>
        <translation>佳能 RAW (*.crw *.cr2)</translation>
    </message>
    <message>
        <source>Nikon RAWs (*.nef *.nrw)</source>
        <translation>尼康 RAW (*.nef *.nrw)</translation>
    </message>
    <message>
        <source>Sony RAWs (*.arw *.srf *.sr2)</source>
        <translation>索尼 RAW (*.arw *.srf *.sr2)</translation>
    </message>
    <message>
        <source>Pentax RAWs (*.pef)</source>
        <translation>宾得 RAW (*.pef)</translation>
    </message>
    <message>
        <source>Olympus RAWs (*.orf)</source>
        <translation>奥林巴斯 RAW (*.orf)</translation>
    </message>
    <message>
        <source>Panasonic RAWs (*.rw2 *.raw)</source>
        <translation>松下 RAW (*.rw2 *.raw)</translation>
    </message>
    <message>
        <source>Fuji RAWs (*.raf)</source>
        <translation>富士 RAW (*.raf)</translation>
    </message>
    <message>
        <source>Digital Negative (*.dng)</source>
        <translation>数字负片 (*.dng)</translation>
    </message>
    <message>
        <source>Mamiya RAWs (*.mef)</source>
        <translation>玛米亚 RAW (*.mef)</translation>
    </message>
    <message>
        <source>Leica RAWs (*.rwl)</source>
        <translation>徕卡 RAW (*.rwl)</translation>
    </message>
    <message>
        <source>Kodak RAWs (*.kdc)</source>
        <translation>柯达 RAW (*.kdc)</translation>
    </message>
    <message>
        <source>Hasselblad RAWs (*.fff)</source>
        <translation>哈苏 RAW (*.fff)</translation>
    </message>
    <message>
        <source>Imacon RAWs (*.fff)</source>
        <translation>Imacon RAW (*.fff)</translation>
    </message>
    <message>
        <source>HDR File (*.hdr *.exr)</source>
        <translation>HDR 文件 (*.hdr *.exr)</translation>
    </message>
    <message>
        <source>_1And%1More</source>
        <translation>_1And%1More</translation>
    </message>
    <message>
        <source>JPEG File (*.jpg);;Windows Bitmap File (*.bmp);;Portable Network Graphics File (*.png);;Tagged Image File Format (*.tif);;Tiff File 16-bit (*.tif);;HDR File (*.hdr)</source>
        <translation>JPEG 文件 (*.jpg);;Windows 位图文件 (*.bmp);;便携式网络图形文件 (*.png);;标签图像文件格式 (*.tif);;16 位 TIFF 文件 (*.tif);;HDR 文件 (*.hdr)</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>保存文件</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>No application on this computer opens the manual.
It is the file
%1</source>
        <translation>这台计算机上没有能打开用户手册的程序。
手册是文件
%1</translation>
    </message>
    <message>
        <source>No web browser on this computer opens the address
%1</source>
        <translation>这台计算机上没有能打开以下网址的浏览器：
%1</translation>
    </message>
    <message>
        <source>Could not check for updates: the installed version is not known.</source>
        <translation>无法检查更新：不知道已安装的版本。</translation>
    </message>
    <message>
        <source>Could not check for updates: the update server did not answer.
Please try again later.</source>
        <translation>无法检查更新：更新服务器没有响应。
请稍后再试。</translation>
    </message>
</context>
<context>
    <name>CMergeHDRWidget</name>
    <message>
        <source>Open File</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Images (*.jpg *.jpeg *.jpe *.bmp *.gif *.tif *.tiff *.png *.crw *.cr2 *.nef *.nrw *.arw *.srf *.sr2 *.pef *.orf *.rw2 *.raw *.raf *.dng *.mef *.rwl *.kdc *.fff);; JPEG files (*.jpg *.jpeg *.jpe);; Windows Bitmap files (*.bmp);; Compuserv GIFs (*.gif);; Tagged Image File Format (*.tif *.tiff);; Portable Network Graphics files (*.png);; Canon RAWs (*.crw *.cr2);; Nikon RAWs (*.nef *.nrw);; Sony RAWs (*.arw *.srf *.sr2);; Pentax RAWs (*.pef);; Olympus RAWs (*.orf);; Panasonic RAWs (*.rw2 *.raw);; Fuji RAWs (*.raf);; Digital Negative (*.dng);; Mamiya RAWs (*.mef);; Leica RAWs (*.rwl);; Kodak RAWs (*.kdc);; Hasselblad RAWs (*.fff);; Imacon RAWs (*.fff)</source>
        <translation>图像 (*.jpg *.jpeg *.jpe *.bmp *.gif *.tif *.tiff *.png *.crw *.cr2 *.nef *.nrw *.arw *.srf *.sr2 *.pef *.orf *.rw2 *.raw *.raf *.dng *.mef *.rwl *.kdc *.fff);; JPEG 文件 (*.jpg *.jpeg *.jpe);; Windows 位图文件 (*.bmp);; Compuserv GIF 文件 (*.gif);; TIFF 文件 (*.tif *.tiff);; PNG 文件 (*.png);; 佳能 RAW (*.crw *.cr2);; 尼康 RAW (*.nef *.nrw);; 索尼 RAW (*.arw *.srf *.sr2);; 宾得 RAW (*.pef);; 奥林巴斯 RAW (*.orf);; 松下 RAW (*.rw2 *.raw);; 富士 RAW (*.raf);; 数字负片 (*.dng);; 玛米亚 RAW (*.mef);; 徕卡 RAW (*.rwl);; 柯达 RAW (*.kdc);; 哈苏 RAW (*.fff);; Imacon RAW (*.fff)</translation>
    </message>
    <message>
        <source>Checking .</source>
        <translation>正在检查 .</translation>
    </message>
    <message>
        <source>Checking ..</source>
        <translation>正在检查 ..</translation>
    </message>
    <message>
        <source>Checking ...</source>
        <translation>正在检查 ...</translation>
    </message>
    <message>
        <source>The source images resolution and format must be consistent for HDR process to work!</source>
        <translation>源图像的分辨率和格式必须一致才能进行 HDR 处理！</translation>
    </message>
</context>
<context>
    <name>CParameterSettingLog</name>
    <message>
        <source>Specify name</source>
        <translation>指定名称</translation>
    </message>
    <message>
        <source>The name you given is invalid.</source>
        <translation>您输入的名称无效。</translation>
    </message>
    <message>
        <source>The name already exists!Overwrite ?</source>
        <translation>名称已存在！是否覆盖？</translation>
    </message>
    <message>
        <source>Success!</source>
        <translation>成功！</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the current parameter settings?</source>
        <translation>确定要删除当前参数设置吗？</translation>
    </message>
    <message>
        <source>The setting has been deleted.</source>
        <translation>该设置已删除。</translation>
    </message>
    <message>
        <source>Failed to delete parameter setting!  There`s no parameter setting saved in the list.</source>
        <translation>删除参数设置失败！列表中没有已保存的参数设置。</translation>
    </message>
    <message>
        <source>Delete </source>
        <translation>删除 </translation>
    </message>
    <message>
        <source>  parameter failed! No such name in the list.Please check again!</source>
        <translation> 参数失败！列表中没有该名称，请再检查一下！</translation>
    </message>
    <message>
        <source>Are you sure to delete all parameter setting ?</source>
        <translation>确定要删除全部参数设置吗？</translation>
    </message>
    <message>
        <source>All settings have been deleted!</source>
        <translation>全部设置已删除！</translation>
    </message>
</context>
<context>
    <name>CRenderViewWidget</name>
    <message>
        <source>Loading image...</source>
        <translation>正在载入图像...</translation>
    </message>
    <message>
        <source>Decoding the image...</source>
        <translation>正在解码图像...</translation>
    </message>
    <message>
        <source>Tone Mapping...</source>
        <translation>正在进行色调映射...</translation>
    </message>
    <message>
        <source>Noise reducing...</source>
        <translation>正在降噪...</translation>
    </message>
    <message>
        <source>Enhancing the image...</source>
        <translation>正在增强图像...</translation>
    </message>
    <message>
        <source>Saving image...</source>
        <translation>正在保存图像...</translation>
    </message>
    <message>
        <source>Please wait...</source>
        <translation>请稍候...</translation>
    </message>
    <message>
        <source>Deghosting...</source>
        <translation>正在去除鬼影...</translation>
    </message>
    <message>
        <source>Aligning images...</source>
        <translation>正在对齐图像...</translation>
    </message>
    <message>
        <source>Processing...</source>
        <translation>正在处理...</translation>
    </message>
    <message>
        <source>Retrieving image...</source>
        <translation>正在获取图像...</translation>
    </message>
    <message>
        <source>Cropping...</source>
        <translation>正在裁剪...</translation>
    </message>
    <message>
        <source>Saving digital negative (.hdr format)</source>
        <translation>正在保存数字底片（.hdr 格式）</translation>
    </message>
    <message>
        <source>Rendering &amp; Saving...</source>
        <translation>正在渲染并保存...</translation>
    </message>
</context>
<context>
    <name>CSharePage</name>
    <message>
        <source>Loading album list...</source>
        <translation>正在加载相册列表...</translation>
    </message>
    <message>
        <source>Sending...</source>
        <translation>正在发送...</translation>
    </message>
    <message>
        <source>loading...</source>
        <translation>正在加载...</translation>
    </message>
    <message>
        <source>Photo shared successfully!</source>
        <translation>照片分享成功！</translation>
    </message>
    <message>
        <source>Failed to share!</source>
        <translation>分享失败！</translation>
    </message>
    <message>
        <source>Repeated sharing not permitted during a single session.</source>
        <translation>同一会话中不允许重复分享。</translation>
    </message>
</context>
<context>
    <name>CShareView</name>
    <message>
        <source>Share</source>
        <translation>分享</translation>
    </message>
    <message>
        <source>The session has timed out for sharing. </source>
        <translation>分享会话已超时。</translation>
    </message>
</context>
<context>
    <name>CShearWebDlg</name>
    <message>
        <source>loading...</source>
        <translation>正在加载...</translation>
    </message>
    <message>
        <source>HDR Brivane</source>
        <translation>HDR Brivane</translation>
    </message>
</context>
<context>
    <name>CStartupLayout</name>
    <message>
        <source>Open File</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>打开文件夹</translation>
    </message>
</context>
<context>
    <name>CUpdateDlg</name>
    <message>
        <source>update: please press enter!</source>
        <translation>更新：请按回车键！</translation>
    </message>
    <message>
        <source>version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>Version V</source>
        <translation>版本 V</translation>
    </message>
    <message>
        <source> is now available. Update to the newest version?</source>
        <translation> 现已可用。是否更新到最新版本？</translation>
    </message>
</context>
<context>
    <name>CutDialog</name>
    <message>
        <source>Crop</source>
        <translation>裁剪</translation>
    </message>
</context>
<context>
    <name>IsSave</name>
    <message>
        <source>Save Changes</source>
        <translation>保存更改</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>MainWindow</source>
        <translation>MainWindow</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
</context>
<context>
    <name>MergeHDRWidget</name>
    <message>
        <source>Create HDR</source>
        <translation>创建 HDR</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>HDR Brivane</source>
        <translation>HDR Brivane</translation>
    </message>
    <message>
        <source>The program&apos;s engine files are missing or damaged; please install it again.

%1</source>
        <translation>程序的引擎文件缺失或已损坏，请重新安装。

%1</translation>
    </message>
</context>
<context>
    <name>RenderViewWidget</name>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Preferences</source>
        <translation>首选项</translation>
    </message>
    <message>
        <source>Save File Format</source>
        <translation>保存文件格式</translation>
    </message>
    <message>
        <source>JPEG Quality:</source>
        <translation>JPEG 质量：</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>低</translation>
    </message>
    <message>
        <source>Middle</source>
        <translation>中</translation>
    </message>
    <message>
        <source>High</source>
        <translation>高</translation>
    </message>
    <message>
        <source>Precision:</source>
        <translation>精度：</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>全尺寸</translation>
    </message>
    <message>
        <source>Preview Size</source>
        <translation>预览尺寸</translation>
    </message>
    <message>
        <source>Color Management</source>
        <translation>色彩管理</translation>
    </message>
    <message>
        <source>Working Profile:</source>
        <translation>工作色彩空间：</translation>
    </message>
    <message>
        <source>sRGB</source>
        <translation>sRGB</translation>
    </message>
    <message>
        <source>Adobe RGB</source>
        <translation>Adobe RGB</translation>
    </message>
    <message>
        <source>ProPhoto</source>
        <translation>ProPhoto</translation>
    </message>
    <message>
        <source>Rendering Intent:</source>
        <translation>渲染方式：</translation>
    </message>
    <message>
        <source>Perceptual</source>
        <translation>可感知</translation>
    </message>
    <message>
        <source>Relative Colorimetric</source>
        <translation>相对比色</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>饱和度</translation>
    </message>
    <message>
        <source>Absolute Colorimetric</source>
        <translation>绝对比色</translation>
    </message>
    <message>
        <source>Interface launch</source>
        <translation>启动界面</translation>
    </message>
    <message>
        <source>On Startup:</source>
        <translation>启动时：</translation>
    </message>
    <message>
        <source>Show Welcome</source>
        <translation>显示欢迎界面</translation>
    </message>
    <message>
        <source>Do Nothing</source>
        <translation>不显示</translation>
    </message>
</context>
<context>
    <name>StartupLayout</name>
    <message>
        <source>Startup</source>
        <translation>启动</translation>
    </message>
    <message>
        <source>Welcome to</source>
        <translation>欢迎使用</translation>
    </message>
    <message>
        <source>HDR Brivane</source>
        <translation>HDR Brivane</translation>
    </message>
    <message>
        <source>Show this dialog on startup</source>
        <translation>启动时显示此对话框</translation>
    </message>
    <message>
        <source>Open one picture or a folder of brackets to begin.</source>
        <translation>打开一张照片或一个包围曝光文件夹即可开始。</translation>
    </message>
</context>
<context>
    <name>UpdateDlg</name>
    <message>
        <source>Software Update</source>
        <translation>软件更新</translation>
    </message>
    <message>
        <source>Do not show again</source>
        <translation>不再显示</translation>
    </message>
</context>
<context>
    <name>Vesk::CVxClient</name>
    <message>
        <source>Error in loading project file!</source>
        <translation>载入项目文件出错！</translation>
    </message>
</context>
<context>
    <name>WorkerEngine</name>
    <message>
        <source>Error in loading project file!</source>
        <translation>载入项目文件出错！</translation>
    </message>
</context>
<context>
    <name>cutMinview</name>
    <message>
        <source>Form</source>
        <translation>导航</translation>
    </message>
</context>
<context>
    <name>cutView</name>
    <message>
        <source>Form</source>
        <translation type="unfinished">窗体</translation>
    </message>
    <message>
        <source>0×0</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
