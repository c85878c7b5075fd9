<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
    <name>UpdateDlg</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>Do not show again</source>
        <translation>不再显示</translation>
    </message>
</context>
</TS>
