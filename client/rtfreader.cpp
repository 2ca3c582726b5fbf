#include "rtfreader.h"

// Placeholder until the reader is written.

void readRtf(const QByteArray&, QTextDocument*) {}
