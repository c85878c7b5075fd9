#pragma once

// The batch job text: what the batch window chose, written as the XML text
// the batch worker reads (CBatchJobReader). The text is made in memory and
// never stored. Plain functions; any thread.

#include <QString>

namespace Vesk {

// The window's choices, copied out of its widgets.
struct BatchJobChoices {
    QString inputFolder;
    QString outputFolder;
    bool overwrite = false;
    bool jpegOutput = false;
    bool hdrOutput = false;
    int mode = 0;              // 0 RAW, 1 LDR, 2 HDR, 3 COMPOSE
    QString groupSize = "1";   // the bracket combo box's text, "1" to "9"
    bool alignment = false;
    bool antiGhost = false;
    int toneMapping = 0;       // the first checked operator: 0 none, 1 Balancer, 2 Enhancer, 3 Compressor
    int ltbStrength = 0;
    int ltbLocalLighting = 0;
    int lteStrength = 0;
    int lteFillLight = 0;
    int ftcStrength = 0;
    int temperature = 0;
    int tint = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    int whitePoint = 0;
    int blackPoint = 0;
    int noise = 0;
};

// How a folder travels in the job text. A folder without "<" is written as
// it always was: every space becomes "<" (which the writer escapes), and the
// reader turns every "<" back into a space. A folder that holds a "<" of its
// own cannot go that way: it is written as it stands, marked with the
// attribute exact="1", and read back unchanged. Carriage returns go as
// character references in both forms, so no parser folds them into line
// feeds.
constexpr char BatchFolderExactAttribute[] = "exact";

// Whether the job text can carry `folder` exactly. XML 1.0 holds no control
// character but tab, line feed and carriage return, no U+FFFE or U+FFFF and
// no lone surrogate (the writer would drop them); a text of white space
// alone (tabs, line ends) is read back empty, so a name of white space alone
// is not carried either. The window refuses such folders.
bool batchJobCanCarry(const QString& folder);

// The job text: declaration without encoding, "<!DOCTYPE xml>", the `batch`
// element indented by four spaces a level; the folders as told above.
QString writeBatchJob(const BatchJobChoices& choices);

} // namespace Vesk
