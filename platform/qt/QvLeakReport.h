// The leak report at program end: lists, grouped by kind and size, every
// tracked block still allocated. Empty text when nothing is left.
#pragma once

#include <QString>

QString QvLeakReportText();
// Shows the report in a message box titled "Unexpected Memory Leak" (and on
// standard error, for unattended runs); shows nothing when there is no leak.
void QvShowLeakReport();
