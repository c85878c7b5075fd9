<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CBegingUpdater</name>
    <message>
        <source>Updating…</source>
        <translation>正在更新…</translation>
    </message>
    <message>
        <source>New version downloaded successfully!</source>
        <translation>新版本下载成功！</translation>
    </message>
</context>
<context>
    <name>UpdateDialog</name>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>文本标签</translation>
    </message>
    <message>
        <source>Retrieving update…</source>
        <translation>正在获取更新…</translation>
    </message>
</context>
<context>
    <name>Update</name>
    <message>
        <source>The last update was interrupted, and the journal it left cannot be read: the program&apos;s files may be partly of one version and partly of another. Nothing has been changed. Please install HDR Brivane again. The journal is kept for inspection as %1; delete it once the program is installed again.</source>
        <translation>上次更新被中断，它留下的日志无法读取：程序的文件可能一部分属于一个版本，一部分属于另一个版本。没有做任何更改。请重新安装 HDR Brivane。该日志已保留为 %1 以供检查；重新安装程序后请将其删除。</translation>
    </message>
    <message>
        <source>An update journal was found that cannot be trusted (another user&apos;s, writable by others, or naming files outside the program folder). It was not followed and nothing has been changed, but the program&apos;s files may be partly of one version and partly of another. Please install HDR Brivane again in %1, then delete %2.</source>
        <translation>发现了一个无法信任的更新日志（属于其他用户、其他人可以修改，或指向程序文件夹之外的文件）。程序没有按它执行，也没有做任何更改，但程序的文件可能一部分属于一个版本，一部分属于另一个版本。请在 %1 中重新安装 HDR Brivane，然后删除 %2。</translation>
    </message>
    <message>
        <source>The download folder %1 is a link that leads out of the program folder, so the update did not use it: nothing has been downloaded or changed. Please remove the link (only the link, not what it leads to) and start the update again.</source>
        <translation>下载文件夹 %1 是一个指向程序文件夹之外的链接，因此更新没有使用它：没有下载或更改任何内容。请删除该链接（只删除链接本身，不要删除它所指向的内容），然后重新开始更新。</translation>
    </message>
</context>
</TS>
