#pragma once
// Titles that come from outside (a stream's StreamTitle, a list's track names) made safe to show
// in a label, a tooltip, a desktop notification or the media-player interface of the desktop.
#include <QString>

// Line breaks and tabs become spaces, every other control character goes, the bidirectional
// embeddings, overrides and isolates (which would reverse the text around the title) go, lone
// surrogate halves go, and the result is trimmed. A title longer than `maxChars` characters
// (code points) is cut to `maxChars - 1` of them followed by "…". Any thread.
QString CleanTitle(const QString& text, int maxChars = 200);
