<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CUpdateDlg</name>
    <message>
        <source>version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>update: please press enter!</source>
        <translation>Aktualisieren: bitte die Eingabetaste drücken!</translation>
    </message>
</context>
</TS>
