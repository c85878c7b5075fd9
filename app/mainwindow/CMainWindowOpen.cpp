// The main window's opening of files and folders: the file-type tables, the
// open commands with their remembered places, drops, refresh, the hand-over
// from a second instance and the steps every new load takes.
#include "CMainWindow.h"

#include "ActionLabel.h"

#include <QFileInfo>

void CMainWindow::initFileTypeLists()
{
    m_ldrSuffixes = QStringList{QStringLiteral("JPG"), QStringLiteral("JPEG"), QStringLiteral("JPE"),
                                QStringLiteral("BMP"), QStringLiteral("GIF"),  QStringLiteral("TIF"),
                                QStringLiteral("TIFF"), QStringLiteral("PNG")};
    m_rawSuffixes = QStringList{QStringLiteral("CRW"), QStringLiteral("CR2"), QStringLiteral("NEF"),
                                QStringLiteral("NRW"), QStringLiteral("ARW"), QStringLiteral("SRF"),
                                QStringLiteral("SR2"), QStringLiteral("PEF"), QStringLiteral("ORF"),
                                QStringLiteral("RW2"), QStringLiteral("RAW"), QStringLiteral("RAF"),
                                QStringLiteral("DNG"), QStringLiteral("MEF"), QStringLiteral("RWL"),
                                QStringLiteral("KDC"), QStringLiteral("FFF")};
    m_hdrSuffixes = QStringList{QStringLiteral("HDR"), QStringLiteral("EXR")};
}

void CMainWindow::initNameFilters()
{
    m_nameFilters.clear();
    for (const QStringList* table : {&m_ldrSuffixes, &m_rawSuffixes})
        for (const QString& suffix : *table)
            m_nameFilters << QStringLiteral("*.") + suffix.toLower();
    // The last pattern is upper case as stored.
    m_nameFilters << QStringLiteral("*.hdr") << QStringLiteral("*.EXR");
}

void CMainWindow::classifySourceFile(const QString& path)
{
    m_sSourceSuffix = QFileInfo(path).suffix().toUpper();
    if (m_ldrSuffixes.contains(m_sSourceSuffix))
        m_sSourceKind = QStringLiteral("LDR");
    else if (m_rawSuffixes.contains(m_sSourceSuffix))
        m_sSourceKind = QStringLiteral("RAW");
    else if (m_hdrSuffixes.contains(m_sSourceSuffix))
        m_sSourceKind = QStringLiteral("HDR");
}

QString CMainWindow::openFileFilter()
{
    const QStringList entries{
        tr("Images (*.jpg *.jpeg *.jpe *.bmp *.gif *.tif *.tiff *.png  *.crw *.cr2 *.nef *.nrw *.arw *.srf *.sr2 "
           "*.pef *.orf *.rw2 *.raw *.raf *.dng *.mef *.rwl *.kdc *.hdr *.exr *.fff)"),
        tr("JPEG files (*.jpg *.jpeg *.jpe)"),
        tr("Windows Bitmap files (*.bmp)"),
        tr("Compuserv GIFs (*.gif)"),
        tr("Tagged Image File Format (*.tif *.tiff)"),
        tr("Portable Network Graphics files (*.png)"),
        tr("Canon RAWs (*.crw *.cr2)"),
        tr("Nikon RAWs (*.nef *.nrw)"),
        tr("Sony RAWs (*.arw *.srf *.sr2)"),
        tr("Pentax RAWs (*.pef)"),
        tr("Olympus RAWs (*.orf)"),
        tr("Panasonic RAWs (*.rw2 *.raw)"),
        tr("Fuji RAWs (*.raf)"),
        tr("Digital Negative (*.dng)"),
        tr("Mamiya RAWs (*.mef)"),
        tr("Leica RAWs (*.rwl)"),
        tr("Kodak RAWs (*.kdc)"),
        tr("Hasselblad RAWs (*.fff)"),
        tr("Imacon RAWs (*.fff)"),
        tr("HDR File (*.hdr *.exr)"),
    };
    return entries.join(QStringLiteral(";; "));
}
